#include "transfer/ImportOtp.h"

#include "boxdata/FieldText.h"
#include "boxdata/OtpLine.h"
#include "boxdata/OtpSetting.h"
#include "transfer/PrintableText.h"
#include "platform/Wipe.h"

#include <cstdint>
#include <optional>

namespace {

std::string& CommentsOf(TImportEntry& E)
{
    switch (E.Kind) {
    case ztBankItem:
        return E.Bank.Comments;
    case ztCommItem:
        return E.Note.Comments;
    default:
        return E.Web.Comments;
    }
}

std::string UserOf(const TImportEntry& E)
{
    switch (E.Kind) {
    case ztBankItem:
        return E.Bank.UserName;
    case ztCommItem:
        return {};
    default:
        return E.Web.UserName;
    }
}

// Whether Text is a key URI's line and nothing more (a line break after it aside).
bool IsOtpText(std::string_view Text)
{
    const auto line = FindOtpLine(Text);
    return line && line->Begin == 0 && line->Next == Text.size();
}

std::optional<TOtpFault> FaultOf(std::string_view Uri)
{
    try {
        ParseOtpUri(Uri);
        return std::nullopt;
    } catch (const EOtpUriError& e) {
        return e.Fault();
    }
}

// The setting of a field: a key URI, or where Bare a base32 secret for the entry's title and user.
// Raises EOtpUriError.
TSecretString SettingOf(const TImportOtp& Otp, const TImportEntry& E)
{
    const std::string_view value = Otp.Value.str();
    // Another scheme ("steam://...") is no secret either, whatever its letters.
    if (!IsOtpText(value) && (!Otp.Bare || value.find(':') != std::string_view::npos))
        throw EOtpUriError(ofNotUri, "");
    return OtpUriFromInput(value, E.Caption(), UserOf(E));
}

// A key URI whose label or issuer holds characters code page 936 lacks would come back from the
// box with "?" in their place, which breaks it; %-escaped it means the same and is stored whole.
TSecretString Storable(TSecretString Uri)
{
    if (MeasureText(Uri.str(), SIZE_MAX).State != tfUnstorable)
        return Uri;
    static constexpr char kHex[] = "0123456789ABCDEF";
    TSecretString out;
    for (const char c : Uri.str()) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.Append(&c, 1);
            continue;
        }
        const char escaped[3] = {'%', kHex[b >> 4], kHex[b & 15]};
        out.Append(escaped, 3);
    }
    // Longer than a key URI may be: left as it is, and the warning of the characters tells.
    return out.size() <= kMaxOtpUri ? out : Uri;
}

// Comments with Uri as their first line; a setting line they held stays, as an ordinary line.
void PutFirst(std::string& Comments, std::string_view Uri)
{
    std::string out;
    if (!FindOtpLine(Comments))
        out = WithOtpLine(Comments, Uri);
    else {
        // The line break the comments use (as WithOtpLine chooses it).
        const bool crlf = Comments.find("\r\n") != std::string::npos || Comments.find('\n') == std::string::npos;
        out.reserve(Uri.size() + 2 + Comments.size());
        out.append(Uri).append(crlf ? "\r\n" : "\n").append(Comments);
    }
    WipeString(Comments);
    Comments = std::move(out);
}

std::size_t OtpLineCount(std::string_view Text)
{
    std::size_t n = 0;
    while (const auto line = FindOtpLine(Text)) {
        ++n;
        Text.remove_prefix(line->Next);
    }
    return n;
}

// A label read from the input, safe for the terminal and short.
std::string Quoted(const std::string& Label)
{
    return Printable(QuotedText(Label));
}

} // namespace

