/*
 * Builds the 导入 dialog: a file name edit with a browse button, and a format combo holding 自动识别
 * followed by each transfer format, with the format's name as item data. OK closes only when the
 * trimmed name is an existing file. ShowImportForm runs the dialog modally under DialogOwner and
 * writes back the name and the format only when it is accepted. ImportFileFilter builds the filter
 * that the browse button passes to the file dialog.
 */
#include "ui/dialogs/ImportFrm.h"

#include "services/qt/FileDialogs.h"
#include "services/qt/MessageBox.h"
#include "transfer/TransferFormats.h"
#include "ui/dialogs/DialogParts.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString ImportFileFilter()
{
    // all collects every format's patterns for one combined filter; each builds one filter per
    // format.
    QStringList all, each;
    for (const TTransferFormat& f : TransferFormats()) {
        const QString patterns = QString::fromUtf8(f.Patterns);
        all << patterns;
        each << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(f.Title), patterns);
    }
    // With formats A "*.json" and B "*.csv" this gives "导入文件 (*.json *.csv);;A (*.json);;B
    // (*.csv);;所有文件 (*)", so the combined filter is the one offered first.
    QStringList filters{QStringLiteral("导入文件 (%1)").arg(all.join(QLatin1Char(' ')))};
    filters << each << QStringLiteral("所有文件 (*)");
    return filters.join(QStringLiteral(";;"));
}

TImportForm::TImportForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("ImportForm"));
    setWindowTitle(QStringLiteral("导入"));
    FileNameEdit = new QLineEdit(this);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    FileNameEdit->setMinimumWidth(300);
    BrowseButton = NewButton(this, "BrowseButton", QStringLiteral("..."));
    BrowseButton->setFixedWidth(28);
    FormatComboBox = new QComboBox(this);
    FormatComboBox->setObjectName(QStringLiteral("FormatComboBox"));
    // Empty data marks automatic detection; FormatName returns it as an empty string.
    FormatComboBox->addItem(QStringLiteral("自动识别"), QString());
    for (const TTransferFormat& f : TransferFormats())
        FormatComboBox->addItem(QString::fromUtf8(f.Title), QString::fromUtf8(f.Name));

    auto* grid = new QGridLayout;
    grid->addWidget(NewLabel(this, QStringLiteral("文件(&F):"), FileNameEdit), 0, 0);
    grid->addWidget(FileNameEdit, 0, 1);
    grid->addWidget(BrowseButton, 0, 2);
    grid->addWidget(NewLabel(this, QStringLiteral("格式(&T):"), FormatComboBox), 1, 0);
    // The combo spans both the edit's column and the browse button's column.
    grid->addWidget(FormatComboBox, 1, 1, 1, 2);
    // Only the middle column stretches, so the edit and the combo take any extra width.
    grid->setColumnStretch(1, 1);

    QHBoxLayout* buttons = NewOkCancelRow(this, OkButton, CancelButton);
    connect(OkButton, &QPushButton::clicked, this, &TImportForm::OkButtonClick);
    connect(BrowseButton, &QPushButton::clicked, this, &TImportForm::BrowseButtonClick);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    SetFixedDialogBorder(this);
    SetTabOrder({FileNameEdit, BrowseButton, FormatComboBox, OkButton, CancelButton});
    AlignBrowseButton(BrowseButton, FileNameEdit);
    FileNameEdit->setFocus();
}

void TImportForm::SetFileName(const QString& FileName)
{
    FileNameEdit->setText(FileName);
}

QString TImportForm::FileName() const
{
    // Trimmed so spaces around a pasted path do not fail the isFile check; the check and the
    // caller read the same value.
    return FileNameEdit->text().trimmed();
}

std::string TImportForm::FormatName() const
{
    return FormatComboBox->currentData().toString().toStdString();
}

void TImportForm::BrowseButtonClick()
{
    // The current name seeds the file dialog, and the edit changes only when a file is chosen, so
    // cancelling keeps what was typed.
    QString fileName = FileName();
    if (ChooseOpenFile(this, QStringLiteral("导入"), ImportFileFilter(), fileName))
        FileNameEdit->setText(fileName);
}

void TImportForm::OkButtonClick()
{
    // isFile is false for an empty name, a missing path and a directory; only the empty case gets
    // its own message, so a directory is reported as not existing.
    if (!QFileInfo(FileName()).isFile()) {
        ShowWarning(this, FileName().isEmpty() ? QStringLiteral("请选择要导入的文件。")
                                               : QStringLiteral("文件“%1”不存在。").arg(FileName()));
        FileNameEdit->setFocus();
        return;
    }
    accept();
}

bool ShowImportForm(QString& FileName, std::string& Format)
{
    // The dialog lives on the stack; exec blocks until it closes.
    TImportForm form(DialogOwner());
    form.SetFileName(FileName);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Reached only on acceptance; on cancel both out-parameters keep what the caller passed.
    FileName = form.FileName();
    Format = form.FormatName();
    return true;
}
