// The service to paired browsers follows the box: it runs while a box is open and unlocked and
// the option 浏览器集成 is on, and stops at every lock, while the box is closed or replaced, and
// when the option goes off.
#include "ui/main/MainFrm.h"

#include "app/AppObjects.h"
#include "boxdata/DbFileMgr.h"
#include "boxdata/SearchCache.h"
#include "services/AppOptMgr.h"
#include "services/qt/MessageBox.h"
#include "ui/main/BrowserLink.h"
#include "ui/main/FolderTreeModel.h"
#include "ui/main/ItemList.h"

void TMainForm::UpdateBrowserLink()
{
    const bool serve = AppOptionsMgr().ReadBoolean(AppOpt::BrowserLink) && DbFileMgr.IsOpen() &&
                       DbFileMgr.PasswordHeld() && !FSecretsForgotten && !FForceMinLock;
    QString error;
    if (FBrowserLink->SetServing(serve, error)) {
        FBrowserLinkError.clear();
        return;
    }
    // Said once, not at every unlock.
    if (error != FBrowserLinkError) {
        FBrowserLinkError = error;
        ShowWarning(this, error);
    }
}

void TMainForm::StopBrowserLink()
{
    QString unused;
    FBrowserLink->SetServing(false, unused);
}

bool TMainForm::BrowserMayUseBox() const
{
    return !FTransferBusy && !FSecretsForgotten && DbFileMgr.IsOpen() && DbFileMgr.PasswordHeld();
}

void TMainForm::BrowserLinkSaved(int32_t FolderID, int32_t ID)
{
    FSearchCache->Refresh(ztNetItem, {ID});
    if (FolderID != FCurFolderID)
        return;
    if (TFolderNode* node = FindFolderNode(FCurFolderID)) {
        SaveListSelection();
        LoadItemList(node);
        RestoreListSelection();
    }
    UpdateStatusText();
    UpdateActionStates();
}
