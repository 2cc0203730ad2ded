// The unlock dialog, the usage notice, the input dialog and the about box.
#include "gui/ShellFixture.h"
#include "ui/components/HyperLabel.h"
#include "ui/dialogs/AboutFrm.h"
#include "ui/dialogs/InputFrm.h"
#include "ui/dialogs/MinLockFrm.h"
#include "ui/dialogs/NoticeFrm.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

class MinLockFormTest : public TShellFixture {
protected:
    // Each test starts with a fresh box, made and opened with the case-sensitive password
    // "Secret".
    MinLockFormTest() { DbFileMgr.OpenDatabase(NewBox("locked.zmb", "Secret"), "Secret"); }
};

TEST_F(MinLockFormTest, WrongPasswordsAreWarnedAboutAndTheRightOneUnlocks)
{
    // The lock forgot the password: the box's file is what the typed one is checked against.
    DbFileMgr.ForgetPassword();
    QString shownFile;
    QStringList stayed;
    WhenModalShown([&](QWidget* form) {
        shownFile = Child<QLineEdit>(form, "FileNameEdit")->text();
        EXPECT_EQ(FocusIn(form), "PasswordEdit");
        // Wrong case and the empty string are both refused. A try counts as having stayed only if
        // the dialog is still the active modal, the focus is back in the password field and the
        // field was emptied.
        for (const QString& wrong : {QString("secret"), QString("SECRET"), QString("")}) {
            Type(form, "PasswordEdit", wrong);
            Click(form, "OkButton");
            if (QApplication::activeModalWidget() == form && FocusIn(form) == "PasswordEdit" &&
                Child<QLineEdit>(form, "PasswordEdit")->text().isEmpty())
                stayed << wrong;
        }
        EXPECT_FALSE(DbFileMgr.PasswordHeld());
        Type(form, "PasswordEdit", "Secret");
        Click(form, "OkButton");
    });
    EXPECT_TRUE(ShowMinLockForm());
    // NewBox returns the full path in the test's folder, but the field shows just the file name.
    EXPECT_EQ(shownFile, "locked.zmb");
    EXPECT_EQ(stayed, (QStringList{"secret", "SECRET", ""}));
    // One identical message is recorded for each of the three wrong tries.
    EXPECT_EQ(FMessages.Texts(), QStringList(3, "对不起，您输入的登录密码不正确。"));
    EXPECT_EQ(ActiveMinLockForm(), nullptr);
    EXPECT_TRUE(DbFileMgr.PasswordHeld());
    EXPECT_EQ(DbFileMgr.Password(), "Secret");

    // Cancelled: locked as before.
    DbFileMgr.ForgetPassword();
    WhenModalShown([](QWidget* form) { Click(form, "CancelButton"); });
    EXPECT_FALSE(ShowMinLockForm());
    EXPECT_FALSE(DbFileMgr.PasswordHeld());
}

TEST_F(MinLockFormTest, OneDialogAtATime)
{
    bool second = true;
    QWidget* first = nullptr;
    QWidget* modalAfterSecond = nullptr;
    WhenModalShown([&](QWidget* form) {
        first = form;
        // A lock request while the dialog is up returns false at once and opens no second dialog;
        // the first one stays the active modal.
        second = ShowMinLockForm(); // a second lock request while the dialog is up
        modalAfterSecond = QApplication::activeModalWidget();
        Click(form, "CancelButton");
    });
    EXPECT_FALSE(ShowMinLockForm());
    EXPECT_FALSE(second);
    EXPECT_EQ(modalAfterSecond, first);
    EXPECT_EQ(ActiveMinLockForm(), nullptr);
}

TEST_F(MinLockFormTest, ExitButtonEndsTheProgram)
{
    // Checked first so that the flag seen afterwards can only come from the Exit button.
    ASSERT_FALSE(ApplicationTerminated());
    WhenModalShown([](QWidget* form) { Click(form, "ExitButton"); });
    EXPECT_FALSE(ShowMinLockForm());
    EXPECT_TRUE(ApplicationTerminated());
}

