// The tools beyond the everyday commands: 密码体检 (the password health report), 检查密码箱 (the
// complete check of the box's file) and 修复… (the salvage of a damaged box in place, the damaged
// original kept beside it), through the same data-layer calls as the tool's analyze, verify and
// repair.
#include "ui/main/MainFrm.h"

#include "boxdata/BoxSalvage.h"
#include "boxdata/DbFileMgr.h"
#include "platform/FilePaths.h"
#include "services/qt/MessageBox.h"
#include "services/qt/WindowUtils.h"
#include "ui/dialogs/BoxReportFrm.h"
#include "ui/dialogs/HealthFrm.h"
#include "ui/main/ItemList.h"

namespace {

// Converts a UTF-8 string from the data layer to a QString for the report texts and messages.
QString Q(const std::string& Utf8)
{
    return QString::fromStdString(Utf8);
}

// Each text becomes one line with Prefix in front, so the report can indent a list under its
// heading. An empty list gives no lines.
QStringList Lines(const std::vector<std::string>& Texts, const QString& Prefix = QString())
{
    QStringList lines;
    for (const std::string& t : Texts)
        lines << Prefix + Q(t);
    return lines;
}

// Built on the first call and kept, because the check report and the repair report both open with
// the same description of what was checked.
const QString& CheckedText()
{
    static const QString text = QStringLiteral(
        "检查了文件的每一处结构（文件头、目录表和各表表头的两份副本、选项和密钥数据、数据块、索引链及其顺序、记录槽），"
        "以及密码箱的每条规则（标识、五个表、每条记录的各个字段、分类目录、条目所在的目录、附件所属的条目和大小）。");
    return text;
}

} // namespace

