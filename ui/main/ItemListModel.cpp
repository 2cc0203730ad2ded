/*
 * Turns the window's entry list into table cells for the list view at draw time. Columns come from
 * the kind of entries, and each cell's text is read from the list when the view asks. Passwords
 * and key URI lines are masked according to the option read at that moment, and tool tips are
 * built from the comments. The model keeps only the row count, the columns with their sort tags,
 * and a cache of one-time settings that fills as the code column is drawn. The list pointer, the
 * kind and the row count are set separately, and the view rereads only after SetKind or
 * SetRowCount resets it.
 */
#include "ui/main/ItemListModel.h"

#include "app/AppObjects.h"
#include "app/SysDM.h"
#include "boxdata/BoxRules.h"
#include "boxdata/OtpCode.h"
#include "platform/Wipe.h"
#include "services/AppOptMgr.h"
#include "ui/main/DragPayload.h"
#include "ui/main/ItemList.h"

#include <QMimeData>
#include <QTextDocument>

namespace {

// Cut lengths in UTF-16 code units, as QString counts them. A longer body shows its first 100
// followed by "...", and a longer comment tip shows its first 200.
constexpr int kBodyShown = 100;
constexpr int kTipShown = 200;
constexpr int kPasswordMaskLength = 8;

// Takes pointer and length rather than a C string, because a string_view need not end in a null.
QString Q(std::string_view Utf8)
{
    return QString::fromUtf8(Utf8.data(), qsizetype(Utf8.size()));
}

} // namespace

// The column order must match the cases of CellText: the password is column 2 for ztNetItem and
// column 3 for ztBankItem. Each tag is left at its default of 0.
std::vector<TListColumn> ListColumnsOf(TZembraType Kind)
{
    switch (Kind) {
    case ztNetItem: return {{"标题", 150}, {"用户名", 145}, {"密码", 145}};
    case ztBankItem: return {{"开户行", 205}, {"类别", 80}, {"账号/卡号", 160}, {"密码", 120}};
    case ztCommItem: return {{"标题", 150}, {"内容", 295}};
    default: return {};
    }
}

QString ShortenedBody(const QString& Body)
{
    // The body is cut first and control characters are replaced after. A 150-character body with a
    // line break at position 10 gives 100 characters plus "..." (103), with the break shown as a
    // space. A body of 100 or fewer is kept whole.
    QString shown = Body.size() > kBodyShown ? Body.left(kBodyShown) + QStringLiteral("...") : Body;
    for (QChar& c : shown)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return shown;
}

QString ItemInfoTip(const QString& Comments)
{
    // With no comments there is no tip, so data returns no tool tip at all.
    if (Comments.isEmpty())
        return QString();
    // For example, 250 characters of comments give the header line followed by the first 200 and
    // "...".
    const QString text = Comments.size() > kTipShown ? Comments.left(kTipShown) + QStringLiteral("...") : Comments;
    return QStringLiteral("备注:\u3000\u3000\u3000\n") + text;
}

QString PasswordCellText(const QString& Password, bool Mask)
{
    // One width for every password, so the mask does not tell how long it is.
    return Mask && !Password.isEmpty() ? QString(kPasswordMaskLength, QLatin1Char('*')) : Password;
}

TItemListModel::TItemListModel(QObject* Parent) : QAbstractTableModel(Parent)
{
    // Fetched once and shared by the first cell of every row.
    FDetailIcon = SharedImages().Icon(QStringLiteral("Detail"));
}

void TItemListModel::SetItemList(const TItemList* List)
{
    // Does not reset the model. The view rereads only after the SetRowCount that should follow;
    // until then, cells come from the new list within the old row count.
    FOtpCache.Clear();
    FItemList = List;
}

std::vector<TListColumn> TItemListModel::ColumnsShown() const
{
    // For example, bank entries with the code column shown give 5 columns, with codes at index 4.
    // ztNone gives none even when the column is shown.
    std::vector<TListColumn> columns = ListColumnsOf(FKind);
    if (FOtpShown && !columns.empty())
        columns.push_back({QString::fromUtf8(kOtpColumnCaption), kOtpColumnWidth});
    return columns;
}

void TItemListModel::SetKind(TZembraType Kind)
{
    // The same kind keeps its columns and their tags. Otherwise the reset leaves zero rows, so the
    // caller must set the row count again.
    if (Kind == FKind)
        return;
    beginResetModel();
    FKind = Kind;
    FRowCount = 0;
    FColumns = ColumnsShown();
    FOtpCache.Clear(); // ids are those of another table now
    endResetModel();
}