class NoticeFormTest : public TShellFixture {
protected:
    void SetShowNotice(bool Value)
    {
        // Saves just this option, so the file reflects the value before the dialog opens.
        AppOptionsMgr().SetValues(AppOpt::ShowNotice, Value);
        AppOptionsMgr().Save(AppOpt::ShowNotice);
    }
    static std::string StoredShowNotice()
    {
        const std::string ini = ReadAll(AppOptionsMgr().FileName());
        const auto at = ini.find("ShowNotice=");
        // Eleven is the length of "ShowNotice=", so "ShowNotice=True\r\n" yields "True". With no
        // line end after it, the substring runs to the end of the text, and a missing key gives
        // "".
        return at == std::string::npos ? "" : ini.substr(at + 11, ini.find_first_of("\r\n", at) - at - 11);
    }
};

TEST_F(NoticeFormTest, OnlyTheUsersHandStoresTheOptionAndClosingTheWindowBringsItBack)
{
    SetShowNotice(true);
    std::string storedWhileOpen;
    bool checkedAtStart = false, checkVisible = false;
    QString caption, text;
    WhenModalShown([&](QWidget* form) {
        storedWhileOpen = StoredShowNotice(); // as if the program were killed now
        auto* check = Child<QCheckBox>(form, "NotShowAgainCheckBox");
        checkedAtStart = check->isChecked();
        checkVisible = check->isVisible();
        caption = form->windowTitle();
        text = Child<QPlainTextEdit>(form, "Memo")->toPlainText();
        QTest::mouseClick(check, Qt::LeftButton); // cleared: the notice comes back next time
        Click(form, "OkButton");
    });
    // Passing false takes the startup path, which honours the stored option.
    ShowNoticeForm(false);
    EXPECT_EQ(storedWhileOpen, "True") << "nothing is stored before the user acts";
    EXPECT_TRUE(checkedAtStart);
    EXPECT_TRUE(checkVisible);
    EXPECT_EQ(caption, "Zembrix 软件使用须知");
    EXPECT_TRUE(text.contains(".zmb"));
    EXPECT_EQ(StoredShowNotice(), "True");

    // Closed with Esc or the title bar's X: the checked box was not confirmed, so it comes again.
    for (const bool byEsc : {true, false}) {
        WhenModalShown([&](QWidget* form) {
            checkedAtStart = Child<QCheckBox>(form, "NotShowAgainCheckBox")->isChecked();
            if (byEsc)
                QTest::keyClick(form, Qt::Key_Escape);
            else
                form->close();
        });
        ShowNoticeForm(false);
        EXPECT_TRUE(checkedAtStart) << "shown again, again with the box checked";
        EXPECT_EQ(StoredShowNotice(), "True") << (byEsc ? "Esc" : "X");
    }

    // "知道了" with the box left checked switches it off.
    WhenModalShown([&](QWidget* form) { Click(form, "OkButton"); });
    // Confirming with the box still checked is the only way the option gets switched off.
    ShowNoticeForm(false);
    EXPECT_EQ(StoredShowNotice(), "False");
}

TEST_F(NoticeFormTest, SwitchedOffShowsNothingUnlessForced)
{
    SetShowNotice(false);
    // Registers no handler, so the test relies on nothing being shown here.
    ShowNoticeForm(false); // would wait for a user if it showed anything

    bool checkVisible = true;
    WhenModalShown([&](QWidget* form) {
        checkVisible = Child<QCheckBox>(form, "NotShowAgainCheckBox")->isVisible();
        Click(form, "OkButton");
    });
    // A forced notice hides the check box and leaves the stored value unchanged whether it was
    // False or True.
    ShowNoticeForm(true);
    EXPECT_FALSE(checkVisible);
    EXPECT_EQ(StoredShowNotice(), "False");
    SetShowNotice(true);
    WhenModalShown([&](QWidget* form) { Click(form, "OkButton"); });
    ShowNoticeForm(true);
    EXPECT_EQ(StoredShowNotice(), "True") << "the help menu's notice leaves the option alone";
}

