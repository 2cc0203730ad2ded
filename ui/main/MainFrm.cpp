// The main window's creation, layout, menus, options and action states, and its destruction.
#include "ui/main/MainFrm.h"

#include "app/AppObjects.h"
#include "app/Application.h"
#include "app/ImageCollection.h"
#include "app/SysDM.h"
#include "boxdata/DbFileMgr.h"
#include "boxdata/SearchCache.h"
#include "services/AppOptMgr.h"
#include "services/GenPwd.h"
#include "services/PrivateFiles.h"
#include "services/Global.h"
#include "services/TickCount.h"
#include "services/qt/BoxFileWatcher.h"
#include "services/qt/LeaveChecker.h"
#include "services/qt/SecretClipboard.h"
#include "services/qt/SessionLockWatcher.h"
#include "ui/components/Splitter.h"
#include "ui/components/SvgImage.h"
#include "ui/components/TrayIcon.h"
#include "ui/main/BrowserLink.h"
#include "ui/main/FolderTreeModel.h"
#include "ui/main/FolderTreeView.h"
#include "ui/main/ItemList.h"
#include "ui/main/ItemListModel.h"
#include "ui/main/SearchResultModel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <climits>

namespace {

// Design sizes of the layout.
constexpr int kTopBarHeight = 27;
// These are design pixels, passed through ScaleValue, which returns them unchanged. The toolbar
// starts 2 from the top bar's left edge, and the search box is 181 wide with 2 to its right.
constexpr int kSearchBoxWidth = 181;
constexpr int kSearchBoxMargin = 2;
constexpr int kToolBarLeft = 2;
// Starting widths of the result list's first two columns. Any further column keeps the header's
// default width.
constexpr int kResultCategoryWidth = 200;
constexpr int kResultTitleWidth = 400;

// A report list: whole rows, no captions to edit, no tree lines.
void SetUpReportView(QTreeView* View)
{
    // Both the entry list and the result list are set up here. With the custom context-menu
    // policy, a right-click only emits customContextMenuRequested, and CreateLayout connects that
    // signal to the popup menus.
    View->setRootIsDecorated(false);
    View->setItemsExpandable(false);
    View->setUniformRowHeights(true);
    View->setAllColumnsShowFocus(true);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->setContextMenuPolicy(Qt::CustomContextMenu);
    // The last column does not stretch, so every column keeps the width set for it and a wider
    // view leaves empty space at the right.
    View->header()->setStretchLastSection(false);
    View->header()->setSectionsMovable(false);
}

} // namespace

