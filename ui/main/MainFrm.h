// The main window: the folder tree of the open box on the left, the entries of the selected
// folder on the right, a search box with its result pane, the commands on folders and entries,
// locking into the notification area, and the file commands with the automatic backup.
//
// The window exists only while a box is open. Its code is split by concern:
//   MainFrm.cpp        creation, layout, menus, options, action states, destruction
//   MainActions.cpp    the actions: captions, shortcuts, hints, pictures
//   MainFrmTree.cpp    the folder tree and its commands, drag and drop
//   MainFrmList.cpp    the entry list and the entry commands
//   MainFrmSearch.cpp  the search box and the result pane
//   MainFrmLock.cpp    locking, the tray icon, stay on top, the window's bounds
//   MainFrmFile.cpp    opening, new box, compaction, password change, backup, help
//   MainFrmTools.cpp   password health, the check of the box and its repair
//   MainFrmTransfer.cpp  import and export
//   MainFrmMerge.cpp   merging copies of the box, and the offer of the conflict copies beside it
//   MainFrmOtp.cpp     the list's column of one-time codes and copying a code
//
// Commands raise what the password box raises; the general error display shows it.
#pragma once

#include "app/BaseFrm.h"
#include "boxdata/ZembraTypes.h"
#include "platform/FileAnchor.h"
#include "platform/SecretString.h"
#include "services/OpenFileLock.h"
#include "ui/dialogs/EditorHost.h"

#include <QDialog>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QStackedWidget;
class QTimer;
class QTreeView;
class TAttachList;
class TFolderNode;
class TFolderTreeModel;
class TFolderTreeView;
class THealthForm;
class TItemList;
class TItemListModel;
class TBoxFileWatcher;
class TDbFileMgr;
class TBrowserLink;
class TLeaveChecker;
class TSearchCache;
class TSearchResultModel;
class TSessionLockWatcher;
class TTransferProgress;
class TYarroSplitter;
class TYarroTrayIcon;

// What the window says when it opens a read-only box, and when a change is refused for it.
QString ReadOnlyBoxText();

// The host of the entry editors and the options dialog while it exists.
class TMainForm : public TBaseFormOf<QMainWindow>, public TEditorHost {
    Q_OBJECT
public:
    using TTickSource = std::function<uint32_t()>;

    // FormCreate: takes over the box open in DbFileMgr. Clock drives the inactivity detector
    // (the system's millisecond tick count when empty). Raises what showing the box raises.
    explicit TMainForm(QWidget* Parent = nullptr, TTickSource Clock = TTickSource());
    // FormDestroy: saves the window state, empties the clipboard when "ClearClipboard" is on,
    // withdraws the open-file announcement.
    ~TMainForm() override;

    // ---- TEditorHost: for the entry editors and the options dialog ----
    // Each stores the entry in the listed folder after its entries and lists it selected; false
    // when the list shows another kind. Raises what the password box raises.
    bool AddNetItem(TZmbNetItem& Item) override;
    bool AddBankItem(TZmbBankItem& Item) override;
    // The entry and then the attachments of AttachList as its own, in list order, as one change.
    bool AddCommItem(TZmbCommItem& Item, TAttachList& AttachList) override;
    // Whether "窗口置顶(&T)" is checked.
    bool StayOnTopChecked() const override;
    // Checks or unchecks "窗口置顶(&T)" and keeps the window above all others or not.
    void SetStayOnTop(bool Value) override;
    // Fully transparent (true) or opaque, while a pinned editor floats above the window.
    void SetTransparent(bool Value) override;
    // Repaints the list (password mask), sets the idle time of the inactivity detector and the
    // shared password generator from the options.
    void ApplyOptions() override;

    // After every successful open: caption, tray tip, "LastFile", the open-file announcement,
    // the tree with the first category listed, the search box emptied, the backup.
    void DoFileOpened();
    // Selects the entry's folder and row. False when Kind is no kind or the entry is gone.
    bool LocateItem(TZembraType Kind, int32_t ItemID);
    // Selects the entry's folder and row and opens its editor (the health report's double-click);
    // says so when the entry is gone. Raises what the editor raises.
    void OpenItemEditor(TZembraType Kind, int32_t ItemID);
    // The open 密码体检 window; null when none is open.
    THealthForm* HealthForm() const;
    // The texts the search box searches, held from the first search on (what it holds; answers).
    const TSearchCache& SearchCache() const { return *FSearchCache; }

