// The report of 检查密码箱 and 修复…: a summary line, then what was checked and each finding, one
// per line, selectable and copyable.
#pragma once

#include "app/BaseFrm.h"

#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TBoxReportForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TBoxReportForm(QWidget* Parent = nullptr);

    void SetReport(const QString& Summary, const QStringList& Lines);

private:
    QLabel* SummaryLabel;
    QPlainTextEdit* ReportEdit;
    QPushButton* CloseButton;
};

// Runs the report modally with Caption. Raises nothing of its own.
void ShowBoxReportForm(const QString& Caption, const QString& Summary, const QStringList& Lines);