// The order of steps matters. The models exist before CreateLayout gives them to the views.
// CreateMenus needs both the actions and the views' headers. ApplyOptions runs only after
// LeaveChecker and the browser link exist, because it sets up both.
TMainForm::TMainForm(QWidget* Parent, TTickSource Clock) : TBaseFormOf<QMainWindow>(Parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromUtf8(kAppTitle));
    setWindowIcon(SharedImages().Icon(QStringLiteral("AppIcon")));
    // The window hides in the tray while dialogs come and go: only closing it ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // The models are children of the window, so Qt deletes them with it. The search cache is owned
    // through its unique pointer and is built from DbFileMgr.
    FFolderModel = new TFolderTreeModel(this);
    FListModel = new TItemListModel(this);
    // Empty until a folder is listed, so the list commands never meet a missing list.
    FItemList = NewItemList(ztNetItem);
    FSearchModel = new TSearchResultModel(this);
    FSearchCache = std::make_unique<TSearchCache>(DbFileMgr);
    CreateLayout();
    CreateActions();
    CreateMenus();
    CreateTray();
    // The timer is single-shot, so it fires once per start, and each further firing needs a new
    // start.
    OtpTimer = new QTimer(this);
    OtpTimer->setObjectName(QStringLiteral("OtpTimer"));
    OtpTimer->setSingleShot(true);
    connect(OtpTimer, &QTimer::timeout, this, &TMainForm::OtpTimerTimer);
    // The saved option is read once the list view and actions exist, so the column matches it from
    // the first showing.
    ShowOtpColumn(AppOptionsMgr().ReadBoolean(AppOpt::ShowOtpColumn));

    // This copy must be made before the move on the next line. An empty Clock falls back to
    // TickCount here, and the Esc check in eventFilter reads this copy.
    FClock = Clock ? Clock : TTickSource(TickCount);
    LeaveChecker = new TLeaveChecker(this, std::move(Clock));
    // Sees the Esc that closes a menu of this program, so the next one does not minimize.
    qApp->installEventFilter(this);
    // The leave callback is set before the checker is enabled, so the first timeout already
    // reaches LeaveCheckerLeave.
    LeaveChecker->SetOnLeave([this](TLeaveChecker*) { LeaveCheckerLeave(); });
    LeaveChecker->SetEnabled(true);
    BoxFileWatcher = new TBoxFileWatcher(this);
    // A lost file reaches BoxFileLost with how it went. Any change in the box's folder leads to
    // the offer of conflict copies.
    BoxFileWatcher->SetOnFileLost([this](TBoxFileWatcher*, TFileFate Fate) { BoxFileLost(Fate); });
    BoxFileWatcher->SetOnFolderChanged([this](TBoxFileWatcher*) { OfferConflictCopies(); });
    SessionLockWatcher = new TSessionLockWatcher(this);
    // The desktop's session lock runs the same LockApplication as the lock command.
    connect(SessionLockWatcher, &TSessionLockWatcher::Locked, this, &TMainForm::LockApplication);
    // This callback captures this and writes StatusLabel, so the destructor resets it before the
    // window goes away.
    TSecretClipboard::Shared().SetOnClearFailed([this] {
        StatusLabel->setText(QStringLiteral("无法清除剪贴板中的密码，请手动清除。"));
    });

    // The link gets the options file's name, a check that is asked before a browser may use the
    // box, and a report of each entry a browser saved.
    FBrowserLink = new TBrowserLink(
        AppOptionsMgr().FileName(), [this] { return BrowserMayUseBox(); },
        [this](int32_t Folder, int32_t ID) { BrowserLinkSaved(Folder, ID); }, this);

    // Registers this window as the program's main window and as the host of the entry editors. The
    // destructor undoes each registration only while it still points here.
    SetMainFormWindow(this);
    SetEditorHost(this);
    TreeView->setFocus();
    // ApplyOptions and LoadWindowState need every control in place. DoFileOpened comes last
    // because it fills the tree and list from the open box.
    ApplyOptions();
    LoadWindowState();
    DoFileOpened();
}

TMainForm::~TMainForm()
{
    // The application-wide filter is removed first, so no event reaches a window that is being
    // torn down.
    qApp->removeEventFilter(this);
    StopBrowserLink();
    OpenedAttachmentCopies().RemoveAll();
    SaveWindowState();
    // The clipboard is emptied on exit only when the "ClearClipboard" option is on.
    if (AppOptionsMgr().ReadBoolean(AppOpt::ClearClipboard))
        TSecretClipboard::Shared().Clear();
    // Drops the callback that captured this window.
    TSecretClipboard::Shared().SetOnClearFailed(nullptr);
    OtpTimer->stop();
    FListModel->SetItemList(nullptr); // wipes the one-time settings it kept
    // The list is freed only after the model has let go of it, so the model never holds a freed
    // list.
    FItemList.reset();
    UnregisterOpenFile();
    // Each registration is cleared only while it still names this window, so a newer one is left
    // alone.
    if (EditorHost() == this)
        SetEditorHost(nullptr);
    if (MainFormWindow() == this)
        SetMainFormWindow(nullptr);
}