    // Hides into the notification area (or minimizes, where there is none). LeaveChecker,
    // the lock command and the desktop's session lock lock it this way too.
    void MinimizeToTray();
    void RestoreFromTray();
    // Asks for the password when a lock is pending or "MinLock" is on; true when it may show.
    bool CheckUnlock();
    // The window hides in the tray (or is minimized) and waits to be restored.
    bool AppMinimized() const { return FAppMinimized; }
    bool ForceMinLock() const { return FForceMinLock; }
    // The open box's file may not be written (its mode, or a read-only mount): every command that
    // would change it is disabled, and the title says 只读.
    bool BoxReadOnly() const { return FReadOnly; }

    // Design pixels as the window's pixels (Qt's pixels are already device independent).
    static int ScaleValue(int Value) { return Value; }

    // The service to paired browsers (浏览器集成), never null.
    TBrowserLink* BrowserLink() const { return FBrowserLink; }

protected:
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // ---- creation (MainFrm.cpp, MainActions.cpp) ----
    void CreateActions();
    void CreateLayout();
    void CreateMenus();
    void CreateTray();
    // The action's enabling rule of every action, from the tree's selection and the list's.
    void UpdateActionStates();
    TZembraType CurZembraType() const;

    // ---- tree (MainFrmTree.cpp) ----
    void BuildFolderTree();
    TFolderNode* AddFolderNode(TFolderNode* ParentNode, const TZembraFolder& Folder);
    // Whether Height levels of folders fit below Parent within the box's depth limit; warns
    // (in Chinese, naming Parent) when they do not. Answers; raises only what the box raises.
    bool FitsBelowFolder(const TFolderNode* Parent, int Height);
    TFolderNode* FindFolderNode(int32_t FolderID) const;
    QString GetFolderName(int32_t FolderID) const;
    // "网上信息/电子邮件": the names from the category down to the folder; empty when not shown.
    QString GetFolderPath(int32_t FolderID) const;
    static bool IsDescendantOf(const TFolderNode* Node, const TFolderNode* Ancestor);
    static int32_t GetNewFolderSortCode(const TFolderNode* Node);
    static bool CalcSiblingSortCode(const TFolderNode* Dest, const TFolderNode* Next, int32_t& Code);
    void RenumberFolderSortCodes(TFolderNode* Node);
    static TZembraType GetNodeZembraType(const TFolderNode* Node);
    TFolderNode* SelectedNode() const;
    void SelectNode(TFolderNode* Node);
    void TreeViewChange();
    void TreeViewEdited(TFolderNode* Node, const QString& Text);
    void TreeViewDblClick();
    void TreeViewContextMenu(const QPoint& Pos);
    bool TreeViewDragOver(const QModelIndex& Target, const QMimeData* Data);
    void TreeViewDragDrop(const QModelIndex& Target, const QMimeData* Data, const QPoint& GlobalPos);
    // Asks, then moves the selected entries into Target.
    void DropEntriesOnNode(TFolderNode* Target);
    // Moves the selected entries into Target (the path of drag and drop and of 移动到…).
    void MoveSelectedEntries(TFolderNode* Target);
    void DropNodePopupMenuPopup();
    void DropNodePopSubItemClick();
    void DropNodePopSibItemClick();
    void AddFolderActionExecute();
    void RenameFolderActionExecute();
    void DeleteFolderActionExecute();
    void FolderMoveUpActionExecute();
    void FolderMoveDownActionExecute();

    // ---- list (MainFrmList.cpp) ----
    void LoadItemList(TFolderNode* Node);
    void UpdateListColumns(TZembraType Kind);
    void SetListRowCount(int Count);
    void SaveListSelection();
    void RestoreListSelection();
    void SaveItemSortCodes();
    void UpdateStatusText();
    // Selected rows in row order; the first of them (−1 for none).
    std::vector<int> SelectedRows() const;
    // The ids of the selected rows, in row order.
    TIntegerAry SelectedItemIDs() const;
    int FirstSelectedRow() const;
    void SelectOnlyRow(int Row);
    void ListViewColumnClick(int Column);
    // The header turns its arrow at every click; on the column of codes it is turned back.
    void ListViewSortIndicatorChanged(int Column, Qt::SortOrder Order);
    void ListViewKeyPress(QKeyEvent* Event);
    // Home and End select the first or last row; true when the key was taken.
    bool ListViewHomeEnd(QKeyEvent* Event);
    // "已复制…" with the seconds until the clipboard is cleared (after ClearAfterMs, or the
    // clipboard's delay when −1), in the status bar.
    void ShowCopiedStatus(const QString& What, int ClearAfterMs = -1);
    void ListViewPopupMenuPopup();
    void ListPopSortItemClick();
    void SortMenuItemClick(int Column);
    // Stores Item as the listed folder's last entry (with what StoreAlso stores for its id, in
    // one change) and lists it selected. False when the list shows another kind.
    template <class TItem>
    bool AddItemOf(TItem& Item, const std::function<void(int32_t ID)>& StoreAlso = {});
    template <class TItem>
    void EditItemOf(int Row);
    // False, after saying so, when the box is read-only: the editor's changes are not stored.
    bool CheckWritable();
    void AddItemActionExecute();
    void DeleteItemActionExecute();
    void ItemInfoActionExecute();
    void CopyPwdActionExecute();
    void CopyUserNameActionExecute();
    void OpenLinkActionExecute();
    // 移动到…: a chooser of the folders that hold the listed kind, then the move drag and drop makes.
    void MoveToFolderActionExecute();
    void SelectAllActionExecute();
    void ItemMoveUpActionExecute();
    void ItemMoveDownActionExecute();
    // Moves every selected row one place up (Step −1) or down (1), unless a selected row is at
    // that end already; then stores the order.
    void MoveSelectedRows(int Step);
    void SortItemsByDefaultActionExecute();
    void SetCurSortToDefaultActionExecute();

