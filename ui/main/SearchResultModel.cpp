/*
 * A two-column table model of search hits: column 0 shows the category beside a shared detail
 * icon, and column 1 shows the hit's caption. SetRows swaps the whole row vector inside a model
 * reset, and Clear is SetRows with no rows.
 */
#include "ui/main/SearchResultModel.h"

#include "app/SysDM.h"
#include "platform/Wipe.h"

TSearchResultModel::TSearchResultModel(QObject* Parent) : QAbstractTableModel(Parent)
{
    FDetailIcon = SharedImages().Icon(QStringLiteral("Detail"));
}

void TSearchResultModel::SetRows(std::vector<TSearchResultRow> Rows)
{
    beginResetModel();
    // The old captions are overwritten inside the reset, before the vector is replaced, so no view
    // reads them while they are being wiped.
    for (TSearchResultRow& row : FRows)
        WipeString(row.Item.Caption);
    FRows = std::move(Rows);
    endResetModel();
}

void TSearchResultModel::Clear()
{
    SetRows({});
}

TSearchResultItem TSearchResultModel::Item(int Row) const
{
    if (Row < 0 || Row >= static_cast<int>(FRows.size()))
        return TSearchResultItem();
    // Returns a copy of the hit, so it stays usable after a later SetRows wipes the row.
    return FRows[Row].Item;
}

int TSearchResultModel::rowCount(const QModelIndex& Parent) const
{
    // A flat table: any valid parent has no children.
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSearchResultModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : 2;
}

QVariant TSearchResultModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= static_cast<int>(FRows.size()))
        return QVariant();
    const TSearchResultRow& row = FRows[Index.row()];
    if (Role == Qt::DisplayRole)
        return Index.column() == 0 ? row.Category : QString::fromStdString(row.Item.Caption);
    if (Role == Qt::DecorationRole && Index.column() == 0)
        return FDetailIcon;
    return QVariant();
}

QVariant TSearchResultModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return QVariant();
    // Every section other than 0 is captioned as the title column.
    return Section == 0 ? QStringLiteral("类别") : QStringLiteral("标题");
}

Qt::ItemFlags TSearchResultModel::flags(const QModelIndex& Index) const
{
    return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
