// 导入 and 导出 of the file menu. An import reads the whole file and shows what it will do before
// anything is written, then stores everything as one change: a failure, 取消 or a lock leaves the
// box exactly as it was. An export writes a new file readable by the user only, after the user
// confirmed that it is not encrypted, and replaces an existing file only when the user says so.
// A lock that comes while either runs stops it first (nothing half-written, nothing decoded left
// about) and then locks.
#include "ui/main/MainFrm.h"

#include "boxdata/DbFileMgr.h"
#include "boxdata/SearchCache.h"
#include "services/qt/FileDialogs.h"
#include "services/qt/MessageBox.h"
#include "transfer/ExportRun.h"
#include "transfer/FileData.h"
#include "transfer/TransferError.h"
#include "transfer/TransferFormats.h"
#include "ui/dialogs/ExportFrm.h"
#include "ui/dialogs/ImportFrm.h"
#include "ui/dialogs/ImportSummaryFrm.h"
#include "ui/dialogs/TransferProgress.h"
#include "ui/main/ImportTask.h"
#include "ui/main/TransferScope.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Converts a UTF-8 string from the transfer layer to a QString.
QString Q(const std::string& Utf8)
{
    return QString::fromStdString(Utf8);
}

// The message about an input that cannot be imported, by whose fault it is.
QString RefusedInputText(const QString& FileName, const ETransferError& E)
{
    // The message follows the fault. tfRejected means wrong format, damage or content the box
    // cannot take; tfUsage means the file is too large; anything else means the file could not be
    // read. Every message says the box did not change and ends with the error's own text.
    switch (E.Fault()) {
    case tfRejected:
        return QStringLiteral("无法导入“%1”：它不是所选格式的文件，或者已经损坏，或者包含密码箱无法接受的内容。"
                              "密码箱没有改变。\r\r%2")
            .arg(FileName, Q(E.what()));
    case tfUsage:
        return QStringLiteral("无法导入“%1”：文件太大。密码箱没有改变。\r\r%2").arg(FileName, Q(E.what()));
    default:
        return QStringLiteral("无法读取“%1”。密码箱没有改变。\r\r%2").arg(FileName, Q(E.what()));
    }
}

// A format name that is not among the known formats is shown as it is.
QString FormatTitle(const std::string& Format)
{
    const TTransferFormat* f = FindTransferFormat(Format);
    return f != nullptr ? QString::fromUtf8(f->Title) : Q(Format);
}

} // namespace

// Returns false when no transfer is running, and the caller then locks at once. Otherwise it
// records the lock, asks the running progress to stop and closes the open summary dialog. It
// returns true so the caller waits, and the lock itself comes from LockAfterTransfer once the
// transfer action has unwound.
bool TMainForm::HoldLockForTransfer()
{
    if (!FTransferBusy)
        return false;
    FLockAfterTransfer = true;
    if (FTransferProgress != nullptr)
        FTransferProgress->RequestStop();
    if (FTransferDialog)
        FTransferDialog->reject();
    return true;
}

// The flag is cleared before the lock so that a second call does nothing. Returning true tells the
// caller to skip its result message.
bool TMainForm::LockAfterTransfer()
{
    if (!FLockAfterTransfer)
        return false;
    FLockAfterTransfer = false;
    LockApplication();
    return true;
}

// The current folder's id is read before the rebuild, because BuildFolderTree selects the first
// category. If that folder still exists it is selected again.
void TMainForm::ReloadBoxContent()
{
    const int32_t current = FCurFolderID;
    FSearchCache->Clear(); // the new entries are not in it
    BuildFolderTree();
    if (TFolderNode* node = FindFolderNode(current))
        SelectNode(node);
}

