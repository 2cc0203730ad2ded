/*
 * Checks the options manager against its ini file: with no file every option takes its default and
 * kind, and nothing is written. Values in the file are kept as text, matched by key without regard
 * to case, and converted only when a reader asks, which is where a bad value fails. Saving writes
 * back only what differs from the defaults. Also checks where the options and backup folders go
 * when the program folder cannot be written, and how a stored password length range is corrected
 * before use.
 */
#include "services/AppOptMgr.h"

#include "services/AppFolders.h"
#include "services/GenPwd.h"
#include "services/IniFile.h"
#include "services/ProjectUtils.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

class AppOptMgrTest : public ::testing::Test {
protected:
    // Each test points the manager at a file in its own temporary folder before any Load.
    AppOptMgrTest() { FMgr.SetFileName(FFile); }

    TTempDir FDir;
    // FDir is declared first, so it exists before this path is built from it.
    std::string FFile = FDir / "Zembrix.ini";
    TAppOptionsMgr FMgr;
};

struct TDefault {
    const char* Name;
    TOptionValue Value;
};

// The order must match Names(i), and each value's type sets the option's kind: int32_t, text or
// bool; 28 entries.
const TDefault kDefaults[] = {
    {"AutoOpenMode", int32_t{1}},     {"AutoOpenThisFile", ""},    {"SaveWinSize", false},
    {"EscToMin", true},               {"CreateBackup", true},      {"BackupFolder", ""},
    {"MaxBackupSize", int32_t{10}},   {"MinLock", true},           {"MaskPassword", true},
    {"ClearClipboard", true},         {"AutoLock", false},         {"AutoLockMinutes", int32_t{15}},
    {"GenPwdCharKinds", int32_t{23}}, {"GenPwdLenMode", int32_t{1}}, {"GenPwdLenRangeMin", int32_t{16}},
    {"GenPwdLenRangeMax", int32_t{20}}, {"GenPwdLenFixed", int32_t{6}}, {"LastFile", ""},
    {"ShowNotice", true},             {"PromptMinToTray", true},   {"WinLeft", int32_t{0}},
    {"WinTop", int32_t{0}},           {"WinRight", int32_t{0}},    {"WinBottom", int32_t{0}},
    {"ContentWidth", int32_t{0}},     {"BreachListFile", ""},
    {"ShowOtpColumn", false},         {"BrowserLink", false},
};

TEST_F(AppOptMgrTest, FirstStartWithoutFileUsesDefaultsOfTheirKind)
{
    FMgr.Load();
    ASSERT_EQ(FMgr.Count(), 28);
    for (int i = 0; i < 28; ++i) {
        EXPECT_EQ(FMgr.Names(i), kDefaults[i].Name);
        EXPECT_EQ(FMgr.Values(kDefaults[i].Name), kDefaults[i].Value) << kDefaults[i].Name; // kind too
        EXPECT_FALSE(FMgr.Modified(kDefaults[i].Name));
    }
    // Loading without a file must not create one.
    EXPECT_FALSE(std::filesystem::exists(FFile));
}

TEST_F(AppOptMgrTest, FileOverridesAsTextAndHandAddedKeysStay)
{
    // Keys match without regard to case, so "autolock" sets AutoLock and "myownkey" finds
    // MyOwnKey; the count becomes 29 with that key.
    WriteAll(FFile, "[Options]\nAutoLockMinutes=30\nautolock=True\nMyOwnKey=hello\n");
    FMgr.Load();
    // 30 minutes read back as 30 × 60000 = 1800000 ms.
    EXPECT_EQ(FMgr.ReadInteger(AppOpt::AutoLockMinutes) * 60000, 1800000);
    EXPECT_TRUE(FMgr.ReadBoolean(AppOpt::AutoLock));
    EXPECT_EQ(FMgr.ReadText("myownkey"), "hello");
    EXPECT_EQ(FMgr.Count(), 29);
    // Absent from the file: still of the default's kind.
    EXPECT_EQ(FMgr.Values(AppOpt::MaxBackupSize).Kind(), okInteger);
    EXPECT_EQ(FMgr.Values(AppOpt::MinLock).Kind(), okBoolean);
}

TEST_F(AppOptMgrTest, ValueThatDoesNotConvertFailsAtTheReader)
{
    // Text that converts to nothing is still loaded; only the typed readers check it.
    WriteAll(FFile, "[Options]\nAutoLock=maybe\nAutoLockMinutes=15min\n");
    FMgr.Load(); // loading itself is fine
    try {
        FMgr.ReadBoolean(AppOpt::AutoLock);
        FAIL() << "no exception";
    } catch (const EOptionConvertError& e) {
        EXPECT_EQ(e.Message(), "Option 'AutoLock': 'maybe' is not True or False");
    }
    EXPECT_THROW(FMgr.ReadInteger(AppOpt::AutoLockMinutes), EOptionConvertError);
}

