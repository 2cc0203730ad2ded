#include "boxdata/OtpSetting.h"

#include "platform/Wipe.h"

#include <liboath/oath.h>

#include <cstdlib>
#include <mutex>

namespace {

struct TFaultTexts {
    const char* En;
    const char* Zh;
};

// Gives both texts of a fault. The return after the switch covers a value outside the enum.
TFaultTexts Texts(TOtpFault Fault)
{
    switch (Fault) {
    case ofNotUri: return {"not an otpauth:// URI", "不是 otpauth:// 地址"};
    case ofKind: return {"the kind is neither totp nor hotp", "类型既不是 totp 也不是 hotp"};
    case ofTooLong: return {"the URI is longer than 2048 characters", "地址超过 2048 个字符"};
    case ofEncoding: return {"the URI holds a broken %-escape or a control character",
                             "地址含有错误的 % 转义或控制字符"};
    case ofNoSecret: return {"the secret is missing", "缺少密钥（secret）"};
    case ofSecret: return {"the secret is not base32 of 10 to 128 bytes", "密钥不是 10 至 128 字节的 base32 文本"};
    case ofAlgorithm: return {"the algorithm is not SHA1, SHA256 or SHA512", "算法不是 SHA1、SHA256 或 SHA512"};
    case ofDigits: return {"the digits are not 6, 7 or 8", "位数不是 6、7 或 8"};
    case ofPeriod: return {"the period is not 1 to 86400 seconds", "周期不是 1 至 86400 秒"};
    case ofCounter: return {"the counter is missing or not a whole number below 2^63", "计数器缺失或不是小于 2^63 的整数"};
    case ofDuplicate: return {"a parameter is given twice", "有参数重复出现"};
    }
    return {"malformed", "格式错误"};
}

// Folds only ASCII letters, so bytes of UTF-8 or code page 936 compare exactly and no locale is
// involved.
bool SameNoCase(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i) {
        char a = A[i], b = B[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

bool StartsNoCase(std::string_view Text, std::string_view Prefix)
{
    return Text.size() >= Prefix.size() && SameNoCase(Text.substr(0, Prefix.size()), Prefix);
}

// Drops spaces, tabs, CR and LF from both ends, so a URI cut from a line of comments parses with
// its line break still attached.
std::string_view Trim(std::string_view Text)
{
    while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t' || Text.front() == '\r' || Text.front() == '\n'))
        Text.remove_prefix(1);
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t' || Text.back() == '\r' || Text.back() == '\n'))
        Text.remove_suffix(1);
    return Text;
}

int HexValue(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// %-decodes one part of the URI ("+" stays: the key URI format escapes a space as %20). Spaces and
// UTF-8 written as they are pass, as many generators of these codes write them so.
std::string Unescape(std::string_view Part)
{
    std::string out;
    out.reserve(Part.size());
    for (std::size_t i = 0; i < Part.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(Part[i]);
        // Raw control bytes and DEL are refused before any decoding, so a line break inside the
        // URI never passes.
        if (c < ' ' || c == 0x7f)
            throw EOtpUriError(ofEncoding, "");
        if (c != '%') {
            out += char(c);
            continue;
        }
        // A '%' needs two more bytes: for "%4" at the end, i + 2 equals the size and the part is
        // refused.
        if (i + 2 >= Part.size())
            throw EOtpUriError(ofEncoding, "");
        const int hi = HexValue(Part[i + 1]), lo = HexValue(Part[i + 2]);
        if (hi < 0 || lo < 0)
            throw EOtpUriError(ofEncoding, "");
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Only unreserved characters and '@' pass, so ':' in an issuer or account becomes %3A and the one
// literal colon of a built label is the separator ParseOtpUri splits on.
std::string Escape(std::string_view Text)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : Text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '@')
            out += char(c);
        else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void InitOath()
{
    // call_once runs oath_init a single time, even when the first decodes happen on several
    // threads at once.
    static std::once_flag once;
    std::call_once(once, [] { oath_init(); });
}

TSecretString DecodeBase32(std::string_view Text)
{
    InitOath();
    char* bytes = nullptr;
    std::size_t size = 0;
    if (Text.empty() || oath_base32_decode(Text.data(), Text.size(), &bytes, &size) != OATH_OK)
        throw EOtpUriError(ofSecret, "");
    // The bytes are copied into secure memory and the library's buffer is wiped and freed before
    // the size check, so a refused secret leaves no copy behind.
    TSecretString secret(std::string_view(bytes, size));
    SecureZero(bytes, size);
    std::free(bytes);
    if (size < kMinOtpSecret || size > kMaxOtpSecret)
        throw EOtpUriError(ofSecret, "");
    return secret;
}

TSecretString EncodeBase32(const TSecretString& Bytes)
{
    InitOath();
    char* text = nullptr;
    std::size_t size = 0;
    if (oath_base32_encode(Bytes.data(), Bytes.size(), &text, &size) != OATH_OK)
        throw EOtpUriError(ofSecret, "");
    // The '=' padding is cut: 16 bytes give 26 characters plus six '=', and only the 26 are kept.
    while (size > 0 && text[size - 1] == '=')
        --size;
    TSecretString out(std::string_view(text, size));
    SecureZero(text, size);
    std::free(text);
    return out;
}

// A whole decimal number from Low to High, else Fault.
uint64_t Number(std::string_view Text, uint64_t Low, uint64_t High, TOtpFault Fault)
{
    // At most 19 digits keeps the value below 10^19, which fits in 64 bits, so the loop cannot
    // wrap before the range check. Leading zeros pass, so "06" gives 6 digits.
    if (Text.empty() || Text.size() > 19)
        throw EOtpUriError(Fault, std::string(Text));
    uint64_t value = 0;
    for (char c : Text) {
        if (c < '0' || c > '9')
            throw EOtpUriError(Fault, std::string(Text));
        value = value * 10 + uint64_t(c - '0');
    }
    if (value < Low || value > High)
        throw EOtpUriError(Fault, std::string(Text));
    return value;
}

// Kept one below INT64_MAX, so WithNextCounter can add one and still stay below 2^63.
constexpr uint64_t kMaxCounter = uint64_t(INT64_MAX) - 1;

// The parts of a key URI: its kind, label and the raw (still escaped) parameters.
struct TUriParts {
    TOtpKind Kind;
    std::string_view Label;
    std::string_view Query;
};

TUriParts SplitUri(std::string_view Uri)
{
    if (Uri.size() > kMaxOtpUri)
        throw EOtpUriError(ofTooLong, "");
    if (!StartsNoCase(Uri, "otpauth://"))
        throw EOtpUriError(ofNotUri, "");
    std::string_view rest = Uri.substr(10);
    const std::size_t slash = rest.find('/');
    const std::string_view kind = rest.substr(0, slash);
    TUriParts parts{};
    if (SameNoCase(kind, "totp"))
        parts.Kind = okTotp;
    else if (SameNoCase(kind, "hotp"))
        parts.Kind = okHotp;
    else
        throw EOtpUriError(ofKind, std::string(kind.substr(0, 16)));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    const std::size_t question = rest.find('?');
    parts.Label = rest.substr(0, question);
    parts.Query = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
    return parts;
}

} // namespace

std::string OtpFaultText(TOtpFault Fault)
{
    return Texts(Fault).En;
}

std::string OtpFaultTextZh(TOtpFault Fault)
{
    return Texts(Fault).Zh;
}

EOtpUriError::EOtpUriError(TOtpFault Fault, const std::string& Detail)
    : Exception("malformed one-time setting: " + OtpFaultText(Fault) + (Detail.empty() ? "" : " (\"" + Detail + "\")")),
      FFault(Fault)
{
}

TOtpSetting ParseOtpUri(std::string_view Uri)
{
    const TUriParts parts = SplitUri(Trim(Uri));
    TOtpSetting setting;
    setting.Kind = parts.Kind;
    std::string label = Unescape(parts.Label);
    const std::size_t colon = label.find(':');
    if (colon != std::string::npos) {
        // The label's prefix is taken as the issuer only for now: an issuer parameter, read later,
        // replaces it. Spaces after the colon ("Example:%20alice") are trimmed from the account.
        setting.Issuer = label.substr(0, colon);
        setting.Account = std::string(Trim(std::string_view(label).substr(colon + 1)));
    } else
        setting.Account = label;

    // Slots 0 to 4 stand for secret, issuer, algorithm, digits and period. The counter has its own
    // flag because only hotp reads it.
    bool seen[5] = {};
    bool hasCounter = false;
    std::string_view query = parts.Query;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty pairs, as from "&&" or a trailing '&', are skipped rather than refused.
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        const std::string_view name = pair.substr(0, eq);
        const std::string_view raw = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        const auto once = [&](int Slot) {
            if (seen[Slot])
                throw EOtpUriError(ofDuplicate, std::string(name));
            seen[Slot] = true;
        };
        if (SameNoCase(name, "secret")) {
            once(0);
            std::string text = Unescape(raw);
            setting.Secret = DecodeBase32(text);
            // The decoded secret text is wiped as soon as its bytes are taken.
            WipeString(text);
        } else if (SameNoCase(name, "issuer")) {
            once(1);
            setting.Issuer = Unescape(raw);
        } else if (SameNoCase(name, "algorithm")) {
            once(2);
            const std::string value = Unescape(raw);
            if (SameNoCase(value, "SHA1"))
                setting.Algorithm = oaSha1;
            else if (SameNoCase(value, "SHA256"))
                setting.Algorithm = oaSha256;
            else if (SameNoCase(value, "SHA512"))
                setting.Algorithm = oaSha512;
            else
                throw EOtpUriError(ofAlgorithm, value.substr(0, 16));
        } else if (SameNoCase(name, "digits")) {
            once(3);
            setting.Digits = int(Number(Unescape(raw), 6, 8, ofDigits));
        } else if (SameNoCase(name, "period") && setting.Kind == okTotp) {
            once(4);
            setting.Period = int(Number(Unescape(raw), 1, 86400, ofPeriod));
        } else if (SameNoCase(name, "counter") && setting.Kind == okHotp) {
            if (hasCounter)
                throw EOtpUriError(ofDuplicate, "counter");
            hasCounter = true;
            setting.Counter = Number(Unescape(raw), 0, kMaxCounter, ofCounter);
        } else
            Unescape(raw); // other parameters (an image, say) are kept in the text but must still be well formed
    }
    if (!seen[0])
        throw EOtpUriError(ofNoSecret, "");
    // hotp requires a counter; totp keeps the default period of 30 seconds when none is given.
    if (setting.Kind == okHotp && !hasCounter)
        throw EOtpUriError(ofCounter, "");
    return setting;
}

TSecretString FormatOtpUri(const TOtpSetting& Setting)
{
    TSecretString uri(Setting.Kind == okTotp ? "otpauth://totp/" : "otpauth://hotp/");
    // Only the secret goes into secure memory; the label and the tail are ordinary strings. The
    // issuer is written both in the label and as a parameter.
    std::string label = Setting.Issuer.empty() ? Escape(Setting.Account) : Escape(Setting.Issuer) + ":" + Escape(Setting.Account);
    uri.Append(label.data(), label.size());
    uri.Append("?secret=", 8);
    const TSecretString secret = EncodeBase32(Setting.Secret);
    uri.Append(secret.data(), secret.size());
    std::string tail;
    if (!Setting.Issuer.empty())
        tail += "&issuer=" + Escape(Setting.Issuer);
    // Defaults are left out: SHA1, 6 digits, and a period of 30 for totp. The counter is always
    // written for hotp, even when it is 0.
    if (Setting.Algorithm != oaSha1)
        tail += Setting.Algorithm == oaSha256 ? "&algorithm=SHA256" : "&algorithm=SHA512";
    if (Setting.Digits != 6)
        tail += "&digits=" + std::to_string(Setting.Digits);
    if (Setting.Kind == okTotp && Setting.Period != 30)
        tail += "&period=" + std::to_string(Setting.Period);
    if (Setting.Kind == okHotp)
        tail += "&counter=" + std::to_string(Setting.Counter);
    uri.Append(tail.data(), tail.size());
    return uri;
}

TSecretString OtpUriFromInput(std::string_view Input, const std::string& Issuer, const std::string& Account)
{
    Input = Trim(Input);
    // Anything that starts with "otpauth:" is parsed as a URI, so a wrong URI is reported with its
    // URI fault instead of being tried as base32.
    if (StartsNoCase(Input, "otpauth:")) {
        ParseOtpUri(Input);
        // The trimmed input is kept as typed, with parameters this parser does not read, once it
        // has parsed.
        return TSecretString(Input);
    }
    // The length is checked before base32 decoding, which bounds the work on a long paste.
    if (Input.size() > kMaxOtpUri)
        throw EOtpUriError(ofTooLong, "");
    TOtpSetting setting;
    setting.Secret = DecodeBase32(Input);
    setting.Issuer = Issuer;
    setting.Account = Account;
    return FormatOtpUri(setting);
}

TSecretString WithNextCounter(std::string_view Uri)
{
    // The URI is trimmed here as ParseOtpUri trims it, so the '?' found below is the same one
    // SplitUri split at.
    Uri = Trim(Uri);
    const TOtpSetting setting = ParseOtpUri(Uri);
    if (setting.Kind != okHotp)
        throw EOtpUriError(ofKind, "totp");
    if (setting.Counter >= kMaxCounter)
        throw EOtpUriError(ofCounter, std::to_string(setting.Counter));
    // Find the counter parameter's value in the text and put the next number in its place.
    const std::size_t query = Uri.find('?');
    std::size_t at = query + 1;
    while (at < Uri.size()) {
        std::size_t end = Uri.find('&', at);
        if (end == std::string_view::npos)
            end = Uri.size();
        const std::string_view pair = Uri.substr(at, end - at);
        if (StartsNoCase(pair, "counter=")) {
            // Keeps every byte up to and including "counter=", writes the next number, then the
            // rest from the '&' or the end: "…&counter=41&digits=8" becomes
            // "…&counter=42&digits=8".
            TSecretString out(Uri.substr(0, at + 8));
            const std::string next = std::to_string(setting.Counter + 1);
            out.Append(next.data(), next.size());
            out.Append(Uri.data() + end, Uri.size() - end);
            return out;
        }
        at = end + 1;
    }
    throw EOtpUriError(ofCounter, "");
}
