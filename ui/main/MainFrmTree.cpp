// The folder tree: building it from the box, selecting a folder, the folder commands, and drag
// and drop of folders and entries. The tree enforces the rules the password box does not check:
// the box's node and the categories are neither renamed nor deleted nor moved, a folder stays
// below its own category and never goes into its own subtree.
#include "ui/main/MainFrm.h"

#include "boxdata/BoxRules.h"
#include "boxdata/DbFileMgr.h"
#include "boxdata/SearchCache.h"
#include "dataproc/UpdateBracket.h"
#include "services/qt/MessageBox.h"
#include "ui/dialogs/FolderChooseFrm.h"
#include "ui/dialogs/InputFrm.h"
#include "ui/main/DragPayload.h"
#include "ui/main/EntryKindOps.h"
#include "ui/main/FolderTreeModel.h"
#include "ui/main/FolderTreeView.h"
#include "ui/main/ItemList.h"
#include "ui/main/ItemListModel.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <set>

namespace {

// Gap between the sort codes of siblings, so a folder can be placed between two others without
// renumbering: the children get 10, 20, 30 and so on.
constexpr int32_t kSortCodeStep = 10;

std::string U(const QString& Text)
{
    return Text.toStdString();
}

// Levels a subtree spans: 1 for a folder without sub-folders.
int SubtreeHeight(const TFolderNode* Node)
{
    // Recursive: the tallest child subtree plus one, so a folder with a child that has a child
    // gives 3.
    int below = 0;
    for (const auto& child : Node->Children)
        below = std::max(below, SubtreeHeight(child.get()));
    return below + 1;
}

} // namespace

void TMainForm::BuildFolderTree()
{
    // Drawing is held off while every node is recreated, and turned back on at the end.
    TreeView->setUpdatesEnabled(false);
    FFolderModel->Clear();
    TFolderNode* root = AddFolderNode(nullptr, TZembraFolder{0, 0, "密码箱", 0});
    FFolderModel->SetImage(root, QStringLiteral("AppIcon"));

    // Depth first; a folder met twice (a damaged box naming a folder its own ancestor) is
    // shown once.
    std::set<int32_t> shown{0};
    TFolderNode* firstCategory = nullptr;
    // shown starts with the box node's id 0, so no folder listing id 0 adds the box node again.
    // Each folder's children are asked from the store and added depth first.
    std::function<void(TFolderNode*)> addChildren = [&](TFolderNode* Node) {
        TZembraFolders folders;
        DbFileMgr.GetFolderList(Node->Folder.ID, folders);
        for (const TZembraFolder& folder : folders) {
            if (!shown.insert(folder.ID).second)
                continue;
            TFolderNode* child = AddFolderNode(Node, folder);
            // The first category in the store's order is selected at the end, which lists its
            // entries.
            if (Node == root && firstCategory == nullptr)
                firstCategory = child;
            addChildren(child);
        }
    };
    addChildren(root);

    TreeView->expand(FFolderModel->IndexOf(root));
    // Only the box node and the categories are expanded; deeper folders start collapsed.
    for (const auto& category : root->Children)
        TreeView->expand(FFolderModel->IndexOf(category.get()));
    if (firstCategory != nullptr)
        SelectNode(firstCategory);
    TreeView->scrollTo(FFolderModel->IndexOf(root));
    TreeView->setUpdatesEnabled(true);
}

TFolderNode* TMainForm::AddFolderNode(TFolderNode* ParentNode, const TZembraFolder& Folder)
{
    return FFolderModel->AddNode(ParentNode, Folder);
}

TFolderNode* TMainForm::FindFolderNode(int32_t FolderID) const
{
    return FFolderModel->FindNode(FolderID);
}

QString TMainForm::GetFolderName(int32_t FolderID) const
{
    const TFolderNode* node = FindFolderNode(FolderID);
    return node != nullptr ? QString::fromStdString(node->Folder.Name) : QString();
}

