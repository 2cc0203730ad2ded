#include "boxdata/OtpLine.h"

#include "boxdata/OtpCode.h"
#include "platform/Wipe.h"


namespace {

bool IsBlank(char C)
{
    return C == ' ' || C == '\t';
}

bool StartsOtpAuth(std::string_view Line)
{
    static constexpr std::string_view kScheme = "otpauth://";
    while (!Line.empty() && IsBlank(Line.front()))
        Line.remove_prefix(1);
    if (Line.size() < kScheme.size())
        return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        char c = Line[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != kScheme[i])
            return false;
    }
    return true;
}

} // namespace

std::string_view TOtpLine::Text(std::string_view Comments) const
{
    return Comments.substr(Begin, End - Begin);
}

std::optional<TOtpLine> FindOtpLine(std::string_view Comments)
{
    std::size_t begin = 0;
    while (begin <= Comments.size()) {
        std::size_t next = Comments.find('\n', begin);
        const std::size_t lineEnd = next == std::string_view::npos ? Comments.size() : next;
        next = next == std::string_view::npos ? Comments.size() : next + 1;
        std::size_t end = lineEnd;
        if (end > begin && Comments[end - 1] == '\r')
            --end;
        if (StartsOtpAuth(Comments.substr(begin, end - begin)))
            return TOtpLine{begin, end, next};
        if (next >= Comments.size())
            break;
        begin = next;
    }
    return std::nullopt;
}

std::string WithoutOtpLine(std::string_view Comments)
{
    const auto line = FindOtpLine(Comments);
    if (!line)
        return std::string(Comments);
    std::string out(Comments.substr(0, line->Begin));
    out.append(Comments.substr(line->Next));
    // A last line removed leaves the break before it dangling.
    if (line->Next == Comments.size() && line->Begin > 0) {
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
    }
    return out;
}

std::string WithOtpLine(std::string_view Comments, std::string_view Uri)
{
    if (Uri.empty())
        return WithoutOtpLine(Comments);
    if (const auto line = FindOtpLine(Comments)) {
        std::string out(Comments.substr(0, line->Begin));
        out.append(Uri);
        // Only Begin to End is replaced, which keeps the line's own break, including any \r.
        out.append(Comments.substr(line->End));
        return out;
    }
    return WithOtpLineFirst(Comments, Uri);
}

std::string WithOtpLineFirst(std::string_view Comments, std::string_view Uri)
{
    if (Uri.empty() || Comments.empty())
        return std::string(Comments.empty() ? Uri : Comments);
    // The new line's break follows the comments: CRLF when they hold one or have no break at all,
    // otherwise LF, so "a\nb" gets "\n".
    const bool crlf = Comments.find("\r\n") != std::string_view::npos || Comments.find('\n') == std::string_view::npos;
    std::string out(Uri);
    out.append(crlf ? "\r\n" : "\n");
    out.append(Comments);
    return out;
}

TEntryOtp ReadEntryOtp(std::string_view Comments)
{
    TEntryOtp otp;
    const auto line = FindOtpLine(Comments);
    if (!line)
        return otp;
    try {
        otp.Setting = ParseOtpUri(line->Text(Comments));
        otp.State = osValid;
    } catch (const EOtpUriError& e) {
        otp.State = osMalformed;
        otp.Fault = e.Fault();
        otp.Error = e.Message();
    }
    return otp;
}

std::string UseHotp(std::string& Comments)
{
    const auto line = FindOtpLine(Comments);
    if (!line)
        throw EOtpUriError(ofNotUri, "");
    const std::string_view text = line->Text(Comments);
    const TOtpSetting setting = ParseOtpUri(text);
    if (setting.Kind != okHotp)
        throw EOtpUriError(ofKind, "totp");
    // The code is taken at the current counter before the line is rewritten with the next one, and
    // the time argument is ignored for hotp.
    const std::string code = OtpCodeAt(setting, 0).Code;
    const TSecretString next = WithNextCounter(text);
    std::string updated = WithOtpLine(Comments, next.str());
    WipeString(Comments);
    Comments = std::move(updated);
    return code;
}

std::string MaskOtpLines(std::string_view Comments)
{
    static constexpr std::string_view kShown = "otpauth://********";
    std::string out;
    std::size_t done = 0;
    // Each search runs on the rest after the previous line, so its offsets are shifted by done.
    // Leading blanks are copied, and only the text up to End is replaced, which keeps the line
    // break.
    while (const auto line = FindOtpLine(Comments.substr(done))) {
        std::size_t scheme = done + line->Begin;
        while (IsBlank(Comments[scheme]))
            ++scheme;
        out.append(Comments.substr(done, scheme - done));
        out.append(kShown);
        done += line->End;
    }
    out.append(Comments.substr(done));
    return out;
}
