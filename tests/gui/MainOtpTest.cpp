// One-time codes in the real window, with a clock the test sets: the list's column (the code of
// a known key and its seconds, the turn at the step, only the rows on screen read and drawn
// again, nothing while locked or minimized), Ctrl+T for time- and counter-based settings with the
// clipboard cleared at the code's expiry, and the key URI masked wherever comments are shown.
#include "FaultyFileSystem.h"
#include "boxdata/OtpCode.h"
#include "gui/MainFormFixture.h"
#include "services/qt/SecretClipboard.h"
#include "ui/main/ItemListModel.h"

#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

namespace {

enum : int32_t { kMail = 4, kQQ = 5, kCmb = 9, kDiary = 15 };

// The key of the published test vectors ("12345678901234567890").
const std::string kSeed = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
const std::string kTotp8 = "otpauth://totp/Example:alice?secret=" + kSeed + "&digits=8";
const std::string kMalformed = "otpauth://totp/x?secret=GEZ1";
const std::string kHotp = "otpauth://hotp/Example:bob?secret=" + kSeed + "&counter=3";

class MainOtpTest : public TMainFormFixture {
protected:
    MainOtpTest()
    {
        SetOtpClock([this] { return FNow; });
    }
    ~MainOtpTest() override
    {
        FForm.reset();
        SetOtpClock(nullptr);
        TSecretClipboard::Shared().SetClock(nullptr);
        TSecretClipboard::Shared().ClearPendingSecret();
        // Saved by the column's command; the next tests start without it.
        AppOptionsMgr().SetValues(AppOpt::ShowOtpColumn, false);
        AppOptionsMgr().Save(AppOpt::ShowOtpColumn);
    }

    TItemListModel* Model() const { return static_cast<TItemListModel*>(List()->model()); }
    QTimer* OtpTimer() const { return Child<QTimer>(FForm.get(), "OtpTimer"); }
    // The second is over: what the timer does when it fires.
    void Tick() const { QMetaObject::invokeMethod(OtpTimer(), "timeout"); }
    // Lets the window draw what is on screen now.
    void Draw() const
    {
        QCoreApplication::processEvents();
        List()->viewport()->repaint();
    }

