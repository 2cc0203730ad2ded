/*
 * Shows the unlock dialog, which holds the program until the box's login password is typed again,
 * and tracks the one instance that is shown. ShowMinLockForm runs the dialog modally and records
 * it in Active for the length of the run, so ActiveMinLockForm can reach it. OkButtonClick gives
 * the typed password to DbFileMgr and closes the dialog only when the password is accepted.
 */
#include "ui/dialogs/MinLockFrm.h"

#include "app/Application.h"
#include "app/ImageCollection.h"
#include "boxdata/DbFileMgr.h"
#include "platform/Wipe.h"
#include "services/qt/MessageBox.h"
#include "ui/components/SecretEdit.h"
#include "ui/components/SvgImage.h"
#include "ui/dialogs/DialogParts.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Set only by the scope object in ShowMinLockForm while the dialog runs; null at all other times.
TMinLockForm* Active = nullptr;

} // namespace

TMinLockForm::TMinLockForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("MinLockForm"));
    setWindowTitle(QStringLiteral("密码"));

    LockImage = new TSvgImage(TImageCollection::ResourcePath(QStringLiteral("Lock")), this);
    LockImage->setObjectName(QStringLiteral("LockImage"));
    LockImage->setFixedSize(32, 32);
    auto* info = new QLabel(QStringLiteral("为了保护您的隐私安全，密码箱已经被锁住了，请输入登录密码以便解锁。"), this);
    info->setWordWrap(true);

    auto* group = new QGroupBox(QStringLiteral("请输入登录密码"), this);
    FileNameEdit = new QLineEdit(group);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    DrawInDialogColour(FileNameEdit);
    PasswordEdit = NewSecretEdit(group, "PasswordEdit");
    auto* form = new QFormLayout(group);
    form->addRow(NewLabel(group, QStringLiteral("密码箱文件:"), FileNameEdit), FileNameEdit);
    form->addRow(NewLabel(group, QStringLiteral("请输入密码:"), PasswordEdit), PasswordEdit);

    ExitButton = NewButton(this, "ExitButton", QStringLiteral("退出程序(&X)"));
    QHBoxLayout* buttons = NewOkCancelRow(this, OkButton, CancelButton);
    buttons->insertWidget(0, ExitButton);
    connect(ExitButton, &QPushButton::clicked, this, &TMinLockForm::ExitButtonClick);
    connect(OkButton, &QPushButton::clicked, this, &TMinLockForm::OkButtonClick);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(LockImage, 0, Qt::AlignTop);
    top->addWidget(info, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(group);
    layout->addLayout(buttons);
    info->setMinimumWidth(300);
    SetFixedDialogBorder(this);

    SetTabOrder({PasswordEdit, OkButton, CancelButton, ExitButton, FileNameEdit});
}

void TMinLockForm::showEvent(QShowEvent* Event)
{
    // Refreshed on every show, so it names the box that is open at that moment. Setting the cursor
    // to 0 keeps the start of a long name in view.
    FileNameEdit->setText(QFileInfo(QString::fromStdString(DbFileMgr.FileName())).fileName());
    FileNameEdit->setCursorPosition(0);
    TBaseForm::showEvent(Event);
    raise();
    activateWindow();
    PasswordEdit->setFocus();
}

void TMinLockForm::OkButtonClick()
{
    // Checked by the box's file, which gives the data layer the password back.
    std::string typed = PasswordEdit->TextUtf8();
    const bool right = DbFileMgr.RestorePassword(typed);
    // The typed copy and the field are wiped whether the password was right or wrong, so each
    // retry starts from an empty field.
    WipeString(typed);
    PasswordEdit->Wipe();
    if (right) {
        accept();
        return;
    }
    ShowWarning(this, QStringLiteral("对不起，您输入的登录密码不正确。"));
    PasswordEdit->setFocus();
}

void TMinLockForm::ExitButtonClick()
{
    // reject comes first, so exec returns the cancel result before the program shuts down.
    reject();
    TerminateApplication();
}

TMinLockForm* ActiveMinLockForm()
{
    return Active;
}

bool ShowMinLockForm()
{
    // A second call while a dialog is open does not open another one; it brings the existing one
    // forward and answers false.
    if (Active != nullptr) {
        Active->raise();
        Active->activateWindow();
        return false;
    }
    // While the main window hides in the tray, a dialog it owned would have no taskbar button;
    // without an owner the dialog is a window of its own that the user can reach.
    QWidget* owner = MainFormWindow();
    if (owner != nullptr && !owner->isVisible())
        owner = nullptr;
    TMinLockForm form(owner);
    // The destructor of the scope object clears Active when exec returns or throws, so a later
    // call can show a new dialog.
    struct TActiveScope {
        explicit TActiveScope(TMinLockForm* Form) { Active = Form; }
        ~TActiveScope() { Active = nullptr; }
    } scope(&form);
    return form.exec() == QDialog::Accepted;
}
