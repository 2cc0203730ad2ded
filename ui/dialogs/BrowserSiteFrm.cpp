/*
 * Runs the non-modal site-permission window and answers its callback at most once. 允许 answers true
 * and accepts; 拒绝, Esc, the close box and destruction answer false. Answer clears FAnswer before
 * calling it, so every later path finds it empty. The site and the browser name are shown as plain
 * text.
 */
#include "ui/dialogs/BrowserSiteFrm.h"

#include "ui/dialogs/DialogParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TBrowserSiteForm::TBrowserSiteForm(const QString& Site, const QString& Browser, TAnswer OnAnswer, QWidget* Parent)
    : TBaseForm(Parent)
    , FAnswer(std::move(OnAnswer))
{
    setObjectName(QStringLiteral("BrowserSiteForm"));
    setWindowTitle(QStringLiteral("网站请求"));
    // Deletes itself when closed, which runs the destructor and its refusal if nothing has
    // answered yet.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* question = new QLabel(this);
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    // Plain-text format, so the browser's name inside the sentence is not read as markup.
    question->setText(QStringLiteral("浏览器“%1”想在下面这个网站上使用密码箱中的登录信息：").arg(Browser));
    SiteLabel = new QLabel(Site, this);
    SiteLabel->setObjectName(QStringLiteral("SiteLabel"));
    SiteLabel->setTextFormat(Qt::PlainText);
    SiteLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = SiteLabel->font();
    bold.setBold(true);
    SiteLabel->setFont(bold);
    auto* detail = new QLabel(QStringLiteral("允许后，浏览器可以在此网站上列出与它匹配的条目，在您的操作下填写，"
                                             "并提出保存新的登录。您的选择会被记住。"),
                              this);
    detail->setWordWrap(true);

    AllowButton = NewButton(this, "AllowButton", QStringLiteral("允许(&A)"));
    DenyButton = NewButton(this, "DenyButton", QStringLiteral("拒绝(&D)"));
    DenyButton->setDefault(true); // the careful answer is the one Enter gives
    // Answer comes first, so the accept that follows reaches done() with Accepted and answers
    // nothing more.
    connect(AllowButton, &QPushButton::clicked, this, [this] {
        Answer(true);
        accept();
    });
    connect(DenyButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AllowButton);
    buttons->addWidget(DenyButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(question);
    layout->addWidget(SiteLabel);
    layout->addSpacing(4);
    layout->addWidget(detail);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    question->setMinimumWidth(360);
    SetFixedDialogBorder(this);
    SetTabOrder({DenyButton, AllowButton});
    // The focus starts on 拒绝, matching the default button.
    DenyButton->setFocus();
}

TBrowserSiteForm::~TBrowserSiteForm()
{
    // Refuses only if no answer has gone yet; otherwise FAnswer is empty and this does nothing.
    Answer(false);
}

void TBrowserSiteForm::done(int Result)
{
    if (Result != QDialog::Accepted)
        Answer(false);
    TBaseForm::done(Result);
}

void TBrowserSiteForm::Answer(bool Allowed)
{
    if (!FAnswer)
        return;
    const TAnswer answer = std::move(FAnswer);
    FAnswer = nullptr;
    answer(Allowed);
}
