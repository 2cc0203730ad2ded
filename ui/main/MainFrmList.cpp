// The entry list: loading a folder's entries, sorting and reordering them, remembering the
// selection across a reorder, and the entry commands through the editors.
#include "ui/main/MainFrm.h"

#include "boxdata/DbFileMgr.h"
#include "boxdata/SearchCache.h"
#include "dataproc/UpdateBracket.h"
#include "services/qt/MessageBox.h"
#include "services/qt/SecretClipboard.h"
#include "services/qt/ShellLaunch.h"
#include "ui/dialogs/AttachList.h"
#include "ui/dialogs/BankItemFrm.h"
#include "ui/dialogs/CommItemFrm.h"
#include "ui/components/SecretEdit.h"
#include "ui/dialogs/NetItemFrm.h"
#include "ui/main/EntryKindOps.h"
#include "ui/main/FolderTreeModel.h"
#include "ui/main/ItemList.h"
#include "ui/main/ItemListModel.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeView>

#include <type_traits>
#include <unordered_set>

namespace {

// Sort codes are stored in steps of this size: a stored order of four entries is written as 10,
// 20, 30 and 40, and a new entry gets the folder's highest code plus 10.
constexpr int32_t kSortCodeStep = 10;

// The cast is unchecked, so it needs FItemList to have been loaded for the same kind as TItem;
// every caller here first checks CurZembraType or goes through a switch on it.
template <class TItem>
typename TEntryKind<TItem>::TList& ListOf(TItemList& List)
{
    return static_cast<typename TEntryKind<TItem>::TList&>(List);
}

} // namespace

// ---- loading and drawing ----

void TMainForm::LoadItemList(TFolderNode* Node)
{
    const TZembraType kind = GetNodeZembraType(Node);
    std::unique_ptr<TItemList> list = LoadItemsOf(kind, Node->Folder.ID);
    // The model is detached before the move destroys the old list, so it never reads a list that
    // is gone, and it is attached again only once the columns suit the new kind.
    FListModel->SetItemList(nullptr);
    FItemList = std::move(list);
    UpdateListColumns(kind);
    FListModel->SetItemList(FItemList.get());
    SetListRowCount(FItemList->Count());
    ListView->header()->setSortIndicator(-1, Qt::AscendingOrder); // listed in the stored order
    // The first row becomes current without being selected (NoUpdate); ListViewHomeEnd deals with
    // what this leaves for the Home key.
    if (FItemList->Count() > 0) {
        const QModelIndex first = FListModel->index(0, 0);
        ListView->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        ListView->scrollTo(first);
    }
    FListModel->Repaint();
    UpdateStatusText();
}

void TMainForm::UpdateListColumns(TZembraType Kind)
{
    // Columns and widths are rebuilt only when the kind changes, so widths the user set stay while
    // moving between folders of the same kind.
    if (Kind == FListModel->Kind())
        return;
    FListModel->SetKind(Kind);
    const auto& columns = FListModel->Columns();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        ListView->header()->resizeSection(i, ScaleValue(columns[i].Width));
}

void TMainForm::SetListRowCount(int Count)
{
    FListModel->SetRowCount(Count);
    UpdateOtpTimer();
}

void TMainForm::UpdateStatusText()
{
    // The count comes from the model's rows, and the label is emptied when there are none.
    const int count = FListModel->rowCount();
    StatusLabel->setText(count > 0 ? QStringLiteral("当前列表中共 %1 个条目").arg(count) : QString());
}

// ---- selection ----

std::vector<int> TMainForm::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : ListView->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Callers rely on ascending order: MoveSelectedRows reads front() and back() as the top and
    // bottom selected rows, and FirstSelectedRow takes front().
    std::sort(rows.begin(), rows.end());
    return rows;
}

TIntegerAry TMainForm::SelectedItemIDs() const
{
    TIntegerAry ids;
    for (int row : SelectedRows())
        ids.push_back(FItemList->GetID(row));
    return ids;
}