    int64_t FNow = 1111111100;
};

TEST_F(MainOtpTest, TheColumnShowsTheCodeAndItsSecondsAndTurnsAtTheStep)
{
    const std::string box = NewOpenBox();
    AddWeb(kMail, "有", "alice", "p", 10, "备注\r\n" + kTotp8);
    AddWeb(kMail, "没有", "u", "p", 20, "just a note");
    AddWeb(kMail, "计数器", "bob", "p", 30, kHotp);
    AddWeb(kMail, "坏的", "u", "p", 40, kMalformed);
    OpenForm(box);
    SelectFolder(kMail);
    // Off until chosen: only the kind's columns, and no timer.
    EXPECT_EQ(Model()->columnCount(), 3);
    EXPECT_FALSE(OtpTimer()->isActive());
    EXPECT_FALSE(Action("ShowOtpColumnAction")->isChecked());

    Action("ShowOtpColumnAction")->trigger();
    EXPECT_TRUE(AppOptionsMgr().ReadBoolean(AppOpt::ShowOtpColumn)) << "remembered";
    ASSERT_EQ(Model()->columnCount(), 4);
    EXPECT_EQ(Model()->headerData(3, Qt::Horizontal).toString(), "一次性密码");
    EXPECT_EQ(List()->header()->sectionSize(2), 145) << "the other columns keep their widths";
    EXPECT_TRUE(OtpTimer()->isActive());
    // RFC 6238, SHA1, 8 digits: 07081804 for 1111111109, 14050471 from 1111111110 on.
    EXPECT_EQ(ListColumn(3), (QStringList{"0708 1804 · 10 秒", "", "计数器型 (Ctrl+T)", "格式错误"}));
    EXPECT_EQ(Model()->index(3, 3).data(Qt::ToolTipRole).toString(),
              "一次性密码设置有误：" + Q(OtpFaultTextZh(ofSecret)));
    EXPECT_TRUE(Model()->index(2, 3).data(Qt::ToolTipRole).toString().contains("Ctrl+T"));

    FNow = 1111111109;
    Tick();
    EXPECT_EQ(ListColumn(3)[0], "0708 1804 · 1 秒");
    FNow = 1111111110;
    Tick();
    EXPECT_EQ(ListColumn(3)[0], "1405 0471 · 30 秒");
    EXPECT_TRUE(OtpTimer()->isActive()) << "set again for the next second";

    // Codes are not an order: neither the header nor the sort menu sorts by them.
    QTest::mouseClick(List()->header()->viewport(), Qt::LeftButton, {},
                      QPoint(List()->header()->sectionViewportPosition(3) + 5, 5));
    EXPECT_EQ(List()->header()->sortIndicatorSection(), -1);
    EXPECT_EQ(ListColumn(0), (QStringList{"有", "没有", "计数器", "坏的"}));
    auto* sortMenu = Child<QMenu>(FForm.get(), "ListViewPopupMenu")->findChild<QMenu*>("SortSubMenu");
    emit sortMenu->aboutToShow();
    for (QAction* item : sortMenu->actions())
        EXPECT_FALSE(item->text().contains("一次性密码"));

    // Hidden again from the header's menu of columns; the kind's columns stay as they were.
    auto* headerMenu = Child<QMenu>(FForm.get(), "ListHeaderPopupMenu");
    ASSERT_TRUE(headerMenu->actions().contains(Action("ShowOtpColumnAction")));
    headerMenu->actions().front()->trigger();
    EXPECT_EQ(Model()->columnCount(), 3);
    EXPECT_FALSE(OtpTimer()->isActive());
    EXPECT_FALSE(AppOptionsMgr().ReadBoolean(AppOpt::ShowOtpColumn));
}

TEST_F(MainOtpTest, OnlyTheRowsOnScreenAreReadAndDrawnAgain)
{
    const std::string box = NewOpenBox();
    constexpr int kRows = 150;
    DbFileMgr.BeginUpdate();
    for (int i = 0; i < kRows; ++i)
        AddWeb(kMail, "条目 " + std::to_string(i), "u", "p", (i + 1) * 10, kTotp8);
    DbFileMgr.EndUpdate();
    AppOptionsMgr().SetValues(AppOpt::ShowOtpColumn, true); // as a former run left it
    OpenForm(box);
    SelectFolder(kMail);
    ASSERT_EQ(Model()->OtpColumn(), 3);
    Draw();
    const std::size_t read = Model()->KeptOtpCount();
    EXPECT_GT(read, 0u);
    EXPECT_LT(read, static_cast<std::size_t>(kRows) / 2) << "the settings of rows never drawn are not read";

    QSignalSpy changed(Model(), &QAbstractItemModel::dataChanged);
    Tick();
    ASSERT_EQ(changed.size(), 1);
    const auto from = changed[0][0].value<QModelIndex>();
    const auto to = changed[0][1].value<QModelIndex>();
    EXPECT_EQ(from.column(), 3);
    EXPECT_EQ(to.column(), 3);
    EXPECT_EQ(from.row(), 0);
    EXPECT_GE(to.row(), 5);
    EXPECT_LT(to.row(), kRows / 2);
    Draw();
    EXPECT_EQ(Model()->KeptOtpCount(), read) << "nothing parsed again";

    // Scrolled to the end: those rows, and the ones read before are still kept.
    List()->scrollToBottom();
    Draw();
    changed.clear();
    Tick();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), kRows - 1);
    EXPECT_GT(changed[0][0].value<QModelIndex>().row(), kRows / 2);
}

TEST_F(MainOtpTest, LockedOrMinimizedTheColumnRestsAndLockingWipesWhatItRead)
{
    TYarroTrayIcon::OverrideAvailable(true);
    const std::string box = NewOpenBox();
    AddWeb(kMail, "有", "alice", "p", 10, kTotp8);
    AppOptionsMgr().SetValues(AppOpt::ShowOtpColumn, true);
    AppOptionsMgr().SetValues(AppOpt::MinLock, false);
    OpenForm(box);
    SelectFolder(kMail);
    EXPECT_EQ(ListColumn(3), QStringList{"0708 1804 · 10 秒"});
    EXPECT_TRUE(OtpTimer()->isActive());

    // Minimized into the tray without a lock: nothing to see, nothing drawn.
    KeyToWindow(Qt::Key_Escape);
    ASSERT_TRUE(FForm->AppMinimized());
    EXPECT_FALSE(OtpTimer()->isActive());
    Action("TrayPopShowItem")->trigger();
    ASSERT_FALSE(FForm->AppMinimized());
    EXPECT_TRUE(OtpTimer()->isActive());

    // Locked: the entries and the kept settings are gone, and a late tick computes nothing.
    Action("MinLockAction")->trigger();
    EXPECT_FALSE(OtpTimer()->isActive());
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(Model()->KeptOtpCount(), 0u);
    QSignalSpy changed(Model(), &QAbstractItemModel::dataChanged);
    Tick();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(Model()->KeptOtpCount(), 0u);
    EXPECT_FALSE(OtpTimer()->isActive());

    WhenModalShown([](QWidget* Form) {
        Type(Form, "PasswordEdit", "secret");
        Click(Form, "OkButton");
    });
    Action("TrayPopShowItem")->trigger();
    ASSERT_FALSE(FForm->AppMinimized());
    EXPECT_EQ(ListColumn(3), QStringList{"0708 1804 · 10 秒"});
    EXPECT_TRUE(OtpTimer()->isActive());
}

