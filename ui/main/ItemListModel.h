// The entry list's rows as the list view sees them. The model holds no entries of its own: it is
// told the number of rows and draws each cell from the window's entry list when the view asks
// (ListViewData). Columns follow the kind of the listed entries; each keeps the direction of its
// next sort in its tag (0 ascending, 1 descending).
#pragma once

#include "boxdata/ZembraTypes.h"
#include "ui/main/OtpCells.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include <vector>

class TItemList;

struct TListColumn {
    QString Caption;
    int Width = 0; // design pixels
    int Tag = 0;   // the next sort by this column: 0 smInc, 1 smDesc
};

// The columns of a kind (none for ztNone), tags 0.
std::vector<TListColumn> ListColumnsOf(TZembraType Kind);

// A body as its column shows it: more than 100 characters are cut to 100 and "..." follows;
// then every character below U+0020 becomes a space.
QString ShortenedBody(const QString& Body);
// The row's tool tip from its comments: "" for none, else "备注:", three ideographic spaces,
// a line break and the comments, cut to 200 characters followed by "..." when longer.
QString ItemInfoTip(const QString& Comments);
// A password as its column shows it: with Mask, eight "*" whatever its length (empty stays empty).
QString PasswordCellText(const QString& Password, bool Mask);

class TItemListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TItemListModel(QObject* Parent = nullptr);

    // The records the rows are drawn from (not owned; null: the rows are drawn empty). Set it
    // before the row count. The one-time settings kept for the former list are wiped.
    void SetItemList(const TItemList* List);
    TZembraType Kind() const { return FKind; }
    // UpdateListColumns: the columns of Kind with their tags reset and no rows; nothing
    // changes when Kind's columns are shown already.
    void SetKind(TZembraType Kind);
    const std::vector<TListColumn>& Columns() const { return FColumns; }
    // Raises nothing; an index out of range is ignored (tag 0 read).
    int ColumnTag(int Column) const;
    void SetColumnTag(int Column, int Tag);

    // Shows or hides the column of one-time codes after the kind's columns (for every kind).
    void SetOtpColumnShown(bool Shown);
    bool OtpColumnShown() const { return FOtpShown; }
    // That column's index; −1 while it is hidden or no kind is listed.
    int OtpColumn() const;
    // The column's cells of rows FirstRow to LastRow drawn again (the second changed).
    void RefreshOtpCells(int FirstRow, int LastRow);
    // The entry ID changed: its setting is read again when its cell is drawn next.
    void ForgetOtp(int32_t ID) { FOtpCache.Forget(ID); }
    // Wipes every kept setting (a lock, closing the window).
    void ForgetAllOtp() { FOtpCache.Clear(); }
    // How many entries' settings are kept (for tests: what drawing the column has read).
    std::size_t KeptOtpCount() const { return FOtpCache.Count(); }

    // The number of rows the view shows; the view forgets its selection when it changes.
    void SetRowCount(int Count);
    // Every row drawn again (the records or the password mask changed).
    void Repaint();

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& Indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    // The text of a cell; the password column reads the option "MaskPassword" each time, and so
    // does the body of a general entry, whose key URI lines are masked while passwords are.
    QString CellText(int Row, int Column) const;
    // The tool tip of a row (ListViewInfoTip).
    QString InfoTip(int Row) const;

private:
    // The kind's columns, and the one of codes when it is shown.
    std::vector<TListColumn> ColumnsShown() const;
    const TEntryOtp& OtpOf(int Row) const;

    const TItemList* FItemList = nullptr;
    TZembraType FKind = ztNone;
    std::vector<TListColumn> FColumns;
    int FRowCount = 0;
    QIcon FDetailIcon;
    bool FOtpShown = false;
    mutable TOtpCellCache FOtpCache; // filled as the view draws the cells

};
