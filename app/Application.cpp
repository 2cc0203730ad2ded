/*
 * Holds state shared across the process: the main window pointer, the start arguments and a
 * termination flag. The Qt application subclass catches any std::exception that escapes an event
 * handler in notify and passes it to ShowException, which shows nothing for EAbort, explains a box
 * file that was replaced or moved, and otherwise shows the exception's text. TerminateApplication
 * sets the flag and ends a running event loop, and Run checks the flag first, so a stop requested
 * before the loop starts still takes effect.
 */
#include "app/Application.h"

#include "boxdata/DbFileMgr.h"
#include "services/Abort.h"
#include "services/qt/MessageBox.h"
#include "services/qt/QtTranslations.h"
#include "storage/NorkError.h"

namespace {

QWidget* MainForm = nullptr;
QStringList StartArguments;
bool Terminated = false;

} // namespace

void ShowException(const std::exception& Error)
{
    // An EAbort ends the action without any message.
    if (dynamic_cast<const EAbort*>(&Error) != nullptr)
        return;
    if (const auto* lost = dynamic_cast<const ENorkFileReplaced*>(&Error)) {
        // The window offers its ways out of this itself; here the user learns that the change
        // was not stored.
        const QString box = QString::fromStdString(DbFileMgr.FileName());
        ShowError(QApplication::activeWindow(),
                  lost->Fate() == ffReplaced
                      ? QStringLiteral("无法保存修改：密码箱文件“%1”已被其他程序替换为另一个文件。").arg(box)
                      : QStringLiteral("无法保存修改：密码箱文件“%1”已被移动或删除。").arg(box));
        return;
    }
    // Any other exception shows its what() text, read as UTF-8.
    ShowError(QApplication::activeWindow(), QString::fromUtf8(Error.what()));
}

TZembrixApplication::TZembrixApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    LoadQtTranslations();
}

bool TZembrixApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& e) {
        ShowException(e);
    }
    // Reached only after an exception was shown; the event counts as not handled and the event
    // loop keeps going.
    return false;
}

int TZembrixApplication::Run()
{
    // A termination requested before the loop started returns 0 here and never enters exec.
    if (Terminated)
        return 0;
    FRunning = true;
    const int result = exec();
    FRunning = false;
    return result;
}

QWidget* MainFormWindow()
{
    return MainForm;
}

void SetMainFormWindow(QWidget* Window)
{
    MainForm = Window;
}

void SetStartArguments(const QStringList& Arguments)
{
    StartArguments = Arguments;
}

QString StartFileArgument()
{
    return StartArguments.isEmpty() ? QString() : StartArguments.first();
}

void TerminateApplication()
{
    Terminated = true;
    // Exit is requested only when the instance reports Running; otherwise the flag set above makes
    // the next Run return at once.
    auto* app = dynamic_cast<TZembrixApplication*>(QCoreApplication::instance());
    if (app != nullptr && app->Running())
        QCoreApplication::exit(0);
}

bool ApplicationTerminated()
{
    return Terminated;
}