    // ---- search (MainFrmSearch.cpp) ----
    void SearchBoxInvokeSearch();
    void ShowSearchResults(const TSearchResultItems& Items);
    void SetSearchResultVisible(bool Visible);
    void SRLocateItemClick();
    void SRHideSearchResultItemClick();
    void SearchResultSplitterMoved();
    void SearchActionExecute();
    void ViewSearchResultActionExecute();

    // ---- locking, tray, window state (MainFrmLock.cpp) ----
    void LoadWindowState();
    void SaveWindowState();
    // Locks: a password before the window shows again.
    void LockApplication();
    // What a lock drops: the password (the data layer wipes it), the listed entries, the search
    // hits and texts, opened attachment copies. The selection and the last search are kept by id
    // and text, so RecallBoxSecrets can read them again from the box after the unlock.
    void ForgetBoxSecrets();
    void RecallBoxSecrets();
    // The tray's "显示主窗口(&S)": the password when one is due, then the window. True when shown.
    bool ShowFromTray();
    void MinimizeApplication();
    void LeaveCheckerLeave();
    void MinLockActionExecute();
    void MinimizeActionExecute();
    // Whether an Esc now is the extra one after an Esc that closed a menu a moment ago (which must
    // not minimize, and with "MinLock" lock, the program).
    bool EscapeFollowsMenu() const;
    void StayOnTopActionExecute();
    void ApplicationEventsMinimize();
    void ApplicationEventsRestore();
    void YarroTrayIconClick();
    void TrayPopShowItemClick();
    void SplitterDblClick();
    // Hides the window's content while it waits for the password (no notification area).
    void SetLockCover(bool Value);

    // ---- file commands and backup (MainFrmFile.cpp) ----
    // Another program replaced, moved or deleted the box's file: says so and offers the ways
    // out (open the new file, save what the window holds as a copy, close) until one is taken.
    void BoxFileLost(TFileFate Fate);
    // Opens FileName in place of the lost box, asking for its password; the lost box stays open
    // until the new one is known to open. True when it opened.
    bool OpenInPlaceOfLostBox(const QString& FileName);
    // Saves what the box held, read from the file that was opened, under a name the user chooses
    // and shows the copy. True when it was saved.
    bool SaveLostBoxAs();
    void CheckBackup(bool Force);
    void BackupFile();
    void RegisterOpenFile();
    void UnregisterOpenFile();
    // Runs a rebuild of the box (Work) under the progress dialog showing Text and announces the
    // file again afterwards, also when Work raised: the rebuild renames a new file over the box,
    // which gives it a new identity. Answers Work's result; passes on what it raises.
    bool RebuildBox(const QString& Text, const std::function<bool()>& Work);
    void NewFileActionExecute();
    void OpenFileActionExecute();
    void CompactActionExecute();
    void ChgPwdActionExecute();
    void OptionsActionExecute();
    void FileExitItemClick();
    void HelpHelpItemClick();
    void HelpNoticeItemClick();
    void HelpAboutItemClick();
    void HelpWebsiteItemClick();
    void HelpEmailItemClick();