// Only one health window exists at a time: asking again brings the open one to the front instead
// of making a second one. The form deletes itself when it is closed.
void TMainForm::HealthActionExecute()
{
    if (FHealthForm) {
        FHealthForm->raise();
        FHealthForm->activateWindow();
        return;
    }
    auto* form = new THealthForm(this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowFlag(Qt::Window);
    // Opening an entry from the report goes through OpenItemEditor, which first finds the entry
    // again in the main window.
    form->SetOnOpenEntry([this](TZembraType Kind, int32_t ID) { OpenItemEditor(Kind, ID); });
    FHealthForm = form;
    form->show();
}

THealthForm* TMainForm::HealthForm() const
{
    return FHealthForm;
}

void TMainForm::CloseHealthForm()
{
    if (FHealthForm)
        FHealthForm->close(); // wipes what it shows at once; deleted later
}

// The report may be older than the box, so three things must hold before the editor opens: the
// entry still has a folder, that folder lists entries of the same kind, and the entry is now the
// first selected row. ItemInfoActionExecute then acts on that selection.
void TMainForm::OpenItemEditor(TZembraType Kind, int32_t ItemID)
{
    activateWindow();
    if (!LocateItem(Kind, ItemID) || CurZembraType() != Kind || FItemList->IndexOfID(ItemID) != FirstSelectedRow()) {
        ShowWarning(this, QStringLiteral("这个条目已经不在了。"));
        return;
    }
    ItemInfoActionExecute();
}

// Work gets the box's file while the box is closed, so it can read and replace the file directly.
// The file name and password are read before the close because the reopening needs them. The box
// is opened again on both paths.
void TMainForm::WithBoxClosed(const std::function<void(const std::string& FileName, const TSecretString& Password)>& Work)
{
    const std::string file = DbFileMgr.FileName();
    const TSecretString password = DbFileMgr.Password();
    StopBrowserLink();
    DbFileMgr.CloseDatabase();
    try {
        Work(file, password);
    } catch (...) {
        // The box comes back even when Work fails; the original exception is then passed on to the
        // caller.
        DbFileMgr.OpenDatabase(file, password);
        UpdateBrowserLink();
        throw;
    }
    DbFileMgr.OpenDatabase(file, password);
    UpdateBrowserLink();
}

void TMainForm::CheckBoxActionExecute()
{
    std::vector<std::string> problems;
    {
        // The braces end the wait cursor before the report window appears.
        TWaitCursor wait;
        WithBoxClosed([&problems](const std::string& File, const TSecretString& Password) {
            problems = DbFileMgr.Verify(File, Password);
        });
    }
    // Every report opens with the description of the checks and a blank line, then either one line
    // per problem or the single no-problem line.
    QStringList lines{CheckedText(), QString()};
    if (problems.empty()) {
        lines << QStringLiteral("没有发现问题。");
        ShowBoxReportForm(QStringLiteral("检查密码箱"), QStringLiteral("密码箱完好，没有发现问题。"), lines);
        return;
    }
    lines << Lines(problems);
    ShowBoxReportForm(QStringLiteral("检查密码箱"),
                      QStringLiteral("密码箱已损坏，发现 %1 个问题。可以用“工具 → 修复”保存能读出的内容。").arg(problems.size()),
                      lines);
}

void TMainForm::RepairBoxActionExecute()
{
    const std::string file = DbFileMgr.FileName();
    // A read-only box is refused before anything is asked, because a repair writes a new file in
    // place of this one.
    if (FReadOnly) {
        ShowWarning(this, QStringLiteral("这个密码箱是只读的（文件不可写，或位于只读的位置），只能检查，不能就地修复：修复要写一个新文件来替换它。"
                                         "\r可以把它复制到可写的位置后再修复。"));
        return;
    }
    const std::string kept = DamagedBoxName(file);
    if (!AskConfirmation(this, QStringLiteral("修复会先检查密码箱。如果它已损坏，能读出的内容会写成一个新的密码箱来替换它，"
                                              "损坏的原文件保留为“%1”。\r确定要修复吗？")
                                   .arg(Q(kept))))
        return;

    // An earlier repair's kept file is replaced only when the user says so (the tool's --force).
    const bool replaceKept = FileExists(kept);
    if (replaceKept &&
        !AskConfirmation(this, QStringLiteral("“%1”已经存在（以前修复时保留的损坏文件）。如果密码箱已损坏，要用这次的损坏文件替换它吗？")
                                   .arg(Q(kept))))
        return;

    std::vector<std::string> found;
    TSalvageReport report;
    std::vector<std::string> left;
    // Set only once RepairDatabase has returned. An error after that point (the second check or
    // the reopening) happens when the file has already been replaced, which calls for a different
    // message.
    bool replaced = false;
    try {
        TWaitCursor wait;
        WithBoxClosed([&](const std::string& File, const TSecretString& Password) {
            found = DbFileMgr.Verify(File, Password);
            // A sound box is not repaired here: found stays empty and the box is rebuilt below as
            // a compaction.
            if (found.empty())
                return;
            report = DbFileMgr.RepairDatabase(File, Password, kept, replaceKept);
            replaced = true;
            // The repaired file is checked again, and whatever is still wrong is listed at the end
            // of the report.
            left = DbFileMgr.Verify(File, Password);
        });
    } catch (const std::exception& e) {
        if (!replaced) {
            ShowError(this, QStringLiteral("修复失败，密码箱没有改变：%1").arg(Q(e.what())));
            return;
        }
        // The salvaged box took the file's place, but it cannot be checked or opened: the window
        // has no box left to show.
        ShowError(this, QStringLiteral("密码箱已修复，损坏的原文件保留为“%1”，但修复后的密码箱无法打开：%2")
                            .arg(Q(kept), Q(e.what())));
        // The reopening inside WithBoxClosed may itself have failed. With no open box the window
        // closes; otherwise it shows the repaired box.
        if (!DbFileMgr.IsOpen())
            close();
        else
            DoFileOpened();
        return;
    }
    QStringList lines;
    if (found.empty()) {
        // Sound: rebuilt in place, as a compaction (dead space dropped, indexes anew).
        RebuildBox(QStringLiteral("正在重建密码箱，请稍候……"), [] { return DbFileMgr.Compact(); });
        lines << CheckedText() << QString() << QStringLiteral("检查没有发现问题；密码箱已重建（去掉了无用的空间，重建了索引）。");
        ShowBoxReportForm(QStringLiteral("修复"), QStringLiteral("密码箱完好，已重建。"), lines);
        return;
    }
    DoFileOpened(); // the repaired box, a new file
    lines << QStringLiteral("修复前发现的问题：") << Lines(found, QStringLiteral("  ")) << QString();
    lines << QStringLiteral("修复的处理（Removed：去掉的未完成的更改；Dropped：读不出、没有保存的内容；Mended：为保持完整而作的更改）：");
    // An empty list of repair actions is shown as a single indented "none" line rather than as
    // nothing.
    lines << (report.Lines.empty() ? QStringList{QStringLiteral("  （无）")} : Lines(report.Lines, QStringLiteral("  ")));
    lines << QString()
          << QStringLiteral("保留了 %1 个目录、%2 个条目和 %3 个附件。").arg(report.Folders).arg(report.Entries).arg(report.Attachments)
          << QStringLiteral("损坏的原文件保留为：%1").arg(Q(kept));
    if (left.empty())
        lines << QStringLiteral("修复后的检查没有发现问题。");
    else
        lines << QStringLiteral("修复后仍有问题：") << Lines(left, QStringLiteral("  "));
    ShowBoxReportForm(QStringLiteral("修复"),
                      left.empty() ? QStringLiteral("密码箱已修复。窗口显示的是修复后的密码箱。")
                                   : QStringLiteral("密码箱修复后仍有问题。"),
                      lines);
}