int TMainForm::FirstSelectedRow() const
{
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

void TMainForm::SelectOnlyRow(int Row)
{
    const QModelIndex index = FListModel->index(Row, 0);
    ListView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ListView->scrollTo(index);
}

void TMainForm::SaveListSelection()
{
    // IDs are kept rather than row numbers, so the selection can be found again after the rows
    // have been reordered; -1 stands for no current row.
    FSaveSelItemIDs = SelectedItemIDs();
    const QModelIndex focused = ListView->selectionModel()->currentIndex();
    FSaveFocItemID = focused.isValid() ? FItemList->GetID(focused.row()) : -1;
}

void TMainForm::RestoreListSelection()
{
    const std::unordered_set<int32_t> selected(FSaveSelItemIDs.begin(), FSaveSelItemIDs.end());
    const int columns = FListModel->columnCount() - 1;
    QItemSelection selection;
    int first = -1;
    const int rows = FItemList->Count();
    // The walk goes one row past the end so that a run reaching the last row is still closed. Each
    // run of selected rows becomes one range over all columns: with 6 rows and saved ids at rows
    // 2, 3 and 5, it yields 2–3 and, at row 6, 5–5.
    for (int row = 0; row <= rows; ++row) {
        const bool on = row < rows && selected.count(FItemList->GetID(row)) > 0;
        if (on && first < 0)
            first = row;
        if (!on && first >= 0) {
            selection.select(FListModel->index(first, 0), FListModel->index(row - 1, columns));
            first = -1;
        }
    }
    QItemSelectionModel* model = ListView->selectionModel();
    const int focused = FSaveFocItemID != -1 ? FItemList->IndexOfID(FSaveFocItemID) : -1;
    // The current index is set with NoUpdate before the selection, so it does not alter the
    // selection that ClearAndSelect then puts in place of the old one.
    model->setCurrentIndex(focused >= 0 ? FListModel->index(focused, 0) : QModelIndex(), QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    // The view scrolls only when exactly one entry was selected, and only if that entry is still
    // listed.
    if (FSaveSelItemIDs.size() == 1) {
        const int row = FItemList->IndexOfID(FSaveSelItemIDs.front());
        if (row >= 0)
            ListView->scrollTo(FListModel->index(row, 0));
    }
    FListModel->Repaint();
}

// ---- order ----

void TMainForm::SaveItemSortCodes()
{
    // All the sort-code writes happen inside one update bracket, so they form a single change, and
    // every row is renumbered even if only one of them moved.
    TUpdateBracket<TDbFileMgr> update(DbFileMgr);
    const TZembraType kind = CurZembraType();
    for (int i = 0; i < FItemList->Count(); ++i) {
        const int32_t code = (i + 1) * kSortCodeStep;
        ModifyEntrySortCode(kind, FItemList->GetID(i), code);
        // The records follow, so the default order after this is the stored one.
        FItemList->SetSortCode(i, code);
    }
}

void TMainForm::ListViewColumnClick(int Column)
{
    // The codes change every few seconds: an order by them would be gone at once.
    if (Column < 0 || Column >= FListModel->columnCount() || Column == FListModel->OtpColumn())
        return;
    SaveListSelection();
    // The tag holds the direction of the next click: a column whose tag is not smDesc sorts
    // ascending and then gets smDesc, so clicking it again sorts descending.
    const int tag = FListModel->ColumnTag(Column);
    FItemList->Sort(tag == smDesc ? smDesc : smInc, Column);
    FListModel->SetColumnTag(Column, tag == smDesc ? smInc : smDesc);
    ListView->header()->setSortIndicator(Column, tag == smDesc ? Qt::DescendingOrder : Qt::AscendingOrder);
    RestoreListSelection();
}

void TMainForm::ListViewSortIndicatorChanged(int Column, Qt::SortOrder Order)
{
    // Every indicator except one on the code column is recorded, including -1 for none. One on the
    // code column is replaced by the last recorded indicator, with the header's signals blocked so
    // that this handler is not entered again.
    if (Column < 0 || Column != FListModel->OtpColumn()) {
        FSortIndicatorColumn = Column;
        FSortIndicatorOrder = Order;
        return;
    }
    const QSignalBlocker quiet(ListView->header());
    ListView->header()->setSortIndicator(FSortIndicatorColumn, FSortIndicatorOrder);
}

void TMainForm::SortMenuItemClick(int Column)
{
    ListViewColumnClick(Column);
}

void TMainForm::ListPopSortItemClick()
{
    // Every action whose data reads 0 or more is dropped and built again from the current kind's
    // columns; deleteLater leaves the object alive until control returns to the event loop.
    for (QAction* action : SortSubMenu->actions())
        if (action->data().toInt() >= 0) {
            SortSubMenu->removeAction(action);
            action->deleteLater();
        }
    const auto& columns = FListModel->Columns();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        if (i == FListModel->OtpColumn())
            continue;
        auto* item = new QAction(QStringLiteral("按 “%1” 排序").arg(columns[i].Caption), SortSubMenu);
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] { SortMenuItemClick(i); });
        // The action is inserted before the action at index i+1, or appended when there is none,
        // because value() returns null there.
        SortSubMenu->insertAction(SortSubMenu->actions().value(i + 1), item);
    }
}