TEST_F(AppOptMgrTest, ConfirmingUnchangedOptionsRewritesNothing)
{
    // The loop sets every option to its default, then two are changed: AutoLock false to true and
    // GenPwdLenFixed 6 to -12.
    WriteAll(FFile, "[Options]\nAutoLockMinutes=15\nEscToMin=True\n");
    FMgr.Load();
    // What an options dialog does: write every option back with the reader's conversion.
    for (const auto& d : kDefaults)
        FMgr.SetValues(d.Name, d.Value);
    FMgr.SetValues(AppOpt::AutoLock, true);
    FMgr.SetValues(AppOpt::GenPwdLenFixed, int32_t{-12});
    FMgr.Save();
    // The two lines already in the file keep their place, the changed options follow in the order
    // they were set, and defaults set again are not written.
    EXPECT_EQ(ReadAll(FFile), "[Options]\nAutoLockMinutes=15\nEscToMin=True\nAutoLock=True\nGenPwdLenFixed=-12\n");

    // A negative number must survive the round trip through the file.
    FMgr.Load();
    EXPECT_EQ(FMgr.ReadInteger(AppOpt::GenPwdLenFixed), -12);
}

TEST(AppFoldersTest, ProgramFolderWhenWritableElseUserFolders)
{
    TTempDir dir;
    // Scoped variables point the user folders into the temporary folder for this test only.
    TScopedEnv config("XDG_CONFIG_HOME", dir / "config");
    TScopedEnv data("XDG_DATA_HOME", dir / "data");
    EXPECT_EQ(AppOptionsFileName(dir.Path().string()), dir / "Zembrix.ini");
    EXPECT_EQ(AppBackupFolder(dir.Path().string()), dir / "Backup");

    WriteAll(dir / "file", "");
    // A missing folder and a path that is a plain file both count as unwritable, so the files move
    // under the XDG folders in a Zembrix subfolder.
    for (const std::string& unwritable : {dir / "missing", dir / "file"}) {
        EXPECT_EQ(AppOptionsFileName(unwritable), dir / "config/Zembrix/Zembrix.ini");
        EXPECT_EQ(AppBackupFolder(unwritable), dir / "data/Zembrix/Backup");
    }

    // Relative XDG folders are to be ignored.
    TScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    // With XDG_CONFIG_HOME relative, the fallback is HOME/.config.
    TScopedEnv home("HOME", dir / "home");
    EXPECT_EQ(AppOptionsFileName(dir / "missing"), dir / "home/.config/Zembrix/Zembrix.ini");
}

TEST(AppFoldersTest, DefaultsFollowTheRunningProgram)
{
    // The tests run from the build tree, which is writable.
    ASSERT_TRUE(IsFolderWritable(ProgramFolder()));
    // A default-built manager takes its file from the program folder.
    EXPECT_EQ(TAppOptionsMgr().FileName(), ProgramFolder() + "/Zembrix.ini");
    EXPECT_EQ(GetDefaultBackupFolder(), ProgramFolder() + "/Backup");
    EXPECT_EQ(TOptionsManager().FileName(), ProgramFolder() + "/Options.ini");
}

} // namespace

namespace {

TEST_F(AppOptMgrTest, AnExistingFileKeepsItsGeneratorValuesAndABadRangeIsMadeUsable)
{
    // Each case's Ini is appended after a fixed GenPwdCharKinds=7, which must read back unchanged.
    struct {
        const char* Ini;
        int Min, Max;
    } const cases[] = {
        {"", 16, 20},                                                          // a new file: the defaults
        {"GenPwdLenRangeMin=5\nGenPwdLenRangeMax=8\n", 5, 8},                   // kept as the user had them
        {"GenPwdLenRangeMin=20\nGenPwdLenRangeMax=8\n", 8, 20},                 // the wrong way round
        {"GenPwdLenRangeMin=0\nGenPwdLenRangeMax=500\n", 1, 100},               // beyond what the dialog allows
        {"GenPwdLenRangeMin=-3\nGenPwdLenRangeMax=-9\n", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ini);
        // A reversed range is swapped and then held to 1..100: 20 and 8 give 8..20, 0 and 500 give
        // 1..100, -3 and -9 become -9..-3 and then 1..1.
        WriteAll(FFile, std::string("[Options]\nGenPwdCharKinds=7\n") + c.Ini);
        FMgr.Load();
        EXPECT_EQ(FMgr.ReadInteger(AppOpt::GenPwdCharKinds), 7);
        const TGenPwdLenRange range = GenPwdLenRangeOf(FMgr);
        EXPECT_EQ(range.Min, c.Min);
        EXPECT_EQ(range.Max, c.Max);
        TPwdGenerator generator;
        // The generator must get the same corrected range as GenPwdLenRangeOf.
        ApplyGenPwdOptions(FMgr, generator);
        EXPECT_EQ(generator.LenRangeMin(), c.Min);
        EXPECT_EQ(generator.LenRangeMax(), c.Max);
    }
}

} // namespace
