/*
 * Shared steps of the new-box and change-password dialogs: a field's enabled look, building the
 * recovery-question group, the balloon that goes with its check box, and the input checks. Each
 * check returns true when the input passes; otherwise it warns, moves the focus to the field at
 * fault and returns false. ConfirmLoginPassword estimates the typed password's strength, wipes its
 * copy of the text, and asks only when the password is weak or empty. GuessTimeText turns the
 * estimated entropy into the wording that question uses.
 */
#include "ui/dialogs/PwdQuestionParts.h"

#include "platform/Wipe.h"
#include "services/PwdStrength.h"
#include "services/qt/MessageBox.h"
#include "ui/components/BalloonHint.h"
#include "ui/components/SecretEdit.h"
#include "ui/dialogs/DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include <cmath>
#include <iterator>

namespace {

// The answer edit's length limit in characters, passed to NewSecretEdit.
constexpr int kMaxAnswerLength = 256;

// An enabled field has the input background; a disabled one looks like a button face.
void ShowUsable(QWidget* Field, bool Usable)
{
    Field->setEnabled(Usable);
    QPalette p = Field->palette();
    // The disabled Base colour is set to the active Button colour, so a disabled field is painted
    // like a button face rather than a greyed input.
    p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, QPalette::Button));
    Field->setPalette(p);
}

// How long offline guessing takes to reach a password of Bits: "不到一秒", "约 3 分钟", ….
QString GuessTimeText(double Bits)
{
    // The thresholds below are checked from the smallest up. For 5400 seconds, 60 and 3600 are
    // passed and 86400 is not, so the unit is hours and llround(1.5) gives "约 2 小时".
    const double seconds = OfflineGuessSeconds(Bits);
    if (seconds < 1)
        return QStringLiteral("不到一秒");
    static const struct {
        double Seconds;
        const char* Unit;
    } kUnits[] = {{1, "秒"}, {60, "分钟"}, {3600, "小时"}, {86400, "天"}, {365.25 * 86400, "年"}};
    std::size_t unit = 0;
    // The loop stops at the largest unit whose size the time reaches; years is the last, so any
    // longer time is still counted in years.
    while (unit + 1 < std::size(kUnits) && seconds >= kUnits[unit + 1].Seconds)
        ++unit;
    return QStringLiteral("约 %1 %2")
        .arg(std::llround(seconds / kUnits[unit].Seconds))
        .arg(QString::fromUtf8(kUnits[unit].Unit));
}

} // namespace

const QStringList& PwdQuestionSuggestions()
{
    static const QStringList questions = {"你姐姐叫什么名字？",           "你的偶像是谁？",
                                          "你喜欢谁？",                   "你的高中英语老师叫什么名字？",
                                          "你的高中数学老师叫什么名字？", "你的宠物叫什么名字？"};
    return questions;
}

TPwdQuestionFields NewPwdQuestionFields(QWidget* Group, int SuggestionCount)
{
    TPwdQuestionFields f{};
    f.UsePwdQuesCheckBox = new QCheckBox(QStringLiteral("需要密码提示问题，以防遗忘密码"), Group);
    f.UsePwdQuesCheckBox->setObjectName(QStringLiteral("UsePwdQuesCheckBox"));
    f.UsePwdQuesCheckBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    f.QuestionComboBox = new QComboBox(Group);
    f.QuestionComboBox->setObjectName(QStringLiteral("QuestionComboBox"));
    f.QuestionComboBox->setEditable(true);
    // mid returns only as many questions as exist, so a count above six yields all six.
    f.QuestionComboBox->addItems(PwdQuestionSuggestions().mid(0, SuggestionCount));
    // No item is selected, so the editable question starts blank instead of showing the first
    // suggestion.
    f.QuestionComboBox->setCurrentIndex(-1);
    f.AnswerEdit = NewSecretEdit(Group, "AnswerEdit", kMaxAnswerLength, false);
    auto* form = new QFormLayout(Group);
    form->addRow(f.UsePwdQuesCheckBox);
    form->addRow(NewLabel(Group, QStringLiteral("提示问题:"), f.QuestionComboBox), f.QuestionComboBox);
    form->addRow(NewLabel(Group, QStringLiteral("问题答案:"), f.AnswerEdit), f.AnswerEdit);
    return f;
}

void ApplyUsePwdQues(QCheckBox* CheckBox, QComboBox* Question, QLineEdit* Answer, TYarroBalloonHint* Balloon)
{
    // Both fields follow the check box, so unchecking it also disables whatever was already typed
    // into them.
    const bool use = CheckBox->isChecked();
    ShowUsable(Question, use);
    ShowUsable(Answer, use);
    if (use)
        Balloon->ShowBalloon(CheckBox, QStringLiteral("提示"), biInfo,
                             QStringLiteral("启用密码提示问题会降低密码箱的安全性，\r如果您的资料属于高度机密，请不要选择此项。"),
                             kPwdQuesBalloonTime);
    else
        Balloon->HideBalloon();
}

bool CheckPasswordsMatch(QLineEdit* Password, QLineEdit* Confirm)
{
    // An exact, case-sensitive comparison of the two texts; two empty fields count as a match.
    if (Password->text() == Confirm->text())
        return true;
    ShowWarning(Password->window(), QStringLiteral("两次输入的密码必须一致。"));
    Password->setFocus();
    return false;
}

bool CheckPwdQuestionInput(QComboBox* Question, QLineEdit* Answer)
{
    // The question is checked first, so when both fields are empty only the question gets a
    // warning. Text made only of spaces is not empty here.
    if (Question->currentText().isEmpty()) {
        ShowWarning(Question->window(), QStringLiteral("密码提示问题不能为空。"));
        Question->setFocus();
        return false;
    }
    if (Answer->text().isEmpty()) {
        ShowWarning(Answer->window(), QStringLiteral("密码提示问题的答案不能为空。"));
        Answer->setFocus();
        return false;
    }
    return true;
}

bool ConfirmLoginPassword(QWidget* Dialog, TSecretEdit* Password)
{
    // The text is copied only for the estimate and wiped immediately afterwards, so the plain
    // password does not remain in this string.
    std::string typed = Password->TextUtf8();
    const TPwdStrength strength = EstimatePwdStrength(typed);
    WipeString(typed);
    // A password with any strength level that reaches kStrongLoginBits passes without a question.
    // An empty password (psNone) is always asked about, whatever its bit count.
    if (strength.Level != psNone && strength.Bits >= kStrongLoginBits)
        return true;
    const QString text =
        strength.Level == psNone
            ? QStringLiteral("您没有设置登录密码：任何得到这个密码箱文件的人都能打开它。\r\r确定不设置登录密码吗？")
            : QStringLiteral("这个登录密码的强度为“%1”（估计熵 %2 位）。\r\r"
                             "密码箱文件中保存着登录密码的散列值，它能被很快地算出：得到这个文件的人可以在自己的"
                             "计算机上离线反复猜测（每秒可试一百亿次），这样的密码%3就会被猜出。"
                             "建议使用估计熵在 60 位以上（“强”）的密码。\r\r确定要使用这个密码吗？")
                  .arg(QString::fromUtf8(PwdStrengthWord(strength.Level)))
                  .arg(strength.Bits, 0, 'f', 1)
                  .arg(GuessTimeText(strength.Bits));
    if (AskConfirmation(Dialog, text))
        return true;
    Password->setFocus();
    // Selecting the whole password lets the user overwrite it directly after declining.
    Password->selectAll();
    return false;
}