void TMainForm::SortItemsByDefaultActionExecute()
{
    SaveListSelection();
    // The rows go back to their stored order and the indicator is cleared, as after loading.
    FItemList->SortBySortCode();
    ListView->header()->setSortIndicator(-1, Qt::AscendingOrder);
    RestoreListSelection();
}

void TMainForm::SetCurSortToDefaultActionExecute()
{
    // Whatever order is shown now, from a column sort or from moves, is written as the stored
    // order.
    SaveItemSortCodes();
}

void TMainForm::ItemMoveUpActionExecute()
{
    MoveSelectedRows(-1);
}

void TMainForm::ItemMoveDownActionExecute()
{
    MoveSelectedRows(1);
}

void TMainForm::MoveSelectedRows(int Step)
{
    const std::vector<int> rows = SelectedRows();
    const int count = FItemList->Count();
    // Nothing moves when any selected row already sits at the end it would move past, so a block
    // of rows never splits against the edge.
    if (rows.empty() || (Step < 0 && rows.front() == 0) || (Step > 0 && rows.back() == count - 1))
        return; // a selected row at that end already: nothing moves, nothing is stored
    SaveListSelection();
    // The selection marks stay at their positions during the walk, so a block of selected rows
    // moves together.
    if (Step < 0) {
        // Moving up goes from the top and moving down from the bottom, so each row moves into a
        // place its neighbour has just left: rows 2 and 3 moving up become 2→1 and then 3→2.
        for (int row : rows)
            FItemList->Move(row, row - 1);
    } else {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            FItemList->Move(*it, *it + 1);
    }
    // The selection is restored by ID before the codes are stored, and SaveItemSortCodes then
    // writes the new positions as 10, 20, and so on.
    RestoreListSelection();
    SaveItemSortCodes();
}

// ---- menus and keys ----

void TMainForm::ListViewKeyPress(QKeyEvent*)
{
    // The key opens the selected entry's editor only when its action is enabled.
    if (ItemInfoAction->isEnabled())
        ItemInfoAction->trigger();
}

bool TMainForm::ListViewHomeEnd(QKeyEvent* Event)
{
    // The view only moves the current row, and not at all when it is there already (the first
    // row is current after loading), so Home would leave the first entry unselected.
    if (Event->modifiers() != Qt::NoModifier || FListModel->rowCount() == 0)
        return false;
    // Returning true marks the key as handled, so the view does not also move the current row.
    SelectOnlyRow(Event->key() == Qt::Key_Home ? 0 : FListModel->rowCount() - 1);
    return true;
}

void TMainForm::ListViewPopupMenuPopup()
{
    // Only the commands of the listed kind; the menu bar's edit menu follows the same rule.
    UpdateActionStates();
}

// ---- entry commands ----

