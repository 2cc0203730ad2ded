/*
 * Keeps the link's key, paired browsers and site decisions in the options file through TIniFile,
 * opening the file anew for each call. Keys are stored as base64 and accepted only when they
 * decode to exactly 32 bytes. Key text read from the file is wiped after use. LinkClientName
 * cleans a typed name so that it can stand as a key in that file.
 */
#include "services/LinkStore.h"

#include "platform/Wipe.h"
#include "services/AppOptMgr.h"
#include "services/IniFile.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

bool DecodeKey(const std::string& Text, std::string& Key)
{
    return LinkFromBase64(Text, Key) && Key.size() == kLinkKeyBytes;
}

std::string TrimBlanks(const std::string& s)
{
    // Only spaces and tabs count as blanks.
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
    std::size_t b = 0, e = s.size();
    while (b < e && blank(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && blank(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

} // namespace

TLinkKeyPair TLinkStore::KeyPair() const
{
    // The file holds the key: it is the user's alone, whatever mode it had.
    ::chmod(FFileName.c_str(), 0600);
    TIniFile ini(FFileName);
    std::string text = ini.ReadString("Options", AppOpt::BrowserLinkKey, "");
    std::string secret;
    const bool stored = DecodeKey(text, secret);
    WipeString(text);
    // A stored value that is missing or is no 32-byte key falls through to a new pair, which then
    // overwrites it.
    if (stored) {
        TLinkKeyPair pair = LinkKeyPairOf(secret);
        WipeString(secret);
        return pair;
    }
    WipeString(secret);
    TLinkKeyPair pair = NewLinkKeyPair();
    std::string encoded = LinkBase64(pair.Secret);
    try {
        ini.WriteString("Options", AppOpt::BrowserLinkKey, encoded);
    } catch (...) {
        WipeString(encoded);
        throw;
    }
    WipeString(encoded);
    ::chmod(FFileName.c_str(), 0600);
    return pair;
}

std::vector<TLinkClient> TLinkStore::Clients() const
{
    const TIniFile ini(FFileName);
    std::vector<TLinkClient> clients;
    for (const std::string& name : ini.ReadSection(kBrowserClientsSection)) {
        TLinkClient client{name, std::string()};
        // An entry whose value is no 32-byte key is left out, as if that browser were not paired.
        if (DecodeKey(ini.ReadString(kBrowserClientsSection, name, ""), client.PublicKey))
            clients.push_back(std::move(client));
    }
    return clients;
}

std::optional<TLinkClient> TLinkStore::ClientOf(const std::string& PublicKey) const
{
    for (TLinkClient& client : Clients())
        if (client.PublicKey == PublicKey)
            return std::move(client);
    return std::nullopt;
}

void TLinkStore::AddClient(const std::string& Name, const std::string& PublicKey) const
{
    // Other names under this key are removed first, so a key stays paired under one name. Writing
    // Name then replaces any entry of that name.
    for (const TLinkClient& client : Clients())
        if (client.PublicKey == PublicKey)
            RemoveClient(client.Name);
    TIniFile(FFileName).WriteString(kBrowserClientsSection, Name, LinkBase64(PublicKey));
}

void TLinkStore::RemoveClient(const std::string& Name) const
{
    TIniFile(FFileName).DeleteKey(kBrowserClientsSection, Name);
}

TSiteDecision TLinkStore::SiteDecision(const std::string& SiteKey) const
{
    const std::string value = TIniFile(FFileName).ReadString(kBrowserSitesSection, SiteKey, "");
    // Any other stored value, or none, means ask.
    if (value == "allow")
        return sdAllow;
    if (value == "deny")
        return sdDeny;
    return sdAsk;
}

void TLinkStore::SetSiteDecision(const std::string& SiteKey, bool Allow) const
{
    TIniFile(FFileName).WriteString(kBrowserSitesSection, SiteKey, Allow ? "allow" : "deny");
}

std::string LinkClientName(const std::string& Typed)
{
    std::string name;
    for (const char c : Typed)
        if (c != '=' && c != '[' && c != ']' && c != '\r' && c != '\n')
            name += c;
    name = TrimBlanks(name);
    // Repeated so that "  ;# My [Laptop] " ends as "My Laptop". Brackets are dropped and blanks
    // trimmed, then ";" and "#" are stripped along with the blanks after each.
    while (!name.empty() && (name.front() == ';' || name.front() == '#'))
        name = TrimBlanks(name.substr(1));
    return name;
}