// Walks up from the folder to just below the box node, for example "A/B/C" for folder C in B in
// category A. An unknown id gives an empty string.
QString TMainForm::GetFolderPath(int32_t FolderID) const
{
    QStringList names;
    for (const TFolderNode* node = FindFolderNode(FolderID); node != nullptr && node->Level() >= 1; node = node->Parent)
        names.prepend(QString::fromStdString(node->Folder.Name));
    return names.join(QLatin1Char('/'));
}

// Starts from Node's parent, so a node is not its own descendant.
bool TMainForm::IsDescendantOf(const TFolderNode* Node, const TFolderNode* Ancestor)
{
    for (const TFolderNode* p = Node->Parent; p != nullptr; p = p->Parent)
        if (p == Ancestor)
            return true;
    return false;
}

// The new folder goes after the last child: that child's code plus the step, or the step alone
// when the folder has no children.
int32_t TMainForm::GetNewFolderSortCode(const TFolderNode* Node)
{
    const TFolderNode* last = Node->LastChild();
    return last != nullptr ? last->Folder.SortCode + kSortCodeStep : kSortCodeStep;
}

// Computed in 64 bits so that a + b cannot overflow. Examples: codes 10 and 20 give 15, while 10
// and 11 leave no room and give false. With no next sibling, 10 gives 20, and a code within the
// step of INT32_MAX gives false.
bool TMainForm::CalcSiblingSortCode(const TFolderNode* Dest, const TFolderNode* Next, int32_t& Code)
{
    const int64_t a = Dest->Folder.SortCode;
    int64_t code = 0;
    if (Next == nullptr) {
        code = a + kSortCodeStep;
    } else {
        const int64_t b = Next->Folder.SortCode;
        if (b - a <= 1)
            return false;
        code = (a + b) / 2; // integer division rounds toward zero
    }
    if (code > INT32_MAX)
        return false; // no room above the last code: renumbering makes some
    Code = static_cast<int32_t>(code);
    return true;
}

// Numbers the children 10, 20, 30 in their current order, both in the nodes and in the store, all
// inside one update bracket.
void TMainForm::RenumberFolderSortCodes(TFolderNode* Node)
{
    TUpdateBracket<TDbFileMgr> update(DbFileMgr);
    int32_t code = 0;
    for (const auto& child : Node->Children) {
        code += kSortCodeStep;
        child->Folder.SortCode = code;
        DbFileMgr.ModifyFolderSortCode(child->Folder.ID, code);
    }
}

// Climbs to the level-1 category. A category whose folder id equals ztNetItem or ztBankItem holds
// that kind; every other category holds ztCommItem.
TZembraType TMainForm::GetNodeZembraType(const TFolderNode* Node)
{
    if (Node == nullptr || Node->Level() <= 0)
        return ztNetItem; // the box's node lists web entries
    const TFolderNode* category = Node;
    while (category->Level() > 1)
        category = category->Parent;
    switch (category->Folder.ID) {
    case ztNetItem: return ztNetItem;
    case ztBankItem: return ztBankItem;
    default: return ztCommItem;
    }
}

TFolderNode* TMainForm::SelectedNode() const
{
    return FFolderModel->NodeOf(TreeView->currentIndex());
}

void TMainForm::SelectNode(TFolderNode* Node)
{
    const QModelIndex index = FFolderModel->IndexOf(Node);
    TreeView->setCurrentIndex(index);
    TreeView->scrollTo(index);
}

void TMainForm::TreeViewChange()
{
    // With no current node the list is left as it is, but the action states are still updated.
    if (TFolderNode* node = SelectedNode()) {
        FCurFolderID = node->Folder.ID;
        LoadItemList(node);
    }
    UpdateActionStates();
}

void TMainForm::TreeViewEdited(TFolderNode* Node, const QString& Text)
{
    // The box node and the categories (levels 0 and 1) keep their names. An empty text keeps the
    // old caption.
    if (Node->Level() <= 1)
        return;
    const QString name = Text.isEmpty() ? Node->Caption : Text;
    DbFileMgr.ModifyFolder(Node->Folder.ID, U(name));
    Node->Folder.Name = U(name);
    FFolderModel->SetCaption(Node, name);
    // The siblings are sorted again after the new name is stored.
    FFolderModel->SortChildren(Node->Parent);
}

