/*
 * Builds the web-account editor on top of TItemBaseForm and supplies the overrides it declares.
 * The constructor lays out the fields with their copy, generate and open buttons, limits the
 * fields and sets the tab order, and then calls InitItemForm. SetData loads an item into the
 * edits, and GetData and FieldsDigest read them back. CheckInput, StoreNewItem and
 * ResetForNextItem check the input, store a new item and clear the form for the next one.
 * ShowNetItemForm runs the editor through RunItemForm.
 */
#include "ui/dialogs/NetItemFrm.h"

#include "app/AppObjects.h"
#include "boxdata/FieldText.h"
#include "platform/Wipe.h"
#include "services/GenPwd.h"
#include "services/qt/MessageBox.h"
#include "services/qt/ShellLaunch.h"
#include "ui/components/PwdStrengthBar.h"
#include "ui/components/SecretEdit.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/EditorHost.h"
#include "ui/dialogs/OtpPanel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// Creates a line edit owned by Parent and gives it Name as its Qt object name.
QLineEdit* NewEdit(QWidget* Parent, const char* Name)
{
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    return edit;
}

} // namespace

TNetItemForm::TNetItemForm(QWidget* Parent) : TItemBaseForm(Parent)
{
    setObjectName(QStringLiteral("NetItemForm"));
    BaseInfoGroupBox = new QGroupBox(QStringLiteral("基本信息"), this);
    QWidget* g = BaseInfoGroupBox;
    CaptionEdit = NewEdit(g, "CaptionEdit");
    UserNameEdit = NewEdit(g, "UserNameEdit");
    PasswordEdit = NewSecretEdit(g, "PasswordEdit", 0, false);
    HyperlinkEdit = NewEdit(g, "HyperlinkEdit");
    EmailEdit = NewEdit(g, "EmailEdit");
    CopyUserNameButton = NewImageButton("CopyUserNameButton", QStringLiteral("Copy"), QStringLiteral("复制用户名"));
    CopyPwdButton = NewImageButton("CopyPwdButton", QStringLiteral("Copy"), QStringLiteral("复制密码"));
    GenPwdButton = NewImageButton("GenPwdButton", QStringLiteral("Gear"), QStringLiteral("生成密码"));
    CopyHyperlinkButton = NewImageButton("CopyHyperlinkButton", QStringLiteral("Copy"), QStringLiteral("复制链接"));
    GotoHyperlinkButton = NewImageButton("GotoHyperlinkButton", QStringLiteral("Goto"), QStringLiteral("转到..."));
    CopyEmailButton = NewImageButton("CopyEmailButton", QStringLiteral("Copy"), QStringLiteral("复制邮件地址"));
    GotoEmailButton = NewImageButton("GotoEmailButton", QStringLiteral("Goto"), QStringLiteral("发送邮件..."));
    PwdStrengthBar = new TPwdStrengthBar(g);
    PwdStrengthBar->Attach(PasswordEdit);

    auto* grid = new QGridLayout(BaseInfoGroupBox);
    // Only column 1 stretches, so it takes the extra width when the dialog grows.
    grid->setColumnStretch(1, 1);
    AddFieldRow(grid, 0, QStringLiteral("标题:"), CaptionEdit);
    AddFieldRow(grid, 1, QStringLiteral("用户:"), UserNameEdit, {CopyUserNameButton});
    AddFieldRow(grid, 2, QStringLiteral("密码:"), PasswordEdit, {CopyPwdButton, GenPwdButton});
    // The strength bar has a row of its own under the password edit, so the link and e-mail rows
    // start at 4.
    grid->addWidget(PwdStrengthBar, 3, 1);
    AddFieldRow(grid, 4, QStringLiteral("链接:"), HyperlinkEdit, {CopyHyperlinkButton, GotoHyperlinkButton});
    AddFieldRow(grid, 5, QStringLiteral("邮件:"), EmailEdit, {CopyEmailButton, GotoEmailButton});

    CommentsMemo = LayOutWithComments(BaseInfoGroupBox);
    LimitField(CaptionEdit, QStringLiteral("标题"), NetItemRec::kCaption);
    LimitField(UserNameEdit, QStringLiteral("用户"), NetItemRec::kUserName);
    LimitField(PasswordEdit, QStringLiteral("密码"), NetItemRec::kPassword, true, "Password");
    LimitField(HyperlinkEdit, QStringLiteral("链接"), NetItemRec::kHyperlink, false, "Link");
    LimitField(EmailEdit, QStringLiteral("邮件"), NetItemRec::kEmail);

    BindCopyButton(CopyUserNameButton, UserNameEdit, true);
    BindCopyButton(CopyPwdButton, PasswordEdit, true);
    BindCopyButton(CopyHyperlinkButton, HyperlinkEdit, false);
    BindCopyButton(CopyEmailButton, EmailEdit, false);
    EnableWithText(GotoHyperlinkButton, HyperlinkEdit);
    EnableWithText(GotoEmailButton, EmailEdit);
    connect(GenPwdButton, &QToolButton::clicked, this, &TNetItemForm::GenPwdButtonClick);
    connect(GotoHyperlinkButton, &QToolButton::clicked, this, &TNetItemForm::GotoHyperlinkButtonClick);
    connect(GotoEmailButton, &QToolButton::clicked, this, &TNetItemForm::GotoEmailButtonClick);

    SetTabOrder({CaptionEdit, UserNameEdit, CopyUserNameButton, PasswordEdit, CopyPwdButton, GenPwdButton,
                 HyperlinkEdit, CopyHyperlinkButton, GotoHyperlinkButton, EmailEdit, CopyEmailButton,
                 GotoEmailButton});
    // The OTP panel's widgets are linked into the tab order between the last e-mail button and the
    // comments. The chain then goes on to the pin, OK and Cancel buttons.
    FOtpPanel->ChainTabOrder(GotoEmailButton, CommentsMemo);
    SetTabOrder({CommentsMemo, PinButton, OkButton, CancelButton});
    resize(420, 500);
    // Called last, once every widget and the tab order exist.
    InitItemForm();
}