void TMainForm::CreateLayout()
{
    // Pages are indexed in the order they are added: the content is page 0 and the lock cover is
    // page 1.
    CentralStack = new QStackedWidget(this);
    CentralStack->setObjectName(QStringLiteral("CentralStack"));
    setCentralWidget(CentralStack);

    auto* content = new QWidget(CentralStack);
    content->setObjectName(QStringLiteral("ContentPage"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    auto* topBar = new QWidget(content);
    topBar->setObjectName(QStringLiteral("TopBar"));
    // The top bar is at least 27 high; the toolbar and search box are centred in it vertically.
    topBar->setMinimumHeight(ScaleValue(kTopBarHeight));
    auto* topLayout = new QHBoxLayout(topBar);
    topLayout->setContentsMargins(ScaleValue(kToolBarLeft), 0, ScaleValue(kSearchBoxMargin), 0);
    topLayout->setSpacing(0);
    auto* toolBar = new QToolBar(topBar);
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    topLayout->addWidget(toolBar, 0, Qt::AlignVCenter);
    // This stretch pushes the search box to the right end of the top bar.
    topLayout->addStretch(1);
    SearchBox = new QLineEdit(topBar);
    SearchBox->setObjectName(QStringLiteral("SearchBox"));
    SearchBox->setPlaceholderText(QStringLiteral("输入关键字搜索"));
    SearchBox->setClearButtonEnabled(false);
    SearchBox->setFixedWidth(ScaleValue(kSearchBoxWidth));
    // The search icon sits at the box's trailing end. Clicking it and pressing Enter both run
    // SearchBoxInvokeSearch.
    QAction* searchButton = SearchBox->addAction(QIcon(TImageCollection::Render("Search", QSize(32, 32))),
                                                 QLineEdit::TrailingPosition);
    searchButton->setObjectName(QStringLiteral("SearchButton"));
    searchButton->setToolTip(QStringLiteral("搜索"));
    connect(searchButton, &QAction::triggered, this, &TMainForm::SearchBoxInvokeSearch);
    connect(SearchBox, &QLineEdit::returnPressed, this, &TMainForm::SearchBoxInvokeSearch);
    topLayout->addWidget(SearchBox, 0, Qt::AlignVCenter);
    contentLayout->addWidget(topBar);

    // A vertical split: the tree-and-list splitter on top and the result pane below.
    SearchResultSplitter = new TYarroSplitter(Qt::Vertical, content);
    SearchResultSplitter->setObjectName(QStringLiteral("SearchResultSplitter"));
    // Collapsing is allowed here in general; setCollapsible further down keeps the top part from
    // collapsing.
    SearchResultSplitter->setChildrenCollapsible(true);
    contentLayout->addWidget(SearchResultSplitter, 1);

    Splitter = new TYarroSplitter(Qt::Horizontal, SearchResultSplitter);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // Neither the tree pane nor the list can be dragged to zero width.
    Splitter->setChildrenCollapsible(false);
    // A double-click on the splitter handle goes to SplitterDblClick.
    connect(Splitter, &TYarroSplitter::HandleDblClick, this, &TMainForm::SplitterDblClick);
    ContentPanel = new QWidget(Splitter);
    ContentPanel->setObjectName(QStringLiteral("ContentPanel"));
    auto* contentPanelLayout = new QVBoxLayout(ContentPanel);
    contentPanelLayout->setContentsMargins(0, 0, 0, 0);
    TreeView = new TFolderTreeView(ContentPanel);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setModel(FFolderModel);
    TreeView->setHeaderHidden(true);
    TreeView->setRootIsDecorated(false);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setDragEnabled(true);
    TreeView->setAcceptDrops(true);
    TreeView->setDragDropMode(QAbstractItemView::DragDrop);
    TreeView->setDropIndicatorShown(false);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tree view asks these callbacks. The drag-over answer decides whether the hovered node
    // accepts the data, and the drop also receives the drop's global point.
    TreeView->SetOnDragOver([this](const QModelIndex& t, const QMimeData* d) { return TreeViewDragOver(t, d); });
    TreeView->SetOnDragDrop(
        [this](const QModelIndex& t, const QMimeData* d, const QPoint& p) { TreeViewDragDrop(t, d, p); });
    // TreeViewChange follows the current index, so it runs whether the current node changes by
    // mouse or by keyboard.
    connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this, &TMainForm::TreeViewChange);
    connect(TreeView, &QTreeView::doubleClicked, this, &TMainForm::TreeViewDblClick);
    connect(TreeView, &QWidget::customContextMenuRequested, this, &TMainForm::TreeViewContextMenu);
    // With edit triggers off, in-place edits start only from code, and their result arrives
    // through NodeEdited.
    connect(FFolderModel, &TFolderTreeModel::NodeEdited, this, &TMainForm::TreeViewEdited);
    contentPanelLayout->addWidget(TreeView);

    ListView = new QTreeView(Splitter);
    ListView->setObjectName(QStringLiteral("ListView"));
    SetUpReportView(ListView);
    ListView->setModel(FListModel);
    // Several rows can be selected and dragged out, but nothing can be dropped on the list.
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setDragEnabled(true);
    ListView->setDragDropMode(QAbstractItemView::DragOnly);
    ListView->header()->setSectionsClickable(true);
    ListView->header()->setSortIndicatorShown(true);
    // The filter takes Return, Enter, Space, Home and End before the view sees them.
    ListView->installEventFilter(this);
    connect(ListView->header(), &QHeaderView::sectionClicked, this, &TMainForm::ListViewColumnClick);
    connect(ListView->header(), &QHeaderView::sortIndicatorChanged, this, &TMainForm::ListViewSortIndicatorChanged);
    // A double-click goes through ItemInfoAction, the same command as the menu, toolbar and popup
    // entries.
    connect(ListView, &QTreeView::doubleClicked, this, [this] { ItemInfoAction->trigger(); });
    connect(ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        ListViewPopupMenu->popup(ListView->viewport()->mapToGlobal(Pos));
    });
    // Every change of the list's selection recomputes the enabled state of all actions.
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TMainForm::UpdateActionStates);
    Splitter->addWidget(ContentPanel);
    Splitter->addWidget(ListView);
    // On a resize, extra width goes to the list and the tree pane keeps its size.
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);

    SearchResultPanel = new QWidget(SearchResultSplitter);
    SearchResultPanel->setObjectName(QStringLiteral("SearchResultPanel"));
    auto* resultLayout = new QVBoxLayout(SearchResultPanel);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    SearchResultListView = new QTreeView(SearchResultPanel);
    SearchResultListView->setObjectName(QStringLiteral("SearchResultListView"));
    SetUpReportView(SearchResultListView);
    SearchResultListView->setModel(FSearchModel);
    SearchResultListView->setSelectionMode(QAbstractItemView::SingleSelection);
    // The widths are set once, in design pixels; the user can drag them afterwards.
    SearchResultListView->header()->resizeSection(0, ScaleValue(kResultCategoryWidth));
    SearchResultListView->header()->resizeSection(1, ScaleValue(kResultTitleWidth));
    // The filter turns Return and Enter in the result list into a jump to the hit.
    SearchResultListView->installEventFilter(this);
    connect(SearchResultListView, &QTreeView::doubleClicked, this, &TMainForm::SRLocateItemClick);
    connect(SearchResultListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        SearchResultPopupMenu->popup(SearchResultListView->viewport()->mapToGlobal(Pos));
    });
    resultLayout->addWidget(SearchResultListView);
    SearchResultSplitter->addWidget(Splitter);
    SearchResultSplitter->addWidget(SearchResultPanel);
    // The upper part can never collapse, but the result pane can be dragged shut. Every move is
    // reported to SearchResultSplitterMoved.
    SearchResultSplitter->setCollapsible(0, false);
    SearchResultSplitter->setCollapsible(1, true);
    SearchResultSplitter->setStretchFactor(0, 1);
    SearchResultSplitter->setStretchFactor(1, 0);
    connect(SearchResultSplitter, &QSplitter::splitterMoved, this, &TMainForm::SearchResultSplitterMoved);
    // The result pane starts hidden, and its splitter still holds it.
    SearchResultPanel->hide();
    CentralStack->addWidget(content);

    // What a minimized window shows while it waits for the password (no notification area).
    auto* cover = new QWidget(CentralStack);
    cover->setObjectName(QStringLiteral("LockCover"));
    auto* coverLayout = new QVBoxLayout(cover);
    coverLayout->addStretch(1);
    // The lock picture has a fixed 48 by 48 size, not passed through ScaleValue.
    auto* lockImage = new TSvgImage(TImageCollection::ResourcePath(QStringLiteral("Lock")), cover);
    lockImage->setFixedSize(48, 48);
    coverLayout->addWidget(lockImage, 0, Qt::AlignHCenter);
    auto* lockText = new QLabel(QStringLiteral("密码箱已经被锁住了。"), cover);
    coverLayout->addWidget(lockText, 0, Qt::AlignHCenter);
    coverLayout->addStretch(1);
    CentralStack->addWidget(cover);

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    // The status text takes the leftover width. The read-only mark is a permanent widget at the
    // right end and stays hidden until needed.
    statusBar()->addWidget(StatusLabel, 1);
    ReadOnlyLabel = new QLabel(QStringLiteral("只读"), this);
    ReadOnlyLabel->setObjectName(QStringLiteral("ReadOnlyLabel"));
    ReadOnlyLabel->hide();
    statusBar()->addPermanentWidget(ReadOnlyLabel);
    statusBar()->setSizeGripEnabled(true);
}