template <class TItem>
bool TMainForm::AddItemOf(TItem& Item, const std::function<void(int32_t ID)>& StoreAlso)
{
    // When the listed kind differs from the item's kind, nothing is stored and false is returned.
    // Otherwise the entry goes into the current folder after every stored entry: with a highest
    // code of 30, it gets 40.
    if (CurZembraType() != TEntryKind<TItem>::Kind)
        return false;
    {
        // The entry and what goes with it are one change.
        TUpdateBracket<TDbFileMgr> update(DbFileMgr);
        Item.FolderID = FCurFolderID;
        Item.SortCode = TEntryKind<TItem>::MaxSortCode(FCurFolderID) + kSortCodeStep;
        Item.Deleted = false;
        TEntryKind<TItem>::Add(Item, Item.ID);
        if (StoreAlso)
            StoreAlso(Item.ID);
    }
    // The search cache is refreshed after the bracket has closed, and the new entry is appended as
    // the last row and selected alone.
    FSearchCache->Refresh(TEntryKind<TItem>::Kind, {Item.ID});
    ListOf<TItem>(*FItemList).Add(Item);
    SetListRowCount(FItemList->Count());
    SelectOnlyRow(FItemList->Count() - 1);
    UpdateStatusText();
    UpdateActionStates();
    return true;
}

bool TMainForm::AddNetItem(TZmbNetItem& Item)
{
    return AddItemOf(Item);
}

bool TMainForm::AddBankItem(TZmbBankItem& Item)
{
    return AddItemOf(Item);
}

bool TMainForm::AddCommItem(TZmbCommItem& Item, TAttachList& AttachList)
{
    // The attachments are stored under the ID that the new entry has just received, inside the
    // same bracket.
    return AddItemOf(Item, [&AttachList](int32_t ID) { AttachList.AddToDb(ID); });
}

void TMainForm::AddItemActionExecute()
{
    switch (CurZembraType()) {
    case ztNetItem: {
        TZmbNetItem item;
        ShowNetItemForm(true, item);
        break;
    }
    case ztBankItem: {
        TZmbBankItem item;
        ShowBankItemForm(true, item);
        break;
    }
    case ztCommItem: {
        TZmbCommItem item;
        TAttachList attachments;
        ShowCommItemForm(true, item, attachments);
        break;
    }
    default: break;
    }
}

void TMainForm::DeleteItemActionExecute()
{
    // The IDs are taken before anything is deleted. Each row is then found again by its ID,
    // because every Delete shifts the rows that follow it.
    const TIntegerAry ids = SelectedItemIDs();
    if (ids.empty() || !AskConfirmation(this, QStringLiteral("真的删除所选中的条目吗？")))
        return;
    {
        TUpdateBracket<TDbFileMgr> update(DbFileMgr);
        for (int32_t id : ids)
            DeleteEntry(CurZembraType(), id);
    }
    FSearchCache->Refresh(CurZembraType(), ids);
    for (int32_t id : ids) {
        FListModel->ForgetOtp(id);
        FItemList->Delete(FItemList->IndexOfID(id));
    }
    SetListRowCount(FItemList->Count());
    FListModel->Repaint();
    UpdateStatusText();
    UpdateActionStates();
}

template <class TItem>
void TMainForm::EditItemOf(int Row)
{
    auto& list = ListOf<TItem>(*FItemList);
    // The editor works on a copy. When the editor is cancelled, or the box is read-only
    // (CheckWritable then warns), the list and the box are left as they were.
    const TItem original = list.GetItems(Row);
    TItem item = original;
    if constexpr (std::is_same_v<TItem, TZmbCommItem>) {
        TAttachList attachments;
        attachments.LoadFromDb(original.ID);
        if (!ShowCommItemForm(false, item, attachments, FReadOnly) || !CheckWritable())
            return;
        // The text and the attachment changes of a common entry are stored inside one bracket.
        TUpdateBracket<TDbFileMgr> update(DbFileMgr);
        DbFileMgr.ModifyCommItem(original.ID, item);
        attachments.ApplyToDb(original.ID);
    } else if constexpr (std::is_same_v<TItem, TZmbNetItem>) {
        if (!ShowNetItemForm(false, item, FReadOnly) || !CheckWritable())
            return;
        DbFileMgr.ModifyNetItem(original.ID, item);
    } else {
        if (!ShowBankItemForm(false, item, FReadOnly) || !CheckWritable())
            return;
        DbFileMgr.ModifyBankItem(original.ID, item);
    }
    FSearchCache->Refresh(TEntryKind<TItem>::Kind, {original.ID});
    // The editors change only the texts; the entry keeps its place.
    item.ID = original.ID;
    item.FolderID = original.FolderID;
    item.SortCode = original.SortCode;
    item.Deleted = original.Deleted;
    list.SetItems(Row, item);
    // As on deletion, the model is told to forget what it held for this ID once the entry has
    // changed.
    FListModel->ForgetOtp(original.ID);
    FListModel->Repaint();
}

