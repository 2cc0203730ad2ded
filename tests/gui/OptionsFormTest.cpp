// The options dialog: loading, the enabling rules, saving only what changed, Cancel, the backup
// folder's default, the generator test and the file association.
#include "gui/EditorFixture.h"
#include "services/ProjectUtils.h"
#include "ui/dialogs/OptionsFrm.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// Each test points the shared options manager at a file in its own folder, loads it, and puts the
// old file name back in the destructor, so later tests see the name they started with.
class OptionsFormTest : public TEditorFixture {
protected:
    // The options file has not been written yet, so Load leaves every option at its default.
    // ApplyGenPwdOptions then copies those defaults into the shared generator, so generator
    // settings from an earlier test do not carry over.
    OptionsFormTest()
    {
        // Every test starts from the defaults in an options file of its own.
        AppOptionsMgr().SetFileName(FDir / "Zembrix.ini");
        AppOptionsMgr().Load();
        ApplyGenPwdOptions(AppOptionsMgr(), PwdGenerator());
    }
    // FOldOptionsFile already holds the name from before the constructor ran, because default
    // member initializers run before the constructor body.
    ~OptionsFormTest() override { AppOptionsMgr().SetFileName(FOldOptionsFile); }

    // Answers the file's text. It is empty while nothing has been written, which the tests compare
    // against "".
    std::string Ini() { return ReadAll(FDir / "Zembrix.ini"); }
    static bool Checked(QWidget* Form, const char* Name) { return Child<QAbstractButton>(Form, Name)->isChecked(); }
    static bool Enabled(QWidget* Form, const char* Name) { return Child<QWidget>(Form, Name)->isEnabled(); }
    // A real mouse click rather than setChecked or click(), so the dialog's handlers run just as
    // they would for a user's click.
    static void ClickBox(QWidget* Form, const char* Name) { QTest::mouseClick(Child<QAbstractButton>(Form, Name), Qt::LeftButton, {}, QPoint(4, 4)); }
    // QSpinBox::setValue emits valueChanged only when the value really changes, so setting the
    // current value leaves the option untouched.
    static void SetSpin(QWidget* Form, const char* Name, int Value) { Child<QSpinBox>(Form, Name)->setValue(Value); }

    // Read before the constructor body changes the file name, so the destructor can restore it.
    std::string FOldOptionsFile = AppOptionsMgr().FileName();
};