// The actions are shared by the menu bar, toolbar and popups, so one setEnabled in
// UpdateActionStates changes the command everywhere it appears.
void TMainForm::CreateMenus()
{
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    fileMenu->addActions({NewFileAction, OpenFileAction});
    fileMenu->addSeparator();
    fileMenu->addActions({ImportAction, ExportAction, MergeAction});
    fileMenu->addSeparator();
    fileMenu->addActions({CompactAction, ChgPwdAction});
    fileMenu->addSeparator();
    // Exit has no action object; it is a plain menu entry that calls FileExitItemClick.
    fileMenu->addAction(QStringLiteral("退出(&X)"), this, &TMainForm::FileExitItemClick);

    QMenu* editMenu = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    editMenu->addActions({AddFolderAction, RenameFolderAction, DeleteFolderAction});
    editMenu->addSeparator();
    editMenu->addActions({AddItemAction, DeleteItemAction});
    editMenu->addSeparator();
    editMenu->addAction(ItemInfoAction);
    editMenu->addActions({CopyPwdAction, CopyUserNameAction, CopyOtpAction, OpenLinkAction, MoveToFolderAction});
    editMenu->addSeparator();
    editMenu->addAction(SelectAllAction);

    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("查看(&V)"));
    viewMenu->addAction(ViewSearchResultAction);
    viewMenu->addAction(ShowOtpColumnAction);

    QMenu* toolsMenu = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    toolsMenu->addActions({MinLockAction, StayOnTopAction});
    toolsMenu->addSeparator();
    toolsMenu->addActions({HealthAction, CheckBoxAction, RepairBoxAction});
    toolsMenu->addSeparator();
    toolsMenu->addAction(OptionsAction);

    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    QAction* helpItem = helpMenu->addAction(QStringLiteral("软件说明(&H)..."), this, &TMainForm::HelpHelpItemClick);
    helpItem->setObjectName(QStringLiteral("HelpHelpItem"));
    // F1 belongs to this menu entry, not to an action created elsewhere.
    helpItem->setShortcut(Qt::Key_F1);
    helpMenu->addAction(QStringLiteral("使用须知(&N)..."), this, &TMainForm::HelpNoticeItemClick)
        ->setObjectName(QStringLiteral("HelpNoticeItem"));
    helpMenu->addSeparator();
    helpMenu->addAction(QStringLiteral("访问主页(&W)..."), this, &TMainForm::HelpWebsiteItemClick)
        ->setObjectName(QStringLiteral("HelpWebsiteItem"));
    helpMenu->addAction(QStringLiteral("联系作者(&E)..."), this, &TMainForm::HelpEmailItemClick)
        ->setObjectName(QStringLiteral("HelpEmailItem"));
    helpMenu->addSeparator();
    helpMenu->addAction(QStringLiteral("关于(&A)..."), this, &TMainForm::HelpAboutItemClick)
        ->setObjectName(QStringLiteral("HelpAboutItem"));

    // The toolbar is found by the object name set in CreateLayout. Renaming either side leaves a
    // null pointer here.
    auto* toolBar = findChild<QToolBar*>(QStringLiteral("ToolBar"));
    toolBar->addActions({AddItemAction, DeleteItemAction, ItemInfoAction});
    toolBar->addSeparator();
    toolBar->addAction(MinLockAction);
    toolBar->addSeparator();
    toolBar->addAction(StayOnTopAction);

    TreeViewPopupMenu = new QMenu(this);
    TreeViewPopupMenu->setObjectName(QStringLiteral("TreeViewPopupMenu"));
    TreeViewPopupMenu->addActions({AddFolderAction, AddItemAction});
    TreeViewPopupMenu->addSeparator();
    TreeViewPopupMenu->addActions({RenameFolderAction, DeleteFolderAction});
    TreeViewPopupMenu->addSeparator();
    TreeViewPopupMenu->addActions({FolderMoveUpAction, FolderMoveDownAction});

    ListViewPopupMenu = new QMenu(this);
    ListViewPopupMenu->setObjectName(QStringLiteral("ListViewPopupMenu"));
    // ListViewPopupMenuPopup runs each time, just before the popup appears.
    connect(ListViewPopupMenu, &QMenu::aboutToShow, this, &TMainForm::ListViewPopupMenuPopup);
    ListViewPopupMenu->addAction(ItemInfoAction);
    // The default entry is drawn in bold and is the same command a double-click runs.
    ListViewPopupMenu->setDefaultAction(ItemInfoAction);
    ListViewPopupMenu->addSeparator();
    ListViewPopupMenu->addActions({CopyPwdAction, CopyUserNameAction, CopyOtpAction, OpenLinkAction});
    ListViewPopupMenu->addSeparator();
    ListViewPopupMenu->addActions({AddItemAction, DeleteItemAction});
    ListViewPopupMenu->addSeparator();
    SortSubMenu = ListViewPopupMenu->addMenu(QStringLiteral("排序(&S)"));
    SortSubMenu->setObjectName(QStringLiteral("SortSubMenu"));
    SortSubMenu->addAction(SortItemsByDefaultAction);
    // The separator and both fixed sort actions are tagged with −1 before ListPopSortItemClick
    // runs at each showing of the submenu.
    SortSubMenu->addSeparator()->setData(-1);
    SortSubMenu->addAction(SetCurSortToDefaultAction);
    SortItemsByDefaultAction->setData(-1);
    SetCurSortToDefaultAction->setData(-1);
    connect(SortSubMenu, &QMenu::aboutToShow, this, &TMainForm::ListPopSortItemClick);
    QMenu* moveMenu = ListViewPopupMenu->addMenu(QStringLiteral("移动(&M)"));
    moveMenu->addActions({ItemMoveUpAction, ItemMoveDownAction});
    ListViewPopupMenu->addAction(MoveToFolderAction);

    // The list's optional columns, on a right-click on its header.
    ListHeaderPopupMenu = new QMenu(this);
    ListHeaderPopupMenu->setObjectName(QStringLiteral("ListHeaderPopupMenu"));
    ListHeaderPopupMenu->addAction(ShowOtpColumnAction);
    // The header needs its own policy, since the view's policy does not cover it.
    ListView->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        ListHeaderPopupMenu->popup(ListView->header()->mapToGlobal(Pos));
    });

    DropNodePopupMenu = new QMenu(this);
    DropNodePopupMenu->setObjectName(QStringLiteral("DropNodePopupMenu"));
    DropNodePopupMenu->addAction(QStringLiteral("移为子节点(&S)"), this, &TMainForm::DropNodePopSubItemClick)
        ->setObjectName(QStringLiteral("DropNodePopSubItem"));
    // Unlike the menu's other entries, this one is kept in a field, so other methods can reach it.
    DropNodePopSibItem =
        DropNodePopupMenu->addAction(QStringLiteral("移为相邻节点(&I)"), this, &TMainForm::DropNodePopSibItemClick);
    DropNodePopSibItem->setObjectName(QStringLiteral("DropNodePopSibItem"));
    DropNodePopupMenu->addSeparator();
    // Cancel has no slot: choosing it only closes the menu.
    DropNodePopupMenu->addAction(QStringLiteral("取消(&C)"))->setObjectName(QStringLiteral("DropNodePopCancelItem"));
    connect(DropNodePopupMenu, &QMenu::aboutToShow, this, &TMainForm::DropNodePopupMenuPopup);

    SearchResultPopupMenu = new QMenu(this);
    SearchResultPopupMenu->setObjectName(QStringLiteral("SearchResultPopupMenu"));
    QAction* locate = SearchResultPopupMenu->addAction(SharedImages().Icon(QStringLiteral("Goto")),
                                                       QStringLiteral("跳转到(&G)..."), this,
                                                       &TMainForm::SRLocateItemClick);
    locate->setObjectName(QStringLiteral("SRLocateItem"));
    // The default entry matches the double-click, which also runs SRLocateItemClick.
    SearchResultPopupMenu->setDefaultAction(locate);
    SearchResultPopupMenu->addSeparator();
    SearchResultPopupMenu->addAction(QStringLiteral("隐藏搜索结果栏(&H)"), this, &TMainForm::SRHideSearchResultItemClick)
        ->setObjectName(QStringLiteral("SRHideSearchResultItem"));
}

