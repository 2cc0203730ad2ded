/*
 * Keeps the health report's rows in a vector and serves them to views as a six-column table, with
 * readable text for showing and numbers under kSortRole for sorting. Add appends one row at a time
 * inside insert notices, so views and any sort proxy see each row arrive. Clear wipes every row's
 * texts inside a model reset before dropping them. Tooltips add the score and bit estimate for the
 * strength column and the full problem text.
 */
#include "ui/dialogs/HealthModel.h"

#include "ui/components/SecretEdit.h"

// Any other kind, ztNone included, gets an empty caption.
QString KindCaption(TZembraType Kind)
{
    switch (Kind) {
    case ztNetItem: return QStringLiteral("网上信息");
    case ztBankItem: return QStringLiteral("银行账号");
    case ztCommItem: return QStringLiteral("通用数据");
    default: return QString();
    }
}

void THealthModel::Add(THealthRow Row)
{
    // The new row's index is the current size, so the notice names exactly the slot the push below
    // fills; the push must stay between the begin and end calls.
    const int at = static_cast<int>(FRows.size());
    beginInsertRows(QModelIndex(), at, at);
    FRows.push_back(std::move(Row));
    endInsertRows();
}

void THealthModel::Clear()
{
    beginResetModel();
    // The texts are wiped before clear(), which would only free their memory.
    for (THealthRow& row : FRows) {
        WipeQString(row.Title);
        WipeQString(row.Folder);
        WipeQString(row.Problems);
    }
    FRows.clear();
    endResetModel();
}

int THealthModel::rowCount(const QModelIndex& Parent) const
{
    // A flat table: only the invisible root has rows, so a tree view never nests anything under a
    // row.
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int THealthModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : hcCount;
}

QVariant THealthModel::data(const QModelIndex& Index, int Role) const
{
    // Guards against an index left over from before a Clear.
    if (!Index.isValid() || Index.row() >= rowCount())
        return {};
    const THealthRow& r = FRows[std::size_t(Index.row())];
    if (Role == Qt::DisplayRole || Role == kSortRole) {
        const bool sort = Role == kSortRole;
        switch (Index.column()) {
        case hcTitle: return r.Title;
        case hcFolder: return r.Folder;
        case hcKind: return KindCaption(r.Kind);
        case hcProblems: return r.Problems;
        case hcStrength:
            if (sort)
                return r.Strength.Level == psNone ? -1.0 : r.Strength.Bits;
            return QString::fromUtf8(PwdStrengthWord(r.Strength.Level));
        case hcBreached:
            if (sort)
                return qlonglong(r.Breaches);
            if (r.Breaches == THealthRow::kNoBreachList)
                return QStringLiteral("未选择列表");
            return r.Breaches == THealthRow::kNotBreached ? QStringLiteral("否") : QStringLiteral("%1 次").arg(r.Breaches);
        default: break;
        }
    }
    if (Role == Qt::ToolTipRole && Index.column() == hcStrength && r.Strength.Level != psNone)
        return QStringLiteral("评分 %1/4，约 %2 位").arg(r.Score).arg(r.Strength.Bits, 0, 'f', 1);
    if (Role == Qt::ToolTipRole && Index.column() == hcProblems)
        return r.Problems;
    return {};
}

QVariant THealthModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return {};
    // The array is sized by hcCount, so its captions must follow the TColumn order.
    static const char* const kCaptions[hcCount] = {"名称", "目录", "类型", "问题", "强度", "已泄露"};
    return Section >= 0 && Section < hcCount ? QString::fromUtf8(kCaptions[Section]) : QVariant();
}
