/*
 * Builds the bank-account editor on the shared TItemBaseForm. The constructor creates the fields,
 * the copy buttons and the account's copy menu, lays them out in a grid above the comments, sets
 * each field's byte limit and the tab order, and ends with InitItemForm. SetData fills the fields
 * and marks them unmodified, and FieldsDigest covers the same six texts. CheckInput, GetData and
 * StoreNewItem turn the fields back into a TZmbBankItem and pass it to the editor host.
 */
#include "ui/dialogs/BankItemFrm.h"

#include "services/qt/EmptyFieldError.h"
#include "services/qt/SecretClipboard.h"
#include "ui/components/PwdStrengthBar.h"
#include "ui/components/SecretEdit.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/EditorHost.h"
#include "ui/dialogs/OtpPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

// A function-local static, built on the first call and shared by every form; the constructor fills
// the category list from it in this order.
const QStringList& TBankItemForm::AccountTypes()
{
    static const QStringList types{"存折", "借记卡", "信用卡", "一卡通", "一本通", "龙卡", "太平洋卡", "牡丹灵通卡", "金穗通宝卡"};
    return types;
}

// The widgets are parented to the group box so that the grid and LayOutWithComments can place
// them. InitItemForm runs last, once every field, limit and tab stop is in place.
TBankItemForm::TBankItemForm(QWidget* Parent) : TItemBaseForm(Parent)
{
    setObjectName(QStringLiteral("BankItemForm"));
    BaseInfoGroupBox = new QGroupBox(QStringLiteral("基本信息"), this);
    QWidget* g = BaseInfoGroupBox;
    BankNameEdit = new QLineEdit(g);
    BankNameEdit->setObjectName(QStringLiteral("BankNameEdit"));
    AccTypeComboBox = new QComboBox(g);
    AccTypeComboBox->setObjectName(QStringLiteral("AccTypeComboBox"));
    // Editable so that a category not in the list can be typed; NoInsert keeps typed text out of
    // the list, so the list stays AccountTypes.
    AccTypeComboBox->setEditable(true);
    AccTypeComboBox->setInsertPolicy(QComboBox::NoInsert);
    AccTypeComboBox->setMaxVisibleItems(10);
    AccTypeComboBox->addItems(AccountTypes());
    UserNameEdit = new QLineEdit(g);
    UserNameEdit->setObjectName(QStringLiteral("UserNameEdit"));
    AccountEdit = new QLineEdit(g);
    AccountEdit->setObjectName(QStringLiteral("AccountEdit"));
    PasswordEdit = NewSecretEdit(g, "PasswordEdit", 0, false);
    CopyUserNameButton = NewImageButton("CopyUserNameButton", QStringLiteral("Copy"), QStringLiteral("复制户名"));
    CopyAccountButton = NewImageButton("CopyAccountButton", QStringLiteral("Copy"), QStringLiteral("复制账号/卡号"));
    CopyPwdButton = NewImageButton("CopyPwdButton", QStringLiteral("Copy"), QStringLiteral("复制密码"));
    PwdStrengthBar = new TPwdStrengthBar(g);
    // The bar follows PasswordEdit's text as it changes.
    PwdStrengthBar->Attach(PasswordEdit);

    auto* grid = new QGridLayout(BaseInfoGroupBox);
    // Column 1 holds the fields and the strength bar and takes all extra width.
    grid->setColumnStretch(1, 1);
    AddFieldRow(grid, 0, QStringLiteral("开户行:"), BankNameEdit);
    AddFieldRow(grid, 1, QStringLiteral("类别:"), AccTypeComboBox);
    AddFieldRow(grid, 2, QStringLiteral("户名:"), UserNameEdit, {CopyUserNameButton});
    AddFieldRow(grid, 3, QStringLiteral("账号/卡号:"), AccountEdit, {CopyAccountButton});
    AddFieldRow(grid, 4, QStringLiteral("取款密码:"), PasswordEdit, {CopyPwdButton});
    // Row 5, in the fields' column directly under the password.
    grid->addWidget(PwdStrengthBar, 5, 1);

    // The account's copy button opens this menu instead of copying at once; both entries copy
    // through TSecretClipboard.
    AccCopyPopupMenu = new QMenu(this);
    AccCopyPopupMenu->setObjectName(QStringLiteral("AccCopyPopupMenu"));
    QAction* copyAsIs = AccCopyPopupMenu->addAction(QStringLiteral("复制(&C)"));
    copyAsIs->setObjectName(QStringLiteral("AccCopyItem"));
    AccCopyPopupMenu->addSeparator();
    QAction* copyNoSpaces = AccCopyPopupMenu->addAction(QStringLiteral("去除空格复制(&D)"));
    copyNoSpaces->setObjectName(QStringLiteral("AccCopyNoSpaceItem"));
    // The text is read when the entry is chosen, not when the menu is built.
    connect(copyAsIs, &QAction::triggered, this, [this] { TSecretClipboard::Shared().CopySecret(AccountEdit->text()); });
    connect(copyNoSpaces, &QAction::triggered, this, [this] {
        // Only the plain space goes: account numbers are written in groups of digits.
        TSecretClipboard::Shared().CopySecret(AccountEdit->text().remove(QLatin1Char(' ')));
    });

    // The comments memo comes from the shared layout under the group box; CheckInput, FieldsDigest
    // and GetData's comments depend on it.
    CommentsMemo = LayOutWithComments(BaseInfoGroupBox);
    LimitField(BankNameEdit, QStringLiteral("开户行"), BankItemRec::kBankName);
    // The editable combo's line edit carries the limit, because that is where the category is
    // typed.
    LimitField(AccTypeComboBox->lineEdit(), QStringLiteral("类别"), BankItemRec::kAccType);
    LimitField(UserNameEdit, QStringLiteral("户名"), BankItemRec::kUserName);
    LimitField(AccountEdit, QStringLiteral("账号/卡号"), BankItemRec::kAccount);
    LimitField(PasswordEdit, QStringLiteral("取款密码"), BankItemRec::kPassword, true, "Password");

    // The holder and password buttons are bound as copy buttons. The account button is handled
    // differently: its click opens AccCopyPopupMenu, connected below.
    BindCopyButton(CopyUserNameButton, UserNameEdit, true);
    BindCopyButton(CopyPwdButton, PasswordEdit, true);
    EnableWithText(CopyAccountButton, AccountEdit);
    connect(CopyAccountButton, &QToolButton::clicked, this, &TBankItemForm::CopyAccountButtonClick);

    // The tab order runs through the fields, then through the OTP panel's controls between
    // CopyPwdButton and CommentsMemo, then through the comments and the base's buttons. The three
    // calls must meet at those two widgets to form one chain.
    SetTabOrder({BankNameEdit, AccTypeComboBox, UserNameEdit, CopyUserNameButton, AccountEdit, CopyAccountButton,
                 PasswordEdit, CopyPwdButton});
    FOtpPanel->ChainTabOrder(CopyPwdButton, CommentsMemo);
    SetTabOrder({CommentsMemo, PinButton, OkButton, CancelButton});
    resize(420, 500);
    InitItemForm();
}