TEST_F(NoticeFormTest, NoticeTextSaysWhatItMust)
{
    const QString text = NoticeText();
    EXPECT_FALSE(text.contains("无法从文件中算出")) << "a fast digest gives a weak password away";
    // What protects the file, said plainly: the password's strength against offline guessing, and
    // what a recovery question gives away.
    for (const char* part : {"免费", "可信赖", "登录密码的强度", "离线", "密码提示问题", "都能读出您的登录密码",
                             "无法取回", "备份", ".zmb", "Zembrix 开发组"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
}

class InputFormTest : public TShellFixture {};

TEST_F(InputFormTest, PasswordModeMasksAndReturnsTheClearText)
{
    // Password mode is typed key by key; plain mode uses setText, so the Chinese text needs no key
    // events. Cancel must leave the caller's value as it was, and an empty text is still accepted
    // with OK.
    struct {
        bool PasswordMode;
        QString Typed;
        bool Ok;
        QString Result;
    } const cases[] = {
        {true, "Pw 1!", true, "Pw 1!"},
        {false, "新建目录", true, "新建目录"},
        {false, "", true, ""},
        {true, "x", false, "before"},
    };
    for (const auto& c : cases) {
        QString value = "before", caption, prompt, shown;
        WhenModalShown([&](QWidget* form) {
            caption = form->windowTitle();
            prompt = Child<QLabel>(form, "PromptLabel")->text();
            auto* edit = Child<QLineEdit>(form, "ValueEdit");
            EXPECT_EQ(edit->text(), "before");
            // Removes the prefilled "before", so the typed text replaces it instead of being
            // appended.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            if (c.PasswordMode)
                QTest::keyClicks(edit, c.Typed);
            else
                edit->setText(c.Typed);
            shown = edit->displayText();
            Click(form, c.Ok ? "OkButton" : "CancelButton");
        });
        EXPECT_EQ(ShowInputForm("目录", "请输入目录名:", value, c.PasswordMode), c.Ok);
        EXPECT_EQ(value, c.Result);
        EXPECT_EQ(caption, "目录");
        EXPECT_EQ(prompt, "请输入目录名:");
        if (c.PasswordMode) {
            // One asterisk per character: "Pw 1!" is shown as five.
            EXPECT_EQ(shown, QString(c.Typed.size(), '*'));
        } else {
            EXPECT_EQ(shown, c.Typed);
        }
    }
}

class AboutFormTest : public TShellFixture {};

TEST_F(AboutFormTest, NameVersionAndLinks)
{
    TAboutForm form;
    // Shown so the labels have their laid-out geometry before positions are compared.
    form.show();
    EXPECT_EQ(form.windowTitle(), "关于");
    auto* name = Child<QLabel>(&form, "SoftNameLabel");
    auto* version = Child<QLabel>(&form, "VersionLabel");
    EXPECT_EQ(name->text(), "Zembrix");
    EXPECT_EQ(version->text(), "1.6.6");
    // QRect::right is x + width − 1, so a name label at x 20 and 100 wide ends at 119 and puts the
    // version at 128, 8 pixels after it.
    EXPECT_EQ(version->x(), name->geometry().right() + 1 + 8);
    auto* mail = Child<THyperLabel>(&form, "EmailHyperLabel");
    auto* web = Child<THyperLabel>(&form, "WebsiteHyperLabel");
    EXPECT_TRUE(mail->text().contains('@'));
    EXPECT_TRUE(web->text().startsWith("https://"));
    EXPECT_EQ(web->cursor().shape(), Qt::PointingHandCursor);
}

} // namespace
