/*
 * Reads the one-time setting kept in a web or bank entry's comments, hands out its code, and
 * renders a setting as JSON or one line of text. EntrySetting and TakeEntryCode pick a record type
 * by the entry's kind and read the record into a TWipedItem, so the comments that hold the key are
 * wiped however the function is left. ReadSetting turns a missing or malformed setting into a
 * rejection that names the entry. For hotp, TakeCode advances the counter inside the record's
 * comments and stores the record before it answers the code. OtpJson and OtpText parse the
 * comments themselves and, for totp, compute the code at one reading of OtpClockNow.
 */
#include "cli/EntryCodes.h"

#include "cli/CliError.h"
#include "platform/FilePaths.h"
#include "platform/Wipe.h"

#include <ctime>
#include <type_traits>

namespace {

// oaSha1, and any value the switch does not list, reaches the final return as "SHA1".
const char* AlgorithmName(TOtpAlgorithm Algorithm)
{
    switch (Algorithm) {
    case oaSha256: return "SHA256";
    case oaSha512: return "SHA512";
    case oaSha1: break;
    }
    return "SHA1";
}

// Every kind other than okHotp reads as "totp".
const char* KindWord(TOtpKind Kind)
{
    return Kind == okHotp ? "hotp" : "totp";
}

// The entry's record, read for a change of its comments; code 1 when it is gone.
template <class TItem>
void ReadItem(TBoxSession& Session, const TEntryRef& Ref, const std::string& EntryText, TItem& Item)
{
    // The record type picks the getter at compile time: TZmbNetItem reads a web entry, and any
    // other type reads a bank entry.
    bool found = false;
    if constexpr (std::is_same_v<TItem, TZmbNetItem>)
        found = Session.Box().GetNetItem(Ref.ID, Item);
    else
        found = Session.Box().GetBankItem(Ref.ID, Item);
    if (!found)
        RaiseFileError(ecRejected, Session.FileName(), "no entry " + EntryText);
}

// Wipes an entry read here (its comments hold the key URI) however the function is left.
template <class TItem>
struct TWipedItem {
    TItem Item;
    TWipedItem() = default;
    // Copying is deleted, so exactly one object owns the record and wipes it once.
    TWipedItem(const TWipedItem&) = delete;
    TWipedItem& operator=(const TWipedItem&) = delete;
    // Runs on return and on a throw, so the key URI in Item.Comments does not outlive the call.
    ~TWipedItem() { WipeEntry(Item); }
};

template <class TItem>
TEntryOtp ReadSetting(TItem& Item, const std::string& FileName, const std::string& EntryText)
{
    // Only a valid setting is returned; osNone and osMalformed both raise, and the malformed case
    // passes the parser's message through.
    TEntryOtp otp = ReadEntryOtp(Item.Comments);
    if (otp.State == osNone)
        RaiseFileError(ecRejected, FileName,
                       EntryText + " has no one-time setting (add one with zembrix-cli edit --otp-prompt)");
    if (otp.State == osMalformed)
        RaiseFileError(ecRejected, FileName, EntryText + ": " + otp.Error);
    return otp;
}

template <class TItem>
TOtpCode TakeCode(TBoxSession& Session, const TEntryRef& Ref, const std::string& EntryText, TOtpKind& Kind)
{
    // The record is read into the wiper rather than a plain local, because the hotp path modifies
    // and stores it and may throw at several points.
    TWipedItem<TItem> wiped;
    TItem& item = wiped.Item;
    ReadItem(Session, Ref, EntryText, item);
    const TOtpSetting setting = ReadSetting(item, Session.FileName(), EntryText).Setting;
    // Kind is set before the totp/hotp split, so the caller learns the kind even when a later hotp
    // step raises.
    Kind = setting.Kind;
    // A totp code depends only on the setting and the clock, so nothing is written.
    if (setting.Kind == okTotp)
        return OtpCodeAt(setting, OtpClockNow());
    // The read-only check comes before UseHotp, so a box that cannot store the next counter is
    // refused before anything in the record changes.
    if (IsFileReadOnly(Session.FileName()))
        RaiseFileError(ecFileFault, Session.FileName(),
                       "the file is read-only, and a hotp code needs the next counter stored in " + EntryText);
    TOtpCode code;
    try {
        // UseHotp answers the code and advances the counter inside item.Comments; a URI it cannot
        // use becomes a rejection that names the entry.
        code.Code = UseHotp(item.Comments);
    } catch (const EOtpUriError& e) {
        RaiseFileError(ecRejected, Session.FileName(), EntryText + ": " + e.Message());
    }
    try {
        // The advanced record is stored inside one update bracket, and the code is returned only
        // once that store succeeds.
        Session.Update([&] {
            if constexpr (std::is_same_v<TItem, TZmbNetItem>)
                Session.Box().ModifyNetItem(Ref.ID, item);
            else
                Session.Box().ModifyBankItem(Ref.ID, item);
        });
    } catch (...) {
        WipeString(code.Code); // not stored: never given out
        // The original exception passes on unchanged after the unstored code is wiped.
        throw;
    }
    return code;
}

template <class TItem>
TOtpSetting SettingOf(TBoxSession& Session, const TEntryRef& Ref, const std::string& EntryText)
{
    TWipedItem<TItem> wiped;
    ReadItem(Session, Ref, EntryText, wiped.Item);
    // The setting is moved out of ReadSetting's result before the wiper clears the record on
    // return.
    return std::move(ReadSetting(wiped.Item, Session.FileName(), EntryText).Setting);
}

} // namespace

