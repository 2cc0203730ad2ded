// A lock of the window forgets the login password and what the window decoded from the box:
// afterwards no copy of the password is left anywhere in the program's memory, every way of
// locking drops the password and the listed entries, and the unlock, checked against the box,
// brings both back. An attachment's copy opened in another program goes with the lock.
#include "SecretScan.h"
#include "boxdata/SearchCache.h"
#include "platform/Wipe.h"
#include "gui/AttachListDriver.h"
#include "gui/MainFormFixture.h"
#include "gui/UrlRecorder.h"
#include "services/qt/LeaveChecker.h"
#include "services/qt/SessionLockWatcher.h"
#include "ui/components/SecretEdit.h"
#include "ui/dialogs/LoginFrm.h"

#include <QTreeView>

namespace {

// A distinctive login password, each byte shifted by one (SecretScan.h), and its last 17
// characters, which any copy holds, also one freed without being wiped.
const std::string kShiftedPassword = "[r8\"mpdlUftuQx$:20Sg4AnfnTdboUbjm9";
const std::string kShiftedTail = kShiftedPassword.substr(17);

class LockMemoryTest : public TMainFormFixture {
protected:
    // The box with entries of every kind, opened through the login dialog with the password
    // typed key by key, and the window on it.
    void LogInToFilledBox()
    {
        std::string password = UnshiftSecret(kShiftedPassword);
        const std::string box = NewBox("box.zmb", password);
        WipeString(password);
        WhenModalShown([&](QWidget* form) {
            Child<QLineEdit>(form, "FileNameEdit")->setText(Q(box));
            TypePassword(form);
            Click(form, "OkButton");
        });
        ASSERT_TRUE(ShowLoginForm());
        AddWeb(4, "邮箱", "ann", "web-pw", 10, "comments");
        AddBank(9, "招商银行", "储蓄卡", "6225", "bank-pw");
        AddNote(15, "笔记", "body");
        OpenForm(box);
        SelectFolder(4);
        ASSERT_EQ(ListColumn(0), QStringList{"邮箱"});
    }
    static void TypePassword(QWidget* Form)
    {
        QString typed = Q(UnshiftSecret(kShiftedPassword));
        Type(Form, "PasswordEdit", typed);
        WipeQString(typed);
    }
    // "显示主窗口(&S)" with the password typed into the unlock dialog.
    void Unlock()
    {
        WhenModalShown([](QWidget* form) {
            ASSERT_EQ(form->objectName(), "MinLockForm");
            TypePassword(form);
            Click(form, "OkButton");
        });
        Action("TrayPopShowItem")->trigger();
    }
    bool Locked() const
    {
        return FForm->AppMinimized() && DbFileMgr.Password().empty() && ListColumn(0).isEmpty() &&
               !FForm->SearchCache().Built() && Child<QTreeView>(FForm.get(), "SearchResultListView")->model()->rowCount() == 0;
    }
};

TEST_F(LockMemoryTest, ALockLeavesNoCopyOfTheLoginPasswordInMemory)
{
    LogInToFilledBox();
    // What reads with the password or decodes entries: a search, a compaction, another folder.
    auto* search = Child<QLineEdit>(FForm.get(), "SearchBox");
    search->setText("邮箱");
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(FForm->SearchCache().Built());
    FMessages.Answer(QMessageBox::Yes);
    Action("CompactAction")->trigger();
    ASSERT_TRUE(FMessages.Texts().last().startsWith("文件优化完毕。")) << FMessages.Texts().join("|").toStdString();
    SelectFolder(9);
    SelectFolder(4);

    Action("MinLockAction")->trigger();
    for (const TSecretCopy& c : FindSecretCopies(0, kShiftedTail))
        ADD_FAILURE() << "a copy of the login password at 0x" << std::hex << c.Address << (c.Utf16 ? " (UTF-16)" : "")
                      << " in " << c.Mapping;
    EXPECT_TRUE(Locked());

    // The box stayed open and held while locked; the password given again works for the rebuilds.
    EXPECT_TRUE(DbFileMgr.IsOpen());
    EXPECT_TRUE(IsFileOpenedElsewhere(DbFileMgr.FileName()));
    Unlock();
    EXPECT_FALSE(FForm->AppMinimized());
    EXPECT_EQ(ListColumn(0), QStringList{"邮箱"}) << "the list is read again";
    EXPECT_EQ(Child<QTreeView>(FForm.get(), "SearchResultListView")->model()->rowCount(), 1) << "and the hits";
    FMessages.Answer(QMessageBox::Yes);
    Action("CompactAction")->trigger();
    EXPECT_TRUE(FMessages.Texts().last().startsWith("文件优化完毕。")) << FMessages.Texts().join("|").toStdString();
}

TEST_F(LockMemoryTest, EveryWayOfLockingForgetsAndAWrongPasswordKeepsTheDialog)
{
    LogInToFilledBox();
    auto* checker = FForm->findChild<TLeaveChecker*>();
    auto* watcher = FForm->findChild<TSessionLockWatcher*>();
    ASSERT_NE(checker, nullptr);
    ASSERT_NE(watcher, nullptr);
    AppOptionsMgr().SetValues(AppOpt::AutoLock, true);
    AppOptionsMgr().SetValues(AppOpt::MinLock, false);
    const struct {
        const char* Way;
        std::function<void()> Lock;
    } ways[] = {
        {"the lock command", [this] { KeyToWindow(Qt::Key_F4); }},
        {"the idle time",
         [&] {
             FClock += 60000u * static_cast<uint32_t>(AppOptionsMgr().ReadInteger(AppOpt::AutoLockMinutes)) + 1;
             checker->TimerTimer();
         }},
        {"the desktop's session lock", [&] { emit watcher->Locked(); }},
        {"a minimize with MinLock",
         [this] {
             AppOptionsMgr().SetValues(AppOpt::MinLock, true);
             KeyToWindow(Qt::Key_Escape);
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.Way);
        w.Lock();
        EXPECT_TRUE(Locked());
        Unlock();
        EXPECT_FALSE(FForm->AppMinimized());
        EXPECT_FALSE(DbFileMgr.Password().empty());
        EXPECT_EQ(ListColumn(0), QStringList{"邮箱"});
    }

    // A wrong password: the warning, and the dialog waits for another try.
    KeyToWindow(Qt::Key_F4);
    FMessages.Clear();
    bool stayed = false;
    WhenModalShown([&](QWidget* form) {
        Type(form, "PasswordEdit", "wrong");
        Click(form, "OkButton");
        stayed = QApplication::activeModalWidget() == form && Child<QLineEdit>(form, "PasswordEdit")->text().isEmpty();
        TypePassword(form);
        Click(form, "OkButton");
    });
    Action("TrayPopShowItem")->trigger();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(FMessages.Texts(), QStringList{"对不起，您输入的登录密码不正确。"});
    EXPECT_FALSE(FForm->AppMinimized());
}

TEST_F(LockMemoryTest, AnOpenedAttachmentsCopyGoesWithTheLock)
{
    LogInToFilledBox();
    TZmbCommItems notes;
    DbFileMgr.GetCommItemList(15, false, notes);
    ASSERT_EQ(notes.size(), 1u);
    TAttachData attachment;
    attachment.Name = "a.txt";
    attachment.Size = 10;
    attachment.OwnerID = notes[0].ID;
    attachment.Bin = TSecretString("attachment");
    DbFileMgr.AddAttachment(attachment, attachment.ID);
    SelectFolder(15);
    SelectListRows({0});

    TUrlRecorder desktop;
    auto* watcher = FForm->findChild<TSessionLockWatcher*>();
    std::string copy;
    bool thereAtFirst = false, goneAfterTheLock = false, locked = false;
    // While the message waits for the user to say the program is done with the copy, the
    // desktop locks.
    FMessages.SetOnMessage([&](const TMessageBoxRequest&) {
        copy = desktop.Urls.isEmpty() ? "" : desktop.Urls.last().toLocalFile().toStdString();
        thereAtFirst = !copy.empty() && std::filesystem::exists(copy);
        emit watcher->Locked();
        goneAfterTheLock = !copy.empty() && !std::filesystem::exists(copy);
    });
    WhenModalShown([&](QWidget* editor) {
        SelectAttach(editor, 0);
        QTest::keyClick(AttachView(editor), Qt::Key_Return);
        FMessages.SetOnMessage(nullptr);
        locked = Locked();
        Unlock(); // the editor waits behind the lock, as the window does
        Click(editor, "CancelButton");
    });
    Action("ItemInfoAction")->trigger();
    EXPECT_TRUE(thereAtFirst) << copy;
    EXPECT_TRUE(goneAfterTheLock) << copy;
    EXPECT_TRUE(locked);
    EXPECT_EQ(ListColumn(0), QStringList{"笔记"});
}

} // namespace