void TMainForm::TreeViewDblClick()
{
    const TFolderNode* node = SelectedNode();
    // Only a folder without sub-folders adds an entry on double-click.
    if (node != nullptr && node->Children.empty() && AddItemAction->isEnabled())
        AddItemAction->trigger();
}

void TMainForm::TreeViewContextMenu(const QPoint& Pos)
{
    TreeViewPopupMenu->popup(TreeView->viewport()->mapToGlobal(Pos));
}

bool TMainForm::TreeViewDragOver(const QModelIndex& Target, const QMimeData* Data)
{
    const TFolderNode* target = FFolderModel->NodeOf(Target);
    if (target == nullptr || FReadOnly)
        return false;
    // Only a folder below a category can be dragged, and only onto a node other than the box node.
    // The target must not lie inside the dragged subtree and must hold the same kind. A drop on
    // itself passes here and is ignored at the drop.
    if (const auto folder = DraggedFolder(Data)) {
        const TFolderNode* dragged = FindFolderNode(*folder);
        return dragged != nullptr && dragged->Level() >= 2 && target->Level() >= 1 && !IsDescendantOf(target, dragged) &&
               GetNodeZembraType(dragged) == GetNodeZembraType(target);
    }
    // Entries can be dropped only on a folder of the listed kind, and only when the dragged kind
    // is that kind too.
    if (const auto kind = DraggedEntries(Data))
        return *kind == CurZembraType() && GetNodeZembraType(target) == CurZembraType();
    return false;
}

void TMainForm::TreeViewDragDrop(const QModelIndex& Target, const QMimeData* Data, const QPoint& GlobalPos)
{
    TFolderNode* target = FFolderModel->NodeOf(Target);
    // The drop runs the same test again rather than trusting the earlier drag-over answer.
    if (target == nullptr || !TreeViewDragOver(Target, Data))
        return;
    if (DraggedEntries(Data)) {
        DropEntriesOnNode(target);
        return;
    }
    TFolderNode* dragged = FindFolderNode(*DraggedFolder(Data));
    if (dragged == target)
        return;
    // Kept as model indexes for the popup's handlers, which look the nodes up again and return
    // when either is gone.
    FDropSrcNode = FFolderModel->IndexOf(dragged);
    FDropDestNode = Target;
    DropNodePopupMenu->popup(GlobalPos);
}

void TMainForm::DropEntriesOnNode(TFolderNode* Target)
{
    // What moves is the current selection; the dragged data only supplied the kind.
    if (SelectedRows().empty() || !AskConfirmation(this, QStringLiteral("真的移动所选中的条目吗？")))
        return;
    MoveSelectedEntries(Target);
}

void TMainForm::MoveSelectedEntries(TFolderNode* Target)
{
    // The store moves first, then the search cache is told, then the list shows the result.
    const TIntegerAry ids = SelectedItemIDs();
    if (ids.empty())
        return;
    MoveEntries(CurZembraType(), ids, Target->Folder.ID);
    FSearchCache->Moved(CurZembraType(), ids, Target->Folder.ID);
    if (Target->Folder.ID == FCurFolderID) {
        // They stay in the listed folder, now after its other entries: list them there.
        LoadItemList(SelectedNode());
    } else {
        // Rows are found by id one at a time, because each deletion shifts the rows after it.
        for (int32_t id : ids)
            FItemList->Delete(FItemList->IndexOfID(id));
        SetListRowCount(FItemList->Count());
        UpdateStatusText();
    }
    UpdateActionStates();
}

