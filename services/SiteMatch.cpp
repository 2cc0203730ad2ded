/*
 * Parses page and entry addresses into scheme, host and port, and decides how an entry's address
 * matches a page. ParseSiteUrl normalises the host, using ICU's UTS 46 conversion for
 * international names, so that MatchSite can compare hosts as plain strings. Where hosts differ,
 * both are reduced to a registrable domain through libpsl's suffix list, which is loaded once and
 * shared for the process. SiteKey writes a parsed address back in a fixed form.
 */
#include "services/SiteMatch.h"

#include <libpsl.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

std::string Lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

int DefaultPort(const std::string& Scheme)
{
    // Only http and https have a default; any other scheme gets 0.
    if (Scheme == "https")
        return 443;
    if (Scheme == "http")
        return 80;
    return 0;
}

bool IsAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80; });
}

// The host in punycode (UTS 46, nontransitional), "" when it is no valid name.
std::string HostToAscii(std::string_view Host)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UIDNA, void (*)(UIDNA*)> idna(uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII, &status),
                                                        uidna_close);
    if (U_FAILURE(status))
        return std::string();
    // Four bytes per input byte plus slack; a longer result makes ICU report a buffer overflow,
    // and the host is then refused.
    std::string out(Host.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna.get(), Host.data(), static_cast<int32_t>(Host.size()),
                                                  out.data(), static_cast<int32_t>(out.size()), &info, &status);
    // Hyphen placement is a registration rule, not one of resolving; real hosts break it.
    const uint32_t errors = info.errors & ~(UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                            UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL);
    // Empty labels, as in "a..b", are also let through here; the caller's character check then
    // decides.
    if (U_FAILURE(status) || errors != 0 || length <= 0)
        return std::string();
    out.resize(static_cast<std::size_t>(length));
    return out;
}

bool IsIpv4(const std::string& Host)
{
    return !Host.empty() && std::all_of(Host.begin(), Host.end(), [](unsigned char c) {
        return std::isdigit(c) || c == '.';
    });
}

bool ValidHostChars(const std::string& Host)
{
    return std::all_of(Host.begin(), Host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c == '_';
    });
}

const psl_ctx_t* SuffixList()
{
    // The system's list (package publicsuffix), else the one built into the library.
    static const psl_ctx_t* list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest != nullptr ? latest : psl_builtin();
    }();
    // The lambda runs once, on first use; the context is kept for the life of the process and may
    // be null, which RegistrableDomain checks.
    return list;
}

} // namespace

bool ParseSiteUrl(std::string_view Url, TSiteUrl& Site, bool NoSchemeIsHttps)
{
    // Site is reset first, so nothing of an earlier value survives; after a false return it may
    // hold a partial result.
    Site = TSiteUrl();
    while (!Url.empty() && std::isspace(static_cast<unsigned char>(Url.front())))
        Url.remove_prefix(1);
    while (!Url.empty() && std::isspace(static_cast<unsigned char>(Url.back())))
        Url.remove_suffix(1);
    std::string_view rest = Url;
    const std::size_t sep = Url.find("://");
    // A scheme needs "://" after at least one character, a leading letter and then only letters,
    // digits, "+", "-" or "."; so "localhost:8080/x" has none and, with NoSchemeIsHttps, is read
    // as https with host localhost and port 8080.
    bool hasScheme = sep != std::string_view::npos && sep > 0 && std::isalpha(static_cast<unsigned char>(Url[0]));
    for (std::size_t i = 0; hasScheme && i < sep; ++i) {
        const unsigned char c = static_cast<unsigned char>(Url[i]);
        hasScheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (hasScheme) {
        Site.Scheme = Lower(Url.substr(0, sep));
        rest = Url.substr(sep + 3);
    } else if (NoSchemeIsHttps) {
        Site.Scheme = "https";
    } else {
        return false;
    }
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    std::string_view host = authority;
    std::string_view port;
    // An IPv6 literal keeps its brackets in Host and is checked only for hex digits, colons and
    // dots; "[]" is too short and refused, and anything after "]" must be a port.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return false;
            port = after.substr(1);
        }
        Site.Host = Lower(host);
        if (Site.Host.size() < 3 || Site.Host.find_first_not_of("[]0123456789abcdef:.") != std::string::npos)
            return false;
    } else {
        // The last colon splits off the port; a host left with another colon fails the character
        // check below.
        const std::size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        // Trailing dots go, so "example.com." and "example.com" compare equal.
        while (!host.empty() && host.back() == '.')
            host.remove_suffix(1);
        if (host.empty())
            return false;
        // A non-ASCII host that ICU refuses becomes "", which the check below rejects.
        Site.Host = IsAscii(host) ? Lower(host) : Lower(HostToAscii(host));
        if (!IsAscii(host) || Site.Host.find("xn--") != std::string::npos) {
            // Punycode given as such must also be a valid name.
            if (IsAscii(host) && HostToAscii(Site.Host).empty())
                return false;
        }
        if (Site.Host.empty() || !ValidHostChars(Site.Host))
            return false;
    }
    Site.Port = DefaultPort(Site.Scheme);
    // An empty port, as in "host:", keeps the default and leaves PortGiven false. At most five
    // digits keep stoi in range before the 1..65535 test.
    if (!port.empty()) {
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
        const int value = std::stoi(std::string(port));
        if (value < 1 || value > 65535)
            return false;
        Site.Port = value;
        Site.PortGiven = true;
    }
    return true;
}

std::string SiteKey(const TSiteUrl& Site)
{
    return Site.Scheme + "://" + Site.Host + ":" + std::to_string(Site.Port);
}

std::string RegistrableDomain(const std::string& Host)
{
    // No lookup is made for bracketed IPv6 or numeric hosts, and a missing list gives "" rather
    // than failing.
    if (Host.empty() || Host.front() == '[' || IsIpv4(Host) || SuffixList() == nullptr)
        return std::string();
    const char* domain = psl_registrable_domain(SuffixList(), Host.c_str());
    // A null answer, for a host that is itself a public suffix say, gives "".
    return domain != nullptr ? std::string(domain) : std::string();
}

TSiteMatch MatchSite(const TSiteUrl& Page, const TSiteUrl& Entry)
{
    if (Page.Scheme != "http" && Page.Scheme != "https")
        return smNone;
    // An http page never matches an https entry; an https page may match an http one.
    if (Page.Scheme == "http" && Entry.Scheme == "https")
        return smNone;
    if (Entry.PortGiven && Entry.Port != Page.Port)
        return smNone;
    if (Page.Host == Entry.Host)
        return smExact;
    // Example: page a.example.co.uk and entry example.co.uk share example.co.uk and match as
    // smDomain; hosts without a registrable domain never match here, since "" is excluded.
    const std::string domain = RegistrableDomain(Page.Host);
    return !domain.empty() && domain == RegistrableDomain(Entry.Host) ? smDomain : smNone;
}
