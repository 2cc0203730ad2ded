/*
 * Shows a check or repair report in a resizable modal dialog: a bold, wrapped summary above a
 * read-only text box with one finding per line, closed by a single default button.
 * ShowBoxReportForm builds the form on the stack, sets the caption, fills it through SetReport and
 * runs it.
 */
#include "ui/dialogs/BoxReportFrm.h"

#include "ui/dialogs/DialogParts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TBoxReportForm::TBoxReportForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("BoxReportForm"));
    setSizeGripEnabled(true);
    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setWordWrap(true);
    QFont bold = SummaryLabel->font();
    bold.setBold(true);
    SummaryLabel->setFont(bold);
    ReportEdit = new QPlainTextEdit(this);
    ReportEdit->setObjectName(QStringLiteral("ReportEdit"));
    ReportEdit->setReadOnly(true);
    ReportEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The minimum keeps long findings readable, and wrapping at the widget width handles the rest.
    ReportEdit->setMinimumSize(620, 260);
    CloseButton = new QPushButton(QStringLiteral("关闭"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);
    // Closing accepts; ShowBoxReportForm ignores the result.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(SummaryLabel);
    // Stretch factor 1, so resizing grows only the report.
    layout->addWidget(ReportEdit, 1);
    layout->addLayout(buttons);
}

void TBoxReportForm::SetReport(const QString& Summary, const QStringList& Lines)
{
    SummaryLabel->setText(Summary);
    // One finding per line. An empty list gives an empty box.
    ReportEdit->setPlainText(Lines.join(QLatin1Char('\n')));
}

void ShowBoxReportForm(const QString& Caption, const QString& Summary, const QStringList& Lines)
{
    // A stack object, destroyed when exec returns.
    TBoxReportForm form(DialogOwner());
    form.setWindowTitle(Caption);
    form.SetReport(Summary, Lines);
    form.exec();
}