void TNetItemForm::DisableChanging()
{
    // Only the password generator is turned off here; the copy and open buttons stay usable.
    GenPwdButton->setEnabled(false);
}

void TNetItemForm::AdjustLayout()
{
    for (QToolButton* b : {CopyUserNameButton})
        FitToEdit(b, UserNameEdit);
    for (QToolButton* b : {CopyPwdButton, GenPwdButton})
        FitToEdit(b, PasswordEdit);
    for (QToolButton* b : {CopyHyperlinkButton, GotoHyperlinkButton})
        FitToEdit(b, HyperlinkEdit);
    for (QToolButton* b : {CopyEmailButton, GotoEmailButton})
        FitToEdit(b, EmailEdit);
}

void TNetItemForm::SetData(bool NewMode, const TZmbNetItem& Item)
{
    SetMode(NewMode);
    // shown refers either to this local empty item or to Item. The local item lives to the end of
    // the function, which outlasts every use of shown.
    const TZmbNetItem empty;
    const TZmbNetItem& shown = NewMode ? empty : Item;
    CaptionEdit->setText(QString::fromStdString(shown.Caption));
    UserNameEdit->setText(QString::fromStdString(shown.UserName));
    // Wiping before setText clears the old password from the edit instead of only replacing it.
    PasswordEdit->Wipe();
    PasswordEdit->setText(SecretToQString(shown.Password));
    HyperlinkEdit->setText(QString::fromStdString(shown.Hyperlink));
    EmailEdit->setText(QString::fromStdString(shown.Email));
    ShowComments(shown.Comments);
    CaptionEdit->setFocus();
    // Called after every field is filled, so the texts just loaded are the baseline that later
    // edits are compared with.
    MarkUnmodified();
}

QByteArray TNetItemForm::FieldsDigest() const
{
    // Covers the same six texts that GetData stores, so a change to any of them changes the
    // digest.
    return TextsDigest({CaptionEdit->text(), UserNameEdit->text(), PasswordEdit->text(), HyperlinkEdit->text(),
                        EmailEdit->text(), CommentsMemo->toPlainText()});
}

void TNetItemForm::GetData(TZmbNetItem& Item) const
{
    Item.Caption = CaptionEdit->text().toStdString();
    Item.UserName = UserNameEdit->text().toStdString();
    // Taken as UTF-8 straight from the secret edit into a TSecretString, without going through a
    // QString.
    Item.Password = TSecretString(PasswordEdit->TextUtf8());
    Item.Hyperlink = HyperlinkEdit->text().toStdString();
    Item.Email = EmailEdit->text().toStdString();
    Item.Comments = EditedComments();
}

void TNetItemForm::OtpLabel(std::string& Issuer, std::string& Account) const
{
    // The one-time-password label uses the title as issuer and the user name as account. For
    // example, title "Mail" and user "u1" give issuer "Mail" and account "u1".
    Issuer = CaptionEdit->text().toStdString();
    Account = UserNameEdit->text().toStdString();
}

bool TNetItemForm::CheckInput()
{
    // Only an empty title stops the check here; a title made only of spaces passes. The comments
    // are checked next.
    if (CaptionEdit->text().isEmpty()) {
        ShowInformation(this, QStringLiteral("请输入标题，方便以后查找。"));
        CaptionEdit->setFocus();
        return false;
    }
    return CheckCommentsStorable(CommentsMemo, QStringLiteral("备注信息"));
}

bool TNetItemForm::StoreNewItem()
{
    TZmbNetItem item;
    GetData(item);
    TEditorHost* host = EditorHost();
    // Without an editor host nothing is stored and the result is false.
    return host != nullptr && host->AddNetItem(item);
}

void TNetItemForm::ResetForNextItem()
{
    SetData(true, TZmbNetItem());
}

void TNetItemForm::GenPwdButtonClick()
{
    // The options allow up to 100 characters; the field holds 30.
    TPwdGenerator generator = PwdGenerator();
    constexpr int kMax = static_cast<int>(FieldMaxBytes(NetItemRec::kPassword));
    // A fixed length or a range maximum above kMax is cut down to kMax; lengths at or below kMax
    // stay as they are.
    if (generator.LenFixed() > kMax)
        generator.SetLenFixed(kMax);
    if (generator.LenRangeMax() > kMax)
        generator.SetLenRangeMax(kMax);
    std::string password = generator.Generate();
    PasswordEdit->Wipe();
    PasswordEdit->setText(QString::fromStdString(password));
    // The plain copy is wiped once the edit holds the password.
    WipeString(password);
}

void TNetItemForm::GotoHyperlinkButtonClick()
{
    OpenDocument(HyperlinkEdit->text());
}

void TNetItemForm::GotoEmailButtonClick()
{
    SendMail(EmailEdit->text());
}

bool ShowNetItemForm(bool NewMode, TZmbNetItem& Item, bool ViewOnly)
{
    return RunItemForm<TNetItemForm>(NewMode, Item, ViewOnly);
}