void TMainForm::CreateTray()
{
    TrayPopupMenu = new QMenu(this);
    TrayPopupMenu->setObjectName(QStringLiteral("TrayPopupMenu"));
    TrayPopShowItem = TrayPopupMenu->addAction(QStringLiteral("显示主窗口(&S)"), this, &TMainForm::TrayPopShowItemClick);
    TrayPopShowItem->setObjectName(QStringLiteral("TrayPopShowItem"));
    // Starts disabled.
    TrayPopShowItem->setEnabled(false);
    TrayPopupMenu->addSeparator();
    TrayPopupMenu->addAction(QStringLiteral("帮助(&H)..."), this, &TMainForm::HelpHelpItemClick);
    TrayPopupMenu->addAction(QStringLiteral("关于(&A)..."), this, &TMainForm::HelpAboutItemClick);
    TrayPopupMenu->addSeparator();
    TrayPopupMenu->addAction(QStringLiteral("退出(&X)"), this, &TMainForm::FileExitItemClick)
        ->setObjectName(QStringLiteral("TrayPopExitItem"));

    YarroTrayIcon = new TYarroTrayIcon(this);
    YarroTrayIcon->setObjectName(QStringLiteral("YarroTrayIcon"));
    YarroTrayIcon->SetIcon(SharedImages().Icon(QStringLiteral("AppIcon")));
    YarroTrayIcon->SetTip(QString::fromUtf8(kProductName));
    YarroTrayIcon->SetPopupMenu(TrayPopupMenu);
    // A click on the tray icon goes to YarroTrayIconClick; the popup menu is handed over above.
    connect(YarroTrayIcon, &TYarroTrayIcon::Click, this, &TMainForm::YarroTrayIconClick);
    YarroTrayIcon->SetVisible(true);
}

