/*
 * Shows the program's open and save dialogs, or hands them to a test handler when one is
 * installed. Each public function builds a TFileDialogRequest and goes through RunFileDialog,
 * which answers either from the handler or from a QFileDialog. The handler lives in one
 * function-local static, so SetFileDialogHandler changes what every later call does.
 */
#include "services/qt/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

TFileDialogHandler& Handler()
{
    // A function-local static is constructed on first use, so the handler exists before any call
    // regardless of static initialisation order.
    static TFileDialogHandler handler;
    return handler;
}

bool RunFileDialog(const TFileDialogRequest& Request, QStringList& FileNames)
{
    if (Handler()) {
        // The handler starts from the proposed name and may replace it; false means cancel. For
        // fdOpenMany its lines become the list with empty lines dropped, and an answer with no
        // lines counts as cancel.
        QString answer = Request.FileName;
        if (!Handler()(Request, answer))
            return false;
        FileNames = Request.Kind == fdOpenMany ? answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList{answer};
        return !FileNames.isEmpty();
    }
    QFileDialog dialog(Request.Parent, Request.Title, QString(), Request.Filter);
    dialog.setAcceptMode(Request.Kind == fdOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(Request.Kind == fdOpenMany ? QFileDialog::ExistingFiles
                       : Request.Kind == fdOpen   ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    if (!Request.AskOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!Request.FileName.isEmpty()) {
        const QFileInfo proposed(Request.FileName);
        // A folder is opened as the start; a file name starts in its folder, if that exists, with
        // the name preselected.
        if (proposed.isDir()) {
            dialog.setDirectory(proposed.absoluteFilePath());
        } else {
            if (proposed.dir().exists())
                dialog.setDirectory(proposed.absolutePath());
            dialog.selectFile(proposed.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileNames.clear();
    for (const QString& file : dialog.selectedFiles())
        FileNames.append(QFileInfo(file).absoluteFilePath());
    return true;
}

bool RunSingle(const TFileDialogRequest& Request, QString& FileName)
{
    QStringList names;
    if (!RunFileDialog(Request, names))
        return false;
    // RunFileDialog returns true only with at least one name, so first() has an element.
    FileName = names.first();
    return true;
}

} // namespace

bool ChooseOpenFile(QWidget* Parent, const QString& Title, const QString& Filter, QString& FileName)
{
    return RunSingle({fdOpen, Parent, Title, Filter, FileName}, FileName);
}

bool ChooseOpenFiles(QWidget* Parent, const QString& Title, const QString& Filter, QStringList& FileNames)
{
    QStringList names;
    // No start name is proposed when several files are chosen.
    if (!RunFileDialog({fdOpenMany, Parent, Title, Filter, QString()}, names))
        return false;
    FileNames = names;
    return true;
}

bool ChooseSaveFile(QWidget* Parent, const QString& Title, const QString& Filter, QString& FileName)
{
    return RunSingle({fdSave, Parent, Title, Filter, FileName}, FileName);
}

bool ChooseTargetFile(QWidget* Parent, const QString& Title, const QString& Filter, QString& FileName)
{
    // With AskOverwrite false the dialog does not ask before an existing file is chosen; the
    // caller must.
    return RunSingle({fdSave, Parent, Title, Filter, FileName, false}, FileName);
}

TFileDialogHandler SetFileDialogHandler(TFileDialogHandler Handler_)
{
    // The old handler is moved out before the new one is stored, so a test can restore it
    // afterwards by passing it back.
    TFileDialogHandler previous = std::move(Handler());
    Handler() = std::move(Handler_);
    return previous;
}