void TMainForm::ImportActionExecute()
{
    if (!CheckWritable())
        return;
    QString fileName;
    std::string format;
    if (!ShowImportForm(fileName, format))
        return;
    const std::string input = fileName.toStdString(); // an empty format: told by the content

    QString message;
    QMessageBox::Icon icon = QMessageBox::Information;
    bool stored = false;
    {
        TTransferScope scope(*this);
        bool storing = false;
        try {
            TImportTask task(input, format, DbFileMgr.FileName());
            TImportSummary summary;
            {
                TTransferProgress progress(this, QStringLiteral("正在读取导入文件……"));
                // FTransferProgress points at this stack object only while it is alive, so that
                // HoldLockForTransfer can ask it to stop.
                FTransferProgress = &progress;
                summary = task.Prepare(DbFileMgr, progress);
                FTransferProgress = nullptr;
            }
            summary.FileName = fileName;
            summary.FormatTitle = FormatTitle(task.Format());
            TImportSummaryForm form(this);
            form.SetSummary(summary);
            FTransferDialog = &form;
            // The flag is tested both before and after the dialog. A lock that arrived during
            // reading, or while the dialog was open (HoldLockForTransfer then rejects it), counts
            // as a cancellation, whatever button closed the dialog.
            if (FLockAfterTransfer || form.exec() != QDialog::Accepted || FLockAfterTransfer)
                throw ETransferCancelled();
            FTransferDialog = nullptr;
            // From here on, errors come from writing into the box rather than from the input, and
            // they get their own messages. A cancellation before this point shows nothing at all.
            storing = true;
            TTransferProgress progress(this, QStringLiteral("正在导入，请稍候……"));
            FTransferProgress = &progress;
            const TImportCounts c = task.Store(DbFileMgr, progress);
            // Set only after Store has returned, and only then is the box's content loaded again.
            stored = true;
            message = QStringLiteral("导入完毕：网上信息 %1 条，银行账号 %2 条，通用数据 %3 条，附件 %4 个；"
                                     "新建目录 %5 个，沿用已有目录 %6 个。")
                          .arg(c.Web)
                          .arg(c.Bank)
                          .arg(c.Notes)
                          .arg(c.Attachments)
                          .arg(c.FoldersCreated)
                          .arg(c.FoldersReused);
            // The extra notes appear only when there is something to report; with all counts at
            // zero the message is the single summary line.
            if (c.FieldsCut + c.TextsAltered > 0)
                message += QStringLiteral("\r%1 个字段被截短（完整内容保存在备注中），%2 处文字中密码箱无法保存的字符变为了“?”。")
                               .arg(c.FieldsCut)
                               .arg(c.TextsAltered);
            if (c.OtpWarnings > 0)
                message += QStringLiteral("\r%1 处一次性密码设置无法使用或重复，原样保留在备注中。").arg(c.OtpWarnings);
        } catch (const ETransferCancelled&) {
            // Before storing, the user or a lock closed the summary, so message stays empty and no
            // box is shown.
            if (storing)
                message = QStringLiteral("导入已取消，密码箱没有改变。");
        } catch (const EUnknownImportFormat& e) {
            icon = QMessageBox::Warning;
            message = QStringLiteral("无法识别“%1”的格式：请在“格式”中选择它的格式。密码箱没有改变。\r\r%2")
                          .arg(fileName, Q(e.what()));
        } catch (const ETransferError& e) {
            icon = QMessageBox::Warning;
            message = storing ? QStringLiteral("导入没有完成，密码箱没有改变。\r\r%1").arg(Q(e.what()))
                              : RefusedInputText(fileName, e);
        } catch (const std::exception& e) {
            icon = QMessageBox::Critical;
            message = QStringLiteral("导入没有完成，密码箱没有改变。\r\r%1").arg(Q(e.what()));
        }
    }
    // The tree is reloaded even when a lock is waiting, so the window matches the box after
    // unlocking.
    if (stored)
        ReloadBoxContent();
    if (LockAfterTransfer())
        return;
    if (!message.isEmpty())
        ShowMessageBox(this, message, icon);
}

void TMainForm::ExportActionExecute()
{
    std::string format;
    if (!ShowExportForm(format))
        return;
    const TTransferFormat* f = FindTransferFormat(format);
    // Takes the first of the format's space-separated patterns, for example "*.json *.txt" gives
    // "*.json". Later, mid(1) drops the "*" and leaves ".json".
    const QString pattern = QString::fromUtf8(f->Patterns).section(QLatin1Char(' '), 0, 0); // "*.json"
    const QFileInfo box(Q(DbFileMgr.FileName()));
    // The suggested name is the box's folder and base name with the format's extension.
    // completeBaseName drops only the last suffix, so "my.box.zmb" becomes "my.box.json".
    QString fileName = box.absoluteDir().filePath(box.completeBaseName() + pattern.mid(1));
    const QString filter = QStringLiteral("%1 (%2);;所有文件 (*)").arg(QString::fromUtf8(f->Title), pattern);
    if (!ChooseTargetFile(this, QStringLiteral("导出"), filter, fileName))
        return;
    const QFileInfo target(fileName);
    // A dangling symbolic link reports that it does not exist, yet it is counted as existing so
    // that replacing it is asked about too.
    const bool exists = target.exists() || target.isSymLink();
    if (exists && !AskConfirmation(this, QStringLiteral("文件“%1”已经存在。要用导出的内容替换它吗？").arg(fileName)))
        return;

    QString message;
    QMessageBox::Icon icon = QMessageBox::Information;
    {
        TTransferScope scope(*this);
        try {
            TExportResult result;
            {
                TTransferProgress progress(this, QStringLiteral("正在导出，请稍候……"));
                FTransferProgress = &progress;
                ExportBox(DbFileMgr, format, DbFileMgr.FileName(), result,
                          [&progress](std::size_t Done, std::size_t Total) {
                              progress.Update(int64_t(Done), int64_t(Total));
                          });
                // The last moment a lock or 取消 keeps the file from being written.
                progress.Update(1, 1);
                FTransferProgress = nullptr;
            }
            const std::string& text = result.Text.Str();
            // exists allows replacing only a file the user agreed to replace. A file that appears
            // after the confirmation makes the write fail with tfUsage, and the message at 690
            // reports exactly that case.
            WriteNewFile(fileName.toStdString(), text.data(), text.size(), exists);
            message = QStringLiteral("导出完毕：%1 个目录中的 %2 条条目").arg(result.Folders).arg(result.Entries);
            if (result.CarriesFiles)
                message += QStringLiteral("及 %1 个附件").arg(result.Attachments);
            message += QStringLiteral("已写入“%1”。\r\r这个文件没有加密，只有您能读取它；用完后请立即删除。").arg(fileName);
            // Each warning from the export gets its own paragraph after the summary.
            for (const std::string& w : result.Warnings)
                message += QStringLiteral("\r\r") + Q(w);
        } catch (const ETransferCancelled&) {
            message = QStringLiteral("导出已取消，没有写入任何文件。");
        } catch (const ETransferError& e) {
            icon = QMessageBox::Warning;
            message = e.Fault() == tfUsage
                          ? QStringLiteral("文件“%1”已经存在（在您确认之后才出现），没有替换它。").arg(fileName)
                          : QStringLiteral("导出失败。\r\r%1").arg(Q(e.what()));
        } catch (const std::exception& e) {
            icon = QMessageBox::Critical;
            message = QStringLiteral("导出失败。\r\r%1").arg(Q(e.what()));
        }
    }
    // A lock that came during the export takes the place of the result message.
    if (LockAfterTransfer())
        return;
    ShowMessageBox(this, message, icon);
}
