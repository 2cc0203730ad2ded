/*
 * Tests idle detection with a clock the test controls: the checker's clock callback returns FNow,
 * and Tick advances FNow and calls TimerTimer directly, so no test waits for real seconds except
 * the one that checks the real timer. The OnLeave handler counts leaves and records FNow at each
 * one, and OnBack counts returns, so tests can assert both how often and exactly when a change
 * happened. Input reaches the checker as real Qt events sent to a shown window. Each test starts
 * from a checker created at 1000 ms with a 3000 ms interval, and NewChecker rebuilds it with a
 * fresh clock and counters.
 */
#include "services/qt/LeaveChecker.h"

#include "platform/Exception.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

class LeaveCheckerTest : public ::testing::Test {
protected:
    LeaveCheckerTest()
    {
        FWindow.resize(200, 100);
        FWindow.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
        NewChecker(1000);
    }

    void NewChecker(uint32_t Start)
    {
        // The old checker is destroyed before the new one is made, because a second TLeaveChecker
        // throws while another exists (OnlyOneDetectorAtATime).
        FChecker.reset();
        FNow = Start;
        FChecker = std::make_unique<TLeaveChecker>(nullptr, [this] { return FNow; });
        FChecker->SetInterval(3000);
        // The leave time is taken from FNow inside the handler, so it is the tick that fired the
        // leave.
        FChecker->SetOnLeave([this](TLeaveChecker* Sender) {
            EXPECT_EQ(Sender, FChecker.get());
            ++FLeaves;
            FLeaveTimes.push_back(FNow);
        });
        FChecker->SetOnBack([this](TLeaveChecker*) { ++FBacks; });
        FLeaves = FBacks = 0;
        FLeaveTimes.clear();
    }

    // Advances the clock by Ms and lets the timer tick.
    void Tick(uint32_t Ms = 1000)
    {
        FNow += Ms;
        FChecker->TimerTimer();
    }

    void MoveMouse()
    {
        // Alternating between x = 10 and x = 20 gives every call a new position from the last one.
        static int x = 10;
        x = x == 10 ? 20 : 10;
        QTest::mouseMove(FWindow.windowHandle(), QPoint(x, 10));
    }

    QWidget FWindow;
    uint32_t FNow = 0;
    std::unique_ptr<TLeaveChecker> FChecker;
    int FLeaves = 0;
    int FBacks = 0;
    std::vector<uint32_t> FLeaveTimes;
};

TEST_F(LeaveCheckerTest, LeavesOnceAfterTheIntervalAndComesBackOnActivity)
{
    Tick(); // 2000
    Tick(); // 3000
    Tick(); // 4000: exactly 3000 ms idle is not more than the interval
    EXPECT_EQ(FLeaves, 0);
    Tick(); // 5000
    EXPECT_EQ(FLeaves, 1);
    EXPECT_TRUE(FChecker->IsLeave());
    // Six hundred more idle ticks still count one leave: OnLeave fires on the change to leave, not
    // on each tick past the interval.
    for (int i = 0; i < 600; ++i)
        Tick();
    EXPECT_EQ(FLeaves, 1);
    EXPECT_EQ(FBacks, 0);

    MoveMouse();
    EXPECT_EQ(FBacks, 1);
    EXPECT_FALSE(FChecker->IsLeave());
    // Moving again while already back adds no OnBack.
    MoveMouse();
    EXPECT_EQ(FBacks, 1);

    // The idle period restarts at the last tick.
    const uint32_t lastTick = FNow;
    // With the 3000 ms interval, ticks at +1000, +2000 and +3000 are not over it, so the leave
    // comes on the fourth, at lastTick + 4000.
    for (int i = 0; i < 4; ++i)
        Tick();
    EXPECT_EQ(FLeaves, 2);
    EXPECT_EQ(FLeaveTimes.back(), lastTick + 4000);
}

TEST_F(LeaveCheckerTest, ActivityBetweenTwoTicksCountsFromTheFirst)
{
    // Dated by the clock, the later activity would move the leave one tick on.
    for (uint32_t offset : {10u, 990u}) {
        NewChecker(1000);
        FChecker->SetInterval(3500);
        Tick(); // 2000
        // The key press happens with the clock moved on by offset and then put back; with a 3500
        // ms interval the leave must come at 6000 (4000 ms after the 2000 tick), whereas dating it
        // 990 ms later would leave only 3010 ms idle at 6000.
        FNow += offset;
        QTest::keyClick(&FWindow, Qt::Key_A);
        FNow -= offset;
        for (int i = 0; i < 5; ++i)
            Tick();
        ASSERT_EQ(FLeaves, 1) << offset;
        EXPECT_EQ(FLeaveTimes.front(), 6000u) << offset;
    }
}

