// The login dialog: the proposed file, the colour of its name, OK with its failures, the new-box
// button, and a failed attempt from an open box.
#include "gui/ShellFixture.h"
#include "ui/dialogs/LoginFrm.h"

#include <QDialog>
#include <QLabel>

namespace {

// Each test sets the start arguments and options first and builds or shows the form afterwards, so
// the form picks up the values set just before it.
class LoginFormTest : public TShellFixture {
protected:
    // Writes the three options the proposed file depends on. In the cases below, mode 0 proposes
    // ThisFile, mode 1 proposes LastFile, and other modes propose nothing.
    void SetOptions(int Mode, const std::string& ThisFile, const std::string& LastFile)
    {
        AppOptionsMgr().SetValues(AppOpt::AutoOpenMode, int32_t{Mode});
        AppOptionsMgr().SetValues(AppOpt::AutoOpenThisFile, ThisFile);
        AppOptionsMgr().SetValues(AppOpt::LastFile, LastFile);
    }
};

TEST_F(LoginFormTest, ProposedFileAndFirstFocus)
{
    // The box is passed as LastFile in every case, so only mode 1 shows it.
    const std::string box = NewBox("box.zmb", "pw");
    struct {
        QStringList Arguments;
        int Mode;
        std::string ThisFile;
        QString Shown;
    } const cases[] = {
        {{"given.zmb"}, 2, "", "given.zmb"},  // the argument wins even in mode 2
        {{}, 0, "this.zmb", "this.zmb"},
        {{}, 0, "", ""},
        {{}, 1, "this.zmb", Q(box)},
        {{}, 2, "this.zmb", ""},
        {{}, 7, "this.zmb", ""},
    };
    // Arguments are set in every case, an empty list included, so the argument of the first case
    // does not carry over to the others.
    for (const auto& c : cases) {
        SetStartArguments(c.Arguments);
        SetOptions(c.Mode, c.ThisFile, box);
        // A fresh form per case, checked right after construction without being shown: the
        // proposed name and the first focus are already settled then.
        TLoginForm form;
        EXPECT_EQ(form.windowTitle(), "Zembrix - 登录");
        EXPECT_EQ(Child<QLineEdit>(&form, "FileNameEdit")->text(), c.Shown) << c.Mode;
        // An empty proposal, for example mode 0 with no ThisFile, sends focus to the file field;
        // any proposed name sends it to the password field.
        EXPECT_EQ(FocusIn(&form), c.Shown.isEmpty() ? "FileNameEdit" : "PasswordEdit") << c.Mode;
    }
}

// The text turns grey (128, 128, 128) while the name has no file behind it, and goes back to the
// form's own text colour once it names an existing box.
TEST_F(LoginFormTest, MissingFileIsGray)
{
    const std::string box = NewBox("box.zmb", "pw");
    TLoginForm form;
    auto* edit = Child<QLineEdit>(&form, "FileNameEdit");
    edit->setText(Q(FDir / "missing.zmb"));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(128, 128, 128));
    edit->setText(Q(box));
    EXPECT_EQ(edit->palette().color(QPalette::Text), form.palette().color(QPalette::Text));
}

// The lambda runs once the dialog opened by ShowLoginForm is modal, so every step happens inside
// the dialog's own loop. The results are checked only after ShowLoginForm returns.
TEST_F(LoginFormTest, FailuresKeepTheDialogOpenThenTheRightPasswordOpens)
{
    const std::string box = NewBox("box.zmb", "secret");
    // Mode 2 with no arguments leaves the file field empty, so the first OK meets an empty name.
    SetOptions(2, "", "");
    bool stillOpen = false;
    QString focusAfterEmpty, focusAfterWrong, passwordAfterWrong;
    WhenModalShown([&](QWidget* form) {
        Click(form, "OkButton"); // no file chosen
        focusAfterEmpty = FocusIn(form);
        Child<QLineEdit>(form, "FileNameEdit")->setText(Q(box));
        // The typed password differs from the real one only in the case of one letter.
        Type(form, "PasswordEdit", "Secret");
        Click(form, "OkButton");
        // Read right after the failed OK: the dialog must still be visible, with the password
        // field cleared and focused.
        stillOpen = form->isVisible();
        focusAfterWrong = FocusIn(form);
        passwordAfterWrong = Child<QLineEdit>(form, "PasswordEdit")->text();
        Type(form, "PasswordEdit", "secret");
        // Return in the password field triggers the default button. The right password opens the
        // box and ends the dialog, so ShowLoginForm returns true.
        QTest::keyClick(Child(form, "PasswordEdit"), Qt::Key_Return); // the default button
    });
    EXPECT_TRUE(ShowLoginForm());
    // Exactly two messages, in order: one for the empty name, then one for the wrong password. The
    // successful open adds none.
    EXPECT_EQ(FMessages.Texts(), (QStringList{"文件名不能为空，请输入密码箱文件名。",
                                              "密码不正确，请重新输入密码。\r密码的字母必须使用正确的大小写。请确定是否因疏忽而按下了 Caps Lock 键。"}));
    EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Information);
    EXPECT_EQ(focusAfterEmpty, "FileNameEdit");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(focusAfterWrong, "PasswordEdit");
    EXPECT_EQ(passwordAfterWrong, "");
    EXPECT_TRUE(DbFileMgr.IsOpen());
    EXPECT_EQ(DbFileMgr.FileName(), box);
}

