// Which entries' addresses belong to a browser page. A page's address and an entry's are read
// as URLs (an entry's address without a scheme as https://); hosts compare in lower-case ASCII,
// international names in their punycode form. An entry belongs to a page when the page is not
// http while the entry is https, the hosts are equal or share the registrable domain of the
// Public Suffix List (so two sites under a public suffix such as github.io never match each
// other), and an entry that names a port names the page's. Addresses by IP match exactly only.
#pragma once

#include <string>
#include <string_view>

struct TSiteUrl {
    std::string Scheme; // lower case
    std::string Host;   // lower-case ASCII (punycode), without a trailing dot; IPv6 in brackets
    int Port = 0;       // as given, or the scheme's default (0 when it has none)
    bool PortGiven = false;
};

// Reads Url; an address without "scheme://" is read as https:// when NoSchemeIsHttps, else
// refused. False for anything without a usable host. Raises nothing but memory exhaustion.
bool ParseSiteUrl(std::string_view Url, TSiteUrl& Site, bool NoSchemeIsHttps);

// "scheme://host:port", the port always written: the key of a site's decision.
std::string SiteKey(const TSiteUrl& Site);

// The registrable domain of Host (lower-case ASCII), "" when it has none (a public suffix itself,
// an IP address, or no list on this system). Raises nothing but memory exhaustion.
std::string RegistrableDomain(const std::string& Host);

enum TSiteMatch { smNone, smDomain, smExact };
// How an entry's address matches a page: exact host, same registrable domain or not at all.
// Page must be http or https. Raises nothing but memory exhaustion.
TSiteMatch MatchSite(const TSiteUrl& Page, const TSiteUrl& Entry);