TEST_F(LeaveCheckerTest, KeysAndMovesAreActivityClicksAndWheelAreNot)
{
    const QPointF pos(15, 15);
    const QPointF global = FWindow.mapToGlobal(pos.toPoint());
    auto mouse = [&](QEvent::Type type) {
        return std::make_unique<QMouseEvent>(type, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    };
    std::vector<std::unique_ptr<QEvent>> notActivity;
    notActivity.push_back(mouse(QEvent::MouseButtonPress));
    notActivity.push_back(mouse(QEvent::MouseButtonRelease));
    notActivity.push_back(mouse(QEvent::MouseButtonDblClick));
    notActivity.push_back(std::make_unique<QWheelEvent>(pos, global, QPoint(), QPoint(0, 120), Qt::NoButton,
                                                        Qt::NoModifier, Qt::NoScrollPhase, false));
    std::vector<std::unique_ptr<QEvent>> activity;
    activity.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b"));
    activity.push_back(std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, "b"));
    activity.push_back(std::make_unique<QMouseEvent>(QEvent::MouseMove, pos, global, Qt::NoButton, Qt::NoButton,
                                                     Qt::NoModifier));

    for (int i = 0; i < 5; ++i)
        Tick();
    ASSERT_TRUE(FChecker->IsLeave());
    for (auto& event : notActivity)
        QApplication::sendEvent(&FWindow, event.get());
    EXPECT_EQ(FBacks, 0);

    // Five ticks before each event put the checker back into leave, so FBacks grows by exactly one
    // per event.
    for (std::size_t i = 0; i < activity.size(); ++i) {
        for (int t = 0; t < 5; ++t)
            Tick();
        ASSERT_TRUE(FChecker->IsLeave());
        QApplication::sendEvent(&FWindow, activity[i].get());
        EXPECT_EQ(FBacks, static_cast<int>(i) + 1) << "event " << i;
    }
}

TEST_F(LeaveCheckerTest, IdleTimeSurvivesTheTickCounterWrap)
{
    NewChecker(0xFFFFFC18u); // 1000 ms before the wrap
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(FLeaves, 0);
    // Unsigned subtraction gives 3000 - 0xFFFFFC18 = 4000 across the wrap.
    Tick(); // 3000 after the wrap: 4000 ms idle
    EXPECT_EQ(FLeaves, 1);
    EXPECT_EQ(FLeaveTimes.front(), 3000u);
}

TEST_F(LeaveCheckerTest, DisabledStopsTicksButStillSeesActivity)
{
    QTimer* timer = FChecker->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(FChecker->Enabled());
    FChecker->SetEnabled(true);
    EXPECT_TRUE(timer->isActive());
    // The timer itself runs every second; the interval only decides when the idle time is long
    // enough.
    EXPECT_EQ(timer->interval(), 1000);

    // The real timer drives the ticks.
    FNow += 10000;
    EXPECT_TRUE(QTest::qWaitFor([this] { return FLeaves == 1; }, 3000));

    // Stopping the timer ends ticks, yet a move still brings the checker back.
    FChecker->SetEnabled(false);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(FChecker->IsLeave());
    MoveMouse();
    EXPECT_EQ(FBacks, 1);
}

TEST_F(LeaveCheckerTest, IntervalHasAFloorOfThreeSeconds)
{
    // Each pair is the requested interval and the stored one: anything below 3000, zero and
    // negative included, becomes 3000.
    const std::pair<int, int> cases[] = {{1000, 3000}, {0, 3000}, {-5, 3000}, {3000, 3000}, {900000, 900000}};
    for (const auto& [in, stored] : cases) {
        FChecker->SetInterval(in);
        EXPECT_EQ(FChecker->Interval(), stored) << in;
    }
}

TEST_F(LeaveCheckerTest, OnlyOneDetectorAtATime)
{
    try {
        TLeaveChecker second;
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "LeaveChecker component already exists.");
    }
    // Once the first checker is gone another may be built, and it starts disabled with 300000 ms.
    FChecker.reset();
    TLeaveChecker again;
    EXPECT_EQ(again.Interval(), 300000);
    EXPECT_FALSE(again.Enabled());
}

} // namespace