void TItemListModel::SetOtpColumnShown(bool Shown)
{
    if (Shown == FOtpShown)
        return;
    const int kindColumns = static_cast<int>(ListColumnsOf(FKind).size());
    // With no kind listed there are no columns to insert into, so only the flag is kept. The next
    // SetKind adds the column through ColumnsShown.
    if (kindColumns == 0) {
        FOtpShown = Shown;
        return;
    }
    // Inserted or removed alone, so the other columns keep their widths and the selection stays.
    if (Shown)
        beginInsertColumns(QModelIndex(), kindColumns, kindColumns);
    else
        beginRemoveColumns(QModelIndex(), kindColumns, kindColumns);
    // The flag and FColumns change between begin and end, as Qt requires. The code column is
    // always last, so pop_back removes it.
    FOtpShown = Shown;
    if (Shown)
        FColumns.push_back({QString::fromUtf8(kOtpColumnCaption), kOtpColumnWidth});
    else
        FColumns.pop_back();
    if (Shown)
        endInsertColumns();
    else
        endRemoveColumns();
}

int TItemListModel::OtpColumn() const
{
    // For example, with web entries and codes shown, this is 3.
    return FOtpShown && !FColumns.empty() ? static_cast<int>(FColumns.size()) - 1 : -1;
}

void TItemListModel::RefreshOtpCells(int FirstRow, int LastRow)
{
    const int column = OtpColumn();
    // Clamped to the rows shown: asking for -3..50 with 10 rows refreshes 0..9. With 0 rows,
    // LastRow becomes -1 and nothing is emitted.
    FirstRow = std::max(FirstRow, 0);
    LastRow = std::min(LastRow, FRowCount - 1);
    if (column < 0 || FirstRow > LastRow)
        return;
    emit dataChanged(index(FirstRow, column), index(LastRow, column), {Qt::DisplayRole, Qt::ToolTipRole});
}

const TEntryOtp& TItemListModel::OtpOf(int Row) const
{
    // Each ID's setting is read once from the record's comments and then kept. Callers must have
    // checked FItemList and Row, since GetComments raises on a bad index. The reference points
    // into the cache, which SetItemList, SetKind and ForgetAllOtp clear.
    return FOtpCache.Of(FItemList->GetID(Row), FItemList->GetComments(Row));
}

int TItemListModel::ColumnTag(int Column) const
{
    // An index out of range reads as 0, which is an ascending next sort.
    if (Column < 0 || Column >= static_cast<int>(FColumns.size()))
        return 0;
    return FColumns[Column].Tag;
}

void TItemListModel::SetColumnTag(int Column, int Tag)
{
    if (Column >= 0 && Column < static_cast<int>(FColumns.size()))
        FColumns[Column].Tag = Tag;
}

void TItemListModel::SetRowCount(int Count)
{
    // A full reset rather than row inserts, so the view drops its selection and current index.
    beginResetModel();
    FRowCount = Count;
    endResetModel();
}

void TItemListModel::Repaint()
{
    // No roles are given, so the view rereads every role of every cell. An empty table emits
    // nothing.
    if (FRowCount > 0 && !FColumns.empty())
        emit dataChanged(index(0, 0), index(FRowCount - 1, static_cast<int>(FColumns.size()) - 1));
}

int TItemListModel::rowCount(const QModelIndex& Parent) const
{
    // A flat table: only the invisible root has rows.
    return Parent.isValid() ? 0 : FRowCount;
}

int TItemListModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QString TItemListModel::CellText(int Row, int Column) const
{
    // Checked against the list's own Count, not FRowCount, so rows beyond the list show empty.
    if (FItemList == nullptr || Row < 0 || Row >= FItemList->Count())
        return QString();
    // Tested before the kind's columns, because the code column's index (2 for general entries)
    // would otherwise fall to a default case.
    if (Column == OtpColumn())
        return OtpCellText(OtpOf(Row), OtpClockNow());
    // Read lazily, so the option is consulted only when a password or body cell is drawn.
    const auto mask = [] { return AppOptionsMgr().ReadBoolean(AppOpt::MaskPassword); };
    switch (FKind) {
    case ztNetItem: {
        // The casts require that the list given to SetItemList is of FKind's class.
        const TZmbNetItem& item = static_cast<const TNetItemList*>(FItemList)->Items(Row);
        switch (Column) {
        case 0: return Q(item.Caption);
        case 1: return Q(item.UserName);
        case 2: return PasswordCellText(Q(item.Password), mask());
        default: return QString();
        }
    }
    case ztBankItem: {
        const TZmbBankItem& item = static_cast<const TBankItemList*>(FItemList)->Items(Row);
        switch (Column) {
        case 0: return Q(item.BankName);
        case 1: return Q(item.AccType);
        case 2: return Q(item.Account);
        case 3: return PasswordCellText(Q(item.Password), mask());
        default: return QString();
        }
    }
    case ztCommItem: {
        const TZmbCommItem& item = static_cast<const TCommItemList*>(FItemList)->Items(Row);
        switch (Column) {
        case 0: return Q(item.Caption);
        // The whole body is masked before ShortenedBody cuts it to 100 characters.
        case 1: return ShortenedBody(mask() ? Q(MaskOtpLines(item.Comments)) : Q(item.Comments));
        default: return QString();
        }
    }
    default: return QString();
    }
}