void TMainForm::MoveToFolderActionExecute()
{
    const TZembraType kind = CurZembraType();
    if (SelectedRows().empty() || FFolderModel->Root() == nullptr)
        return;
    // The folders that hold this kind: its category and everything below it.
    TFolderChoices choices;
    // Each choice carries its parent's id, and a category gets -1, so the dialog can show the
    // folders as a tree.
    std::function<void(const TFolderNode*, int32_t)> offer = [&](const TFolderNode* Node, int32_t ParentID) {
        choices.push_back(TFolderChoice{Node->Folder.ID, ParentID, Node->Caption});
        for (const auto& child : Node->Children)
            offer(child.get(), Node->Folder.ID);
    };
    for (const auto& category : FFolderModel->Root()->Children)
        if (GetNodeZembraType(category.get()) == kind)
            offer(category.get(), -1);
    int32_t folderID = FCurFolderID;
    if (!ShowFolderChooseForm(QStringLiteral("移动到"), choices, folderID))
        return;
    // The chosen folder is looked up again and must still hold the listed kind before anything
    // moves.
    if (TFolderNode* target = FindFolderNode(folderID); target != nullptr && GetNodeZembraType(target) == kind)
        MoveSelectedEntries(target);
}

void TMainForm::DropNodePopupMenuPopup()
{
    const TFolderNode* dest = FFolderModel->NodeOf(FDropDestNode);
    // Placing a folder beside another is offered only below a category, because the siblings of a
    // category are the other categories.
    DropNodePopSibItem->setEnabled(dest != nullptr && dest->Level() > 1);
}

bool TMainForm::FitsBelowFolder(const TFolderNode* Parent, int Height)
{
    // The parent's level plus the height of the moved subtree must not exceed kMaxFolderLevel. For
    // example, a parent at level 3 takes a two-level subtree only when 5 is within the limit.
    if (DbFileMgr.GetFolderLevel(Parent->Folder.ID) + Height <= kMaxFolderLevel)
        return true;
    ShowWarning(this, QString::fromStdString(FolderLevelMessageZh(U(Parent->Caption))));
    return false;
}

void TMainForm::DropNodePopSubItemClick()
{
    TFolderNode* src = FFolderModel->NodeOf(FDropSrcNode);
    TFolderNode* dest = FFolderModel->NodeOf(FDropDestNode);
    if (src == nullptr || dest == nullptr || src == dest)
        return;
    if (!FitsBelowFolder(dest, SubtreeHeight(src)))
        return;
    DbFileMgr.MoveFolder(src->Folder.ID, dest->Folder.ID);
    // The node's record follows the store: the new parent and the code the store gave it, so a
    // later sort of that level keeps it where it is shown.
    TZembraFolders children;
    // The store sets the moved folder's sort code, so the code is read back from the new parent's
    // list.
    DbFileMgr.GetFolderList(dest->Folder.ID, children);
    for (const TZembraFolder& f : children)
        if (f.ID == src->Folder.ID)
            src->Folder.SortCode = f.SortCode;
    src->Folder.ParentID = dest->Folder.ID;
    // The node goes last among its new siblings.
    FFolderModel->MoveNode(src, dest, static_cast<int>(dest->Children.size()));
    TreeView->expand(FFolderModel->IndexOf(dest));
    TreeView->scrollTo(FFolderModel->IndexOf(src));
    UpdateActionStates();
}