void TBankItemForm::DisableChanging()
{
    // The category's list offers only what the entry holds, so neither the list nor the wheel
    // changes it while its text stays selectable.
    const QString type = AccTypeComboBox->currentText();
    // The text is read before clear(), which empties the box. It is then added back as the only
    // item, so it stays the current text.
    AccTypeComboBox->clear();
    AccTypeComboBox->addItem(type);
    AccTypeComboBox->lineEdit()->setReadOnly(true);
}

void TBankItemForm::AdjustLayout()
{
    FitToEdit(CopyUserNameButton, UserNameEdit);
    FitToEdit(CopyAccountButton, AccountEdit);
    FitToEdit(CopyPwdButton, PasswordEdit);
}

// In add mode a default-constructed item is shown instead of Item, so every field, the password
// and the comments come out empty whatever Item holds.
void TBankItemForm::SetData(bool NewMode, const TZmbBankItem& Item)
{
    SetMode(NewMode);
    const TZmbBankItem empty;
    const TZmbBankItem& shown = NewMode ? empty : Item;
    BankNameEdit->setText(QString::fromStdString(shown.BankName));
    AccTypeComboBox->setEditText(QString::fromStdString(shown.AccType));
    UserNameEdit->setText(QString::fromStdString(shown.UserName));
    AccountEdit->setText(QString::fromStdString(shown.Account));
    // The password edit is wiped before it takes the new text.
    PasswordEdit->Wipe();
    PasswordEdit->setText(SecretToQString(shown.Password));
    ShowComments(shown.Comments);
    BankNameEdit->setFocus();
    // Last, so the texts just set count as the starting state.
    MarkUnmodified();
}

