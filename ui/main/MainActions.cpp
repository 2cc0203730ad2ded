// The main window's actions: one per command, with its caption, shortcut, hint and picture.
// Menus and the toolbar show these actions; their enabling rules are in UpdateActionStates.
#include "ui/main/MainFrm.h"

#include "app/SysDM.h"
#include "ui/main/FolderTreeView.h"

#include <QAction>
#include <QRegularExpression>
#include <QTreeView>

namespace {

// Where a shortcut works: the whole window, or only while the focus is in the tree or the list.
enum TShortcutScope { ssWindow, ssTree, ssList };

// One row of the action table: which TMainForm field receives the action, and how that action is
// set up.
struct TActionDef {
    // A pointer to member, so the loop can store each new action in its own field through
    // this->*Field.
    QAction* TMainForm::*Field;
    // Set as the action's object name, read as Latin-1, so findChild can locate the action by it.
    const char* Name;
    // The UTF-8 menu caption, in which "(&X)" marks the accelerator letter.
    const char* Caption;
    const char* Hint; // null: the caption without its accelerator and dots
    // The name of a picture in SharedImages; null leaves the action without an icon.
    const char* Image;
    // An empty list means no shortcut; SearchAction is the only def with two.
    QList<QKeySequence> Shortcuts;
    // Decides whether the action is added to the window, the tree or the list, and with which
    // shortcut context.
    TShortcutScope Scope;
    // True for ViewSearchResultAction, StayOnTopAction and ShowOtpColumnAction, which toggle a
    // checked state.
    bool Checkable;
};

// "添加条目(&U)..." gives "添加条目".
QString HintOf(const QString& Caption)
{
    // Removes every "(&X)" with exactly one character between "&" and ")", then every "...". For
    // example, "修复(&R)..." becomes "修复", and a caption with neither is returned unchanged.
    QString hint = Caption;
    hint.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    hint.remove(QStringLiteral("..."));
    return hint;
}

} // namespace

