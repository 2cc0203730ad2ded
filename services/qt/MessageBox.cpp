/*
 * Routes every message and choice box through Show. Each public helper builds a TMessageBoxRequest
 * with the program's title as caption. Show passes the request to an installed handler when there
 * is one, and otherwise runs a modal QMessageBox. SetMessageBoxHandler swaps that handler and
 * returns the old one so it can be put back.
 */
#include "services/qt/MessageBox.h"

#include "services/Global.h"

#include <QPushButton>

namespace {

// A function-local static, created empty on first use.
TMessageBoxHandler& Handler()
{
    static TMessageBoxHandler handler;
    return handler;
}

QMessageBox::StandardButton Show(const TMessageBoxRequest& Request)
{
    // An installed handler replaces the dialog entirely, and its answer is returned unchanged.
    if (Handler())
        return Handler()(Request);
    // Message texts mark their line breaks with "\r"; the box breaks lines at "\n".
    QString shown = Request.Text;
    // "\r\n" is replaced first, so it becomes one break and not two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(Request.Icon, Request.Caption, shown, Request.Buttons, Request.Parent);
    // The texts hold what the user typed (a password, a folder name): never read as markup.
    box.setTextFormat(Qt::PlainText);
    // Texts are applied only to buttons the box really shows; other entries are ignored.
    for (const auto& [button, text] : Request.ButtonTexts)
        if (QAbstractButton* shownButton = box.button(button))
            shownButton->setText(text);
    if (Request.DefaultButton != QMessageBox::NoButton)
        box.setDefaultButton(Request.DefaultButton);
    const int result = box.exec();
    // exec returns the StandardButton value of the clicked button.
    return static_cast<QMessageBox::StandardButton>(result);
}

} // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget* Parent, const QString& Text, QMessageBox::Icon Icon,
                                           QMessageBox::StandardButtons Buttons,
                                           QMessageBox::StandardButton DefaultButton)
{
    return Show(TMessageBoxRequest{Parent, QString::fromUtf8(kAppTitle), Text, Icon, Buttons, DefaultButton, {}});
}

QMessageBox::StandardButton ShowChoiceBox(QWidget* Parent, const QString& Text, QMessageBox::Icon Icon,
                                          const QList<QPair<QMessageBox::StandardButton, QString>>& Choices,
                                          QMessageBox::StandardButton DefaultButton)
{
    QMessageBox::StandardButtons buttons;
    // The box shows the union of the choices' buttons; Show then relabels each one with its text.
    for (const auto& choice : Choices)
        buttons |= choice.first;
    return Show(TMessageBoxRequest{Parent, QString::fromUtf8(kAppTitle), Text, Icon, buttons, DefaultButton, Choices});
}

void ShowInformation(QWidget* Parent, const QString& Text)
{
    ShowMessageBox(Parent, Text, QMessageBox::Information);
}

void ShowWarning(QWidget* Parent, const QString& Text)
{
    ShowMessageBox(Parent, Text, QMessageBox::Warning);
}

void ShowError(QWidget* Parent, const QString& Text)
{
    ShowMessageBox(Parent, Text, QMessageBox::Critical);
}

bool AskConfirmation(QWidget* Parent, const QString& Text)
{
    return ShowMessageBox(Parent, Text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No) == QMessageBox::Yes;
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler_)
{
    // The next line reassigns Handler(), so its moved-from state does not matter.
    TMessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(Handler_);
    return previous;
}
