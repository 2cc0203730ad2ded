// The change-password dialog: validation against the open box's password, the question before a
// weak new password, what it returns, and the question fields that fold away.
#include "gui/ShellFixture.h"
#include "ui/dialogs/ChgPwdFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>

namespace {

// Opens a box whose password is "Old Pw", so the dialog has an open box's password to check the
// old-password field against.
class ChgPwdFormTest : public TShellFixture {
protected:
    ChgPwdFormTest() { DbFileMgr.OpenDatabase(NewBox("box.zmb", "Old Pw"), "Old Pw"); }

    // Sets every field of the dialog in one call. The two check boxes are set before the question
    // and answer, so enabling the question fields comes before they are filled.
    static void Fill(QWidget* Form, const QString& Old, const QString& New, const QString& Confirm, bool ChgQues,
                     bool UseQues, const QString& Question, const QString& Answer)
    {
        Type(Form, "OldPwdEdit", Old);
        Type(Form, "PasswordEdit", New);
        Type(Form, "ConfirmPwdEdit", Confirm);
        Child<QCheckBox>(Form, "ChgPwdQuesCheckBox")->setChecked(ChgQues);
        Child<QCheckBox>(Form, "UsePwdQuesCheckBox")->setChecked(UseQues);
        Child<QComboBox>(Form, "QuestionComboBox")->setCurrentText(Question);
        Child<QLineEdit>(Form, "AnswerEdit")->setText(Answer);
    }
};

// A passphrase strong enough to be accepted without the weak-password question, as the two cases
// without a message show.
const QString kStrong = "correct horse battery staple";

TEST_F(ChgPwdFormTest, ValidationStopsAtTheFirstFailure)
{
    // Each row fails at a later check than the one before it, so the message and the focused field
    // show the order of the checks. The first row fails on the old password ("old pw" differs only
    // in case) before its mismatched new passwords are looked at.
    struct {
        QString Old, New, Confirm;
        bool ChgQues, UseQues;
        QString Question, Answer;
        QString Message; // empty: passes
        QString Focus;
    } const cases[] = {
        {"old pw", "n", "m", true, true, "", "", "旧密码不正确。", "OldPwdEdit"},
        {"Old Pw", "n", "m", true, true, "", "", "两次输入的密码必须一致。", "PasswordEdit"},
        {"Old Pw", "n", "n", true, true, "", "a", "密码提示问题不能为空。", "QuestionComboBox"},
        {"Old Pw", "n", "n", true, true, "q", "", "密码提示问题的答案不能为空。", "AnswerEdit"},
        {"Old Pw", kStrong, kStrong, true, false, "", "", "", ""}, // switching the question off
        {"Old Pw", kStrong, kStrong, false, true, "", "", "", ""}, // question fields not applied
    };
    for (const auto& c : cases) {
        FMessages.Clear();
        TChgPwdForm form;
        form.show();
        Fill(&form, c.Old, c.New, c.Confirm, c.ChgQues, c.UseQues, c.Question, c.Answer);
        Click(&form, "OkButton");
        // An empty Message means the dialog must accept without showing any message box at all.
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(FMessages.Requests().empty());
            EXPECT_EQ(form.result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(FMessages.Texts(), QStringList{c.Message});
        EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Warning);
        EXPECT_EQ(FocusIn(&form), c.Focus);
        EXPECT_TRUE(form.isVisible());
    }
}

// Each weak password is asked about once. The first OK is answered with the default, No, which
// keeps the dialog open with focus on PasswordEdit; the second OK, answered Yes, accepts. Reusing
// the old password counts as weak.
TEST_F(ChgPwdFormTest, ANewPasswordBelowSixtyBitsIsTakenOnlyWhenTheUserSaysSo)
{
    struct {
        QString New;
        QString Message;
    } const cases[] = {
        {"Old Pw", "这个登录密码的强度为“"}, // the same as the old one
        {"Tr0ub4dor&3", "这个登录密码的强度为“一般”（估计熵 "},
        {"", "您没有设置登录密码：任何得到这个密码箱文件的人都能打开它。\r\r确定不设置登录密码吗？"},
    };
    for (const auto& c : cases) {
        FMessages.Clear();
        TChgPwdForm form;
        form.show();
        Fill(&form, "Old Pw", c.New, c.New, false, false, "", "");
        Click(&form, "OkButton"); // answered with the default, No
        ASSERT_EQ(FMessages.Requests().size(), 1u) << c.New.toStdString();
        const TMessageBoxRequest& asked = FMessages.Requests()[0];
        EXPECT_TRUE(asked.Text.startsWith(c.Message)) << asked.Text.toStdString();
        // What a weak password means.
        EXPECT_EQ(asked.Text.contains("离线反复猜测"), !c.New.isEmpty()) << asked.Text.toStdString();
        EXPECT_EQ(asked.Icon, QMessageBox::Question);
        EXPECT_EQ(asked.DefaultButton, QMessageBox::No);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(FocusIn(&form), "PasswordEdit");
        FMessages.Answer(QMessageBox::Yes);
        Click(&form, "OkButton");
        EXPECT_EQ(form.result(), QDialog::Accepted) << c.New.toStdString();
    }
}

TEST_F(ChgPwdFormTest, ReturnsEverythingAsShownOrNothingOnCancel)
{
    TChgPwdFormData data;
    data.Password = "before";
    // Cancel must leave the caller's data as it was ("before"), even though every field was
    // filled.
    WhenModalShown([](QWidget* form) {
        EXPECT_EQ(Child<QLineEdit>(form, "OldPwdEdit")->text(), "") << "the dialog starts empty";
        Fill(form, "Old Pw", kStrong, kStrong, false, true, "你喜欢谁？", "我");
        Click(form, "CancelButton");
    });
    EXPECT_FALSE(ShowChgPwdForm(data));
    EXPECT_EQ(data.Password, "before");

    WhenModalShown([](QWidget* form) {
        Fill(form, "Old Pw", kStrong, kStrong, false, true, "你喜欢谁？", "我");
        Click(form, "OkButton");
    });
    // OK copies the fields as shown, including UsePwdQues with its question and answer, while
    // ChgPwdQues stays off.
    ASSERT_TRUE(ShowChgPwdForm(data));
    EXPECT_EQ(data.Password, kStrong);
    EXPECT_FALSE(data.ChgPwdQues);
    EXPECT_TRUE(data.UsePwdQues);
    EXPECT_EQ(data.PwdQuestion, "你喜欢谁？");
    EXPECT_EQ(data.PwdAnswer, "我");
}

// The question group stays hidden and the form keeps its collapsed height until ChgPwdQues is
// checked. The combo is enabled only while UsePwdQues is checked as well; unchecking ChgPwdQues
// collapses the form again.
TEST_F(ChgPwdFormTest, QuestionFieldsFoldAway)
{
    TChgPwdForm form;
    form.show();
    auto* group = Child<QGroupBox>(&form, "PwdQuesGroupBox");
    auto* combo = Child<QComboBox>(&form, "QuestionComboBox");
    EXPECT_FALSE(group->isVisible());
    EXPECT_EQ(form.height(), TChgPwdForm::kCollapsedHeight);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "你喜欢谁？");
    EXPECT_EQ(Child<QLineEdit>(&form, "PasswordEdit")->maxLength(), 64);
    EXPECT_EQ(Child<QLineEdit>(&form, "ConfirmPwdEdit")->maxLength(), 64);
    EXPECT_EQ(Child<QLineEdit>(&form, "AnswerEdit")->maxLength(), 256);

    Child<QCheckBox>(&form, "ChgPwdQuesCheckBox")->setChecked(true);
    EXPECT_TRUE(group->isVisible());
    EXPECT_EQ(form.height(), TChgPwdForm::kExpandedHeight);
    EXPECT_FALSE(combo->isEnabled());
    Child<QCheckBox>(&form, "UsePwdQuesCheckBox")->setChecked(true);
    EXPECT_TRUE(combo->isEnabled());
    Child<QCheckBox>(&form, "ChgPwdQuesCheckBox")->setChecked(false);
    EXPECT_EQ(form.height(), TChgPwdForm::kCollapsedHeight);
}

} // namespace
