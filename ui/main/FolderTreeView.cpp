/*
 * A folder tree that accepts drops only on a node approved by the FOnDragOver callback, and
 * outlines that node while the drag is over it. Dropping calls FOnDragDrop with the target index,
 * the data and the global position. The item delegate limits how long a folder name can be when
 * edited in place.
 */
#include "ui/main/FolderTreeView.h"

#include "boxdata/StoredRecords.h"
#include "ui/components/FieldLimit.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPainter>

TFolderTreeView::TFolderTreeView(QWidget* Parent) : QTreeView(Parent)
{
    setItemDelegate(new TFieldLimitDelegate(QStringLiteral("目录名"), FolderRec::kName, this));
}

bool TFolderTreeView::AcceptsDropAt(const QPoint& Pos, const QMimeData* Data) const
{
    const QModelIndex target = indexAt(Pos);
    // Nothing is accepted when the drop is off every node or when FOnDragOver is not set.
    return target.isValid() && FOnDragOver && FOnDragOver(target, Data);
}

bool TFolderTreeView::DropAt(const QPoint& Pos, const QMimeData* Data)
{
    // The drop is checked again at drop time, since the data or the tree may have changed since
    // the last move.
    if (!AcceptsDropAt(Pos, Data))
        return false;
    if (FOnDragDrop)
        FOnDragDrop(indexAt(Pos), Data, viewport()->mapToGlobal(Pos));
    return true;
}

void TFolderTreeView::SetDropTarget(const QModelIndex& Target)
{
    // The viewport is repainted only when the target actually changes, not on every mouse move
    // over the same node.
    if (FDropTarget == Target)
        return;
    FDropTarget = Target;
    viewport()->update();
}

void TFolderTreeView::dragEnterEvent(QDragEnterEvent* Event)
{
    // Judged node by node as the mouse moves.
    Event->acceptProposedAction();
}

void TFolderTreeView::dragMoveEvent(QDragMoveEvent* Event)
{
    const QPoint pos = Event->position().toPoint();
    if (AcceptsDropAt(pos, Event->mimeData())) {
        Event->setDropAction(Qt::MoveAction);
        // The accepted area is the node's rectangle, so Qt may stop sending moves while the mouse
        // stays inside that node.
        Event->accept(visualRect(indexAt(pos)));
        SetDropTarget(indexAt(pos));
    } else {
        Event->ignore();
        SetDropTarget(QModelIndex());
    }
}

void TFolderTreeView::dragLeaveEvent(QDragLeaveEvent* Event)
{
    SetDropTarget(QModelIndex());
    Event->accept();
}

void TFolderTreeView::dropEvent(QDropEvent* Event)
{
    // The outline is cleared first, so it also disappears when the drop is refused.
    SetDropTarget(QModelIndex());
    if (!AcceptsDropAt(Event->position().toPoint(), Event->mimeData())) {
        Event->ignore();
        return;
    }
    // The window moves what was dropped itself; the sources' models remove no rows.
    Event->setDropAction(Qt::MoveAction);
    Event->accept();
    DropAt(Event->position().toPoint(), Event->mimeData());
}

void TFolderTreeView::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    QTreeView::drawRow(Painter, Option, Index);
    // Only the current target row gets the extra frame; every other row is drawn as usual.
    if (!FDropTarget.isValid() || Index != FDropTarget)
        return;
    Painter->save();
    Painter->setPen(QPen(palette().color(QPalette::Highlight), 1));
    Painter->setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the 1-pixel frame inside the row's rectangle.
    Painter->drawRect(visualRect(Index).adjusted(0, 0, -1, -1));
    Painter->restore();
}