TEST_F(OptionsFormTest, DefaultsAreShownWithTheirEnablingRules)
{
    QStringList pages;
    std::map<std::string, bool> state;
    QString backupFolder;
    // This is registered before ShowOptionsForm. That call does not return until the dialog
    // closes, so the action runs while the dialog is up and its results are checked after the
    // call.
    WhenModalShown([&](QWidget* form) {
        auto* tabs = Child<QTabWidget>(form, "PageControl");
        for (int i = 0; i < tabs->count(); ++i)
            pages << tabs->tabText(i);
        EXPECT_EQ(tabs->currentIndex(), 0);
        // The states are gathered into one map before any click, so the single comparison further
        // down reports every wrong default at once.
        for (const char* name : {"AutoOpenThisRadioButton", "AutoOpenLastRadioButton", "AutoOpenNoneRadioButton",
                                 "SaveWinSizeCheckBox", "EscToMinCheckBox", "AutoBackupCheckBox", "MinLockCheckBox",
                                 "MaskPwdCheckBox", "ClearClipboardCheckBox", "AutoLockCheckBox", "ChrUpperCheckBox",
                                 "ChrLowerCheckBox", "ChrNumCheckBox", "ChrSpaceCheckBox", "ChrSpecialCheckBox",
                                 "LenRangeRadioButton", "LenFixedRadioButton"})
            state[name] = Checked(form, name);
        for (const char* name : {"AutoOpenThisEdit", "AutoOpenBrowseButton", "AutoLockMinutesSpinEdit",
                                 "LenRangeMinSpinEdit", "LenRangeMaxSpinEdit", "LenFixedSpinEdit"})
            state[std::string(name) + ".enabled"] = Enabled(form, name);
        // These are the defaults that come from an empty options file.
        EXPECT_EQ(Child<QSpinBox>(form, "MaxBakSizeSpinEdit")->value(), 10);
        EXPECT_EQ(Child<QSpinBox>(form, "AutoLockMinutesSpinEdit")->value(), 15);
        EXPECT_EQ(Child<QSpinBox>(form, "LenRangeMinSpinEdit")->value(), 16);
        EXPECT_EQ(Child<QSpinBox>(form, "LenRangeMaxSpinEdit")->value(), 20);
        EXPECT_EQ(Child<QSpinBox>(form, "LenFixedSpinEdit")->value(), 6);
        backupFolder = Child<QLineEdit>(form, "BackupFolderEdit")->text();

        // The rules follow the clicks.
        ClickBox(form, "AutoOpenThisRadioButton");
        EXPECT_TRUE(Enabled(form, "AutoOpenThisEdit"));
        EXPECT_TRUE(Enabled(form, "AutoOpenBrowseButton"));
        ClickBox(form, "AutoOpenNoneRadioButton");
        EXPECT_FALSE(Enabled(form, "AutoOpenThisEdit"));
        ClickBox(form, "AutoLockCheckBox");
        EXPECT_TRUE(Enabled(form, "AutoLockMinutesSpinEdit"));
        ClickBox(form, "LenFixedRadioButton");
        EXPECT_FALSE(Enabled(form, "LenRangeMinSpinEdit"));
        EXPECT_FALSE(Enabled(form, "LenRangeMaxSpinEdit"));
        EXPECT_TRUE(Enabled(form, "LenFixedSpinEdit"));
        // A disabled edit is drawn grey, an enabled one in the window colour.
        auto* edit = Child<QLineEdit>(form, "AutoOpenThisEdit");
        // The disabled Base colour is compared with the active Button colour of the same palette.
        EXPECT_EQ(edit->palette().color(QPalette::Disabled, QPalette::Base), edit->palette().color(QPalette::Active, QPalette::Button));
        // Cancel makes ShowOptionsForm answer false.
        Click(form, "CancelButton");
    });
    EXPECT_FALSE(ShowOptionsForm());
    // The page captions are checked in tab order.
    EXPECT_EQ(pages, (QStringList{"常规", "备份", "安全", "密码生成", "其它", "浏览器"}));
    EXPECT_EQ(state, (std::map<std::string, bool>{
                         {"AutoOpenThisRadioButton", false}, {"AutoOpenLastRadioButton", true},
                         {"AutoOpenNoneRadioButton", false}, {"SaveWinSizeCheckBox", false},
                         {"EscToMinCheckBox", true},         {"AutoBackupCheckBox", true},
                         {"MinLockCheckBox", true},          {"MaskPwdCheckBox", true},
                         {"ClearClipboardCheckBox", true},   {"AutoLockCheckBox", false},
                         {"ChrUpperCheckBox", true},         {"ChrLowerCheckBox", true},
                         {"ChrNumCheckBox", true},           {"ChrSpaceCheckBox", false},
                         {"ChrSpecialCheckBox", true},       {"LenRangeRadioButton", true},
                         {"LenFixedRadioButton", false},     {"AutoOpenThisEdit.enabled", false},
                         {"AutoOpenBrowseButton.enabled", false}, {"AutoLockMinutesSpinEdit.enabled", false},
                         {"LenRangeMinSpinEdit.enabled", true},   {"LenRangeMaxSpinEdit.enabled", true},
                         {"LenFixedSpinEdit.enabled", false}}));
    // The backup folder option is empty by default, and the edit then shows the computed default
    // folder.
    EXPECT_EQ(backupFolder.toStdString(), GetDefaultBackupFolder());
    // Cancel after changes on several pages: nothing written, nothing applied.
    EXPECT_EQ(Ini(), "");
    // The in-memory options are unchanged as well: the start mode is still the last file and
    // auto-lock is still off.
    EXPECT_EQ(AppOptionsMgr().ReadInteger(AppOpt::AutoOpenMode), aoLastFile);
    EXPECT_FALSE(AppOptionsMgr().ReadBoolean(AppOpt::AutoLock));
    // ApplyCount counts how often the main form applied the options. Zero means Cancel applied
    // nothing.
    EXPECT_EQ(FMainForm.ApplyCount, 0);
}