TOtpSetting EntrySetting(TBoxSession& Session, const TEntryRef& Ref, const std::string& EntryText)
{
    // Only web and bank entries carry a setting; any other kind falls through to the usage error.
    if (Ref.Kind == ztNetItem)
        return SettingOf<TZmbNetItem>(Session, Ref, EntryText);
    if (Ref.Kind == ztBankItem)
        return SettingOf<TZmbBankItem>(Session, Ref, EntryText);
    RaiseUsage(EntryText + " is a note; one-time settings belong to web and bank entries");
}

TOtpCode TakeEntryCode(TBoxSession& Session, const TEntryRef& Ref, const std::string& EntryText, TOtpKind& Kind)
{
    if (Ref.Kind == ztNetItem)
        return TakeCode<TZmbNetItem>(Session, Ref, EntryText, Kind);
    if (Ref.Kind == ztBankItem)
        return TakeCode<TZmbBankItem>(Session, Ref, EntryText, Kind);
    RaiseUsage(EntryText + " is a note; one-time settings belong to web and bank entries");
}

std::string IsoTime(int64_t UnixTime)
{
    // gmtime_r gives UTC. For example, 0 becomes "1970-01-01T00:00:00Z", which is 20 characters
    // and well within the 32-byte buffer.
    const std::time_t t = static_cast<std::time_t>(UnixTime);
    std::tm tm {};
    char text[32] = {};
    // A time gmtime_r cannot convert, or text strftime cannot fit, gives "" instead of raising.
    if (::gmtime_r(&t, &tm) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0)
        return std::string();
    return text;
}

TJson CodeJson(const TOtpCode& Code, TOtpKind Kind, int64_t Now)
{
    TJson j;
    j["kind"] = KindWord(Kind);
    j["code"] = Code.Code;
    // Both kinds carry the same keys; hotp has no expiry, so its three time fields are JSON null.
    if (Kind == okTotp) {
        j["valid_until"] = Code.ValidUntil;
        j["valid_until_iso"] = IsoTime(Code.ValidUntil);
        j["seconds_left"] = OtpSecondsLeft(Code, Now);
    } else {
        j["valid_until"] = nullptr;
        j["valid_until_iso"] = nullptr;
        j["seconds_left"] = nullptr;
    }
    return j;
}

TJson OtpJson(std::string_view Comments)
{
    const TEntryOtp otp = ReadEntryOtp(Comments);
    // With no setting the result is JSON null; a malformed setting yields only its state and
    // error, with no public parts.
    if (otp.State == osNone)
        return nullptr;
    if (otp.State == osMalformed)
        return {{"state", "malformed"}, {"error", otp.Error}};
    const TOtpSetting& s = otp.Setting;
    TJson j{{"state", "valid"},        {"kind", KindWord(s.Kind)}, {"issuer", s.Issuer},
            {"account", s.Account},    {"algorithm", AlgorithmName(s.Algorithm)}, {"digits", s.Digits}};
    // A hotp setting shows its counter but never a code, because showing one would not advance the
    // counter.
    if (s.Kind == okHotp) {
        j["counter"] = s.Counter;
        return j;
    }
    j["period"] = s.Period;
    // A single clock reading feeds both the code and seconds_left, so the two always describe the
    // same period.
    const int64_t now = OtpClockNow();
    const TJson code = CodeJson(OtpCodeAt(s, now), s.Kind, now);
    // The four code fields are copied from CodeJson; "kind" is already set from the setting.
    for (const char* key : {"code", "valid_until", "valid_until_iso", "seconds_left"})
        j[key] = code[key];
    return j;
}

std::string OtpText(std::string_view Comments)
{
    const TEntryOtp otp = ReadEntryOtp(Comments);
    if (otp.State == osNone)
        return std::string();
    if (otp.State == osMalformed)
        return otp.Error;
    const TOtpSetting& s = otp.Setting;
    // The label is "Issuer:Account", or the account alone when there is no issuer. For example,
    // issuer "Mail" and account "me" give "totp for Mail:me, SHA1, 6 digits every 30 s; code … (12
    // s left)".
    std::string label = s.Issuer.empty() ? s.Account : s.Issuer + ":" + s.Account;
    // When both issuer and account are empty, the " for …" part is left out entirely.
    std::string text = std::string(KindWord(s.Kind)) + (label.empty() ? "" : " for " + label) + ", " +
                       AlgorithmName(s.Algorithm) + ", " + std::to_string(s.Digits) + " digits";
    if (s.Kind == okHotp)
        return text + ", counter " + std::to_string(s.Counter) + " (zembrix-cli totp takes the code)";
    const int64_t now = OtpClockNow();
    const TOtpCode code = OtpCodeAt(s, now);
    return text + " every " + std::to_string(s.Period) + " s; code " + code.Code + " (" +
           std::to_string(OtpSecondsLeft(code, now)) + " s left)";
}