void TMainForm::ApplyOptions()
{
    TAppOptionsMgr& options = AppOptionsMgr();
    // Repaints the list so that a changed password mask shows at once.
    FListModel->Repaint();
    // Minutes become milliseconds in 64 bits: 5 gives 300000. 40000 minutes give 2400000000, which
    // is above INT_MAX and is clamped to 2147483647; a negative setting gives 0.
    const int64_t interval = int64_t{60000} * options.ReadInteger(AppOpt::AutoLockMinutes);
    LeaveChecker->SetInterval(static_cast<int>(std::clamp<int64_t>(interval, 0, INT_MAX)));
    ApplyGenPwdOptions(options, PwdGenerator());
    UpdateBrowserLink();
}

TZembraType TMainForm::CurZembraType() const
{
    // The kind comes from the list model, so it follows whichever folder is listed.
    return FListModel->Kind();
}

void TMainForm::UpdateActionStates()
{
    const TFolderNode* node = SelectedNode();
    // With no node selected, level is −1, which fails every level test below.
    const int level = node != nullptr ? node->Level() : -1;
    const bool rowSelected = ListView->selectionModel()->hasSelection();
    const bool writable = !FReadOnly;
    // Level 1 or deeper takes new folders and entries; only level 2 and deeper can be renamed or
    // deleted.
    AddFolderAction->setEnabled(writable && level > 0);
    RenameFolderAction->setEnabled(writable && level > 1);
    DeleteFolderAction->setEnabled(writable && level > 1);
    AddItemAction->setEnabled(writable && level > 0);
    DeleteItemAction->setEnabled(writable && rowSelected);
    // A read-only box still shows its entries in the editor; storing is refused there.
    ItemInfoAction->setEnabled(rowSelected);
    const TZembraType kind = CurZembraType();
    // The copy and link commands depend on the listed kind as well as on a selected row.
    CopyPwdAction->setEnabled(rowSelected && (kind == ztNetItem || kind == ztBankItem));
    CopyUserNameAction->setEnabled(rowSelected && kind == ztNetItem);
    OpenLinkAction->setEnabled(rowSelected && kind == ztNetItem);
    // Every kind's comments may hold a setting; a row without one says so when asked.
    CopyOtpAction->setEnabled(rowSelected);
    MoveToFolderAction->setEnabled(writable && rowSelected);
    // A hidden action's shortcut is dead too, which suits a kind without that field.
    CopyPwdAction->setVisible(kind == ztNetItem || kind == ztBankItem);
    CopyUserNameAction->setVisible(kind == ztNetItem);
    OpenLinkAction->setVisible(kind == ztNetItem);
    ItemMoveUpAction->setEnabled(writable && rowSelected);
    ItemMoveDownAction->setEnabled(writable && rowSelected);
    // Storing the current order as the default changes the box, so it needs a writable box; a
    // selected row is not required.
    SetCurSortToDefaultAction->setEnabled(writable);
    SelectAllAction->setEnabled(FListModel->rowCount() > 0);
    // A folder moves up or down only when it has a sibling on that side.
    FolderMoveUpAction->setEnabled(writable && node != nullptr && node->PrevSibling() != nullptr);
    FolderMoveDownAction->setEnabled(writable && node != nullptr && node->NextSibling() != nullptr);
    CompactAction->setEnabled(writable);
    ChgPwdAction->setEnabled(writable);
    ImportAction->setEnabled(writable);
    // A merge reads attachments, which needs the password: not behind a lock.
    MergeAction->setEnabled(writable && !FSecretsForgotten);
}