TEST_F(OptionsFormTest, OkSavesOnlyTheChangedOptionsAndAppliesThem)
{
    WhenModalShown([&](QWidget* form) {
        ClickBox(form, "AutoOpenThisRadioButton");
        // Typed after the radio button is clicked, because the edit is only enabled once that
        // button is checked.
        Type(form, "AutoOpenThisEdit", "/home/ann/box.zmb");
        ClickBox(form, "SaveWinSizeCheckBox");
        ClickBox(form, "AutoBackupCheckBox");
        SetSpin(form, "MaxBakSizeSpinEdit", 250);
        ClickBox(form, "AutoLockCheckBox");
        SetSpin(form, "AutoLockMinutesSpinEdit", 30);
        ClickBox(form, "ChrUpperCheckBox"); // symbols are on by default
        ClickBox(form, "ChrSpaceCheckBox");
        ClickBox(form, "ChrSpaceCheckBox"); // and off again: not rewritten
        ClickBox(form, "LenFixedRadioButton");
        SetSpin(form, "LenFixedSpinEdit", 20);
        SetSpin(form, "LenRangeMinSpinEdit", 16); // the same value: not rewritten
        Click(form, "OkButton");
    });
    EXPECT_TRUE(ShowOptionsForm());
    // Only keys whose value differs from what was loaded appear, under [Options], with booleans as
    // True/False. The space box, clicked twice, and the range minimum, set to the value it already
    // had, are absent. GenPwdLenMode=0 follows from choosing the fixed length; the test-button
    // test reads the loaded mode as 1.
    EXPECT_EQ(Ini(), "[Options]\n"
                     "AutoOpenMode=0\n"
                     "AutoOpenThisFile=/home/ann/box.zmb\n"
                     "SaveWinSize=True\n"
                     "CreateBackup=False\n"
                     "MaxBackupSize=250\n"
                     "AutoLock=True\n"
                     "AutoLockMinutes=30\n"
                     "GenPwdCharKinds=22\n"
                     "GenPwdLenMode=0\n"
                     "GenPwdLenFixed=20\n");
    // One OK applies the options exactly once.
    EXPECT_EQ(FMainForm.ApplyCount, 1);
    // The shared generator takes the new kinds and the fixed mode, so a generated password has the
    // saved length of 20.
    EXPECT_EQ(PwdGenerator().CharKinds(), 22);
    EXPECT_EQ(PwdGenerator().LenMode(), plFixed);
    EXPECT_EQ(PwdGenerator().Generate().size(), 20u);

    // Opened again, the dialog shows what was saved.
    WhenModalShown([&](QWidget* form) {
        // The second dialog must load the saved values and their enabling state, not the defaults.
        EXPECT_TRUE(Checked(form, "AutoOpenThisRadioButton"));
        EXPECT_TRUE(Enabled(form, "AutoOpenThisEdit"));
        EXPECT_EQ(Child<QSpinBox>(form, "AutoLockMinutesSpinEdit")->value(), 30);
        EXPECT_TRUE(Checked(form, "ChrSpecialCheckBox"));
        EXPECT_FALSE(Checked(form, "ChrUpperCheckBox"));
        EXPECT_TRUE(Checked(form, "LenFixedRadioButton"));
        Click(form, "CancelButton");
    });
    EXPECT_FALSE(ShowOptionsForm());
}

TEST_F(OptionsFormTest, CancelAfterAnOkThatCouldNotSaveKeepsNothing)
{
    // The options file cannot be written: its folder is a file.
    WriteAll(FDir / "not-a-folder", "");
    // The options file's folder is a regular file, so saving must fail.
    AppOptionsMgr().SetFileName(FDir / "not-a-folder/Zembrix.ini");
    bool stayed = false;
    WhenModalShown([&](QWidget* form) {
        ClickBox(form, "AutoLockCheckBox");
        SetSpin(form, "AutoLockMinutesSpinEdit", 30);
        Click(form, "OkButton");
        // Sampled right after OK: a failed save must leave the dialog open with the edits still
        // shown.
        stayed = form->isVisible() && Checked(form, "AutoLockCheckBox");
        Click(form, "CancelButton");
    });
    EXPECT_FALSE(ShowOptionsForm());
    EXPECT_TRUE(stayed) << "the dialog keeps showing the edits";
    // Exactly one message, and it is an error.
    ASSERT_EQ(FMessages.Requests().size(), 1u);
    EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Critical);
    // The edits are rolled back in memory: auto-lock is still off, the minutes are back at 15, and
    // the Modified flag is cleared, so a later Save has nothing of them to write.
    EXPECT_FALSE(AppOptionsMgr().ReadBoolean(AppOpt::AutoLock));
    EXPECT_EQ(AppOptionsMgr().ReadInteger(AppOpt::AutoLockMinutes), 15);
    EXPECT_FALSE(AppOptionsMgr().Modified(AppOpt::AutoLock));
    EXPECT_EQ(FMainForm.ApplyCount, 0);
    // What the program's end saves: nothing of the edits.
    AppOptionsMgr().SetFileName(FDir / "Zembrix.ini");
    AppOptionsMgr().Save();
    EXPECT_EQ(Ini().find("AutoLock"), std::string::npos) << Ini();
}

