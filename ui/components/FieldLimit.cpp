/*
 * Enforces a byte limit on a line edit through a validator and reports each refusal afterwards.
 * The validator refuses text that MeasureText says does not fit and keeps that text and its
 * measure. The edit's inputRejected then schedules InputRejected, which takes the kept text
 * (wiping the validator's copy) and builds a message from the field name and the measure. It shows
 * that message in a balloon at the edit, unless the too-long text was set by the program or an
 * OnTooLong handler deals with it. The refused text is wiped once it has been used.
 */
#include "ui/components/FieldLimit.h"

#include "ui/components/BalloonHint.h"
#include "ui/components/SecretEdit.h"
#include "platform/Wipe.h"

#include <QLineEdit>
#include <QTimer>

namespace {

constexpr int kBalloonTime = 6000;

std::string Utf8(const QString& Text)
{
    return Text.toStdString();
}

} // namespace

TFieldLimitValidator::TFieldLimitValidator(std::size_t MaxBytes, QObject* Parent)
    : QValidator(Parent), FMaxBytes(MaxBytes)
{
}

QValidator::State TFieldLimitValidator::validate(QString& Input, int& /*Pos*/) const
{
    // validate is const, so the refused text goes into mutable members; the measured copy is wiped
    // before either result is returned.
    std::string text = Utf8(Input);
    const TTextFit fit = MeasureText(text, FMaxBytes);
    WipeString(text);
    if (fit.State == tfFits)
        return Acceptable;
    // The previously refused text is wiped before it is replaced.
    WipeQString(FRejected);
    FRejected = Input;
    FRejectedFit = fit;
    return Invalid;
}

QString TFieldLimitValidator::TakeRejected()
{
    QString rejected = FRejected;
    WipeQString(FRejected);
    return rejected;
}

TFieldLimit::TFieldLimit(QLineEdit* Edit, const QString& Field, std::size_t MaxBytes, bool Secret)
    : QObject(Edit), FEdit(Edit), FValidator(new TFieldLimitValidator(MaxBytes, this)), FField(Field), FSecret(Secret)
{
    setObjectName(QStringLiteral("FieldLimit"));
    Edit->setValidator(FValidator);
    Edit->setToolTip(LimitHint(MaxBytes));
    // The edit emits the signal before it takes the refused text back: handle it afterwards.
    connect(Edit, &QLineEdit::inputRejected, this, [this] {
        QTimer::singleShot(0, this, &TFieldLimit::InputRejected);
    });
}

TFieldLimit* TFieldLimit::Of(const QLineEdit* Edit)
{
    return Edit == nullptr ? nullptr : Edit->findChild<TFieldLimit*>(QStringLiteral("FieldLimit"), Qt::FindDirectChildrenOnly);
}

QString TFieldLimit::LimitHint(std::size_t MaxBytes)
{
    return QStringLiteral("最多 %1 个字节（一个汉字占 2 个字节）").arg(MaxBytes);
}

void TFieldLimit::InputRejected()
{
    QString rejected = FValidator->TakeRejected();
    // TakeRejected leaves a null string behind, so a second report of the same refusal finds
    // nothing and returns.
    if (rejected.isNull())
        return; // handled already (one refusal can be reported twice)
    const TTextFit fit = FValidator->RejectedFit();
    QString message = QString::fromStdString(FitMessageZh(FField.toStdString(), fit, FSecret));
    if (fit.State == tfTooLong) {
        if (FEdit->text() == rejected) {
            // Set by the program rather than typed: the edit kept it, so cut it here where it shows.
            FEdit->setText(QString::fromStdString(FitText(Utf8(rejected), FValidator->MaxBytes())));
            message += QStringLiteral("多出的部分已去掉。");
        } else if (FOnTooLong && FOnTooLong(rejected, fit)) {
            WipeQString(rejected);
            return;
        } else if (rejected.size() - FEdit->text().size() > 1) {
            message += QStringLiteral("这段文字没有输入。"); // pasted, dropped or composed whole
        } else {
            message += QStringLiteral("多出的内容没有输入。");
        }
    } else {
        message += QStringLiteral("这段文字没有输入。");
    }
    WipeQString(rejected);
    FLastMessage = message;
    // Made on first need, with the edit's window as its form; the QPointer is null again if that
    // balloon was deleted, and a new one is made.
    if (FBalloon == nullptr)
        FBalloon = new TYarroBalloonHint(FEdit->window());
    const QString header = fit.State == tfTooLong ? QStringLiteral("内容太长") : QStringLiteral("无法保存的字符");
    FBalloon->ShowBalloon(FEdit, header, biWarning, message, kBalloonTime);
}

TFieldLimit* LimitToField(QLineEdit* Edit, const QString& Field, TStoredText Stored, bool Secret)
{
    return new TFieldLimit(Edit, Field, FieldMaxBytes(Stored), Secret);
}

TFieldLimitDelegate::TFieldLimitDelegate(const QString& Field, TStoredText Stored, QObject* Parent)
    : QStyledItemDelegate(Parent), FField(Field), FStored(Stored)
{
}

QWidget* TFieldLimitDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                           const QModelIndex& Index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
    // Only a line-edit editor is limited; any other editor is returned as the base delegate made
    // it.
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        LimitToField(edit, FField, FStored);
    return editor;
}
