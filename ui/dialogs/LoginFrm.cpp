/*
 * Runs the login dialog: proposes a box file, colours its name gray while no such file exists,
 * lets the user browse for a file or create one, and opens the box with the typed password.
 * OkButtonClick hands the expanded path and password to OpenPasswordBox and wipes the password
 * edit whatever the result. Wrong passwords are counted across the dialog's life, and past
 * kFreeAttempts StartRetryDelay disables OK. RetryDelayTick, driven by a one-second timer, counts
 * the wait down and re-enables OK at zero.
 */
#include "ui/dialogs/LoginFrm.h"

#include "app/AppObjects.h"
#include "app/Application.h"
#include "app/ImageCollection.h"
#include "services/AppOptMgr.h"
#include "services/Global.h"
#include "ui/components/SecretEdit.h"
#include "ui/components/SvgImage.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/NewFileFrm.h"
#include "ui/dialogs/OpenPasswordBox.h"
#include "services/qt/MessageBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

const QColor kMissingFileColour(128, 128, 128);
// After this many wrong passwords the run is still free; the third and each later one starts a
// wait.
constexpr int kFreeAttempts = 2;   // wrong passwords in a row before OK starts to wait
// Caps the wait; StartRetryDelay also caps the shift at 5, and 1 << 5 is exactly this value.
constexpr int kMaxDelaySeconds = 32;

