// The pictures of merging: the offer of a conflict copy found beside the box, the choice of the
// copies and their common ancestor, the preview and the report, on a copy changed "on another
// machine" (entries added, one deleted, one changed on both sides) with a backup as ancestor.
#include "boxdata/DbFileMgr.h"
#include "gui/BoxEntries.h"
#include "gui/ScreenshotShoot.h"
#include "services/qt/FileDialogs.h"
#include "ui/main/MainFrm.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

enum : int32_t { kMail = 4, kQQ = 5, kForum = 6, kCmb = 9 };

void Click(QWidget* Form, const char* Name)
{
    Form->findChild<QPushButton*>(QString::fromLatin1(Name))->click();
}

// Sets the password of the web entry titled Title in Box.
void ChangePassword(TDbFileMgr& Box, int32_t Folder, const std::string& Title, const std::string& Password)
{
    TZmbNetItems items;
    Box.GetNetItemList(Folder, false, items);
    for (TZmbNetItem item : items)
        if (item.Caption == Title) {
            item.Password = Password;
            Box.ModifyNetItem(item.ID, item);
        }
}

// The copy as the other machine left it: three entries added, Gmail deleted, 私人邮箱's password
// changed (it is changed here too, so the two conflict).
void ChangeOnTheOtherMachine(const std::string& Copy)
{
    TDbFileMgr other;
    other.OpenDatabase(Copy, "secret");
    const auto add = [&other](int32_t Folder, const std::string& Title, const std::string& User) {
        TZmbNetItem item;
        item.FolderID = Folder;
        item.Caption = Title;
        item.UserName = User;
        item.Password = "n3w-pass";
        other.AddNetItem(item, item.ID);
    };
    add(kMail, "网易邮箱", "zhangwei_163");
    add(kQQ, "微信", "zhangwei-wx");
    add(kForum, "知乎", "张伟");
    TZmbBankItem bank;
    bank.FolderID = kCmb;
    bank.BankName = "招商银行网上银行";
    bank.AccType = "网银";
    bank.Account = "zhangwei88";
    other.AddBankItem(bank, bank.ID);
    TZmbNetItems items;
    other.GetNetItemList(kMail, false, items);
    for (const TZmbNetItem& i : items)
        if (i.Caption == "Gmail")
            other.DeleteNetItem(i.ID);
    ChangePassword(other, kMail, "私人邮箱", "changed-at-work");
    other.CloseDatabase();
}

// Runs 合并… of Form, filling the choice of files and going on through every window up to the
// one named Target, which is shot as Name (and so closed: what follows it does not run).
void ShootMergeStep(TMainForm& Form, const QString& Target, const QString& Name)
{
    QTimer poll;
    bool shot = false;
    const auto fill = [](QWidget* F) {
        if (F->objectName() != "MergeForm")
            return;
        Click(F, "AddButton");
        Click(F, "BaseBrowseButton");
    };
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (shot || modal == nullptr)
            return;
        if (modal->objectName() == Target) {
            shot = true;
            Shoot(modal, Name, fill);
            modal->close();
        } else if (modal->objectName() == "MergeForm") {
            fill(modal);
            Click(modal, "OkButton");
        } else if (modal->objectName() == "MergePreviewForm") {
            Click(modal, "OkButton");
        }
    });
    poll.start(50);
    Form.findChild<QAction*>(QStringLiteral("MergeAction"))->trigger();
    if (!QTest::qWaitFor([&shot] { return shot; }, 5000))
        qWarning("%s did not come up", qPrintable(Name));
}

} // namespace

void ShootMerge()
{
    const std::string box = DbFileMgr.FileName();
    const fs::path dir = fs::path(box).parent_path();
    DbFileMgr.CloseDatabase();
    fs::create_directories(dir / "Backup");
    const std::string base = dir / "Backup" / "我的密码箱.zmb.bak1";
    const std::string copy = dir / "我的密码箱.sync-conflict-20261212-093015-K7QF2ZD.zmb";
    fs::copy_file(box, base, fs::copy_options::overwrite_existing);
    fs::copy_file(box, copy, fs::copy_options::overwrite_existing);
    ChangeOnTheOtherMachine(copy);
    DbFileMgr.OpenDatabase(box, "secret");
    ChangePassword(DbFileMgr, kMail, "私人邮箱", "changed-at-home");

    const TFileDialogHandler previous = SetFileDialogHandler([&](const TFileDialogRequest& R, QString& FileName) {
        FileName = QString::fromStdString(R.Kind == fdOpenMany ? copy : base);
        return true;
    });
    {
        std::unique_ptr<TMainForm> form;
        // The offer comes once the window is up; closing it answers 以后再说.
        ShootModal("MergeOffer", [&form] {
            form = std::make_unique<TMainForm>();
            form->show();
        });
        ShootMergeStep(*form, "MergeForm", "MergeForm");
        ShootMergeStep(*form, "MergePreviewForm", "MergePreviewForm");
        ShootMergeStep(*form, "BoxReportForm", "BoxReportForm-merge");
    }
    SetFileDialogHandler(previous);
}
