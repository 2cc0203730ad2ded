// What an import will do, shown before anything is written: the folders it makes and reuses, the
// entries of each kind and the attachments, the notices of the file's reader and what storing
// will cut to the fields' widths or change. 导入 goes on; 取消 leaves the box as it is.
#pragma once

#include "app/BaseFrm.h"
#include "transfer/ImportWriter.h"

#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

struct TImportSummary {
    QString FileName;
    QString FormatTitle;
    TImportCounts Counts;  // as the storing will count
    QStringList Notices;   // the reader's
    QStringList Changes;   // each field cut or text changed (at most kMaxListed of them)
    std::size_t MoreChanges = 0; // beyond those listed

    static constexpr int kMaxListed = 500;
};

class TImportSummaryForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TImportSummaryForm(QWidget* Parent = nullptr);
    void SetSummary(const TImportSummary& Summary);

private:
    QLabel* CountsLabel;
    QPlainTextEdit* DetailsEdit;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

// Runs the summary. True on 导入; false on 取消. Raises nothing of its own.
bool ShowImportSummaryForm(const TImportSummary& Summary);
