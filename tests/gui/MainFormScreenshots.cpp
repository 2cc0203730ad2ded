// The main window's pictures: a filled box with each kind of list, search results, the context
// menus, the tray menu, the progress dialog, the covered window of a lock without a tray and
// the choices offered when the box's file was replaced.
#include "app/AppObjects.h"
#include "boxdata/DbFileMgr.h"
#include "boxdata/OtpCode.h"
#include "gui/BoxEntries.h"
#include "gui/ScreenshotShoot.h"
#include "services/AppOptMgr.h"
#include "services/qt/SecretClipboard.h"
#include "ui/components/TrayIcon.h"
#include "ui/dialogs/ExportFrm.h"
#include "ui/dialogs/ImportFrm.h"
#include "ui/dialogs/ImportSummaryFrm.h"
#include "ui/dialogs/ProgressFrm.h"
#include "ui/dialogs/TransferProgress.h"
#include "ui/main/FolderTreeModel.h"
#include "ui/main/MainFrm.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QHeaderView>
#include <QMenuBar>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

enum : int32_t { kWeb = 1, kMail = 4, kQQ = 5, kCmb = 9, kBoc = 10, kDiary = 15 };

void FillBox()
{
    AddWeb(kMail, "工作邮箱", "zhang.wei@example.com", "Qx7#mP2v", 0, "公司邮箱，每三个月更换一次密码。");
    AddWeb(kMail, "私人邮箱", "zhangwei1988", "hunter22");
    AddWeb(kMail, "Gmail", "zhang.wei.1988@gmail.com", "correct horse");
    AddWeb(kMail, "学校邮箱", "zw2006@stu.example.edu.cn", "s7udent!");
    AddWeb(kQQ, "QQ 大号", "10086123", "qq-pass");
    TZembraFolder sub{0, kMail, "旧邮箱", 60};
    DbFileMgr.AddFolder(sub, sub.ID);
    AddBank(kCmb, "招商银行深圳分行", "借记卡", "6225 8801 2345 6789", "123456");
    AddBank(kCmb, "招商银行深圳分行", "信用卡", "4392 2500 1111 2222", "654321");
    AddBank(kBoc, "中国银行北京分行", "存折", "1234 5678 9012", "888888");
    AddNote(kDiary, "家里的无线网络", "网络名：ZhangHome\r\n密码：ZhangHome2024\r\n路由器管理地址 192.168.1.1");
    AddNote(kDiary, "护照信息", "护照号码 E12345678，有效期至 2030 年 5 月。");
    AddNote(kDiary, "体检预约", "每年 10 月体检，预约电话见附件。");
}

template <typename T = QWidget>
T* Child(QWidget* Form, const char* Name)
{
    return Form->findChild<T*>(QString::fromLatin1(Name));
}

void SelectFolder(TMainForm& Form, int32_t FolderID)
{
    auto* tree = Child<QTreeView>(&Form, "TreeView");
    auto* model = static_cast<TFolderTreeModel*>(tree->model());
    tree->setCurrentIndex(model->IndexOf(model->FindNode(FolderID)));
}