// Must run after TreeView and ListView exist, because tree- and list-scoped actions are added to
// them. Every action field is null until this has run.
void TMainForm::CreateActions()
{
    using M = TMainForm;
    // Delete, Ctrl+Up and Ctrl+Down each appear twice, once for the tree and once for the list.
    // Their scopes keep each pair from clashing, since each fires only while its own widget or a
    // child has focus. Five defs give an explicit hint; the rest derive theirs from the caption.
    const TActionDef defs[] = {
        {&M::NewFileAction, "NewFileAction", "新建密码箱(&N)...", "新建数据库", nullptr, {}, ssWindow, false},
        {&M::OpenFileAction, "OpenFileAction", "打开密码箱(&O)...", "打开数据库", nullptr, {}, ssWindow, false},
        {&M::AddFolderAction, "AddFolderAction", "添加目录(&A)", nullptr, "FolderAdd", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)}, ssWindow, false},
        {&M::RenameFolderAction, "RenameFolderAction", "目录改名(&R)", nullptr, nullptr, {Qt::Key_F2}, ssTree, false},
        {&M::DeleteFolderAction, "DeleteFolderAction", "删除目录(&D)", nullptr, nullptr, {Qt::Key_Delete}, ssTree, false},
        {&M::AddItemAction, "AddItemAction", "添加条目(&U)...", nullptr, "Add", {QKeySequence(Qt::CTRL | Qt::Key_N)}, ssWindow, false},
        {&M::DeleteItemAction, "DeleteItemAction", "删除条目(&E)", nullptr, "Delete", {Qt::Key_Delete}, ssList, false},
        {&M::ItemInfoAction, "ItemInfoAction", "详细资料(&I)...", nullptr, "Detail", {}, ssWindow, false},
        {&M::CopyPwdAction, "CopyPwdAction", "复制密码(&C)", nullptr, "Copy", {QKeySequence(Qt::CTRL | Qt::Key_C)}, ssWindow, false},
        {&M::CopyUserNameAction, "CopyUserNameAction", "复制用户名(&B)", nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::Key_B)}, ssWindow, false},
        {&M::OpenLinkAction, "OpenLinkAction", "打开链接(&L)", nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::Key_U)}, ssWindow, false},
        {&M::MoveToFolderAction, "MoveToFolderAction", "移动到(&V)...", nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::Key_M)}, ssWindow, false},
        {&M::SelectAllAction, "SelectAllAction", "全选(&A)", nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::Key_A)}, ssWindow, false},
        {&M::ItemMoveUpAction, "ItemMoveUpAction", "上移(&U)", nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::Key_Up)}, ssList, false},
        {&M::ItemMoveDownAction, "ItemMoveDownAction", "下移(&D)", nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::Key_Down)}, ssList, false},
        {&M::SortItemsByDefaultAction, "SortItemsByDefaultAction", "按缺省方式排序(&D)", nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::Key_D)}, ssWindow, false},
        {&M::SetCurSortToDefaultAction, "SetCurSortToDefaultAction", "将当前顺序设为缺省顺序(&S)", nullptr, nullptr, {}, ssWindow, false},
        {&M::FolderMoveUpAction, "FolderMoveUpAction", "上移(&U)", nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::Key_Up)}, ssTree, false},
        {&M::FolderMoveDownAction, "FolderMoveDownAction", "下移(&D)", nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::Key_Down)}, ssTree, false},
        {&M::SearchAction, "SearchAction", "查找(&F)", nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::Key_F), Qt::Key_F3}, ssWindow, false},
        {&M::ViewSearchResultAction, "ViewSearchResultAction", "搜索结果栏(&S)", nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::Key_R)}, ssWindow, true},
        {&M::MinimizeAction, "MinimizeAction", "最小化(&M)", nullptr, nullptr, {Qt::Key_Escape}, ssWindow, false},
        {&M::MinLockAction, "MinLockAction", "程序锁定(&L)", nullptr, "Lock", {Qt::Key_F4}, ssWindow, false},
        {&M::StayOnTopAction, "StayOnTopAction", "窗口置顶(&T)", nullptr, "Pin", {Qt::Key_F6}, ssWindow, true},
        {&M::OptionsAction, "OptionsAction", "选项(&O)...", nullptr, "Gear", {}, ssWindow, false},
        {&M::CompactAction, "CompactAction", "优化文件大小(&M)", nullptr, nullptr, {}, ssWindow, false},
        {&M::ChgPwdAction, "ChgPwdAction", "更改登录密码(&P)...", nullptr, nullptr, {}, ssWindow, false},
        {&M::HealthAction, "HealthAction", "密码体检(&H)...", nullptr, nullptr, {}, ssWindow, false},
        {&M::CheckBoxAction, "CheckBoxAction", "检查密码箱(&C)", nullptr, nullptr, {}, ssWindow, false},
        {&M::RepairBoxAction, "RepairBoxAction", "修复(&R)...", "修复损坏的密码箱", nullptr, {}, ssWindow, false},
        {&M::ImportAction, "ImportAction", "导入(&I)...", nullptr, nullptr, {}, ssWindow, false},
        {&M::ExportAction, "ExportAction", "导出(&E)...", nullptr, nullptr, {}, ssWindow, false},
        {&M::MergeAction, "MergeAction", "合并(&G)...", "合并密码箱的副本", nullptr, {}, ssWindow, false},
        {&M::CopyOtpAction, "CopyOtpAction", "复制一次性密码(&T)", nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::Key_T)}, ssWindow, false},
        {&M::ShowOtpColumnAction, "ShowOtpColumnAction", "一次性密码列(&O)", "在条目列表中显示一次性密码", nullptr, {}, ssWindow, true},
    };
    // Each def yields one new action, and the order of the table does not matter, because every
    // def names its own field.
    for (const TActionDef& def : defs) {
        // Parented to the window, which deletes the action with itself.
        auto* action = new QAction(QString::fromUtf8(def.Caption), this);
        action->setObjectName(QString::fromLatin1(def.Name));
        // With no explicit hint, the tool tip is the caption run through HintOf.
        const QString hint = def.Hint != nullptr ? QString::fromUtf8(def.Hint) : HintOf(action->text());
        action->setToolTip(hint);
        // The toolbar shows the hint, not the menu caption with its accelerator.
        action->setIconText(HintOf(action->text()));
        // Only defs with an Image get an icon; the rest keep none.
        if (def.Image != nullptr)
            action->setIcon(SharedImages().Icon(QString::fromLatin1(def.Image)));
        // Applied to every def, so an empty list leaves the action with no shortcut.
        action->setShortcuts(def.Shortcuts);
        action->setCheckable(def.Checkable);
        // ssWindow keeps Qt's default window-wide context. The other two scopes narrow it, so the
        // same keys can run different commands in the tree and in the list.
        switch (def.Scope) {
        case ssWindow: addAction(action); break;
        case ssTree:
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            // Added to the widget so its shortcut is registered there, while the window stays the
            // action's parent.
            TreeView->addAction(action);
            break;
        case ssList:
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            ListView->addAction(action);
            break;
        }
        // The only place the field is set; the connect calls below depend on it.
        this->*def.Field = action;
    }

    // Comes after the loop, because that is where each field gets its action. Every def in the
    // table has exactly one connect to a handler named after it with "Execute" appended, so a new
    // action needs both a table row and a connect.
    connect(NewFileAction, &QAction::triggered, this, &TMainForm::NewFileActionExecute);
    connect(OpenFileAction, &QAction::triggered, this, &TMainForm::OpenFileActionExecute);
    connect(AddFolderAction, &QAction::triggered, this, &TMainForm::AddFolderActionExecute);
    connect(RenameFolderAction, &QAction::triggered, this, &TMainForm::RenameFolderActionExecute);
    connect(DeleteFolderAction, &QAction::triggered, this, &TMainForm::DeleteFolderActionExecute);
    connect(AddItemAction, &QAction::triggered, this, &TMainForm::AddItemActionExecute);
    connect(DeleteItemAction, &QAction::triggered, this, &TMainForm::DeleteItemActionExecute);
    connect(ItemInfoAction, &QAction::triggered, this, &TMainForm::ItemInfoActionExecute);
    connect(CopyPwdAction, &QAction::triggered, this, &TMainForm::CopyPwdActionExecute);
    connect(CopyUserNameAction, &QAction::triggered, this, &TMainForm::CopyUserNameActionExecute);
    connect(OpenLinkAction, &QAction::triggered, this, &TMainForm::OpenLinkActionExecute);
    connect(MoveToFolderAction, &QAction::triggered, this, &TMainForm::MoveToFolderActionExecute);
    connect(SelectAllAction, &QAction::triggered, this, &TMainForm::SelectAllActionExecute);
    connect(ItemMoveUpAction, &QAction::triggered, this, &TMainForm::ItemMoveUpActionExecute);
    connect(ItemMoveDownAction, &QAction::triggered, this, &TMainForm::ItemMoveDownActionExecute);
    connect(SortItemsByDefaultAction, &QAction::triggered, this, &TMainForm::SortItemsByDefaultActionExecute);
    connect(SetCurSortToDefaultAction, &QAction::triggered, this, &TMainForm::SetCurSortToDefaultActionExecute);
    connect(FolderMoveUpAction, &QAction::triggered, this, &TMainForm::FolderMoveUpActionExecute);
    connect(FolderMoveDownAction, &QAction::triggered, this, &TMainForm::FolderMoveDownActionExecute);
    // Both of SearchAction's shortcuts, Ctrl+F and F3, run the same handler.
    connect(SearchAction, &QAction::triggered, this, &TMainForm::SearchActionExecute);
    // For the checkable actions here, on StayOnTopAction and ShowOtpColumnAction, triggered also
    // carries the new checked state.
    connect(ViewSearchResultAction, &QAction::triggered, this, &TMainForm::ViewSearchResultActionExecute);
    connect(MinimizeAction, &QAction::triggered, this, &TMainForm::MinimizeActionExecute);
    connect(MinLockAction, &QAction::triggered, this, &TMainForm::MinLockActionExecute);
    connect(StayOnTopAction, &QAction::triggered, this, &TMainForm::StayOnTopActionExecute);
    connect(OptionsAction, &QAction::triggered, this, &TMainForm::OptionsActionExecute);
    connect(CompactAction, &QAction::triggered, this, &TMainForm::CompactActionExecute);
    connect(ChgPwdAction, &QAction::triggered, this, &TMainForm::ChgPwdActionExecute);
    connect(HealthAction, &QAction::triggered, this, &TMainForm::HealthActionExecute);
    connect(CheckBoxAction, &QAction::triggered, this, &TMainForm::CheckBoxActionExecute);
    connect(RepairBoxAction, &QAction::triggered, this, &TMainForm::RepairBoxActionExecute);
    connect(ImportAction, &QAction::triggered, this, &TMainForm::ImportActionExecute);
    connect(ExportAction, &QAction::triggered, this, &TMainForm::ExportActionExecute);
    connect(MergeAction, &QAction::triggered, this, &TMainForm::MergeActionExecute);
    connect(CopyOtpAction, &QAction::triggered, this, &TMainForm::CopyOtpActionExecute);
    connect(ShowOtpColumnAction, &QAction::triggered, this, &TMainForm::ShowOtpColumnActionExecute);
}
