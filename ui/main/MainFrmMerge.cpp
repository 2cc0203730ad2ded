// 合并… of the file menu, and the offer of the conflict copies a sync engine leaves beside the
// box. Both take the same path: the copies opened for reading only, a preview of what will
// change (a dry run of the same merge), then the merge as one change and its report. The copies
// are never written; the offered ones are moved aside into merged/ once merged, never deleted.
#include "ui/main/MainFrm.h"

#include "app/AppObjects.h"
#include "boxdata/BoxMerge.h"
#include "boxdata/DbFileMgr.h"
#include "platform/Exception.h"
#include "services/ConflictCopies.h"
#include "services/Global.h"
#include "services/PathUtils.h"
#include "services/qt/MessageBox.h"
#include "services/qt/WindowUtils.h"
#include "ui/components/SecretEdit.h"
#include "ui/dialogs/BoxReportFrm.h"
#include "ui/dialogs/InputFrm.h"
#include "ui/dialogs/MergeFrm.h"
#include "ui/dialogs/MergePreviewFrm.h"
#include "ui/main/TransferScope.h"

#include <QFileInfo>
#include <QTimer>

namespace {

// Paths and exception texts arrive as UTF-8 std::string; this turns them into QString for the
// dialogs and messages.
QString Q(const std::string& Utf8)
{
    return QString::fromStdString(Utf8);
}

} // namespace

void TMainForm::MergeActionExecute()
{
    // A box that cannot be written, or whose entries were forgotten behind a lock, takes no merge,
    // and the merge dialog is not shown at all.
    if (!CheckWritable() || FSecretsForgotten)
        return;
    QStringList copies;
    QString base;
    // The dialog starts in the box's own folder and fills copies and base. Copies picked by hand
    // are not moved aside afterwards, hence false.
    if (ShowMergeForm(QFileInfo(Q(DbFileMgr.FileName())).absolutePath(), copies, base))
        MergeCopies(copies, base, false);
}

// Files are checked one by one, in order: the file exists, it is not the open box itself, it is a
// valid box, and its password is found. The first failure shows a warning and returns false; Open
// then still holds the boxes opened before it. A password typed once is appended to Known, so a
// later file with the same password opens without asking again.
bool TMainForm::OpenMergeFiles(const QStringList& Files, std::vector<TSecretString>& Known,
                               std::vector<std::unique_ptr<TDbFileMgr>>& Open)
{
    for (const QString& file : Files) {
        const std::string name = file.toStdString();
        if (!QFileInfo(file).isFile()) {
            ShowWarning(this, QStringLiteral("对不起，文件“%1”不存在。").arg(file));
            return false;
        }
        if (IsSameFile(name, DbFileMgr.FileName())) {
            ShowWarning(this, QStringLiteral("“%1”就是当前打开的密码箱，不是它的副本。").arg(file));
            return false;
        }
        bool valid = false;
        try {
            valid = DbFileMgr.IsValidFile(name);
        } catch (const Exception&) {
        }
        if (!valid) {
            ShowWarning(this, QStringLiteral("“%1”不是一个合法的密码箱文件，或者已经损坏。").arg(file));
            return false;
        }
        const TSecretString* password = nullptr;
        for (const TSecretString& p : Known)
            if (DbFileMgr.CheckPassword(name, p)) {
                password = &p;
                break;
            }
        // The prompt repeats until a password matches or the user cancels; cancelling returns
        // false.
        while (password == nullptr) {
            QString typed;
            if (!ShowInputForm(QString::fromUtf8(kAppTitle),
                               QStringLiteral("“%1”的密码与当前密码箱不同，请输入它的密码：").arg(QFileInfo(file).fileName()),
                               typed, true))
                return false;
            TSecretString entered(typed.toStdString());
            WipeQString(typed);
            if (DbFileMgr.CheckPassword(name, entered)) {
                Known.push_back(std::move(entered));
                // The pointer is taken only after push_back, since growing Known may move its
                // elements.
                password = &Known.back();
            } else {
                ShowWarning(this, QStringLiteral("密码不正确，请重新输入密码。\r密码的字母必须使用正确的大小写。"));
            }
        }
        // Each file is opened read-only with the password that matched; Open owns the opened
        // boxes.
        auto box = std::make_unique<TDbFileMgr>();
        box->OpenDatabaseReadOnly(name, *password);
        Open.push_back(std::move(box));
    }
    return true;
}