TEST_F(OptionsFormTest, TheDefaultBackupFolderIsKeptAsAnEmptyOption)
{
    const QString defaultFolder = QString::fromStdString(GetDefaultBackupFolder());
    // Typed is what goes into the edit and Stored is the option read back afterwards. The exact
    // default folder is stored as "", another path is stored as typed, and the default with a
    // trailing "/" is not equal to the default, so it is stored literally.
    struct {
        QString Typed;
        std::string Stored;
    } const cases[] = {
        {defaultFolder, ""},
        {"/media/usb/备份", "/media/usb/备份"},
        {defaultFolder, ""},
        {defaultFolder + "/", defaultFolder.toStdString() + "/"},
    };
    for (const auto& c : cases) {
        QString shown;
        WhenModalShown([&](QWidget* form) {
            shown = Child<QLineEdit>(form, "BackupFolderEdit")->text();
            Type(form, "BackupFolderEdit", c.Typed);
            Click(form, "OkButton");
        });
        EXPECT_TRUE(ShowOptionsForm());
        EXPECT_EQ(AppOptionsMgr().ReadText(AppOpt::BackupFolder), c.Stored) << c.Typed.toStdString();
        // Only the first case leaves the option at its loaded value, so nothing is written. In the
        // third case the stored path goes back to "", which is a change, so "BackupFolder=\n" is
        // written.
        if (c.Stored.empty() && &c == &cases[0])
            EXPECT_EQ(Ini().find("BackupFolder"), std::string::npos); // left at the default: not written
        else
            EXPECT_NE(Ini().find("BackupFolder=" + c.Stored + "\n"), std::string::npos);
        // An empty option shows the default folder again.
        WhenModalShown([&](QWidget* form) {
            shown = Child<QLineEdit>(form, "BackupFolderEdit")->text();
            Click(form, "CancelButton");
        });
        // The result is ignored, because this dialog is only opened to read the edit.
        ShowOptionsForm();
        EXPECT_EQ(shown, c.Stored.empty() ? defaultFolder : QString::fromStdString(c.Stored));
    }
}

TEST_F(OptionsFormTest, TheTestButtonUsesThePageAndChangesNothingElse)
{
    // Kept so the check at the end can show that the test button left the shared generator alone.
    const TGenPwdCharKinds kinds = PwdGenerator().CharKinds();
    QStringList generated;
    QString strength;
    WhenModalShown([&](QWidget* form) {
        // Unchecking these three, with space off by default, leaves only digits, so each test
        // password must be exactly four digits.
        for (const char* box : {"ChrUpperCheckBox", "ChrLowerCheckBox", "ChrSpecialCheckBox"})
            ClickBox(form, box);
        ClickBox(form, "LenFixedRadioButton");
        SetSpin(form, "LenFixedSpinEdit", 4);
        // Three tries, each checked separately, so a stray non-digit is unlikely to slip through.
        for (int i = 0; i < 3; ++i) {
            Click(form, "TestGenPwdButton");
            generated << Child<QLineEdit>(form, "TestPwdEdit")->text();
        }
        // Typing into the test edit updates the strength label from the typed text.
        Type(form, "TestPwdEdit", "xK9#mQ2$vL7@pR4!");
        strength = Child<QLabel>(form, "StrengthWordLabel")->text();
        Click(form, "CancelButton");
    });
    EXPECT_FALSE(ShowOptionsForm());
    for (const QString& p : generated)
        EXPECT_TRUE(QRegularExpression("^[0-9]{4}$").match(p).hasMatch()) << p.toStdString();
    EXPECT_EQ(strength, "很强");
    // The test button used the page's settings without storing them. The generator, the stored
    // kinds and mode (still their loaded values 23 and 1), the Modified flag and the file are all
    // unchanged.
    EXPECT_EQ(PwdGenerator().CharKinds(), kinds);
    EXPECT_EQ(AppOptionsMgr().ReadInteger(AppOpt::GenPwdCharKinds), 23);
    EXPECT_EQ(AppOptionsMgr().ReadInteger(AppOpt::GenPwdLenMode), 1);
    EXPECT_FALSE(AppOptionsMgr().Modified(AppOpt::GenPwdLenFixed));
    EXPECT_EQ(Ini(), "");
}

