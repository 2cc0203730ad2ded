// One-time codes of entries in the tool: taking an entry's code (a hotp code advances the counter
// stored in the entry's comments first), and how a one-time setting looks in show, ls and JSON.
// The key URI line is a secret: nothing here prints it or puts it into JSON; only the code, its
// expiry and the setting's public parts (kind, issuer, account, algorithm, digits, period) go out.
#pragma once

#include "boxdata/OtpCode.h"
#include "boxdata/OtpLine.h"
#include "cli/BoxSession.h"
#include "cli/Output.h"
#include "transfer/EntryRef.h"

#include <string>
#include <string_view>

// The one-time setting of a web or bank entry, checked: raises ECliError with code 1 naming the
// entry when it has none or it is malformed (the fault's text), and a usage error for a note.
TOtpSetting EntrySetting(TBoxSession& Session, const TEntryRef& Ref, const std::string& EntryText);

// The entry's current code. A totp code is that of OtpClockNow; a hotp code is taken by storing
// the entry with the next counter in one edit inside one update bracket before the code is
// answered, so a code is given out only when its counter is stored (a read-only box: code 3).
// Raises ECliError as EntrySetting does; Kind receives the setting's kind.
TOtpCode TakeEntryCode(TBoxSession& Session, const TEntryRef& Ref, const std::string& EntryText, TOtpKind& Kind);

// "2005-03-18T01:58:30Z" for a Unix time. Never raises.
std::string IsoTime(int64_t UnixTime);

// A code and its expiry as JSON: code, valid_until (Unix seconds) and valid_until_iso, seconds_left
// (null for hotp, which stays valid until used). Never raises.
TJson CodeJson(const TOtpCode& Code, TOtpKind Kind, int64_t Now);

// The JSON of an entry's one-time setting: null when there is none; {"state": "malformed",
// "error": ...}; or the setting's public parts with, for totp, the current code (a hotp code
// is not shown here: only taking it, which advances the counter, gives it out).
TJson OtpJson(std::string_view Comments);
// The same for people, one line without a label (not yet made printable): "" when there is none.
std::string OtpText(std::string_view Comments);
