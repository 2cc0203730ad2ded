/*
 * Detects that the user has been idle for a set time and that they came back. An application-wide
 * event filter records key, input-method and mouse-move activity, and a one-second timer compares
 * the clock with the last activity. OnLeave and OnBack alternate, each firing once until the other
 * has. Only one instance may exist at a time, enforced through GLeaveChecker.
 */
#include "services/qt/LeaveChecker.h"

#include "platform/Exception.h"
#include "services/TickCount.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

TLeaveChecker* GLeaveChecker = nullptr;

constexpr int kMinInterval = 3000;
constexpr int kTimerInterval = 1000;

} // namespace

TLeaveChecker::TLeaveChecker(QObject* AOwner, TTickSource Clock)
    : QObject(AOwner)
{
    if (GLeaveChecker != nullptr)
        throw Exception("LeaveChecker component already exists.");
    GLeaveChecker = this;
    FClock = Clock ? std::move(Clock) : TTickSource(&TickCount);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    FTimer = new QTimer(this);
    FTimer->setInterval(kTimerInterval);
    connect(FTimer, &QTimer::timeout, this, &TLeaveChecker::TimerTimer);
    // Both marks start at construction, so idle time counts from here until the first activity.
    FWorkTickCount = FClock();
    FCurTickCount = FWorkTickCount;
}

TLeaveChecker::~TLeaveChecker()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    GLeaveChecker = nullptr;
}

void TLeaveChecker::SetInterval(int Value)
{
    // Values below three seconds are raised to three seconds.
    FInterval = Value < kMinInterval ? kMinInterval : Value;
}

bool TLeaveChecker::Enabled() const
{
    return FTimer->isActive();
}

void TLeaveChecker::SetEnabled(bool Value)
{
    if (Value)
        FTimer->start();
    else
        FTimer->stop();
}

void TLeaveChecker::TimerTimer()
{
    FCurTickCount = FClock();
    // The difference is taken modulo 2^32, so a wrapping tick counter still gives the elapsed
    // time: work 0xFFFFFF00 and now 0x00000100 give 512 ms.
    if (!FIsLeave && static_cast<uint32_t>(FCurTickCount - FWorkTickCount) > static_cast<uint32_t>(FInterval)) {
        FIsLeave = true;
        if (FOnLeave)
            FOnLeave(this);
    }
}

bool TLeaveChecker::eventFilter(QObject* Watched, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod: // text typed through an input method
    case QEvent::MouseMove:
        // Activity is stamped with the last timer sample, not a fresh clock read, so idle time is
        // measured only to within one timer interval.
        FWorkTickCount = FCurTickCount;
        if (FIsLeave) {
            FIsLeave = false;
            if (FOnBack)
                FOnBack(this);
        }
        break;
    default:
        break;
    }
    // The event always goes on to its target; the filter only observes.
    return QObject::eventFilter(Watched, Event);
}