TEST_F(OptionsFormTest, ALengthRangeTheWrongWayRoundIsRefusedAndAStoredOneIsSwapped)
{
    QString page, focus;
    bool open = false;
    QString tested;
    WhenModalShown([&](QWidget* form) {
        // The minimum is set above the maximum.
        SetSpin(form, "LenRangeMinSpinEdit", 20);
        SetSpin(form, "LenRangeMaxSpinEdit", 8);
        // The test button checks the range too, so the test edit stays empty.
        Click(form, "TestGenPwdButton");
        tested = Child<QLineEdit>(form, "TestPwdEdit")->text();
        // Page 0 is selected before OK, so the check below shows that OK moves back to the
        // generator page.
        Child<QTabWidget>(form, "PageControl")->setCurrentIndex(0);
        Click(form, "OkButton");
        open = form->isVisible();
        auto* pages = Child<QTabWidget>(form, "PageControl");
        page = pages->tabText(pages->currentIndex());
        focus = FocusIn(form);
        Click(form, "CancelButton");
    });
    EXPECT_FALSE(ShowOptionsForm());
    // The same warning appears twice, once from the test button and once from OK.
    EXPECT_EQ(FMessages.Texts(), QStringList(2, "密码长度范围的最小值（20）不能大于最大值（8）。"));
    EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Warning);
    EXPECT_EQ(tested, "") << "the test button refuses the range as well";
    EXPECT_TRUE(open);
    EXPECT_EQ(page, "密码生成");
    // Focus goes to the minimum spin box, so the user lands on the value to change.
    EXPECT_EQ(focus, "LenRangeMinSpinEdit");
    EXPECT_EQ(Ini(), "");

    // A range stored the wrong way round (by hand) is shown and used the right way round.
    AppOptionsMgr().SetValues(AppOpt::GenPwdLenRangeMin, int32_t{20});
    AppOptionsMgr().SetValues(AppOpt::GenPwdLenRangeMax, int32_t{8});
    int shownMin = 0, shownMax = 0;
    WhenModalShown([&](QWidget* form) {
        shownMin = Child<QSpinBox>(form, "LenRangeMinSpinEdit")->value();
        shownMax = Child<QSpinBox>(form, "LenRangeMaxSpinEdit")->value();
        Click(form, "CancelButton");
    });
    ShowOptionsForm();
    // Loading swaps the bounds, so a stored 20..8 shows as 8..20.
    EXPECT_EQ(shownMin, 8);
    EXPECT_EQ(shownMax, 20);
    TPwdGenerator generator;
    // ApplyGenPwdOptions swaps them in the same way, so a fresh generator also gets 8..20.
    ApplyGenPwdOptions(AppOptionsMgr(), generator);
    EXPECT_EQ(generator.LenRangeMin(), 8);
    EXPECT_EQ(generator.LenRangeMax(), 20);
}

TEST_F(OptionsFormTest, FileAssociationSaysWhetherItWorked)
{
    // The desktop and config variables are set for the whole test. The data folder is chosen for
    // each case.
    TScopedEnv desktop("XDG_CURRENT_DESKTOP", "X-Generic");
    TScopedEnv config("XDG_CONFIG_HOME", FDir / "config");
    for (const bool works : {true, false}) {
        // "plain" is a regular file, so a data folder beneath it cannot be created and the
        // association must fail.
        WriteAll(FDir / "plain", "");
        TScopedEnv data("XDG_DATA_HOME", works ? FDir / "data" : FDir / "plain/data");
        FMessages.Clear();
        WhenModalShown([&](QWidget* form) {
            Click(form, "AssFileButton");
            Click(form, "CancelButton");
        });
        ShowOptionsForm();
        ASSERT_EQ(FMessages.Requests().size(), 1u);
        EXPECT_EQ(FMessages.Requests()[0].Text,
                  works ? "密码箱文件(.zmb)已成功关联。" : "无法进行文件关联，您需要以管理员身份运行该程序。");
        // Both outcomes are reported with the Information icon; only the text differs.
        EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Information);
    }
    // The successful case created its MIME package folder under the data folder.
    EXPECT_TRUE(std::filesystem::exists(FDir / "data/mime/packages"));
}

TEST_F(OptionsFormTest, BrowsingForTheStartFileFillsTheEdit)
{
    // Sets the path the fake file dialog returns for the next request.
    FFileDialogs.Answer(FDir / "chosen.zmb");
    QString shown;
    WhenModalShown([&](QWidget* form) {
        ClickBox(form, "AutoOpenThisRadioButton");
        Click(form, "AutoOpenBrowseButton");
        shown = Child<QLineEdit>(form, "AutoOpenThisEdit")->text();
        Click(form, "CancelButton");
    });
    ShowOptionsForm();
    EXPECT_EQ(shown.toStdString(), FDir / "chosen.zmb");
    ASSERT_EQ(FFileDialogs.Requests.size(), 1u);
    // The single request asked for box files only.
    EXPECT_EQ(FFileDialogs.Requests[0].Filter, "密码箱文件(*.zmb)");
}

} // namespace