QString TItemListModel::InfoTip(int Row) const
{
    if (FItemList == nullptr || Row < 0 || Row >= FItemList->Count())
        return QString();
    // A password kept whole in the comments (web and bank entries have one), and the key URI of
    // the one-time codes, are masked as the password column is.
    const auto secretComments = [](const std::string& Comments, bool CutPasswords) {
        // With masking off, the comments are shown exactly as stored.
        if (!AppOptionsMgr().ReadBoolean(AppOpt::MaskPassword))
            return Q(Comments);
        // The intermediate string holds secret text. It is wiped only after the QString has been
        // built from it, so this order of steps is required. General entries pass false, yet their
        // copy is wiped too.
        std::string withoutPasswords = CutPasswords ? MaskCutPasswords(Comments) : Comments;
        const QString shown = Q(MaskOtpLines(withoutPasswords));
        WipeString(withoutPasswords);
        return shown;
    };
    switch (FKind) {
    case ztNetItem:
        // Passwords are cut from the comments for web and bank entries, but not for general
        // entries.
        return ItemInfoTip(secretComments(static_cast<const TNetItemList*>(FItemList)->Items(Row).Comments, true));
    case ztBankItem:
        return ItemInfoTip(secretComments(static_cast<const TBankItemList*>(FItemList)->Items(Row).Comments, true));
    case ztCommItem:
        return ItemInfoTip(secretComments(static_cast<const TCommItemList*>(FItemList)->Items(Row).Comments, false));
    default: return QString();
    }
}

QVariant TItemListModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid())
        return QVariant();
    switch (Role) {
    case Qt::DisplayRole: return CellText(Index.row(), Index.column());
    // The detail icon appears only in the first column.
    case Qt::DecorationRole: return Index.column() == 0 ? QVariant(FDetailIcon) : QVariant();
    case Qt::ToolTipRole: {
        // In the code column, a non-empty code tip replaces the comments tip. Other columns, and
        // code cells with no tip, fall through to the comments tip.
        if (Index.column() == OtpColumn() && FItemList != nullptr && Index.row() < FItemList->Count()) {
            const QString otpTip = OtpCellTip(OtpOf(Index.row()));
            if (!otpTip.isEmpty())
                return otpTip;
        }
        // Shown as plain text whatever the comments hold, runs of spaces (also U+3000) as typed.
        const QString tip = InfoTip(Index.row());
        // (Qt::convertFromPlainText collapses them, or turns U+3000 into a narrow space.)
        if (tip.isEmpty())
            return QVariant();
        // Escaped, so any "<" or "&" in the comments shows literally instead of as markup.
        return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(tip.toHtmlEscaped());
    }
    default: return QVariant();
    }
}

QVariant TItemListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    // Only horizontal captions are given; the vertical header has no text.
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 &&
        Section < static_cast<int>(FColumns.size()))
        return FColumns[Section].Caption;
    return QVariant();
}

Qt::ItemFlags TItemListModel::flags(const QModelIndex& Index) const
{
    if (!Index.isValid())
        return Qt::NoItemFlags;
    // Rows can be dragged but accept no drop, and they have no children.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList TItemListModel::mimeTypes() const
{
    // The only format offered is the entries drag format.
    return {kEntriesDragFormat};
}

QMimeData* TItemListModel::mimeData(const QModelIndexList& Indexes) const
{
    // The drop takes the list's selection at that moment; the drag says only what kind it is.
    if (Indexes.isEmpty() || FKind == ztNone)
        return nullptr;
    // Returning null for an empty selection or ztNone gives the drag no data.
    return NewEntriesDrag(FKind);
}