void TMainForm::DropNodePopSibItemClick()
{
    TFolderNode* src = FFolderModel->NodeOf(FDropSrcNode);
    TFolderNode* dest = FFolderModel->NodeOf(FDropDestNode);
    if (src == nullptr || dest == nullptr || src == dest || dest->Level() <= 1)
        return;
    TFolderNode* next = dest->NextSibling();
    // A folder already just after dest stays where it is.
    if (next == src)
        return;
    TFolderNode* parent = dest->Parent;
    // A move within the same parent does not change any depth, so the depth check is needed only
    // for a new parent.
    if (src->Parent != parent && !FitsBelowFolder(parent, SubtreeHeight(src)))
        return;
    // One bracket covers the renumbering, the move and the new code.
    TUpdateBracket<TDbFileMgr> update(DbFileMgr);
    int32_t code = 0;
    // When the codes leave no room, the siblings are renumbered and the code is tried once more.
    // For example, dest 10 and next 11 become 10 and 20, which gives 15. If it still fails the
    // folder is not moved.
    if (!CalcSiblingSortCode(dest, next, code)) {
        RenumberFolderSortCodes(parent);
        if (!CalcSiblingSortCode(dest, next, code))
            return;
    }
    if (src->Parent != parent) {
        DbFileMgr.MoveFolder(src->Folder.ID, parent->Folder.ID);
        src->Folder.ParentID = parent->Folder.ID;
        // The node is added at the end first; SortChildren then places it by its new code.
        FFolderModel->MoveNode(src, parent, static_cast<int>(parent->Children.size()));
    }
    DbFileMgr.ModifyFolderSortCode(src->Folder.ID, code);
    src->Folder.SortCode = code;
    FFolderModel->SortChildren(parent);
    TreeView->scrollTo(FFolderModel->IndexOf(src));
    UpdateActionStates();
}

void TMainForm::AddFolderActionExecute()
{
    TFolderNode* node = SelectedNode();
    if (node == nullptr || node->Level() < 1)
        return;
    if (!FitsBelowFolder(node, 1))
        return;
    QString name;
    if (!ShowFolderNameForm(QStringLiteral("添加目录"), QStringLiteral("请输入目录名："), name))
        return;
    if (name.isEmpty())
        name = QStringLiteral("新建目录");
    // The id starts at 0 and is filled in by AddFolder.
    TZembraFolder folder{0, node->Folder.ID, U(name), GetNewFolderSortCode(node)};
    DbFileMgr.AddFolder(folder, folder.ID);
    TFolderNode* added = AddFolderNode(node, folder);
    TreeView->expand(FFolderModel->IndexOf(node));
    SelectNode(added);
}

void TMainForm::RenameFolderActionExecute()
{
    const TFolderNode* node = SelectedNode();
    if (node != nullptr && node->Level() > 1)
        TreeView->edit(FFolderModel->IndexOf(node));
}

void TMainForm::DeleteFolderActionExecute()
{
    TFolderNode* node = SelectedNode();
    if (node == nullptr || node->Level() <= 1)
        return;
    if (!AskConfirmation(this, QStringLiteral("真的删除目录 ") + node->Caption + QStringLiteral(" 吗？")))
        return;
    // The store deletes the folder together with its sub-folders.
    DbFileMgr.DeleteFolder(node->Folder.ID);
    // Its entries went with it, and with its sub-folders' too: the search reads the box again.
    FSearchCache->Clear();
    // The view makes a neighbour current as the node goes, which lists its entries.
    FFolderModel->RemoveNode(node);
    // The neighbour the view made current is selected again, which scrolls it into view.
    if (TFolderNode* current = SelectedNode())
        SelectNode(current);
    UpdateActionStates();
}

void TMainForm::FolderMoveUpActionExecute()
{
    TFolderNode* node = SelectedNode();
    TFolderNode* prev = node != nullptr ? node->PrevSibling() : nullptr;
    if (prev == nullptr)
        return;
    // The model is reordered first, then the codes are renumbered from the new order, which writes
    // that order to the store.
    FFolderModel->MoveNode(node, node->Parent, prev->Row());
    RenumberFolderSortCodes(node->Parent);
    UpdateActionStates();
}

void TMainForm::FolderMoveDownActionExecute()
{
    TFolderNode* node = SelectedNode();
    TFolderNode* next = node != nullptr ? node->NextSibling() : nullptr;
    if (next == nullptr)
        return;
    const TFolderNode* afterNext = next->NextSibling();
    // The node is placed before the sibling that follows next, or at the end when next is the last
    // child.
    const int row = afterNext != nullptr ? afterNext->Row() : static_cast<int>(node->Parent->Children.size());
    FFolderModel->MoveNode(node, node->Parent, row);
    RenumberFolderSortCodes(node->Parent);
    UpdateActionStates();
}