std::vector<std::string> TakeImportOtp(TImportEntry& E)
{
    std::vector<std::string> warnings;
    std::string& comments = CommentsOf(E);
    const std::string where = E.Kind == ztCommItem ? "body" : "comments";
    std::size_t found = 0;  // key URIs (usable or not) and the format's own field
    std::string setFrom;    // where the setting came from, for the warning of several

    // The format's own field.
    std::optional<TSecretString> fromField;
    std::optional<TLabelledLine> keepField;
    std::string fieldLabel;
    if (E.Otp) {
        TImportOtp otp = std::move(*E.Otp);
        E.Otp.reset();
        fieldLabel = otp.Label;
        if (!otp.Value.empty()) {
            ++found;
            try {
                fromField = SettingOf(otp, E);
            } catch (const EOtpUriError& x) {
                keepField = TLabelledLine(otp.Label, std::string(otp.Value.str()));
                warnings.push_back("the one-time setting " + Quoted(otp.Label) + " cannot be used (" +
                                   OtpFaultText(x.Fault()) + "); it is kept in the " + where + " as the line " +
                                   Quoted(otp.Label + ": ..."));
            }
        }
    }

    // The notes' setting line, and the lines after it.
    const auto line = FindOtpLine(comments);
    const std::optional<TOtpFault> lineFault = line ? FaultOf(line->Text(comments)) : std::nullopt;
    if (lineFault)
        warnings.push_back("the one-time setting line of the " + where + " cannot be used (" +
                           OtpFaultText(*lineFault) + "); it is kept as it came");
    const std::size_t lines = OtpLineCount(comments);
    found += lines;
    // The same setting in the field and the notes is one setting, kept once.
    const bool same = fromField && line && !lineFault &&
                      OtpUriFromInput(line->Text(comments), {}, {}).str() == fromField->str();
    found -= same;

    // Custom fields that hold a key URI and nothing else.
    std::optional<std::size_t> usable;
    for (std::size_t i = 0; i < E.Extra.size(); ++i) {
        const auto& [label, value] = E.Extra[i];
        if (!IsOtpText(value))
            continue;
        ++found;
        if (const auto fault = FaultOf(value))
            warnings.push_back("the field " + Quoted(label) + " holds a one-time setting that cannot be used (" +
                               OtpFaultText(*fault) + "); it is kept in the " + where + " as it came");
        else if (!usable)
            usable = i;
    }

    if (fromField && !same) {
        setFrom = Quoted(fieldLabel);
        E.Otp = TImportOtp{fieldLabel, Storable(std::move(*fromField)), false};
    }
    else if (line) {
        // The notes' line is the setting where it stands, usable or not (the box reports it then).
        setFrom = "the " + where;
        const TSecretString uri(line->Text(comments));
        const TSecretString storable = lineFault ? uri : Storable(uri);
        if (!(storable == uri)) {
            std::string out = WithOtpLine(comments, storable.str());
            WipeString(comments);
            comments = std::move(out);
        }
    } else if (usable) {
        std::string& value = E.Extra[*usable].second;
        setFrom = Quoted(E.Extra[*usable].first);
        E.Otp = TImportOtp{E.Extra[*usable].first, Storable(OtpUriFromInput(value, {}, {})), false};
        WipeString(value);
        E.Extra.erase(E.Extra.begin() + static_cast<std::ptrdiff_t>(*usable));
    }
    if (keepField)
        E.Extra.insert(E.Extra.begin(), std::move(*keepField));
    if (found > 1 && !setFrom.empty())
        warnings.push_back(std::to_string(found) + " one-time settings: the one from " + setFrom +
                           " is the entry's, the others stay in the " + where + " as ordinary lines");
    return warnings;
}

void PutImportOtp(TImportEntry& E, std::string& Comments)
{
    if (!E.Otp)
        return;
    PutFirst(Comments, E.Otp->Value.str());
    E.Otp.reset();
}

TExportOtp SplitExportOtp(const std::string& Comments)
{
    const auto line = FindOtpLine(Comments);
    if (!line || ReadEntryOtp(Comments).State != osValid)
        return {Comments, {}};
    return {WithoutOtpLine(Comments), std::string(line->Text(Comments))};
}