TEST_F(MainOtpTest, CtrlTCopiesTheCodeMarkedSecretUntilItExpires)
{
    const std::string box = NewOpenBox();
    AddWeb(kMail, "有", "alice", "p", 10, kTotp8);
    AddWeb(kMail, "没有", "u", "p", 20, "just a note");
    AddWeb(kMail, "坏的", "u", "p", 30, kMalformed);
    OpenForm(box);
    uint32_t tick = 500000;
    TSecretClipboard::Shared().SetClock([&tick] { return tick; });
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    SelectFolder(kMail);
    EXPECT_FALSE(Action("CopyOtpAction")->isEnabled()) << "no row selected";
    auto* menu = Child<QMenu>(FForm.get(), "ListViewPopupMenu");
    EXPECT_TRUE(menu->actions().contains(Action("CopyOtpAction")));

    // Without a setting, or with a broken one: a word, and the clipboard as it was.
    SelectListRows({1});
    Activate();
    QTest::keyClick(FForm.get(), Qt::Key_T, Qt::ControlModifier);
    SelectListRows({2});
    QTest::keyClick(FForm.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(FMessages.Texts(), (QStringList{"这个条目没有一次性密码。",
                                              "这个条目的一次性密码设置有误：" + Q(OtpFaultTextZh(ofSecret))}));
    EXPECT_EQ(clipboard->text(), "before");

    // 1111111100 holds 10 more seconds of 07081804: cleared after those, not after 20.
    SelectListRows({0});
    QTest::keyClick(FForm.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "07081804");
    EXPECT_EQ(clipboard->mimeData()->data("x-kde-passwordManagerHint"), "secret");
    EXPECT_EQ(Status(), "已复制一次性密码，10 秒后从剪贴板清除");
    tick += 9999;
    TSecretClipboard::Shared().TimerTimer();
    EXPECT_EQ(clipboard->text(), "07081804");
    tick += 1;
    TSecretClipboard::Shared().TimerTimer();
    EXPECT_EQ(clipboard->text(), "");

    // A code with most of its step ahead waits only the usual time.
    FNow = 1111111110;
    Action("CopyOtpAction")->trigger();
    EXPECT_EQ(clipboard->text(), "14050471");
    EXPECT_EQ(Status(), "已复制一次性密码，20 秒后从剪贴板清除");
    tick += 19999;
    TSecretClipboard::Shared().TimerTimer();
    EXPECT_EQ(clipboard->text(), "14050471");
    tick += 1;
    TSecretClipboard::Shared().TimerTimer();
    EXPECT_EQ(clipboard->text(), "");
}

TEST_F(MainOtpTest, ACounterBasedCodeIsCopiedOnlyAfterTheNextCounterIsStored)
{
    const std::string box = NewOpenBox();
    const int32_t web = AddWeb(kMail, "计数器", "bob", "p", 10, "first\r\n" + kHotp + "\r\nlast");
    const int32_t bank = AddBank(kCmb, "招商银行", "信用卡", "6225", "1234", 10, kHotp);
    AppOptionsMgr().SetValues(AppOpt::ShowOtpColumn, true);
    OpenForm(box);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // RFC 4226 with counters 3 and 4: 969429, 338314.
    SelectFolder(kMail);
    SelectListRows({0});
    Action("CopyOtpAction")->trigger();
    EXPECT_EQ(clipboard->text(), "969429");
    EXPECT_EQ(clipboard->mimeData()->data("x-kde-passwordManagerHint"), "secret");
    TZmbNetItem stored;
    ASSERT_TRUE(DbFileMgr.GetNetItem(web, stored));
    const std::string advanced = "otpauth://hotp/Example:bob?secret=" + kSeed + "&counter=4";
    EXPECT_EQ(stored.Comments, "first\r\n" + advanced + "\r\nlast");
    Action("CopyOtpAction")->trigger();
    EXPECT_EQ(clipboard->text(), "338314");
    ASSERT_TRUE(DbFileMgr.GetNetItem(web, stored));
    EXPECT_NE(stored.Comments.find("&counter=5"), std::string::npos);
    EXPECT_EQ(ListColumn(3), QStringList{"计数器型 (Ctrl+T)"}) << "the column never shows, so never uses, a code";

    SelectFolder(kCmb);
    SelectListRows({0});
    Action("CopyOtpAction")->trigger();
    EXPECT_EQ(clipboard->text(), "969429");
    TZmbBankItem storedBank;
    ASSERT_TRUE(DbFileMgr.GetBankItem(bank, storedBank));
    EXPECT_NE(storedBank.Comments.find("&counter=4"), std::string::npos);
    TSecretClipboard::Shared().ClearPendingSecret();

    // When the box cannot take the next counter, no code leaves the program and none is used up.
    SelectFolder(kMail);
    SelectListRows({0});
    clipboard->setText("before");
    FMessages.Clear();
    TFaultyFileSystem faulty;
    faulty.FailWrite = 1;
    faulty.WriteFault = fkIoError;
    TFileSystem* previous = SetFileSystem(&faulty);
    Activate();
    QTest::keyClick(FForm.get(), Qt::Key_T, Qt::ControlModifier);
    SetFileSystem(previous);
    EXPECT_TRUE(faulty.Fired);
    EXPECT_EQ(FMessages.Texts().size(), 1) << "the box's error is shown";
    EXPECT_EQ(clipboard->text(), "before");
    ASSERT_TRUE(DbFileMgr.GetNetItem(web, stored));
    EXPECT_NE(stored.Comments.find("&counter=5"), std::string::npos);
    Action("CopyOtpAction")->trigger();
    EXPECT_EQ(clipboard->text(), "254676") << "counter 5, the one the failure did not use";

    // A counter at its largest cannot go on: said in words, nothing copied.
    const std::string last = "otpauth://hotp/x?secret=" + kSeed + "&counter=9223372036854775806";
    TZmbNetItem full = stored;
    full.Comments = last;
    DbFileMgr.ModifyNetItem(web, full);
    SelectFolder(kQQ);
    SelectFolder(kMail);
    SelectListRows({0});
    clipboard->setText("before");
    FMessages.Clear();
    Action("CopyOtpAction")->trigger();
    ASSERT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts()[0].startsWith("这个条目的一次性密码设置有误：")) << FMessages.Texts()[0].toStdString();
    EXPECT_EQ(clipboard->text(), "before");
    ASSERT_TRUE(DbFileMgr.GetNetItem(web, stored));
    EXPECT_EQ(stored.Comments, last);
}

