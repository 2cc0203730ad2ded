// The native messaging manifests: per user in a temporary home, the ones the build installs for all
// users, and the extension ids they name against the extension's own manifest.
#include "browser/host/ExtensionIds.h"
#include "browser/host/HostManifests.h"
#include "platform/Exception.h"
#include "services/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <cstring>
#include <string>

namespace {

using nlohmann::json;

// Points HOME and XDG_CONFIG_HOME into a temporary folder for one test.
class TTempHome {
public:
    // Saves both variables before changing them, then points HOME at the temporary folder and
    // unsets XDG_CONFIG_HOME, so each test starts from the default configuration folder under the
    // temporary home unless it sets one itself.
    TTempHome()
    {
        Save("HOME", FHome);
        Save("XDG_CONFIG_HOME", FConfig);
        ::setenv("HOME", FTemp.Path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // Puts back each variable as it was before the test, unsetting it again if it had not been
    // set.
    ~TTempHome()
    {
        Restore("HOME", FHome);
        Restore("XDG_CONFIG_HOME", FConfig);
    }
    // Joins Name onto the temporary folder, as in home / ".mozilla".
    std::string operator/(const std::string& Name) const { return FTemp / Name; }

private:
    // Leaves Value empty when the variable is unset, so Restore can unset it instead of setting
    // it.
    static void Save(const char* Name, std::optional<std::string>& Value)
    {
        if (const char* v = std::getenv(Name))
            Value = v;
    }
    static void Restore(const char* Name, const std::optional<std::string>& Value)
    {
        if (Value)
            ::setenv(Name, Value->c_str(), 1);
        else
            ::unsetenv(Name);
    }
    TTempDir FTemp;
    // Empty when the variable was unset at construction.
    std::optional<std::string> FHome, FConfig;
};

// The space in the host path checks that the path is written into the manifests unchanged.
const std::string kHost = "/opt/zembrix test/zembrix-browser-host";
// The origin the Chromium manifests must allow: the scheme, the extension id and a closing slash.
const std::string kChromiumOrigin = std::string("chrome-extension://") + kChromiumExtensionId + "/";

// Parses without exceptions, so a file that is missing or not JSON fails the object check; that
// fatal assertion ends only this helper, and SCOPED_TRACE names the file in every failure. A
// Chromium manifest must name the origin and no extension list, a Firefox one the reverse.
void ExpectManifest(const std::string& FileName, TBrowserFamily Family, const std::string& HostPath)
{
    SCOPED_TRACE(FileName);
    const json manifest = json::parse(ReadAll(FileName), nullptr, false);
    ASSERT_TRUE(manifest.is_object());
    EXPECT_EQ(manifest["name"], kBrowserHostName);
    EXPECT_EQ(manifest["path"], HostPath);
    EXPECT_EQ(manifest["type"], "stdio");
    if (Family == TBrowserFamily::bfChromium) {
        EXPECT_EQ(manifest["allowed_origins"], json::array({kChromiumOrigin}));
        EXPECT_FALSE(manifest.contains("allowed_extensions"));
    } else {
        EXPECT_EQ(manifest["allowed_extensions"], json::array({kFirefoxExtensionId}));
        EXPECT_FALSE(manifest.contains("allowed_origins"));
    }
}

TEST(HostManifests, InstallsForEachBrowserOfTheUserAndRemovesAgain)
{
    TTempHome home;
    const struct {
        std::string File;
        TBrowserFamily Family;
    } expected[] = {
        {home / ".config/chromium/NativeMessagingHosts/zembrix.browser_host.json", TBrowserFamily::bfChromium},
        {home / ".config/google-chrome/NativeMessagingHosts/zembrix.browser_host.json", TBrowserFamily::bfChromium},
        {home / ".mozilla/native-messaging-hosts/zembrix.browser_host.json", TBrowserFamily::bfFirefox},
    };
    EXPECT_FALSE(UserHostManifestsInstalled(kHost));
    InstallUserHostManifests(kHost);
    for (const auto& e : expected)
        ExpectManifest(e.File, e.Family, kHost);
    EXPECT_TRUE(UserHostManifestsInstalled(kHost));
    // The check compares the host path written in the files, not just their presence.
    EXPECT_FALSE(UserHostManifestsInstalled("/elsewhere/zembrix-browser-host")) << "a moved program needs installing again";

    // Installing again for another path replaces every file.
    InstallUserHostManifests("/elsewhere/zembrix-browser-host");
    for (const auto& e : expected)
        ExpectManifest(e.File, e.Family, "/elsewhere/zembrix-browser-host");

    RemoveUserHostManifests();
    for (const auto& e : expected)
        EXPECT_FALSE(std::filesystem::exists(e.File)) << e.File;
    EXPECT_TRUE(std::filesystem::exists(home / ".mozilla/native-messaging-hosts")) << "only our file goes";
    EXPECT_NO_THROW(RemoveUserHostManifests()) << "nothing left to remove is fine";
    EXPECT_FALSE(UserHostManifestsInstalled(kHost));
}

TEST(HostManifests, ChromiumFolderFollowsTheConfigHome)
{
    TTempHome home;
    ::setenv("XDG_CONFIG_HOME", (home / "conf").c_str(), 1);
    // XDG_CONFIG_HOME, set after the fixture cleared it, moves the Chromium folder under conf,
    // while the Firefox folder stays under HOME.
    InstallUserHostManifests(kHost);
    ExpectManifest(home / "conf/chromium/NativeMessagingHosts/zembrix.browser_host.json", TBrowserFamily::bfChromium, kHost);
    ExpectManifest(home / ".mozilla/native-messaging-hosts/zembrix.browser_host.json", TBrowserFamily::bfFirefox, kHost);
}

TEST(HostManifests, RefusesARelativeHostPathAndWritesNothing)
{
    TTempHome home;
    try {
        // The relative path is refused before any folder is made, which the two checks below
        // confirm.
        InstallUserHostManifests("bin/zembrix-browser-host");
        FAIL() << "a relative path was accepted";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "The browser host must be named by an absolute path: bin/zembrix-browser-host");
    }
    EXPECT_FALSE(std::filesystem::exists(home / ".config"));
    EXPECT_FALSE(std::filesystem::exists(home / ".mozilla"));
}

TEST(HostManifests, ReportsAFolderThatCannotBeMade)
{
    TTempHome home;
    // A file where the Chromium configuration folder should be.
    std::filesystem::create_directories(home / ".config");
    { std::ofstream(home / ".config/chromium") << "x"; }
    try {
        // Creating NativeMessagingHosts under a regular file fails, and the error must carry that
        // folder's path; an exception of any other type escapes and fails the test.
        InstallUserHostManifests(kHost);
        FAIL() << "the install claimed success";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(home / ".config/chromium/NativeMessagingHosts"), std::string::npos) << e.what();
    }
}

TEST(HostManifests, BuildInstallsTheSameManifestsForAllUsers)
{
    const struct {
        const char* File;
        TBrowserFamily Family;
    } built[] = {
        {ZMB_BUILD_DIR "/share/browser/chromium/zembrix.browser_host.json", TBrowserFamily::bfChromium},
        {ZMB_BUILD_DIR "/share/browser/firefox/zembrix.browser_host.json", TBrowserFamily::bfFirefox},
    };
    // The build leaves the host's path as a token that installing fills in with the prefix of
    // that installation (a package's differs from the build's).
    const std::string host = "/opt/zmb/libexec/zembrix/zembrix-browser-host";
    for (const auto& b : built) {
        std::string text = ReadAll(b.File);
        // Only the first token is replaced; comparing parsed JSON values ignores key order and
        // spacing between the built file and the generated text.
        const size_t token = text.find("@ZMB_HOST_PATH@");
        ASSERT_NE(token, std::string::npos) << b.File;
        text.replace(token, std::strlen("@ZMB_HOST_PATH@"), host);
        const json manifest = json::parse(text, nullptr, false);
        ASSERT_TRUE(manifest.is_object()) << b.File;
        EXPECT_EQ(manifest, json::parse(HostManifestText(b.Family, host))) << b.File;
    }
}

// The ids the manifests name must be the extension's own: Chromium derives it from the public key
// in manifest.json, Firefox reads it from there.
TEST(HostManifests, NameTheExtensionsIds)
{
    // sodium_init returns 0, or 1 if already done; a negative value means the library cannot be
    // used.
    ASSERT_GE(sodium_init(), 0);
    const json manifest = json::parse(ReadAll(ZMB_SOURCE_DIR "/browser/extension/manifest.json"), nullptr, false);
    ASSERT_TRUE(manifest.is_object());
    EXPECT_EQ(manifest["browser_specific_settings"]["gecko"]["id"], kFirefoxExtensionId);

    const std::string key = manifest.value("key", "");
    // Base64 decodes to about three quarters of its length, so a buffer the size of the text is
    // large enough; size receives the real decoded length.
    std::string der(key.size(), '\0');
    size_t size = 0;
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(der.data()), der.size(), key.data(), key.size(),
                                nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    unsigned char digest[crypto_hash_sha256_BYTES];
    // Only the decoded bytes are hashed, not the unused tail of the buffer.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(der.data()), size);
    std::string id;
    // The id is the first 16 digest bytes written as 32 letters, each four-bit half mapped from
    // 0-15 onto a-p: a byte 0x3F becomes "dp".
    for (int i = 0; i < 16; ++i) {
        id += static_cast<char>('a' + (digest[i] >> 4));
        id += static_cast<char>('a' + (digest[i] & 15));
    }
    EXPECT_EQ(id, kChromiumExtensionId);
}

} // namespace