// A leading "~" is the home folder, as in a shell.
QString ExpandedPath(const QString& Typed)
{
    // Surrounding blanks are dropped first. "~" becomes the home folder itself and "~/Boxes/a.zmb"
    // becomes the home folder followed by "/Boxes/a.zmb". A name such as "~x" is returned
    // unchanged.
    const QString path = Typed.trimmed();
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

TLoginForm::TLoginForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("%1 - 登录").arg(QString::fromUtf8(kProductName)));

    BannerImage = new TSvgImage(TImageCollection::ResourcePath(QStringLiteral("Banner")), this);
    BannerImage->setObjectName(QStringLiteral("BannerImage"));
    BannerImage->setFixedHeight(56);
    auto* bannerTitle = new QLabel(QStringLiteral("%1 %2").arg(QString::fromUtf8(kProductName), QString::fromUtf8(kAppTitle)),
                                   BannerImage);
    QFont titleFont = font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    bannerTitle->setFont(titleFont);
    QPalette titlePalette = bannerTitle->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    bannerTitle->setPalette(titlePalette);
    auto* bannerLayout = new QHBoxLayout(BannerImage);
    bannerLayout->setContentsMargins(16, 0, 16, 0);
    bannerLayout->addWidget(bannerTitle, 0, Qt::AlignVCenter | Qt::AlignLeft);
    LogoImage = new TSvgImage(TImageCollection::ResourcePath(QStringLiteral("AppIcon")), this);
    LogoImage->setObjectName(QStringLiteral("LogoImage"));
    LogoImage->setFixedSize(32, 32);

    FileNameEdit = new QLineEdit(this);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    // A path typed or pasted here is opened as well as one chosen with "...".
    BrowseButton = NewButton(this, "BrowseButton", QStringLiteral("..."));
    PasswordEdit = NewSecretEdit(this, "PasswordEdit");
    // NewOkCancelRow creates OkButton and CancelButton and returns their row; NewFileButton is
    // inserted at its left further down.
    QHBoxLayout* buttons = NewOkCancelRow(this, OkButton, CancelButton);
    NewFileButton = NewButton(this, "NewFileButton", QStringLiteral("新建密码箱..."));
    DelayLabel = new QLabel(this);
    DelayLabel->setObjectName(QStringLiteral("DelayLabel"));
    DelayLabel->setWordWrap(true);
    DelayLabel->hide();
    DelayTimer = new QTimer(this);
    // One tick per second: FDelayLeft counts seconds, so each timeout takes exactly one off it.
    DelayTimer->setInterval(1000);
    connect(DelayTimer, &QTimer::timeout, this, &TLoginForm::RetryDelayTick);

    connect(FileNameEdit, &QLineEdit::textChanged, this, &TLoginForm::FileNameEditChange);
    connect(BrowseButton, &QPushButton::clicked, this, &TLoginForm::BrowseButtonClick);
    connect(OkButton, &QPushButton::clicked, this, &TLoginForm::OkButtonClick);
    connect(NewFileButton, &QPushButton::clicked, this, &TLoginForm::NewFileButtonClick);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(4);
    fields->addWidget(NewLabel(this, QStringLiteral("请选择要打开的密码箱文件:"), FileNameEdit), 0, 0, 1, 2);
    fields->addWidget(FileNameEdit, 1, 0);
    fields->addWidget(BrowseButton, 1, 1);
    fields->setRowMinimumHeight(2, 6);
    fields->addWidget(NewLabel(this, QStringLiteral("请输入密码:"), PasswordEdit), 3, 0, 1, 2);
    fields->addWidget(PasswordEdit, 4, 0);
    fields->addWidget(DelayLabel, 5, 0, 1, 2);
    fields->setColumnStretch(0, 1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(16, 12, 16, 4);
    body->setSpacing(14);
    body->addWidget(LogoImage, 0, Qt::AlignTop);
    body->addLayout(fields, 1);

    buttons->setContentsMargins(16, 4, 16, 12);
    buttons->insertWidget(0, NewFileButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(BannerImage);
    layout->addLayout(body);
    layout->addLayout(buttons);
    FileNameEdit->setMinimumWidth(300);
    SetFixedDialogBorder(this, true);

    // Aligning, proposing and colouring run only after the layout is complete, so the button can
    // be sized from the placed edit.
    SetTabOrder({FileNameEdit, BrowseButton, PasswordEdit, OkButton, CancelButton, NewFileButton});
    AlignBrowseButton();
    ProposeFile();
    // Called directly because setText in ProposeFile may run before any change is seen, and an
    // empty proposal emits no change at all.
    FileNameEditChange();
    // With a file already proposed, the user only has to type the password.
    if (FileNameEdit->text().isEmpty())
        FileNameEdit->setFocus();
    else
        PasswordEdit->setFocus();
}

void TLoginForm::ProposeFile()
{
    // A file given on the command line wins over the option. Any AutoOpenMode other than the two
    // handled leaves the edit empty.
    const QString argument = StartFileArgument();
    if (!argument.isEmpty()) {
        FileNameEdit->setText(argument);
        return;
    }
    switch (AppOptionsMgr().ReadInteger(AppOpt::AutoOpenMode)) {
    case aoThisFile:
        FileNameEdit->setText(QString::fromStdString(AppOptionsMgr().ReadText(AppOpt::AutoOpenThisFile)));
        break;
    case aoLastFile:
        FileNameEdit->setText(QString::fromStdString(AppOptionsMgr().ReadText(AppOpt::LastFile)));
        break;
    default:
        break;
    }
}

void TLoginForm::showEvent(QShowEvent* Event)
{
    TBaseForm::showEvent(Event);
    // The button follows its edit when the window moves to a screen of another scaling.
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &TLoginForm::AlignBrowseButton, Qt::UniqueConnection);
}

void TLoginForm::AlignBrowseButton()
{
    ::AlignBrowseButton(BrowseButton, FileNameEdit);
}

void TLoginForm::FileNameEditChange()
{
    QPalette p = FileNameEdit->palette();
    const bool exists = QFileInfo(ExpandedPath(FileNameEdit->text())).isFile();
    // The normal colour is taken from the dialog's palette, so an existing file's name looks like
    // any other text.
    p.setColor(QPalette::Text, exists ? palette().color(QPalette::Text) : kMissingFileColour);
    FileNameEdit->setPalette(p);
}

