#include "ui/dialogs/TransferProgress.h"

#include "services/Global.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>

namespace {

int GShowAfterMs = 400;
// Between two turns of the event loop while the dialog is not up yet, so a lock still comes.
constexpr qint64 kEventsEveryMs = 50;

} // namespace

int TTransferProgress::ShowAfterMs()
{
    return GShowAfterMs;
}

void TTransferProgress::SetShowAfterMs(int Ms)
{
    GShowAfterMs = Ms;
}

TTransferProgress::TTransferProgress(QWidget* Owner, const QString& Text)
{
    FClock.start();
    if (Owner == nullptr)
        return;
    FDialog = new QProgressDialog(Text, QStringLiteral("取消"), 0, 100, Owner);
    FDialog->setObjectName(QStringLiteral("TransferProgressForm"));
    FDialog->setWindowTitle(QString::fromUtf8(kAppTitle));
    FDialog->setWindowModality(Qt::WindowModal);
    FDialog->setMinimumDuration(GShowAfterMs);
    FDialog->setAutoClose(false);
    FDialog->setAutoReset(false);
    FDialog->setMinimumWidth(360);
    FDialog->setValue(0);
}

TTransferProgress::~TTransferProgress()
{
    delete FDialog.data();
}

void TTransferProgress::SetStep(int Step, int Steps, const QString& Text)
{
    FStep = Step;
    FSteps = std::max(Steps, 1);
    if (FDialog)
        FDialog->setLabelText(Text);
}

bool TTransferProgress::StopDue() const
{
    return FStopRequested || (FDialog && FDialog->wasCanceled());
}

void TTransferProgress::Update(int64_t Done, int64_t Total)
{
    const double part = Total > 0 ? std::clamp(double(Done) / double(Total), 0.0, 1.0) : 1.0;
    const int percent = static_cast<int>((FStep + part) * 100.0 / FSteps);
    if (percent != FPercent) {
        FPercent = percent;
        // A modal dialog lets the waiting events run on every new value once it is up.
        if (FDialog)
            FDialog->setValue(std::min(percent, 99));
    }
    const qint64 now = FClock.elapsed();
    if (now - FLastEvents >= kEventsEveryMs) {
        FLastEvents = now;
        // No input meanwhile: the window must not take commands while its box is being changed.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (StopDue())
        throw ETransferCancelled();
}

TImportEvents TTransferProgress::ImportEvents()
{
    TImportEvents events;
    events.OnProgress = [this](int64_t Done, int64_t Total) { Update(Done, Total); };
    return events;
}
