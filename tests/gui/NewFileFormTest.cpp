// The new-box dialog: validation order, the overwrite question, the login password's strength
// and the question before a weak one, what it creates and reports, the question fields and their
// balloon.
#include "gui/ShellFixture.h"
#include "ui/components/BalloonHint.h"
#include "ui/components/PwdStrengthBar.h"
#include "ui/dialogs/NewFileFrm.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

// Every test that needs the weak-password question out of the way fills this password. Where a
// case is marked not weak, the only box recorded is then the check under test or the success
// message.
const QString kStrong = "correct horse battery staple"; // above 60 bits

// FMessages comes from the fixture and acts as a recorder. Answer plans the reply to the next box,
// and Requests and Texts read back what was shown. A box with no planned reply takes its default
// button, so an unanswered question is declined whenever its default is Cancel or No.
class NewFileFormTest : public TShellFixture {
protected:
    // Fills the dialog: file, password twice, the question box and its fields.
    static void Fill(QWidget* Form, const QString& File, const QString& Password, const QString& Confirm,
                     bool UseQuestion = false, const QString& Question = "", const QString& Answer = "")
    {
        // The file name, question and answer are set directly, but both passwords go through the
        // fixture's Type. The strength bar is read right after Fill, so it follows what is typed
        // here.
        Child<QLineEdit>(Form, "FileNameEdit")->setText(File);
        Type(Form, "PasswordEdit", Password);
        Type(Form, "ConfirmPwdEdit", Confirm);
        // The combo and answer are filled even when the box is unticked, so a case can show that
        // those texts are ignored without the tick.
        Child<QCheckBox>(Form, "UsePwdQuesCheckBox")->setChecked(UseQuestion);
        Child<QComboBox>(Form, "QuestionComboBox")->setCurrentText(Question);
        Child<QLineEdit>(Form, "AnswerEdit")->setText(Answer);
    }
};