void TLoginForm::BrowseButtonClick()
{
    QFileDialog dialog(this, QString(), QString(), QStringLiteral("密码箱文件(*.zmb)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The current text is used as typed: the dialog starts in its folder with its file name
    // preselected. An empty text leaves the dialog's own start folder.
    const QFileInfo current(FileNameEdit->text());
    if (!FileNameEdit->text().isEmpty()) {
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The chosen file is stored as an absolute path, and the password edit is focused with its
    // text selected so typing replaces it.
    FileNameEdit->setText(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
    PasswordEdit->setFocus();
    PasswordEdit->selectAll();
}

void TLoginForm::NewFileButtonClick()
{
    // The current name is offered to the new-box dialog as its proposal, and the dialog may change
    // it.
    QString fileName = FileNameEdit->text();
    QString password;
    const bool created = ShowNewFileForm(this, fileName, password);
    // The new-box dialog leaves no window active behind it: this one takes the keyboard back.
    raise();
    activateWindow();
    if (!created) {
        (FileNameEdit->text().isEmpty() ? static_cast<QWidget*>(FileNameEdit) : PasswordEdit)->setFocus();
        return;
    }
    // The user types the new password once more.
    WipeQString(password);
    FileNameEdit->setText(fileName);
    PasswordEdit->setFocus();
}

bool TLoginForm::CheckFileName()
{
    if (!FileNameEdit->text().isEmpty())
        return true;
    ShowInformation(this, QStringLiteral("文件名不能为空，请输入密码箱文件名。"));
    FileNameEdit->setFocus();
    return false;
}

void TLoginForm::OkButtonClick()
{
    // The FDelayLeft test stops an attempt while the wait runs, even though OK is also disabled
    // then.
    if (!CheckFileName() || FDelayLeft > 0)
        return;
    bool wrongPassword = false;
    // The tilde form is expanded only for opening; the edit keeps the text as typed.
    if (OpenPasswordBox(ExpandedPath(FileNameEdit->text()), PasswordEdit->text(), &wrongPassword)) {
        PasswordEdit->Wipe();
        accept();
        return;
    }
    PasswordEdit->Wipe();
    PasswordEdit->setFocus();
    // Only a success ends the run: another file in between does not start the count again.
    if (wrongPassword && ++FWrongPasswords > kFreeAttempts)
        StartRetryDelay();
}

void TLoginForm::StartRetryDelay()
{
    // Worked example: the 3rd wrong password gives step 0 and 1 s, the 4th step 1 and 2 s, the 5th
    // 4 s. From the 8th on the step stays 5, giving 32 s.
    const int step = std::min(FWrongPasswords - kFreeAttempts - 1, 5);
    FDelayLeft = std::min(1 << step, kMaxDelaySeconds);
    OkButton->setEnabled(false);
    DelayLabel->show();
    // Called before the timer starts, so isActive is false and nothing is subtracted: the label
    // first shows the full wait.
    RetryDelayTick();
    DelayTimer->start();
}

void TLoginForm::RetryDelayTick()
{
    // Only timer ticks count down; the first direct call from StartRetryDelay just fills in the
    // text.
    if (DelayTimer->isActive())
        --FDelayLeft;
    // At zero the timer stops, the count is forced to 0, the message is hidden and OK works again.
    if (FDelayLeft <= 0) {
        DelayTimer->stop();
        FDelayLeft = 0;
        DelayLabel->hide();
        OkButton->setEnabled(true);
        return;
    }
    DelayLabel->setText(QStringLiteral("密码已连续输错 %1 次，请等 %2 秒后再试。").arg(FWrongPasswords).arg(FDelayLeft));
}

bool ShowLoginForm()
{
    // The main window owns the modal dialog; only an accepted run counts as an opened box.
    TLoginForm form(MainFormWindow());
    return form.exec() == QDialog::Accepted;
}
