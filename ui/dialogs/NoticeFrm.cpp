/*
 * Shows the program's usage notice in a read-only text box with a 以后不再显示 checkbox, and keeps the
 * ShowNotice option in step with that box. ShowNoticeForm skips the dialog when the option is off
 * unless the showing is forced. It then loads the text from the resource and sets up the checkbox.
 * The option is saved when the user clicks the box or closes the dialog with OK.
 */
#include "ui/dialogs/NoticeFrm.h"

#include "app/AppObjects.h"
#include "app/Application.h"
#include "services/AppOptMgr.h"
#include "services/Global.h"
#include "ui/dialogs/DialogParts.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNoticeForm::TNoticeForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("NoticeForm"));
    setWindowTitle(QStringLiteral("%1 软件使用须知").arg(QString::fromUtf8(kProductName)));

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setFixedSize(456, 300);

    NotShowAgainCheckBox = new QCheckBox(QStringLiteral("以后不再显示"), this);
    NotShowAgainCheckBox->setObjectName(QStringLiteral("NotShowAgainCheckBox"));
    NotShowAgainCheckBox->setChecked(true);
    // clicked fires only on the user's action, not on setChecked, so the setup in InitNotShowAgain
    // saves nothing.
    connect(NotShowAgainCheckBox, &QCheckBox::clicked, this, &TNoticeForm::NotShowAgainCheckBoxClick);

    OkButton = NewButton(this, "OkButton", QStringLiteral("知道了"));
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(NotShowAgainCheckBox);
    bottom->addStretch();
    bottom->addWidget(OkButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 8);
    layout->addWidget(Memo);
    layout->addLayout(bottom);
    SetFixedDialogBorder(this);

    SetTabOrder({OkButton, NotShowAgainCheckBox, Memo});
    OkButton->setFocus();
}

QString NoticeText()
{
    QFile file(QStringLiteral(":/text/NoticeText.txt"));
    // A missing or unreadable resource gives an empty notice, not an error.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TNoticeForm::LoadNoticeText()
{
    Memo->setPlainText(NoticeText());
}

void TNoticeForm::InitNotShowAgain(bool Forced)
{
    // A forced showing hides the checkbox, so it can never change the option.
    NotShowAgainCheckBox->setVisible(!Forced);
    // Checked, but saved only by the user's hand: the box itself or "知道了". Closing the
    // window (X, Esc) leaves "ShowNotice" as it was, so the notice comes again.
    if (!Forced)
        NotShowAgainCheckBox->setChecked(true);
}

void TNoticeForm::NotShowAgainCheckBoxClick()
{
    // The option stores the opposite of the checkbox: checked means the notice is not shown again.
    AppOptionsMgr().SetValues(AppOpt::ShowNotice, !NotShowAgainCheckBox->isChecked());
    AppOptionsMgr().Save(AppOpt::ShowNotice);
}

void ShowNoticeForm(bool Forced)
{
    if (!Forced && !AppOptionsMgr().ReadBoolean(AppOpt::ShowNotice))
        return;
    TNoticeForm form(MainFormWindow());
    form.LoadNoticeText();
    form.InitNotShowAgain(Forced);
    // OK saves the checkbox's state even when it was never clicked. A forced run saves nothing.
    if (form.exec() == QDialog::Accepted && !Forced)
        form.NotShowAgainCheckBoxClick();
}
