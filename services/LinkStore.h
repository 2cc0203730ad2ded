// What the options file keeps for the browser link, beside the options themselves: the link's
// secret key (key BrowserLinkKey of section Options), the paired browsers (section
// BrowserClients: name = base64 of the browser's public key) and the decisions per site
// (section BrowserSites: "scheme://host:port" = allow or deny). Read from the file at each call
// (another copy of the program may have paired meanwhile) and written at once; the lines read
// are wiped, since the file holds the secret key.
#pragma once

#include "services/LinkCrypto.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kBrowserClientsSection = "BrowserClients";
inline constexpr const char* kBrowserSitesSection = "BrowserSites";

struct TLinkClient {
    std::string Name;
    std::string PublicKey; // kLinkKeyBytes bytes
};

enum TSiteDecision { sdAsk, sdAllow, sdDeny };

class TLinkStore {
public:
    explicit TLinkStore(std::string FileName) : FFileName(std::move(FileName)) {}

    // The link's key pair: the one in the file, or a new one written there first (also in place
    // of a value that is no key). Raises EIniFileException "Unable to write to <file>" when a new
    // key cannot be stored, Exception when libsodium cannot start.
    TLinkKeyPair KeyPair() const;

    // The paired browsers in file order; values that are no key are passed over. Raises nothing
    // but memory exhaustion.
    std::vector<TLinkClient> Clients() const;
    // The browser of this public key, if paired.
    std::optional<TLinkClient> ClientOf(const std::string& PublicKey) const;
    // Pairs PublicKey as Name (a name from LinkClientName), replacing a browser of that name and
    // any other name the key was paired under. Raises EIniFileException when the file cannot be
    // written.
    void AddClient(const std::string& Name, const std::string& PublicKey) const;
    // Raises EIniFileException when the file cannot be written.
    void RemoveClient(const std::string& Name) const;

    // The user's decision for a site key ("scheme://host:port"); sdAsk when none is stored.
    TSiteDecision SiteDecision(const std::string& SiteKey) const;
    // Raises EIniFileException when the file cannot be written.
    void SetSiteDecision(const std::string& SiteKey, bool Allow) const;

private:
    std::string FFileName;
};

// A typed browser name as it is kept: blanks around it trimmed, the characters "=", "[", "]",
// and line breaks left out, and no ";" or "#" in front (the file would read a comment). ""
// when nothing is left.
std::string LinkClientName(const std::string& Typed);
