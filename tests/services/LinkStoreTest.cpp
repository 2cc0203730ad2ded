/*
 * Tests TLinkStore, which keeps the link's server key, paired clients and per-site decisions in
 * the program's options file, alongside the ordinary options. The key is created on first use and
 * written as BrowserLinkKey after the existing entries, with the file made owner-only. The key
 * must survive TAppOptionsMgr saving the same file.
 */
#include "services/LinkStore.h"

#include "services/AppOptMgr.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class LinkStoreTest : public ::testing::Test {
protected:
    TTempDir FDir;
    std::string FFile = FDir / "Zembrix.ini";
    TLinkStore FStore{FFile};
};

TEST_F(LinkStoreTest, KeyIsMadeOnceKeptPrivateAndNeverHeldByTheOptions)
{
    {
        std::ofstream(FFile) << "[Options]\nAutoLock=True\n";
    }
    ::chmod(FFile.c_str(), 0644);
    const TLinkKeyPair made = FStore.KeyPair();
    EXPECT_EQ(made.Public.size(), kLinkKeyBytes);
    // A second call returns the kept key rather than making a new one.
    EXPECT_EQ(FStore.KeyPair().Public, made.Public);
    const std::string text = ReadAll(FFile);
    // The secret is written in base64 directly after the existing option.
    EXPECT_NE(text.find("AutoLock=True\nBrowserLinkKey=" + LinkBase64(made.Secret) + "\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(FFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TAppOptionsMgr options;
    options.SetFileName(FFile);
    options.Load();
    // Reading the key through the options manager throws.
    EXPECT_THROW(options.Values(AppOpt::BrowserLinkKey), Exception);
    options.SetValues(AppOpt::AutoLock, false);
    options.Save();
    EXPECT_EQ(FStore.KeyPair().Public, made.Public); // saving the options keeps it

    // A value that is no key is replaced.
    std::ofstream(FFile) << "[Options]\nBrowserLinkKey=garbage\n";
    EXPECT_NE(FStore.KeyPair().Public, made.Public);
}

TEST_F(LinkStoreTest, ClientsAreKeptByNameAndRemoved)
{
    const TLinkKeyPair a = NewLinkKeyPair(), b = NewLinkKeyPair();
    FStore.AddClient("Firefox", a.Public);
    FStore.AddClient("Chromium", b.Public);
    // Adding a known public key under another name replaces its entry, so only two clients remain,
    // with the re-paired one listed after Chromium.
    FStore.AddClient("Firefox home", a.Public); // the same browser paired again under a new name
    const auto clients = FStore.Clients();
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(clients[0].Name, "Chromium");
    EXPECT_EQ(clients[1].Name, "Firefox home");
    ASSERT_TRUE(FStore.ClientOf(a.Public));
    EXPECT_EQ(FStore.ClientOf(a.Public)->Name, "Firefox home");

    FStore.RemoveClient("chromium"); // names compare without case, as every key of the file
    EXPECT_FALSE(FStore.ClientOf(b.Public));
    // Removal also rewrites the file, leaving no trace of the name.
    EXPECT_EQ(ReadAll(FFile).find("Chromium"), std::string::npos);
}

TEST_F(LinkStoreTest, SiteDecisionsAreRemembered)
{
    EXPECT_EQ(FStore.SiteDecision("https://example.com:443"), sdAsk);
    FStore.SetSiteDecision("https://example.com:443", true);
    FStore.SetSiteDecision("http://example.com:80", false);
    EXPECT_EQ(FStore.SiteDecision("https://example.com:443"), sdAllow);
    EXPECT_EQ(FStore.SiteDecision("http://example.com:80"), sdDeny);
    // Decisions are written under [BrowserSites] as origin=allow or origin=deny, in the order they
    // were set.
    EXPECT_NE(ReadAll(FFile).find("[BrowserSites]\nhttps://example.com:443=allow\nhttp://example.com:80=deny\n"),
              std::string::npos);
}

TEST(LinkClientNameTest, TypedNamesBecomeKeysTheFileReadsBack)
{
    // Typed names lose surrounding spaces, line breaks, '=' and brackets, and the ';' and '#' of
    // these cases. A name made only of such characters becomes empty, and non-ASCII text is kept
    // as typed.
    const std::pair<const char*, const char*> cases[] = {
        {"  Firefox  ", "Firefox"}, {"a=b", "ab"}, {"[work]", "work"}, {"two\nlines\r", "twolines"},
        {";comment", "comment"}, {"# ; x", "x"}, {" = [ ] ", ""}, {"工作电脑", "工作电脑"},
    };
    for (const auto& [typed, kept] : cases)
        EXPECT_EQ(LinkClientName(typed), kept) << typed;
}

} // namespace