QByteArray TBankItemForm::FieldsDigest() const
{
    // The same six texts that GetData stores, in a fixed order. The category is the combo's
    // current text as typed.
    return TextsDigest({BankNameEdit->text(), AccTypeComboBox->currentText(), UserNameEdit->text(),
                        AccountEdit->text(), PasswordEdit->text(), CommentsMemo->toPlainText()});
}

void TBankItemForm::GetData(TZmbBankItem& Item) const
{
    Item.BankName = BankNameEdit->text().toStdString();
    Item.AccType = AccTypeComboBox->currentText().toStdString();
    Item.UserName = UserNameEdit->text().toStdString();
    Item.Account = AccountEdit->text().toStdString();
    // The password is taken as UTF-8 bytes into a TSecretString, not as a plain std::string like
    // the other fields.
    Item.Password = TSecretString(PasswordEdit->TextUtf8());
    Item.Comments = EditedComments();
}

// The issuer is the bank name; the account is the holder's name, not the account number.
void TBankItemForm::OtpLabel(std::string& Issuer, std::string& Account) const
{
    Issuer = BankNameEdit->text().toStdString();
    Account = UserNameEdit->text().toStdString();
}

// Only the bank and the account number are required, and text of spaces alone counts as filled.
// The first empty field gets the error and returns false without checking the rest; the comments
// are checked only after both pass.
bool TBankItemForm::CheckInput()
{
    if (BankNameEdit->text().isEmpty()) {
        ShowEmptyFieldError(QStringLiteral("开户行"), BankNameEdit, false);
        return false;
    }
    if (AccountEdit->text().isEmpty()) {
        ShowEmptyFieldError(QStringLiteral("账号/卡号"), AccountEdit, false);
        return false;
    }
    return CheckCommentsStorable(CommentsMemo, QStringLiteral("备注信息"));
}

// False when the form has no editor host or when the host rejects the item.
bool TBankItemForm::StoreNewItem()
{
    TZmbBankItem item;
    GetData(item);
    TEditorHost* host = EditorHost();
    return host != nullptr && host->AddBankItem(item);
}

// An empty item in add mode, so SetData clears every field and puts the focus back on the bank
// name.
void TBankItemForm::ResetForNextItem()
{
    SetData(true, TZmbBankItem());
}

void TBankItemForm::CopyAccountButtonClick()
{
    // The menu opens one pixel below the button's bottom-left corner, mapped to global
    // coordinates, so it appears just under the button.
    AccCopyPopupMenu->popup(CopyAccountButton->mapToGlobal(CopyAccountButton->rect().bottomLeft() + QPoint(0, 1)));
}

bool ShowBankItemForm(bool NewMode, TZmbBankItem& Item, bool ViewOnly)
{
    // Creation, filling, running and reading back are all left to the shared RunItemForm for this
    // form type.
    return RunItemForm<TBankItemForm>(NewMode, Item, ViewOnly);
}
