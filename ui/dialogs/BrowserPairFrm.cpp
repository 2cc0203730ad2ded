/*
 * Runs the non-modal pairing window and calls its answer callback at most once. 允许 with an
 * accepted name passes that name; 拒绝, Esc, the close box and destruction pass nothing. Answer
 * moves the callback out of FAnswer before calling it, so a later done() or the destructor finds
 * it empty and does nothing. The window deletes itself on close, so the destructor always runs.
 */
#include "ui/dialogs/BrowserPairFrm.h"

#include "services/LinkStore.h"
#include "services/qt/MessageBox.h"
#include "ui/dialogs/DialogParts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Caps both the prefilled name and what can be typed.
constexpr int kMaxNameChars = 60;

} // namespace

TBrowserPairForm::TBrowserPairForm(const QString& Browser, const QString& Code, TAnswer OnAnswer, TNameTaken NameTaken,
                                   QWidget* Parent)
    : TBaseForm(Parent)
    , FAnswer(std::move(OnAnswer))
    , FNameTaken(std::move(NameTaken))
{
    setObjectName(QStringLiteral("BrowserPairForm"));
    setWindowTitle(QStringLiteral("浏览器配对"));
    // Deletes itself when closed, so the destructor runs and refuses if no answer has gone yet.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* intro = new QLabel(QStringLiteral("一个浏览器扩展请求与本程序配对。配对后，它可以在您允许的网站上列出、"
                                            "填写和保存这个密码箱中的登录信息。"),
                             this);
    intro->setWordWrap(true);
    BrowserLabel = new QLabel(this);
    BrowserLabel->setObjectName(QStringLiteral("BrowserLabel"));
    BrowserLabel->setTextFormat(Qt::PlainText);
    // Plain-text format, so the browser-supplied name is shown literally. An empty name shows a
    // placeholder.
    BrowserLabel->setText(Browser.isEmpty() ? QStringLiteral("（未说明）") : Browser);
    // Splits the code after its third character for reading: "123456" shows as "123 456".
    CodeLabel = new QLabel(Code.left(3) + QStringLiteral(" ") + Code.mid(3), this);
    CodeLabel->setObjectName(QStringLiteral("CodeLabel"));
    QFont big = CodeLabel->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    CodeLabel->setFont(big);
    CodeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* codeHint = new QLabel(QStringLiteral("请确认浏览器中显示的配对码与此相同；不同时请拒绝。"), this);
    codeHint->setWordWrap(true);
    // Prefilled with the browser's name cut to kMaxNameChars; it is selected below so that typing
    // replaces it.
    NameEdit = new QLineEdit(Browser.left(kMaxNameChars), this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    NameEdit->setMaxLength(kMaxNameChars);
    NameEdit->setMinimumWidth(240);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("浏览器:"), this), 0, 0);
    grid->addWidget(BrowserLabel, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("配对码:"), this), 1, 0);
    grid->addWidget(CodeLabel, 1, 1);
    grid->addWidget(codeHint, 2, 1);
    grid->addWidget(NewLabel(this, QStringLiteral("名称(&N):"), NameEdit), 3, 0);
    grid->addWidget(NameEdit, 3, 1);
    grid->setColumnStretch(1, 1);

    AllowButton = NewButton(this, "AllowButton", QStringLiteral("允许(&A)"));
    DenyButton = NewButton(this, "DenyButton", QStringLiteral("拒绝(&D)"));
    AllowButton->setDefault(true);
    connect(AllowButton, &QPushButton::clicked, this, &TBrowserPairForm::AllowButtonClick);
    connect(DenyButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AllowButton);
    buttons->addWidget(DenyButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(intro);
    layout->addSpacing(6);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    intro->setMinimumWidth(360);
    SetFixedDialogBorder(this);
    SetTabOrder({NameEdit, AllowButton, DenyButton});
    NameEdit->selectAll();
    NameEdit->setFocus();
}

TBrowserPairForm::~TBrowserPairForm()
{
    Answer(std::nullopt); // a window closed by the program refuses
}

void TBrowserPairForm::AllowButtonClick()
{
    // The typed text goes through LinkClientName first, and both checks apply to the result.
    // Either failure keeps the window open with a warning and no answer.
    const std::string name = LinkClientName(NameEdit->text().toStdString());
    if (name.empty()) {
        ShowWarning(this, QStringLiteral("请输入这个浏览器的名称，以便以后在选项中认出它。"));
        NameEdit->setFocus();
        return;
    }
    // Without a NameTaken callback, no name counts as taken.
    if (FNameTaken && FNameTaken(name)) {
        ShowWarning(this, QStringLiteral("已有名为“%1”的浏览器，请换一个名称。").arg(QString::fromStdString(name)));
        NameEdit->setFocus();
        NameEdit->selectAll();
        return;
    }
    // Answer comes before accept, so done() sees Accepted and does not answer again.
    Answer(name);
    accept();
}

void TBrowserPairForm::done(int Result)
{
    // Any result other than Accepted is a refusal. After 允许, FAnswer is already empty, so this
    // does nothing.
    if (Result != QDialog::Accepted)
        Answer(std::nullopt);
    TBaseForm::done(Result);
}

void TBrowserPairForm::Answer(std::optional<std::string> Name)
{
    if (!FAnswer)
        return;
    // Moved out and cleared before the call, so a close or destruction triggered from inside the
    // callback cannot answer a second time.
    const TAnswer answer = std::move(FAnswer);
    FAnswer = nullptr;
    answer(std::move(Name));
}
