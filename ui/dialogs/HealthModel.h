// The rows of the password health report: one entry whose password needs a better one, with
// what is wrong with it and the estimate. It holds no password; its texts are wiped by Clear.
#pragma once

#include "boxdata/ZembraTypes.h"
#include "services/PwdStrength.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <vector>

struct THealthRow {
    TZembraType Kind = ztNone;
    int32_t ID = 0;
    QString Title;  // a bank entry's bank
    QString Folder; // the folder's path
    QString Problems;
    TPwdStrength Strength; // psNone for an empty password
    int Score = 0;         // the estimator's 0..4
    // How often the breach list has the password; kNotBreached, or kNoBreachList when no list
    // was looked in.
    int64_t Breaches = kNoBreachList;

    static constexpr int64_t kNotBreached = 0;
    static constexpr int64_t kNoBreachList = -1;
};

class THealthModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { hcTitle, hcFolder, hcKind, hcProblems, hcStrength, hcBreached, hcCount };
    // What the columns sort by (numbers where the text would sort wrongly).
    static constexpr int kSortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void Add(THealthRow Row);
    // Wipes every text and drops the rows.
    void Clear();
    const THealthRow& Row(int Index) const { return FRows.at(std::size_t(Index)); }

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    std::vector<THealthRow> FRows;
};

// "网上信息", "银行账号", "通用数据" for the kinds.
QString KindCaption(TZembraType Kind);
