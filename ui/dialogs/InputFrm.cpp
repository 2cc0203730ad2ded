/*
 * A one-line input dialog built around a TSecretEdit. The setters set the prompt, masking, an
 * optional byte limit and the starting value before exec, and GetData reads the text back
 * afterwards. RunInputForm applies them in that order; ShowInputForm uses no limit, and
 * ShowFolderNameForm limits the text to a folder record's name field.
 */
#include "ui/dialogs/InputFrm.h"

#include "boxdata/FieldText.h"
#include "ui/components/FieldLimit.h"
#include "ui/components/SecretEdit.h"
#include "ui/dialogs/DialogParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TInputForm::TInputForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("InputForm"));
    PromptLabel = new QLabel(this);
    PromptLabel->setObjectName(QStringLiteral("PromptLabel"));
    ValueEdit = NewSecretEdit(this, "ValueEdit", 0, false);
    ValueEdit->setMinimumWidth(280);
    // As the prompt's buddy, a mnemonic in the prompt text moves focus to the edit.
    PromptLabel->setBuddy(ValueEdit);

    QHBoxLayout* buttons = NewOkCancelRow(this, OkButton, CancelButton);
    // OK accepts with no check, so an empty text is returned as it is.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(PromptLabel);
    layout->addWidget(ValueEdit);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    SetFixedDialogBorder(this);

    SetTabOrder({ValueEdit, OkButton, CancelButton});
    ValueEdit->setFocus();
}

void TInputForm::SetPrompt(const QString& Prompt)
{
    PromptLabel->setText(Prompt);
}

void TInputForm::SetPasswordMode(bool Value)
{
    ValueEdit->SetMasked(Value);
}

void TInputForm::SetFieldLimit(const QString& Field, std::size_t MaxBytes)
{
    // RunInputForm calls this before SetPasswordMode, so the Masked() passed here is the edit's
    // state as it was created, not the mode chosen afterwards.
    new TFieldLimit(ValueEdit, Field, MaxBytes, ValueEdit->Masked());
}

void TInputForm::SetData(const QString& Value)
{
    ValueEdit->setText(Value);
    // With all the text selected, typing replaces the old value.
    ValueEdit->selectAll();
}

void TInputForm::GetData(QString& Value) const
{
    Value = ValueEdit->text();
}

namespace {

bool RunInputForm(const QString& Caption, const QString& Prompt, QString& Value, bool PasswordMode,
                  const QString& Field, std::size_t MaxBytes)
{
    TInputForm form(DialogOwner());
    // A MaxBytes of 0 means no limit; ShowInputForm passes 0.
    if (MaxBytes > 0)
        form.SetFieldLimit(Field, MaxBytes);
    form.setWindowTitle(Caption);
    form.SetPrompt(Prompt);
    form.SetPasswordMode(PasswordMode);
    form.SetData(Value);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Value is written only on acceptance.
    form.GetData(Value);
    return true;
}

} // namespace

bool ShowInputForm(const QString& Caption, const QString& Prompt, QString& Value, bool PasswordMode)
{
    return RunInputForm(Caption, Prompt, Value, PasswordMode, QString(), 0);
}

bool ShowFolderNameForm(const QString& Caption, const QString& Prompt, QString& Value)
{
    // "目录名" names the field in the limit's messages; the byte count comes from the folder record's
    // name field.
    return RunInputForm(Caption, Prompt, Value, false, QStringLiteral("目录名"), FieldMaxBytes(FolderRec::kName));
}
