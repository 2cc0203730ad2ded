// The progress of an import or an export: a modal progress dialog with 取消 that comes up when the
// work takes a moment, and the one way the work learns that it must stop (the user's 取消, or a
// lock that may not wait). The work reports through Update, which raises ETransferCancelled
// once a stop is due; the import's update bracket then takes back what was stored.
#pragma once

#include "platform/Exception.h"
#include "transfer/ImportRun.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <cstdint>

class QProgressDialog;
class QWidget;

class ETransferCancelled : public Exception {
public:
    ETransferCancelled() : Exception("cancelled") {}
};

class TTransferProgress {
public:
    // With Owner a dialog (object name "TransferProgressForm") shows Text once the work has
    // run for ShowAfterMs(); without one (the benchmark) nothing shows, but the reports and
    // the checks for a stop run the same way.
    TTransferProgress(QWidget* Owner, const QString& Text);
    ~TTransferProgress();
    TTransferProgress(const TTransferProgress&) = delete;
    TTransferProgress& operator=(const TTransferProgress&) = delete;

    // A new step of Steps: the bar goes through the Step-th part of its length next.
    void SetStep(int Step, int Steps, const QString& Text);
    // Done of Total of the current step; lets the window's events run now and then. Raises
    // ETransferCancelled when a stop is due.
    void Update(int64_t Done, int64_t Total);
    // Asks the work to stop at its next report (a lock). Raises nothing.
    void RequestStop() { FStopRequested = true; }
    bool StopDue() const;
    // The import's events with this progress attached (OnProgress = Update).
    TImportEvents ImportEvents();

    // How long the work runs before the dialog shows (tests set 0 so that it always shows).
    static int ShowAfterMs();
    static void SetShowAfterMs(int Ms);

private:
    QPointer<QProgressDialog> FDialog;
    QElapsedTimer FClock;
    qint64 FLastEvents = 0;
    int FStep = 0, FSteps = 1;
    int FPercent = -1;
    bool FStopRequested = false;
};