bool TMainForm::CheckWritable()
{
    if (!FReadOnly)
        return true;
    ShowWarning(this, ReadOnlyBoxText() + QStringLiteral("\r所做的修改没有保存。"));
    return false;
}

void TMainForm::ItemInfoActionExecute()
{
    // Only the first (lowest) selected row is opened, even when several rows are selected.
    const int row = FirstSelectedRow();
    if (row < 0)
        return;
    switch (CurZembraType()) {
    case ztNetItem: EditItemOf<TZmbNetItem>(row); break;
    case ztBankItem: EditItemOf<TZmbBankItem>(row); break;
    case ztCommItem: EditItemOf<TZmbCommItem>(row); break;
    default: break;
    }
}

void TMainForm::CopyPwdActionExecute()
{
    const int row = FirstSelectedRow();
    if (row < 0)
        return;
    QString password;
    // Only net and bank entries have a password; for any other kind, nothing is copied and the
    // status is left unchanged.
    if (CurZembraType() == ztNetItem)
        password = SecretToQString(ListOf<TZmbNetItem>(*FItemList).Items(row).Password);
    else if (CurZembraType() == ztBankItem)
        password = SecretToQString(ListOf<TZmbBankItem>(*FItemList).Items(row).Password);
    else
        return;
    TSecretClipboard::Shared().CopySecret(password);
    // The password goes to the clipboard through the secret clipboard, and the QString copy made
    // here is wiped straight away.
    WipeQString(password);
    ShowCopiedStatus(QStringLiteral("密码"));
}

void TMainForm::CopyUserNameActionExecute()
{
    const int row = FirstSelectedRow();
    if (row < 0 || CurZembraType() != ztNetItem)
        return;
    TSecretClipboard::Shared().CopySecret(QString::fromStdString(ListOf<TZmbNetItem>(*FItemList).Items(row).UserName));
    ShowCopiedStatus(QStringLiteral("用户名"));
}

void TMainForm::ShowCopiedStatus(const QString& What, int ClearAfterMs)
{
    // A negative ClearAfterMs means the clipboard's own delay is used; otherwise the shorter of
    // the two is used. Seconds are rounded up: with a delay of 30000, passing -1 shows 30 and
    // passing 1500 shows 2.
    const int ms = ClearAfterMs < 0 ? TSecretClipboard::Shared().ClearDelay()
                                    : std::min(ClearAfterMs, TSecretClipboard::Shared().ClearDelay());
    const int seconds = (ms + 999) / 1000;
    StatusLabel->setText(QStringLiteral("已复制%1，%2 秒后从剪贴板清除").arg(What).arg(seconds));
}

void TMainForm::OpenLinkActionExecute()
{
    const int row = FirstSelectedRow();
    if (row < 0 || CurZembraType() != ztNetItem)
        return;
    // The link is trimmed, so a link made only of spaces counts as no link.
    const QString link = QString::fromStdString(ListOf<TZmbNetItem>(*FItemList).Items(row).Hyperlink).trimmed();
    if (link.isEmpty())
        ShowInformation(this, QStringLiteral("这个条目没有链接。"));
    else
        OpenDocument(link);
}

void TMainForm::SelectAllActionExecute()
{
    ListView->selectAll();
}