TEST_F(LoginFormTest, AFailedAttemptLeavesTheOpenBoxOpen)
{
    const std::string first = NewBox("first.zmb", "one");
    const std::string second = NewBox("second.zmb", "two");
    // The first box is opened directly, without the dialog, before the login form is shown.
    DbFileMgr.OpenDatabase(first, "one");

    WhenModalShown([&](QWidget* form) { Click(form, "CancelButton"); });
    EXPECT_FALSE(ShowLoginForm());
    EXPECT_TRUE(DbFileMgr.IsOpen());

    bool openMeanwhile = false;
    WhenModalShown([&](QWidget* form) {
        Child<QLineEdit>(form, "FileNameEdit")->setText(Q(second));
        Type(form, "PasswordEdit", "wrong");
        Click(form, "OkButton");
        // Checked inside the dialog right after the failed OK, so the first box stays open during
        // the attempt and is not merely reopened later.
        openMeanwhile = DbFileMgr.IsOpen() && DbFileMgr.FileName() == first;
        // Escape ends the dialog like Cancel, so ShowLoginForm returns false.
        QTest::keyClick(form, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowLoginForm());
    EXPECT_TRUE(openMeanwhile);
    EXPECT_TRUE(DbFileMgr.IsOpen());
    EXPECT_EQ(DbFileMgr.FileName(), first);
    EXPECT_EQ(DbFileMgr.Password(), "one");
}

TEST_F(LoginFormTest, NewBoxGoesIntoTheFileFieldWithoutItsPassword)
{
    // Mode 0 proposes proposed.zmb, which does not exist yet; the new-file dialog creates it.
    SetOptions(0, FDir / "proposed.zmb", "");
    QPoint loginPos, newFilePos;
    QString proposed;
    WhenModalShown([&](QWidget* login) {
        loginPos = login->pos();
        // Registered before the button is clicked, so it runs when the nested dialog turns modal
        // inside the login dialog's loop.
        WhenModalShown([&](QWidget* newFile) {
            newFilePos = newFile->pos();
            proposed = Child<QLineEdit>(newFile, "FileNameEdit")->text();
            Type(newFile, "PasswordEdit", "pw");
            Type(newFile, "ConfirmPwdEdit", "pw");
            FMessages.Answer(QMessageBox::Yes); // a weak password, taken all the same
            Click(newFile, "OkButton");
        });
        Click(login, "NewFileButton");
        // The checks on focus below need the login window to be active again once the nested
        // dialog has closed.
        EXPECT_TRUE(QTest::qWaitForWindowActive(login)) << "the keyboard is back in the login window";
        EXPECT_EQ(Child<QLineEdit>(login, "FileNameEdit")->text(), Q(FDir / "proposed.zmb"));
        EXPECT_EQ(Child<QLineEdit>(login, "PasswordEdit")->text(), "");
        EXPECT_EQ(FocusIn(login), "PasswordEdit");
        Click(login, "CancelButton");
    });
    EXPECT_FALSE(ShowLoginForm());
    EXPECT_EQ(proposed, Q(FDir / "proposed.zmb"));
    // The new-file dialog opens offset by 40 pixels each way from the login window.
    EXPECT_EQ(newFilePos, loginPos + QPoint(40, 40));
    // The new box stays on disk as a valid file even though the login is then cancelled.
    EXPECT_TRUE(DbFileMgr.IsValidFile(FDir / "proposed.zmb"));
}

TEST_F(LoginFormTest, ATypedPathOpens)
{
    const std::string box = NewBox("typed.zmb", "secret");
    SetOptions(2, "", "");
    bool editable = false;
    WhenModalShown([&](QWidget* form) {
        auto* edit = Child<QLineEdit>(form, "FileNameEdit");
        // The field must accept typing, which KeyClicks relies on to enter the path key by key.
        editable = !edit->isReadOnly();
        edit->setFocus();
        KeyClicks(edit, Q(box));
        Type(form, "PasswordEdit", "secret");
        Click(form, "OkButton");
    });
    EXPECT_TRUE(ShowLoginForm());
    EXPECT_TRUE(editable);
    EXPECT_EQ(DbFileMgr.FileName(), box);
}

TEST_F(LoginFormTest, WrongPasswordsInARowMeetAGrowingWait)
{
    const std::string box = NewBox("box.zmb", "secret");
    // The box comes as an argument, so the file field already holds it and each attempt only types
    // a password.
    SetStartArguments({Q(box)});
    TLoginForm form;
    // Shown, because the wait label's isVisible is only true on a visible form.
    form.show();
    auto* ok = Child<QPushButton>(&form, "OkButton");
    auto* wait = Child<QLabel>(&form, "DelayLabel");
    const auto wrongAttempt = [&] {
        Type(&form, "PasswordEdit", "wrong");
        Click(&form, "OkButton");
    };
    // Traced: mistakes 1 and 2 leave OK enabled. Mistake 3 disables it and shows a 1-second wait.
    // Mistake 4 shows a 2-second wait.
    wrongAttempt();
    wrongAttempt();
    EXPECT_TRUE(ok->isEnabled()) << "two mistakes cost nothing";
    EXPECT_FALSE(wait->isVisible());
    wrongAttempt();
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->text(), "密码已连续输错 3 次，请等 1 秒后再试。");
    // The wait runs on a timer: the event loop goes on (this wait is the loop running).
    EXPECT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, 3000));
    EXPECT_FALSE(wait->isVisible());
    // The fourth mistake in a row: the count is not reset when the wait runs out.
    wrongAttempt();
    EXPECT_EQ(wait->text(), "密码已连续输错 4 次，请等 2 秒后再试。");
    // Enter (the default button) does nothing meanwhile.
    const int messages = FMessages.Texts().size();
    Type(&form, "PasswordEdit", "secret");
    QTest::keyClick(Child(&form, "PasswordEdit"), Qt::Key_Return);
    EXPECT_EQ(FMessages.Texts().size(), messages);
    EXPECT_FALSE(DbFileMgr.IsOpen());
}

} // namespace
