// The main window's mark that an import, export or merge runs (its dialogs included): a lock
// that comes meanwhile stops it first and follows once it has unwound.
#pragma once

#include "ui/main/MainFrm.h"

// While a transfer runs, the window's lock waits for it to stop.
class TMainForm::TTransferScope {
public:
    explicit TTransferScope(TMainForm& Form) : FForm(Form)
    {
        FForm.FTransferBusy = true;
        FForm.FLockAfterTransfer = false;
    }
    ~TTransferScope()
    {
        FForm.FTransferBusy = false;
        FForm.FTransferProgress = nullptr;
        FForm.FTransferDialog = nullptr;
    }
    TTransferScope(const TTransferScope&) = delete;
    TTransferScope& operator=(const TTransferScope&) = delete;

private:
    TMainForm& FForm;
};