void SelectRow(TMainForm& Form, int Row)
{
    auto* list = Child<QTreeView>(&Form, "ListView");
    list->selectionModel()->setCurrentIndex(list->model()->index(Row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->setFocus();
}

// A menu open at Where inside the window's list.
void OpenMenu(TMainForm& Form, const char* Menu, const char* Over)
{
    QWidget* over = Child<QWidget>(&Form, Over);
    Child<QMenu>(&Form, Menu)->popup(over->mapToGlobal(QPoint(over->width() / 3, over->height() / 4)));
}

// The box copied where this user may not write it: by its mode, or (root) through a read-only
// bind mount. Empty when neither works here.
std::string ReadOnlyCopy(const std::string& Box, std::string& MountPoint)
{
    const std::filesystem::path folder = std::filesystem::path(Box).parent_path() / "readonly";
    std::filesystem::create_directories(folder);
    const std::string copy = (folder / "只读.zmb").string();
    std::filesystem::copy_file(Box, copy, std::filesystem::copy_options::overwrite_existing);
    ::chmod(copy.c_str(), 0444);
    if (::access(copy.c_str(), W_OK) != 0)
        return copy;
    MountPoint = (folder.parent_path() / "ro").string();
    std::filesystem::create_directories(MountPoint);
    if (::mount(folder.c_str(), MountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, MountPoint.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return {};
    return MountPoint + "/只读.zmb";
}

// The column of one-time codes at a fixed time: codes with their seconds, a counter-based and a
// malformed setting, an entry without one; a code just copied (the status line). Then the
// header's menu of optional columns, and the column hidden again.
void ShootOtpColumn(TMainForm& Form)
{
    const std::string seed = "JBSWY3DPEHPK3PXP";
    AddWeb(kQQ, "GitHub", "zhangwei-dev", "gh-pass", 20, "otpauth://totp/GitHub:zhangwei-dev?secret=" + seed);
    AddWeb(kQQ, "微软账号", "zhang.wei@outlook.com", "ms-pass", 30,
           "otpauth://totp/Microsoft:zhang.wei?secret=" + seed + "GEZDGNBV&algorithm=SHA256&digits=8");
    AddWeb(kQQ, "公司 VPN", "zw", "vpn-pass", 40, "otpauth://hotp/VPN:zw?secret=" + seed + "&counter=12");
    AddWeb(kQQ, "旧论坛", "zw1988", "bbs-pass", 50, "otpauth://totp/bbs?secret=12345");
    SetOtpClock([] { return int64_t{1765620017}; });
    // Wide enough for the column beside the others, as someone who turns it on makes the window;
    // the search results put away.
    const QRect bounds = Form.geometry();
    Form.resize(840, bounds.height());
    Child<QAction>(&Form, "ViewSearchResultAction")->trigger();
    Shoot(&Form, "MainForm-otp", [](QWidget* f) {
        auto& form = static_cast<TMainForm&>(*f);
        Child<QAction>(&form, "ShowOtpColumnAction")->trigger();
        SelectFolder(form, kQQ);
        SelectRow(form, 1);
        Child<QAction>(&form, "CopyOtpAction")->trigger();
    });
    TSecretClipboard::Shared().ClearPendingSecret();
    Shoot(&Form, "MainForm-otp-columns-menu", [](QWidget* f) {
        auto* header = Child<QTreeView>(f, "ListView")->header();
        Child<QMenu>(f, "ListHeaderPopupMenu")->popup(header->mapToGlobal(QPoint(header->width() / 2, header->height())));
    });
    Child<QAction>(&Form, "ShowOtpColumnAction")->trigger();
    Child<QAction>(&Form, "ViewSearchResultAction")->trigger();
    Form.setGeometry(bounds);
    SetOtpClock(nullptr);
}

} // namespace

void ShootMainForm()
{
    AppOptionsMgr().SetValues(AppOpt::CreateBackup, false);
    FillBox();
    TYarroTrayIcon::OverrideAvailable(true);
    TMainForm form;
    Shoot(&form, "MainForm-web", [](QWidget* f) {
        auto& form = static_cast<TMainForm&>(*f);
        SelectFolder(form, kMail);
        SelectRow(form, 0);
    });
    Shoot(&form, "MainForm-bank", [](QWidget* f) { SelectFolder(static_cast<TMainForm&>(*f), kCmb); });
    Shoot(&form, "MainForm-general", [](QWidget* f) {
        auto& form = static_cast<TMainForm&>(*f);
        SelectFolder(form, kDiary);
        SelectRow(form, 0);
    });
    Shoot(&form, "MainForm-search", [](QWidget* f) {
        auto* box = Child<QLineEdit>(f, "SearchBox");
        box->setText("zhang");
        emit box->returnPressed();
    });
    // Sorted by the title (the header's arrow), the password copied (the status line).
    Shoot(&form, "MainForm-copied", [](QWidget* f) {
        auto& form = static_cast<TMainForm&>(*f);
        SelectFolder(form, kMail);
        emit Child<QTreeView>(&form, "ListView")->header()->sectionClicked(0);
        SelectRow(form, 1);
        Child<QAction>(&form, "CopyPwdAction")->trigger();
    });
    TSecretClipboard::Shared().ClearPendingSecret();
    ShootOtpColumn(form);
    form.show();
    SelectFolder(form, kMail);
    SelectRow(form, 0);
    ShootModal("FolderChooseForm", [&form] { Child<QAction>(&form, "MoveToFolderAction")->trigger(); });
    form.hide();
    Shoot(&form, "MainForm-list-menu", [](QWidget* f) {
        auto& form = static_cast<TMainForm&>(*f);
        SelectFolder(form, kMail);
        SelectRow(form, 1);
        OpenMenu(form, "ListViewPopupMenu", "ListView");
    });
    Shoot(&form, "MainForm-tree-menu", [](QWidget* f) {
        auto& form = static_cast<TMainForm&>(*f);
        SelectFolder(form, kQQ);
        OpenMenu(form, "TreeViewPopupMenu", "TreeView");
    });
    // The progress dialog as a compaction shows it, at 40 percent.
    RunWithProgressForm(&form, QStringLiteral("正在优化文件大小，请稍候……"), [&form] {
        auto* dialog = form.findChild<QProgressDialog*>(QStringLiteral("ProgressForm"));
        dialog->setValue(40);
        Shoot(dialog, "ProgressForm");
        return true;
    });
    ShootTransferForms(form);
    {
        // The tray menu over nothing of the window.
        QWidget spot;
        spot.setGeometry(300, 200, 1, 1);
        Shoot(&spot, "TrayMenu", [&form](QWidget*) {
            auto* menu = Child<QMenu>(&form, "TrayPopupMenu");
            Child<QAction>(menu, "TrayPopShowItem")->setEnabled(true);
            menu->popup(QPoint(300, 200));
        });
    }
    TYarroTrayIcon::OverrideAvailable(false);
    // Locked where there is no notification area: minimized, its content covered.
    Shoot(&form, "MainForm-locked", [](QWidget* f) { Child<QAction>(f, "MinLockAction")->trigger(); });
    TYarroTrayIcon::OverrideAvailable(std::nullopt);

    // The choices the window offers when another program renames a file over its box; the
    // message box is taken from a timer that does not wait, since the box runs a loop of its own
    // above the one that delivers the news. Closing it closes the window, so this comes last.
    const std::string box = DbFileMgr.FileName();
    std::filesystem::copy_file(box, box + ".sync");
    QTimer poll;
    bool shot = false;
    QObject::connect(&poll, &QTimer::timeout, [&shot] {
        QWidget* modal = QApplication::activeModalWidget();
        if (shot || modal == nullptr)
            return;
        shot = true;
        Shoot(modal, "MainForm-file-replaced");
        modal->close();
    });
    poll.start(50);
    std::filesystem::rename(box + ".sync", box);
    if (!QTest::qWaitFor([&shot] { return shot && QApplication::activeModalWidget() == nullptr; }, 5000))
        qWarning("the replaced-file message did not come up and go");
    // The editors' pictures use the box after this: the same content, now in the new file. The
    // lock above made the data layer forget the password; it is the one the pictures' box was
    // made with.
    DbFileMgr.OpenDatabase(box, "secret");
}

void ShootTransferForms(QWidget& Owner)
{
    {
        TImportForm form(&Owner);
        form.SetFileName(QStringLiteral("/home/zhang/下载/passwords.csv"));
        Shoot(&form, "ImportForm");
    }
    {
        // A summary with every part filled: counts, the reader's notices and what will be cut.
        TImportSummary summary;
        summary.FileName = QStringLiteral("/home/zhang/下载/passwords.csv");
        summary.FormatTitle = QStringLiteral("CSV");
        summary.Counts.Web = 128;
        summary.Counts.Bank = 6;
        summary.Counts.Notes = 14;
        summary.Counts.Attachments = 3;
        summary.Counts.FoldersCreated = 5;
        summary.Counts.FoldersReused = 2;
        summary.Counts.FieldsCut = 2;
        summary.Counts.TextsAltered = 1;
        summary.Counts.OtpWarnings = 1;
        summary.Notices << QStringLiteral("2 rows without any text were skipped");
        summary.Changes << QStringLiteral("web entry \"Very long title ...\" (line 42): Title takes 312 bytes in the box, 63 fit; "
                                          "the full text is in the comments")
                        << QStringLiteral("web entry \"论坛\" (line 51): Link takes 530 bytes in the box, 255 fit; the full text "
                                          "is in the comments")
                        << QStringLiteral("web entry \"笑脸\" (line 60): Title has characters that a box cannot store (code "
                                          "page 936); they became \"?\"")
                        << QStringLiteral("web entry \"旧论坛\" (line 77): the one-time setting \"TOTP\" cannot be used (the "
                                          "secret is not base32 of 10 to 128 bytes); kept in the comments");
        TImportSummaryForm form(&Owner);
        form.SetSummary(summary);
        Shoot(&form, "ImportSummaryForm");
    }
    {
        TExportForm form(&Owner);
        Shoot(&form, "ExportForm");
    }
    // The progress of each, at 40 percent.
    const std::pair<const char*, QString> steps[] = {{"ImportProgressForm", QStringLiteral("正在导入，请稍候……")},
                                                     {"ExportProgressForm", QStringLiteral("正在导出，请稍候……")}};
    for (const auto& [name, text] : steps) {
        TTransferProgress progress(&Owner, text);
        auto* dialog = Owner.findChild<QProgressDialog*>(QStringLiteral("TransferProgressForm"));
        progress.SetStep(0, 1, text);
        progress.Update(40, 100);
        Shoot(dialog, name);
    }
}

void ShootReadOnlyMainForm()
{
    // A box this user may not write: the message at open, then the window with its edit menu.
    const std::string box = DbFileMgr.FileName();
    std::string mountPoint;
    const std::string readOnly = ReadOnlyCopy(box, mountPoint);
    if (readOnly.empty()) {
        qWarning("no read-only box can be made here");
    } else {
        DbFileMgr.CloseDatabase();
        DbFileMgr.OpenDatabase(readOnly, "secret");
        std::unique_ptr<TMainForm> readOnlyForm;
        ShootModal("MainForm-readonly-message", [&readOnlyForm] { readOnlyForm = std::make_unique<TMainForm>(); });
        Shoot(readOnlyForm.get(), "MainForm-readonly", [](QWidget* f) {
            auto& form = static_cast<TMainForm&>(*f);
            SelectFolder(form, kMail);
            SelectRow(form, 0);
            auto* bar = form.menuBar();
            QMenu* edit = bar->actions()[1]->menu();
            edit->popup(form.mapToGlobal(bar->actionGeometry(bar->actions()[1]).bottomLeft()));
        });
        readOnlyForm.reset();
        DbFileMgr.CloseDatabase();
        if (!mountPoint.empty() && ::umount2(mountPoint.c_str(), MNT_DETACH) != 0)
            qWarning("cannot unmount %s", mountPoint.c_str());
        DbFileMgr.OpenDatabase(box, "secret");
    }
}
