// Where an imported entry's one-time setting goes: the first line of its comments, as the box keeps
// it (boxdata/OtpLine.h). The setting is the format's own field (TImportEntry::Otp) when it can be
// used; else the notes' first key URI line, where it stands (usable or not: the box then reports
// it); else the first usable custom field that holds a key URI. Nothing is dropped: a setting that
// cannot be used stays in the comments as it came, and so does every further one, with warnings.
// A setting with characters code page 936 lacks is %-escaped, so that the box stores it whole.
#pragma once

#include "transfer/TransferData.h"

#include <string>
#include <vector>

// Before E's texts are fitted to the box: chooses the setting and leaves in E.Otp the key URI to
// put first (none when the notes hold it already); a field that cannot be used goes to E.Extra as
// its labelled line. Answers the warnings, without the entry's name and never with the secret
// ("the one-time setting \"otp\" cannot be used (the secret is missing); ..."). Raises nothing but
// memory exhaustion.
std::vector<std::string> TakeImportOtp(TImportEntry& E);
// Once Comments (E's, all lines added) are complete: puts the key URI TakeImportOtp left first, a
// setting line they held staying as an ordinary line, and wipes it. Raises nothing but memory
// exhaustion.
void PutImportOtp(TImportEntry& E, std::string& Comments);

// For an export into a format with a field of its own for the setting: Comments without their
// setting line, and the line (empty when there is none or it cannot be used: such a line stays in
// the notes, where an import finds it again). The caller wipes both. Raises nothing but memory
// exhaustion.
struct TExportOtp {
    std::string Notes;
    std::string Uri;
};
TExportOtp SplitExportOtp(const std::string& Comments);