// Base, when given, is appended after the copies, so open[0] to open[Copies.size()-1] are the
// copies and open.back() is the base. Returns whether the merge was made.
bool TMainForm::MergeCopies(const QStringList& Copies, const QString& Base, bool MoveAside)
{
    QStringList files = Copies;
    if (!Base.isEmpty())
        files << Base;
    TMergeReport report;
    bool merged = false;
    QString failure; // empty: merged, or cancelled after saying why
    {
        TTransferScope scope(*this);
        try {
            // The current box's password is tried first on every file, so copies that share it
            // open without a prompt.
            std::vector<TSecretString> known{DbFileMgr.Password()};
            std::vector<std::unique_ptr<TDbFileMgr>> open;
            if (OpenMergeFiles(files, known, open)) {
                std::vector<TDbFileMgr*> copies;
                for (int i = 0; i < Copies.size(); ++i)
                    copies.push_back(open[std::size_t(i)].get());
                TDbFileMgr* base = Base.isEmpty() ? nullptr : open.back().get();
                TMergeReport preview;
                {
                    TWaitCursor wait;
                    // The dry run (true) only fills preview. The same call with false, after the
                    // preview is accepted, changes the box.
                    DbFileMgr.Merge(copies, base, true, preview);
                }
                TMergePreviewForm form(this);
                form.SetPreview(Copies, Base, preview);
                // FTransferDialog lets a lock find the open preview. FLockAfterTransfer is tested
                // again after exec because a lock can arrive while the dialog is up.
                FTransferDialog = &form;
                // A lock while the preview is up cancels it: nothing is merged behind a lock.
                if (!FLockAfterTransfer && form.exec() == QDialog::Accepted && !FLockAfterTransfer) {
                    FTransferDialog = nullptr;
                    TWaitCursor wait;
                    DbFileMgr.Merge(copies, base, false, report);
                    merged = true;
                }
            }
        } catch (const std::exception& e) {
            // Any std::exception from opening, previewing or merging ends up here, leaving merged
            // false.
            failure = Q(e.what());
        }
    }
    // The reload runs even when a lock is now due, so the window never shows entries from before
    // the merge.
    if (merged)
        ReloadBoxContent();
    // When a lock came during the transfer, no error or report is shown; the result is still
    // returned.
    if (LockAfterTransfer())
        return merged;
    if (!failure.isEmpty())
        ShowError(this, QStringLiteral("合并没有完成，密码箱没有改变。\r\r%1").arg(failure));
    if (!merged)
        return false;

    QStringList lines = MergeReportLines(report, Copies);
    // With no report lines, a single line says the box did not change, so the report is never
    // empty.
    if (lines.isEmpty())
        lines << QStringLiteral("副本中没有当前密码箱缺少或不同的内容，密码箱没有改变。");
    if (MoveAside) {
        lines << QString();
        // A copy that cannot be moved gets a line of its own, and the remaining copies are still
        // tried.
        for (const QString& copy : Copies) {
            try {
                lines << QStringLiteral("副本已移到：%1").arg(Q(MoveMergedCopy(copy.toStdString())));
            } catch (const EFileError& e) {
                lines << QStringLiteral("无法移走副本（它已合并，再合并一次不会有变化）：%1").arg(Q(e.what()));
            }
        }
    }
    const bool conflicts = report.HasConflicts();
    ShowBoxReportForm(QStringLiteral("合并"),
                      QStringLiteral("合并完毕：") + MergeCountsText(report) +
                          (conflicts ? QStringLiteral("\n两边都改过的条目保留了两个版本，副本中的版本标题带“(冲突)”，"
                                                      "请保留正确的一个，删除另一个。")
                                     : QString()),
                      lines);
    return true;
}

void TMainForm::OfferConflictCopies()
{
    // FOfferRunning stops a second offer from starting while the question or merge of the first
    // one is still open.
    if (FOfferRunning || !DbFileMgr.IsOpen())
        return;
    const QString box = Q(DbFileMgr.FileName());
    if (box != FOfferBox) {
        // Another box: what was offered for the one before says nothing here.
        FOfferBox = box;
        FOfferedCopies.clear();
    }
    // Behind a lock nothing of the box shows; a read-only box takes no merge.
    if (FSecretsForgotten || FAppMinimized || !DbFileMgr.PasswordHeld()) {
        // RecallBoxSecrets sees FOfferPending and queues this offer again once the box is
        // unlocked.
        FOfferPending = true;
        return;
    }
    FOfferPending = false;
    if (FReadOnly)
        return;
    std::vector<std::string> found;
    try {
        found = FindConflictCopies(DbFileMgr.FileName());
    } catch (const EFileError&) {
        return; // a folder that cannot be read has nothing to offer; the box itself is fine
    }
    // A copy already offered for this box, whether merged or turned down, is not offered again
    // until another box is opened. Every fresh copy is recorded before the question, so answering
    // no also keeps it from coming back.
    QStringList fresh;
    for (const std::string& f : found)
        if (!FOfferedCopies.contains(Q(f)))
            fresh << Q(f);
    if (fresh.isEmpty())
        return;
    for (const QString& f : fresh)
        FOfferedCopies.insert(f);

    FOfferRunning = true;
    QStringList names;
    for (const QString& f : fresh)
        names << QStringLiteral("    ") + QFileInfo(f).fileName();
    const QString text =
        QStringLiteral("在密码箱所在的文件夹中发现了 %1 个冲突副本（同步软件在两台电脑都修改过密码箱时留下的）：\r%2\r\r"
                       "要把%3合并到当前密码箱吗？合并前会先列出将要发生的变化；合并后副本移到旁边的“merged”文件夹中。")
            .arg(fresh.size())
            .arg(names.join(QLatin1Char('\r')), fresh.size() == 1 ? QStringLiteral("它") : QStringLiteral("它们"));
    const QMessageBox::StandardButton answer =
        ShowChoiceBox(this, text, QMessageBox::Question,
                      {{QMessageBox::Yes, QStringLiteral("合并(&M)")}, {QMessageBox::No, QStringLiteral("以后再说(&L)")}},
                      QMessageBox::No);
    if (answer == QMessageBox::Yes)
        MergeCopies(fresh, QString(), true);
    // Cleared whichever answer was given, once any merge has returned.
    FOfferRunning = false;
}