    // ---- tools (MainFrmTools.cpp) ----
    void HealthActionExecute();
    void CheckBoxActionExecute();
    void RepairBoxActionExecute();
    // Closes the health window, which wipes what it shows (a lock, another box).
    void CloseHealthForm();
    // Runs Work on the box's file with the box closed (a check or salvage reads the file as a
    // file, which the open box holds exclusively) and opens it again afterwards, also when Work
    // raises. Passes on what Work raises.
    void WithBoxClosed(const std::function<void(const std::string& FileName, const TSecretString& Password)>& Work);
    // ---- import and export (MainFrmTransfer.cpp) ----
    class TTransferScope;
    void ImportActionExecute();
    void ExportActionExecute();
    // A lock (or a minimize that locks) while an import or export runs: stops it and answers
    // true; the lock follows once it has unwound (LockAfterTransfer). False when none runs.
    bool HoldLockForTransfer();
    // Locks when a lock waited for a transfer; true when it did.
    bool LockAfterTransfer();
    // The tree and the list read again after an import or a merge, the listed folder kept.
    void ReloadBoxContent();

    // ---- merging copies (MainFrmMerge.cpp) ----
    void MergeActionExecute();
    // Merges Copies (paths; Base: their common ancestor, empty for none) into the box: each
    // opened for reading only with the box's password or one asked for, a preview of the
    // changes, then the merge as one change, the tree and list read again and the report. With
    // MoveAside each merged copy then goes into the folder merged/ beside it. Every failure is
    // shown (the box then as it was); answers whether it merged.
    bool MergeCopies(const QStringList& Copies, const QString& Base, bool MoveAside);
    // Opens each of Files for reading only into Open, trying the passwords in Known first and
    // asking for one only when none opens it (a new one is added to Known). False, after saying
    // why, when a file is no copy to merge or the user cancels. Raises what opening raises.
    bool OpenMergeFiles(const QStringList& Files, std::vector<TSecretString>& Known,
                        std::vector<std::unique_ptr<TDbFileMgr>>& Open);
    // Offers the conflict copies beside the box that were not offered during this opening of
    // it yet: 合并 (the same path as the menu command, the copies moved aside afterwards) or
    // 以后再说. Behind a lock the offer waits for the unlock.
    void OfferConflictCopies();

    // ---- browsers (MainFrmBrowser.cpp) ----
    // Serves paired browsers exactly while a box is open and unlocked and "BrowserLink" is on;
    // says once why when the socket cannot be made.
    void UpdateBrowserLink();
    // Stops serving (a lock, the box closing for a while or for good).
    void StopBrowserLink();
    // Whether a browser's request may read or write the box now: not while an import or export
    // runs.
    bool BrowserMayUseBox() const;
    // A browser saved entry ID into FolderID: the search and the list learn of it.
    void BrowserLinkSaved(int32_t FolderID, int32_t ID);

    // ---- one-time codes (MainFrmOtp.cpp) ----
    // Shows or hides the list's column of codes (the option "ShowOtpColumn").
    void ShowOtpColumn(bool Shown);
    void ShowOtpColumnActionExecute();
    // Runs the column's timer exactly while its codes can be seen: the column shown with rows in
    // it, the window shown and neither minimized nor locked.
    void UpdateOtpTimer();
    // Each second: the column's visible cells drawn again.
    void OtpTimerTimer();
    // Ctrl+T: the selected entry's current code to the clipboard, marked secret, cleared when
    // the code expires or after the clipboard's delay, whichever comes first. A counter-based
    // setting stores the entry with the next counter first and copies nothing when that fails.
    void CopyOtpActionExecute();
    // Uses the hotp setting of the entry at Row: stores it with the next counter in one change
    // and answers the code. Raises EOtpUriError or what the password box raises; then nothing
    // changed.
    std::string UseHotpAt(int Row);
    template <class TItem>
    std::string UseHotpOf(int Row);

    // ---- actions (one per command) ----
    QAction* NewFileAction = nullptr;
    QAction* OpenFileAction = nullptr;
    QAction* AddFolderAction = nullptr;
    QAction* RenameFolderAction = nullptr;
    QAction* DeleteFolderAction = nullptr;
    QAction* AddItemAction = nullptr;
    QAction* DeleteItemAction = nullptr;
    QAction* ItemInfoAction = nullptr;
    QAction* CopyPwdAction = nullptr;
    QAction* CopyUserNameAction = nullptr;
    QAction* OpenLinkAction = nullptr;
    QAction* MoveToFolderAction = nullptr;
    QAction* SelectAllAction = nullptr;
    QAction* ItemMoveUpAction = nullptr;
    QAction* ItemMoveDownAction = nullptr;
    QAction* SortItemsByDefaultAction = nullptr;
    QAction* SetCurSortToDefaultAction = nullptr;
    QAction* FolderMoveUpAction = nullptr;
    QAction* FolderMoveDownAction = nullptr;
    QAction* SearchAction = nullptr;
    QAction* ViewSearchResultAction = nullptr;
    QAction* MinimizeAction = nullptr;
    QAction* MinLockAction = nullptr;
    QAction* StayOnTopAction = nullptr;
    QAction* OptionsAction = nullptr;
    QAction* CompactAction = nullptr;
    QAction* ChgPwdAction = nullptr;
    QAction* HealthAction = nullptr;
    QAction* CheckBoxAction = nullptr;
    QAction* RepairBoxAction = nullptr;
    QAction* ImportAction = nullptr;
    QAction* ExportAction = nullptr;
    QAction* MergeAction = nullptr;
    QAction* CopyOtpAction = nullptr;
    QAction* ShowOtpColumnAction = nullptr;