void TMainForm::changeEvent(QEvent* Event)
{
    TBaseFormOf<QMainWindow>::changeEvent(Event);
    // Only window-state changes go on from here.
    if (Event->type() != QEvent::WindowStateChange)
        return;
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(Event)->oldState();
    // Only a change into or out of minimized counts. For example, maximized to minimized calls
    // ApplicationEventsMinimize, while maximized to normal calls neither.
    if (isMinimized() && !before.testFlag(Qt::WindowMinimized))
        ApplicationEventsMinimize();
    else if (!isMinimized() && before.testFlag(Qt::WindowMinimized))
        ApplicationEventsRestore();
    // Every state change lets the one-time-code timer decide again whether it should run.
    UpdateOtpTimer();
}

void TMainForm::showEvent(QShowEvent* Event)
{
    TBaseFormOf<QMainWindow>::showEvent(Event);
    // Showing the window lets the code timer start again if its column can be seen.
    UpdateOtpTimer();
}

void TMainForm::hideEvent(QHideEvent* Event)
{
    TBaseFormOf<QMainWindow>::hideEvent(Event);
    // Nothing of the code column can be seen while hidden, so its timer stops.
    OtpTimer->stop();
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    // The close is always accepted. The browser link, cached search texts, code timer and kept
    // one-time settings are all dropped before the program ends.
    Event->accept();
    StopBrowserLink();
    FSearchCache->Clear();
    OtpTimer->stop();
    FListModel->ForgetAllOtp();
    // Closing the main window ends the program (the loop does not end with the last window).
    // Through the one request that ends it: an exit without a running loop would end every
    // event loop started later, so each dialog after it would close at once.
    TerminateApplication();
}

// Runs both as the application-wide filter and as the filter of the two lists. An Esc to a menu or
// the menu bar only records its time; it is never consumed here.
bool TMainForm::eventFilter(QObject* Watched, QEvent* Event)
{    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape &&
        (qobject_cast<QMenu*>(Watched) != nullptr || qobject_cast<QMenuBar*>(Watched) != nullptr)) {
        FMenuEscaped = true;
        FMenuEscapeTick = FClock();
    }

    // Return, Enter and Space go to ListViewKeyPress and are consumed.
    if (Watched == ListView && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
            ListViewKeyPress(key);
            return true;
        }
        // Home and End are consumed only when ListViewHomeEnd reports that it took the key.
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && ListViewHomeEnd(key))
            return true;
    }
    // In the result list, Return and Enter jump to the hit, like a double-click.
    if (Watched == SearchResultListView && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            SRLocateItemClick();
            return true;
        }
    }
    // Everything else goes to the base class.
    return TBaseFormOf<QMainWindow>::eventFilter(Watched, Event);
}
