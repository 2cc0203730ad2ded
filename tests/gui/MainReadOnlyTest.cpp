// A box the user may not write opens read-only on purpose: the title and a message say so,
// every command that would change it is disabled, drops are refused, and the editors only show.
#include "boxdata/OtpCode.h"
#include "gui/MainFormFixture.h"
#include "services/qt/SecretClipboard.h"
#include "ui/main/DragPayload.h"
#include "ui/main/FolderTreeView.h"

#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

enum : int32_t { kMail = 4, kQQ = 5 };

class MainReadOnlyTest : public TMainFormFixture {
protected:
    ~MainReadOnlyTest() override
    {
        FForm.reset();
        DbFileMgr.CloseDatabase();
        if (!FMountPoint.empty())
            ::umount2(FMountPoint.c_str(), MNT_DETACH);
    }
    // The box made read-only for this user: by its mode, or (for root, who may write any file)
    // through a read-only bind mount of its folder, with what Fill adds. Empty when neither can
    // be had here.
    std::string ReadOnlyBox(const std::function<void()>& Fill = {})
    {
        const std::string folder = FDir / "boxes";
        std::filesystem::create_directory(folder);
        const std::string box = folder + "/box.zmb";
        EXPECT_TRUE(DbFileMgr.CreateDatabase(box, "secret", true, false, "", ""));
        DbFileMgr.OpenDatabase(box, "secret");
        AddWeb(kMail, "邮箱", "ann", "pa55");
        if (Fill)
            Fill();
        DbFileMgr.CloseDatabase();
        ::chmod(box.c_str(), 0444);
        if (::access(box.c_str(), W_OK) != 0)
            return box;
        const std::string mountPoint = FDir / "ro";
        std::filesystem::create_directory(mountPoint);
        if (::mount(folder.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return {};
        FMountPoint = mountPoint;
        if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return {};
        return mountPoint + "/box.zmb";
    }

    std::string FMountPoint;
};

TEST_F(MainReadOnlyTest, OpensForViewingOnly)
{
    const std::string box = ReadOnlyBox();
    if (box.empty())
        GTEST_SKIP() << "neither a file mode nor a read-only mount makes a file read-only here";
    OpenForm(box);
    EXPECT_TRUE(FForm->BoxReadOnly());
    EXPECT_TRUE(FForm->windowTitle().endsWith("[只读]")) << FForm->windowTitle().toStdString();
    EXPECT_TRUE(Child<QLabel>(FForm.get(), "ReadOnlyLabel")->isVisible());
    ASSERT_EQ(FMessages.Texts().size(), 1);
    EXPECT_EQ(FMessages.Texts()[0], ReadOnlyBoxText());

    SelectFolder(kMail);
    SelectListRows({0});
    for (const char* name : {"AddFolderAction", "RenameFolderAction", "DeleteFolderAction", "AddItemAction",
                             "DeleteItemAction", "MoveToFolderAction", "ItemMoveUpAction", "ItemMoveDownAction",
                             "SetCurSortToDefaultAction", "FolderMoveUpAction", "FolderMoveDownAction",
                             "CompactAction", "ChgPwdAction", "ImportAction"})
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    // Looking and copying still work.
    for (const char* name :
         {"ItemInfoAction", "CopyPwdAction", "CopyUserNameAction", "SearchAction", "SelectAllAction", "ExportAction"})
        EXPECT_TRUE(Action(name)->isEnabled()) << name;

    // Entries dropped on another folder are refused.
    auto* tree = static_cast<TFolderTreeView*>(Tree());
    std::unique_ptr<QMimeData> drag(NewEntriesDrag(ztNetItem));
    const QModelIndex qq = FolderModel()->IndexOf(Node(kQQ));
    tree->scrollTo(qq);
    EXPECT_FALSE(tree->AcceptsDropAt(tree->visualRect(qq).center(), drag.get()));

    // The editor shows the entry for viewing only: typing changes nothing, there is no OK, and
    // it closes without a question.
    FMessages.Clear();
    WhenModalShown([](QWidget* form) {
        auto* caption = Child<QLineEdit>(form, "CaptionEdit");
        EXPECT_EQ(caption->text(), "邮箱");
        caption->setFocus();
        KeyClicks(caption, "changed");
        EXPECT_EQ(caption->text(), "邮箱");
        EXPECT_FALSE(Child<QPushButton>(form, "OkButton")->isVisible());
        EXPECT_EQ(Child<QPushButton>(form, "CancelButton")->text(), "关闭");
        Click(form, "CancelButton");
    });
    Action("ItemInfoAction")->trigger();
    EXPECT_TRUE(FMessages.Texts().isEmpty());
    EXPECT_EQ(ListColumn(0), QStringList{"邮箱"});
    TZmbNetItems stored;
    DbFileMgr.GetNetItemList(kMail, false, stored);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Caption, "邮箱");
}

TEST_F(MainReadOnlyTest, AWritableBoxSaysNothing)
{
    OpenForm(NewFilledBox());
    EXPECT_FALSE(FForm->BoxReadOnly());
    EXPECT_FALSE(FForm->windowTitle().contains("只读"));
    EXPECT_FALSE(Child<QLabel>(FForm.get(), "ReadOnlyLabel")->isVisible());
    EXPECT_TRUE(FMessages.Texts().isEmpty());
    SelectFolder(kMail);
    EXPECT_TRUE(Action("AddItemAction")->isEnabled());
}

// The check reads the box; a repair in place would write a new file over it, so it is refused
// with the reason, and the file stays as it was.
TEST_F(MainReadOnlyTest, IsCheckedButNotRepairedInPlace)
{
    const std::string box = ReadOnlyBox();
    if (box.empty())
        GTEST_SKIP() << "neither a file mode nor a read-only mount makes a file read-only here";
    const auto bytes = [&box] {
        std::ifstream in(box, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes();
    OpenForm(box);
    FMessages.Clear();
    QString summary;
    WhenModalShown([&summary](QWidget* report) {
        summary = Child<QLabel>(report, "SummaryLabel")->text();
        static_cast<QDialog*>(report)->accept();
    });
    Action("CheckBoxAction")->trigger();
    EXPECT_EQ(summary, QStringLiteral("密码箱完好，没有发现问题。"));
    Action("RepairBoxAction")->trigger();
    ASSERT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts()[0].contains(QStringLiteral("只能检查，不能就地修复"))) << FMessages.Texts()[0].toStdString();
    EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Warning);
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(std::filesystem::exists(box + ".damaged"));
    EXPECT_TRUE(DbFileMgr.IsOpen());
}

TEST_F(MainReadOnlyTest, TimeBasedCodesAreCopiedButNoCounterIsUsed)
{
    const std::string seed = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    const std::string box = ReadOnlyBox([&seed] {
        AddWeb(kQQ, "时间", "a", "p", 10, "otpauth://totp/x?secret=" + seed);
        AddWeb(kQQ, "计数器", "b", "p", 20, "otpauth://hotp/x?secret=" + seed + "&counter=0");
    });
    if (box.empty())
        GTEST_SKIP() << "neither a file mode nor a read-only mount makes a file read-only here";
    SetOtpClock([] { return int64_t{59}; });
    OpenForm(box);
    SelectFolder(kQQ);
    QClipboard* clipboard = QGuiApplication::clipboard();
    SelectListRows({0});
    Action("CopyOtpAction")->trigger();
    EXPECT_EQ(clipboard->text(), "287082");

    // The next counter cannot be stored, so its code is not given out.
    clipboard->setText("before");
    FMessages.Clear();
    SelectListRows({1});
    Action("CopyOtpAction")->trigger();
    ASSERT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts()[0].startsWith(ReadOnlyBoxText()));
    EXPECT_EQ(clipboard->text(), "before");
    SetOtpClock(nullptr);
    TSecretClipboard::Shared().ClearPendingSecret();
}

} // namespace