    // ---- controls ----
    QStackedWidget* CentralStack = nullptr; // the window's content, or the lock cover
    QLineEdit* SearchBox = nullptr;
    TYarroSplitter* SearchResultSplitter = nullptr;
    TYarroSplitter* Splitter = nullptr; // between the tree pane and the list
    QWidget* ContentPanel = nullptr;
    TFolderTreeView* TreeView = nullptr;
    QTreeView* ListView = nullptr;
    QWidget* SearchResultPanel = nullptr;
    QTreeView* SearchResultListView = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* ReadOnlyLabel = nullptr; // "只读" at the status bar's end while the box is read-only
    QMenu* TreeViewPopupMenu = nullptr;
    QMenu* ListViewPopupMenu = nullptr;
    QMenu* SortSubMenu = nullptr;
    QMenu* ListHeaderPopupMenu = nullptr; // the list's optional columns
    QMenu* DropNodePopupMenu = nullptr;
    QAction* DropNodePopSibItem = nullptr;
    QMenu* SearchResultPopupMenu = nullptr;
    QMenu* TrayPopupMenu = nullptr;
    QAction* TrayPopShowItem = nullptr;
    TYarroTrayIcon* YarroTrayIcon = nullptr;
    TLeaveChecker* LeaveChecker = nullptr;
    TSessionLockWatcher* SessionLockWatcher = nullptr;
    TBoxFileWatcher* BoxFileWatcher = nullptr;
    QTimer* OtpTimer = nullptr; // draws the column of one-time codes again each second
    TBrowserLink* FBrowserLink = nullptr;
    QString FBrowserLinkError; // the reason last shown why it could not serve

    // ---- models ----
    TFolderTreeModel* FFolderModel = nullptr;
    TItemListModel* FListModel = nullptr;
    TSearchResultModel* FSearchModel = nullptr;
    // Kept in step by every change of entries made here; wiped on lock and close.
    std::unique_ptr<TSearchCache> FSearchCache;
    QPointer<THealthForm> FHealthForm;

    // ---- state ----
    std::unique_ptr<TItemList> FItemList; // never null: empty until a folder is listed
    int32_t FCurFolderID = 0;
    int FSortIndicatorColumn = -1; // the list's order as its header shows it
    Qt::SortOrder FSortIndicatorOrder = Qt::AscendingOrder;
    TIntegerAry FSaveSelItemIDs;
    int32_t FSaveFocItemID = -1;
    QPersistentModelIndex FDropSrcNode;
    QPersistentModelIndex FDropDestNode;
    bool FAppMinimized = false;
    bool FReadOnly = false; // the open box is read-only (set by DoFileOpened)
    bool FForceMinLock = false;
    bool FUnlockPending = false; // a restore by the desktop waits to ask for the password
    bool FSecretsForgotten = false; // a lock dropped the entries; the unlock reads them again
    QString FLastSearchText;        // what the result pane shows the hits of
    bool FSearchShownAtLock = false;
    TOpenFileMarker FOpenFileMarker;
    TTickSource FClock;            // the same clock as the inactivity detector's
    uint32_t FMenuEscapeTick = 0;  // when an Esc last closed a menu or left the menu bar
    bool FMenuEscaped = false;
    bool FTransferBusy = false;      // an import or export runs (its dialogs included)
    bool FLockAfterTransfer = false; // a lock came meanwhile and waits for it to stop
    TTransferProgress* FTransferProgress = nullptr; // of the step running now
    QPointer<QDialog> FTransferDialog;              // the import's summary while it is up
    QString FOfferBox;             // the box the copies below were offered for
    QSet<QString> FOfferedCopies;  // conflict copies offered during this opening of the box
    bool FOfferPending = false;    // an offer waits for the unlock
    bool FOfferRunning = false;    // an offer (or the merge it led to) is up
};