TEST_F(MainOtpTest, TheKeyUriIsMaskedInTheBodyColumnAndTheTipsWhilePasswordsAre)
{
    const std::string box = NewOpenBox();
    AddWeb(kMail, "网站", "alice", "p", 10, "备注\r\n" + kTotp8);
    AddNote(kDiary, "笔记", "正文\r\n" + kTotp8 + "\r\n末行");
    OpenForm(box);
    SelectFolder(kDiary);
    EXPECT_EQ(ListColumn(1), QStringList{"正文  otpauth://********  末行"});
    EXPECT_FALSE(Model()->index(0, 0).data(Qt::ToolTipRole).toString().contains(Q(kSeed)));
    EXPECT_TRUE(Model()->InfoTip(0).contains("otpauth://********"));
    SelectFolder(kMail);
    EXPECT_EQ(Model()->InfoTip(0), QStringLiteral("备注:\u3000\u3000\u3000\n备注\r\notpauth://********"));

    // Passwords shown: the URI too, as the password column shows the password.
    AppOptionsMgr().SetValues(AppOpt::MaskPassword, false);
    EXPECT_TRUE(Model()->InfoTip(0).contains(Q(kTotp8)));
    SelectFolder(kDiary);
    EXPECT_TRUE(ListColumn(1)[0].contains(Q(kSeed)));
    AppOptionsMgr().SetValues(AppOpt::MaskPassword, true);
}

TEST_F(MainOtpTest, AnEditedEntryShowsItsNewSetting)
{
    const std::string box = NewOpenBox();
    AddNote(kDiary, "笔记", kTotp8);
    AppOptionsMgr().SetValues(AppOpt::ShowOtpColumn, true);
    OpenForm(box);
    SelectFolder(kDiary);
    EXPECT_EQ(ListColumn(2), QStringList{"0708 1804 · 10 秒"});
    SelectListRows({0});
    WhenModalShown([](QWidget* Form) {
        Child<QPlainTextEdit>(Form, "CommentsMemo")->setPlainText(Q("otpauth://totp/x?secret=" + kSeed + "&period=60"));
        Click(Form, "OkButton");
    });
    Action("ItemInfoAction")->trigger();
    // Six digits in a 60-second step: 1111111100 lies in the one up to 1111111140.
    ASSERT_EQ(ListColumn(2).size(), 1);
    EXPECT_TRUE(ListColumn(2)[0].contains(QRegularExpression("^\\d{3} \\d{3} · 40 秒$"))) << ListColumn(2)[0].toStdString();
}

} // namespace
