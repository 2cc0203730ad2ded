// Where an entry's one-time setting sits in its comments: the first line that starts with
// "otpauth://" (white space before it aside). That line is a secret, so searching, showing and
// exporting of comments go through here to leave it out. Works on UTF-8 and on code page 936
// alike: a line break byte never occurs inside a 936 character.
#pragma once

#include "boxdata/OtpSetting.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct TOtpLine {
    std::size_t Begin = 0; // the line's first byte
    std::size_t End = 0;   // after its last byte, before its line break
    std::size_t Next = 0;  // after its line break (End at the end of the comments)
    std::string_view Text(std::string_view Comments) const;
};

// The setting line of Comments, if any. Never raises.
std::optional<TOtpLine> FindOtpLine(std::string_view Comments);
// Comments without the setting line (and its line break). Never raises but memory exhaustion.
std::string WithoutOtpLine(std::string_view Comments);
// Comments with the setting line replaced by Uri, or Uri put first on a line of its own when there
// is none; an empty Uri removes the line. Keeps the comments' own line break ("\r\n" or "\n").
// Never raises but memory exhaustion.
std::string WithOtpLine(std::string_view Comments, std::string_view Uri);
// Comments with Uri put first on a line of its own, before all they hold: a line among them that
// starts with "otpauth://" as well stays, now second. An empty Uri leaves Comments as they are.
// Keeps the comments' own line break. Never raises but memory exhaustion.
std::string WithOtpLineFirst(std::string_view Comments, std::string_view Uri);

enum TOtpState { osNone, osValid, osMalformed };
// What an entry's comments say about its one-time setting.
struct TEntryOtp {
    TOtpState State = osNone;
    TOtpSetting Setting;   // when osValid
    TOtpFault Fault = ofNotUri; // when osMalformed
    std::string Error;     // when osMalformed: the English message
};
// Reads the setting line of Comments. Never raises but memory exhaustion: a malformed line is
// answered as osMalformed, never ignored.
TEntryOtp ReadEntryOtp(std::string_view Comments);
// Uses a hotp setting: answers its current code and puts the next counter into Comments. The
// caller stores the entry with the new comments in one edit, so the counter and the code given
// out stay together. Raises EOtpUriError when the setting line is missing, malformed or not hotp.
std::string UseHotp(std::string& Comments);
// Comments with the setting line, and any later line that starts with "otpauth://" (a secret as
// well, though not used), shown as "otpauth://" and eight "*": one width whatever the URI's length,
// as a masked password; the white space before it kept. Never raises but memory exhaustion.
std::string MaskOtpLines(std::string_view Comments);
