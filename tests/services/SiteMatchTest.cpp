/*
 * Checks how a page address is matched to an entry's stored address. The result is an exact host,
 * a shared registrable domain, or none. Pages are parsed strictly, entries leniently, and an entry
 * that fails to parse counts as no match. It also checks the site key written for an address and
 * the registrable domain taken from the public suffix list.
 */
#include "services/SiteMatch.h"

#include <gtest/gtest.h>

namespace {

struct TMatchCase {
    const char* Page;
    const char* Entry;
    // The result MatchSite should give, or smNone where the entry is not expected to parse.
    TSiteMatch Want;
};

// A case expecting smNone passes whether the entry fails to parse or parses and fails to match.
// The last group therefore checks rejected entries without telling the two apart.
const TMatchCase kCases[] = {
    // exact host, any path, any case
    {"https://www.example.com/login?next=/", "https://www.example.com", smExact},
    {"https://WWW.Example.COM/", "https://www.example.com/account", smExact},
    {"https://example.com./", "example.com", smExact},
    // subdomains share the registrable domain
    {"https://login.example.com/", "https://www.example.com/", smDomain},
    {"https://www.example.co.uk/", "example.co.uk", smDomain},
    // look-alikes
    {"https://example.com.evil.test/", "https://example.com", smNone},
    {"https://evil-example.com/", "example.com", smNone},
    {"https://examp1e.com/", "example.com", smNone},
    {"https://example.com@evil.test/", "example.com", smNone},
    {"https://evil.test/?u=https://example.com", "example.com", smNone},
    // public suffixes: sites beneath one never match each other
    {"https://alice.github.io/", "https://bob.github.io/", smNone},
    {"https://alice.github.io/", "https://alice.github.io/page", smExact},
    {"https://github.io/", "https://alice.github.io/", smNone},
    {"https://foo.co.uk/", "https://bar.co.uk/", smNone},
    // international names in either form
    {"https://bücher.example/", "https://xn--bcher-kva.example/", smExact},
    {"https://www.xn--bcher-kva.de/", "shop.bücher.de", smDomain},
    {"https://a.公司.cn/", "https://b.公司.cn/", smNone},
    {"https://www.例子.公司.cn/", "https://例子.公司.cn/", smDomain},
    // ports
    {"https://example.com:8443/", "https://example.com:8443", smExact},
    {"https://example.com/", "https://example.com:8443", smNone},
    {"https://example.com:8443/", "https://example.com", smExact},
    {"https://example.com/", "https://example.com:443/", smExact},
    {"http://localhost:3000/", "http://localhost:3000/", smExact},
    // http pages never from https entries, and an address without a scheme is https
    {"http://example.com/", "https://example.com/", smNone},
    {"http://example.com/", "example.com", smNone},
    {"https://example.com/", "http://example.com/", smExact},
    {"http://example.com/", "http://www.example.com/", smDomain},
    // addresses by IP match only themselves
    {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/", smExact},
    {"http://10.0.0.1/", "http://10.0.0.2/", smNone},
    {"http://[::1]:8080/", "http://[::1]:8080", smExact},
    // no web page, or no usable entry address
    {"ftp://example.com/", "example.com", smNone},
    {"https://example.com/", "", smNone},
    {"https://example.com/", "https://", smNone},
    {"https://example.com/", "https://exa mple.com", smNone},
    {"https://example.com/", "https://example.com:99999", smNone},
};

TEST(SiteMatchTest, EntriesBelongToPagesByHostDomainSchemeAndPort)
{
    for (const TMatchCase& c : kCases) {
        TSiteUrl page, entry;
        // Pages parse with false, which requires a scheme; a page that fails stops the test at
        // that case.
        ASSERT_TRUE(ParseSiteUrl(c.Page, page, false)) << c.Page;
        // Entries parse with true, which accepts an address without a scheme and takes it as
        // https. That is why example.com matches an https page but not an http one.
        const TSiteMatch got = ParseSiteUrl(c.Entry, entry, true) ? MatchSite(page, entry) : smNone;
        EXPECT_EQ(got, c.Want) << c.Page << " vs " << c.Entry;
    }
}

TEST(SiteMatchTest, SiteKeyAlwaysWritesThePort)
{
    // Each key is the lower-case scheme and host with the port written out, 443 filled in for
    // https. International names take their xn-- form, and IPv6 hosts keep their brackets.
    const std::pair<const char*, const char*> cases[] = {
        {"https://Example.com/path?q", "https://example.com:443"},
        {"http://example.com:8080", "http://example.com:8080"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"https://bücher.example/", "https://xn--bcher-kva.example:443"},
    };
    for (const auto& [url, key] : cases) {
        TSiteUrl site;
        ASSERT_TRUE(ParseSiteUrl(url, site, false)) << url;
        EXPECT_EQ(SiteKey(site), key);
    }
    TSiteUrl site;
    EXPECT_FALSE(ParseSiteUrl("example.com/login", site, false)); // a page always has a scheme
}

TEST(SiteMatchTest, RegistrableDomainComesFromThePublicSuffixList)
{
    // The registrable domain is the public suffix plus one more label; co.uk is a suffix, so
    // a.b.example.co.uk yields example.co.uk.
    EXPECT_EQ(RegistrableDomain("a.b.example.co.uk"), "example.co.uk");
    EXPECT_EQ(RegistrableDomain("alice.github.io"), "alice.github.io");
    // github.io is itself a suffix, so it has no registrable domain of its own and gives an empty
    // string.
    EXPECT_EQ(RegistrableDomain("github.io"), "");
    // An IP address has no registrable domain.
    EXPECT_EQ(RegistrableDomain("192.168.1.1"), "");
}

} // namespace