// Each case gets a fresh dialog and must produce exactly one box, after which the dialog stays
// open with the focus on the offending field. The order is: an empty name; unequal passwords,
// checked case-sensitively ("abc" against "ABC") and before an existing file is raised; the
// overwrite question, declined by its default Cancel; and an empty question or answer. The
// question-field cases pass the weak "abc" and still get one box, so those checks come before the
// strength question.
TEST_F(NewFileFormTest, ValidationStopsAtTheFirstFailure)
{
    // This content is compared at the end to prove that no case wrote over the existing file.
    WriteAll(FDir / "old.zmb", "keep me");
    const QString fresh = Q(FDir / "new.zmb");
    struct {
        QString File, Password, Confirm;
        bool UseQuestion;
        QString Question, Answer;
        QString Message;
        QMessageBox::Icon Icon;
        QString Focus;
    } const cases[] = {
        {"", "a", "b", true, "", "", "文件名不能为空.", QMessageBox::Warning, "FileNameEdit"},
        // The passwords are checked before an existing file is asked about.
        {Q(FDir / "old.zmb"), "a", "b", true, "", "", "两次输入的密码必须一致。", QMessageBox::Warning, "PasswordEdit"},
        {fresh, "abc", "ABC", true, "", "", "两次输入的密码必须一致。", QMessageBox::Warning, "PasswordEdit"},
        {Q(FDir / "old.zmb"), kStrong, kStrong, false, "", "", "文件 " + Q(FDir / "old.zmb") + " 已经存在，覆盖它吗？",
         QMessageBox::Question, "FileNameEdit"},
        {fresh, "abc", "abc", true, "", "x", "密码提示问题不能为空。", QMessageBox::Warning, "QuestionComboBox"},
        {fresh, "abc", "abc", true, "Q", "", "密码提示问题的答案不能为空。", QMessageBox::Warning, "AnswerEdit"},
    };
    for (const auto& c : cases) {
        FMessages.Clear();
        TNewFileForm form;
        form.show();
        Fill(&form, c.File, c.Password, c.Confirm, c.UseQuestion, c.Question, c.Answer);
        Click(&form, "OkButton");
        // More than one box here would mean validation went on past the first failure.
        ASSERT_EQ(FMessages.Requests().size(), 1u) << c.Message.toStdString();
        EXPECT_EQ(FMessages.Requests()[0].Text, c.Message);
        EXPECT_EQ(FMessages.Requests()[0].Icon, c.Icon);
        EXPECT_EQ(FocusIn(&form), c.Focus);
        EXPECT_TRUE(form.isVisible());
    }
    // After the loop this reads the last case's box, an empty-answer warning, which offers OK
    // alone.
    EXPECT_EQ(FMessages.Requests()[0].Buttons, QMessageBox::Ok);
    EXPECT_EQ(ReadAll(FDir / "old.zmb"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(FDir / "new.zmb"));
}

// On the first click nothing is planned, so the recorder takes the default Cancel and the file
// keeps its text. The planned Ok on the second click then replaces it with a valid box.
TEST_F(NewFileFormTest, OverwriteQuestionDefaultsToCancelAndOkOverwrites)
{
    WriteAll(FDir / "old.zmb", "keep me");
    TNewFileForm form;
    form.show();
    Fill(&form, Q(FDir / "old.zmb"), kStrong, kStrong);
    Click(&form, "OkButton");
    ASSERT_EQ(FMessages.Requests().size(), 1u);
    EXPECT_EQ(FMessages.Requests()[0].Buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(FMessages.Requests()[0].DefaultButton, QMessageBox::Cancel);
    EXPECT_EQ(ReadAll(FDir / "old.zmb"), "keep me");

    FMessages.Answer(QMessageBox::Ok);
    Click(&form, "OkButton");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The old path, which held plain text, now passes as a box file.
    EXPECT_TRUE(DbFileMgr.IsValidFile(FDir / "old.zmb"));
}

TEST_F(NewFileFormTest, OverwriteIsAskedLastAndOncePerName)
{
    WriteAll(FDir / "old.zmb", "keep me");
    const QString overwrite = "文件 " + Q(FDir / "old.zmb") + " 已经存在，覆盖它吗？";
    TNewFileForm form;
    form.show();
    // A weak password declined: no question about the file yet.
    Fill(&form, Q(FDir / "old.zmb"), "abc", "abc");
    // Declining the strength question with No gives exactly one box, so that question comes before
    // any question about an existing file.
    FMessages.Answer(QMessageBox::No);
    Click(&form, "OkButton");
    ASSERT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts()[0].contains("确定要使用这个密码吗？"));

    // Declined (Cancel is the default): asked again on the next try.
    FMessages.Clear();
    // With a strong password the only box is the overwrite question, and its default Cancel leaves
    // the file alone.
    Fill(&form, Q(FDir / "old.zmb"), kStrong, kStrong);
    Click(&form, "OkButton");
    EXPECT_EQ(FMessages.Texts(), QStringList{overwrite});
    EXPECT_EQ(ReadAll(FDir / "old.zmb"), "keep me");

    // Agreed, and the box cannot be made there (a folder of that name): the next try does not ask
    // about the same name again.
    std::filesystem::create_directory(FDir / "dir.zmb");
    const QString folderQuestion = "文件 " + Q(FDir / "dir.zmb") + " 已经存在，覆盖它吗？";
    FMessages.Clear();
    // Only the name changes here, so the strong passwords from the previous Fill stay in place.
    Child<QLineEdit>(&form, "FileNameEdit")->setText(Q(FDir / "dir.zmb"));
    // Only one Ok is planned. If the second click asked again, that box would also be recorded, so
    // a count of one proves the agreed name is not asked about twice.
    FMessages.Answer(QMessageBox::Ok);
    // The data layer's error goes to the general error display in the program.
    EXPECT_ANY_THROW(Click(&form, "OkButton"));
    // The second try throws as well, without a new question.
    EXPECT_ANY_THROW(Click(&form, "OkButton"));
    EXPECT_EQ(FMessages.Texts().count(folderQuestion), 1) << FMessages.Texts().join("|").toStdString();
    EXPECT_TRUE(form.isVisible());
}

// ShowNewFileForm runs the dialog's own modal loop, so the filling happens from WhenModalShown.
// Each weak case is given a planned Yes. The empty password, question unticked and empty, is
// accepted after that same question.
TEST_F(NewFileFormTest, CreatesTheBoxWithoutShowingItsPassword)
{
    struct {
        QString Password;
        bool UseQuestion;
        QString Question, Answer;
        bool Weak; // asked about first
    } const cases[] = {
        {kStrong, true, "你的偶像是谁？", "某某", false},
        {"Pa55 word", false, "", "", true},
        {"", false, "", "", true}, // both edits empty, question unticked and empty: accepted
        {kStrong, false, "ignored", "ignored", false},
    };
    // Numbering the files box1 to box4 gives each case a name no earlier case has used.
    int n = 0;
    for (const auto& c : cases) {
        const QString file = Q(FDir / ("box" + std::to_string(++n) + ".zmb"));
        FMessages.Clear();
        if (c.Weak)
            FMessages.Answer(QMessageBox::Yes);
        // Both values start out different from anything the dialog could produce. The edit must
        // show the proposed name, and both values must come back replaced.
        QString fileName = "proposal.zmb", password = "untouched";
        WhenModalShown([&](QWidget* form) {
            EXPECT_EQ(Child<QLineEdit>(form, "FileNameEdit")->text(), "proposal.zmb");
            Fill(form, file, c.Password, c.Password, c.UseQuestion, c.Question, c.Answer);
            Click(form, "OkButton");
        });
        ASSERT_TRUE(ShowNewFileForm(nullptr, fileName, password));
        EXPECT_EQ(fileName, file);
        EXPECT_EQ(password, c.Password);
        // A weak password adds its question before the success box, so the success message is
        // always the last request.
        ASSERT_EQ(FMessages.Requests().size(), c.Weak ? 2u : 1u);
        EXPECT_EQ(FMessages.Requests().back().Text, "您已经成功创建了一个新密码箱文件。\r\r文件路径: " + file +
                                                      "\r\r请保管好这个文件，并牢记登录密码，\r一旦遗忘，将无法挽回，切记！");
        EXPECT_EQ(FMessages.Requests().back().Icon, QMessageBox::Information);

        EXPECT_TRUE(DbFileMgr.CheckPassword(file.toStdString(), c.Password.toStdString()));
        EXPECT_FALSE(DbFileMgr.IsOpen()) << "the dialog creates the box but does not open it";
        std::string question, answer;
        // The return value says whether a question was stored. The fourth case unticks the box and
        // fills "ignored", and expects nothing stored.
        EXPECT_EQ(DbFileMgr.GetPwdQuestion(file.toStdString(), question, answer), c.UseQuestion);
        if (c.UseQuestion) {
            EXPECT_EQ(Q(question), c.Question);
            EXPECT_EQ(Q(answer), c.Answer);
        }
    }
    // "Pa55" is part of the second case's password, and must not appear in the options file.
    EXPECT_EQ(ReadAll(AppOptionsMgr().FileName()).find("Pa55"), std::string::npos) << "the password goes nowhere else";
}

// Both edits are masked. The bar stays empty until something is typed, and "Tr0ub4dor&3" rates 一般,
// which falls below the line that triggers the question.
TEST_F(NewFileFormTest, TheLoginPasswordIsMaskedRatedAndBelowSixtyBitsAskedAbout)
{
    TNewFileForm form;
    form.show();
    auto* bar = form.findChild<TPwdStrengthBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Child<QLineEdit>(&form, "PasswordEdit")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Child<QLineEdit>(&form, "ConfirmPwdEdit")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(bar->Word(), "");
    Fill(&form, Q(FDir / "new.zmb"), "Tr0ub4dor&3", "Tr0ub4dor&3");
    EXPECT_EQ(bar->Word(), "一般");

    // The default answer keeps the dialog open with the focus on the password, nothing created.
    Click(&form, "OkButton");
    ASSERT_EQ(FMessages.Requests().size(), 1u);
    const TMessageBoxRequest& asked = FMessages.Requests()[0];
    // The bits in the message are the bar's own Bits() with one decimal place, so the box and the
    // bar report the same estimate.
    EXPECT_TRUE(asked.Text.startsWith(QStringLiteral("这个登录密码的强度为“一般”（估计熵 %1 位）。")
                                          .arg(bar->Bits(), 0, 'f', 1)))
        << asked.Text.toStdString();
    EXPECT_TRUE(asked.Text.contains("离线反复猜测")) << asked.Text.toStdString();
    EXPECT_TRUE(asked.Text.endsWith("确定要使用这个密码吗？"));
    EXPECT_EQ(asked.Icon, QMessageBox::Question);
    EXPECT_EQ(asked.Buttons, QMessageBox::Yes | QMessageBox::No);
    // With nothing planned, the recorder answers No. The dialog must then return the focus to
    // PasswordEdit and create no file.
    EXPECT_EQ(asked.DefaultButton, QMessageBox::No);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(FocusIn(&form), "PasswordEdit");
    EXPECT_FALSE(std::filesystem::exists(FDir / "new.zmb"));

    // A strong one goes through without a question.
    FMessages.Clear();
    Fill(&form, Q(FDir / "new.zmb"), kStrong, kStrong);
    EXPECT_EQ(bar->Word(), "强");
    Click(&form, "OkButton");
    // Refilling with the strong password raises the bar to 强 and leaves the success message as the
    // only box.
    EXPECT_EQ(FMessages.Requests().size(), 1u) << "only the success";
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The folder in the path does not exist, so creation fails. The box has no icon and the caption
// 密码箱. The result stays 0, the value of QDialog::Rejected, so the dialog was not accepted.
TEST_F(NewFileFormTest, AFileThatCannotBeCreatedKeepsTheDialogOpen)
{
    TNewFileForm form;
    form.show();
    Fill(&form, Q(FDir / "no such folder/box.zmb"), kStrong, kStrong);
    Click(&form, "OkButton");
    ASSERT_EQ(FMessages.Texts(), QStringList{"无法创建数据库。"});
    EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::NoIcon);
    EXPECT_EQ(FMessages.Requests()[0].Caption, "密码箱");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
}

// Cancel is clicked before the weak "p" is ever checked. Both arguments come back as given, and no
// file is made.
TEST_F(NewFileFormTest, CancelKeepsTheArguments)
{
    QString fileName = "a.zmb", password = "b";
    WhenModalShown([&](QWidget* form) {
        Fill(form, Q(FDir / "x.zmb"), "p", "p");
        Click(form, "CancelButton");
    });
    EXPECT_FALSE(ShowNewFileForm(nullptr, fileName, password));
    EXPECT_EQ(fileName, "a.zmb");
    EXPECT_EQ(password, "b");
    EXPECT_FALSE(std::filesystem::exists(FDir / "x.zmb"));
}

TEST_F(NewFileFormTest, QuestionFieldsAndTheirBalloon)
{
    TNewFileForm form;
    form.show();
    // The balloon's visibility is checked against a window that is actually exposed on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* check = Child<QCheckBox>(&form, "UsePwdQuesCheckBox");
    auto* combo = Child<QComboBox>(&form, "QuestionComboBox");
    auto* answer = Child<QLineEdit>(&form, "AnswerEdit");
    auto* balloon = form.findChild<TYarroBalloonHint*>();
    ASSERT_NE(balloon, nullptr);
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(answer->isEnabled());
    // Six preset questions exist, and only the first and last texts are pinned. Both passwords are
    // capped at 56 characters, and the answer at 256 in plain view.
    EXPECT_EQ(combo->count(), 6);
    EXPECT_EQ(combo->itemText(0), "你姐姐叫什么名字？");
    EXPECT_EQ(combo->itemText(5), "你的宠物叫什么名字？");
    EXPECT_EQ(Child<QLineEdit>(&form, "PasswordEdit")->maxLength(), 56);
    EXPECT_EQ(Child<QLineEdit>(&form, "ConfirmPwdEdit")->maxLength(), 56);
    EXPECT_EQ(answer->maxLength(), 256);
    EXPECT_EQ(answer->echoMode(), QLineEdit::Normal);

    // Ticking enables both fields and pops the balloon on the check box, with the info icon and
    // warning text.
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_TRUE(answer->isEnabled());
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->Header(), "提示");
    EXPECT_EQ(balloon->IconKind(), biInfo);
    EXPECT_EQ(balloon->Text(), "启用密码提示问题会降低密码箱的安全性，\r如果您的资料属于高度机密，请不要选择此项。");
    EXPECT_EQ(balloon->Anchor(), check);

    // Unticking at once hides the balloon and disables the fields again, without waiting for the
    // balloon's own time.
    QTest::mouseClick(check, Qt::LeftButton); // at once, before the balloon's time is up
    EXPECT_FALSE(balloon->isVisible());
    EXPECT_FALSE(combo->isEnabled());
}

} // namespace
