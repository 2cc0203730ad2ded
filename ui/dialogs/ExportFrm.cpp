/*
 * Builds the export dialog. It offers the formats that can export, shows a warning that the output
 * is unencrypted, and keeps OK disabled until the confirmation box is ticked. A note line follows
 * the chosen format. The constructor connects the check box to UpdateOkButton and the combo to
 * UpdateFormatNote, then calls both once so the starting state matches. ShowExportForm runs the
 * dialog modally and reads FormatName only after it is accepted.
 */
#include "ui/dialogs/ExportFrm.h"

#include "transfer/TransferFormats.h"
#include "ui/dialogs/DialogParts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TExportForm::TExportForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("ExportForm"));
    setWindowTitle(QStringLiteral("导出"));
    FormatComboBox = new QComboBox(this);
    FormatComboBox->setObjectName(QStringLiteral("FormatComboBox"));
    // Each offered format shows its Title but carries its Name as item data. FormatName reads that
    // data back, so callers get the name, never the visible title.
    for (const TTransferFormat& f : TransferFormats())
        if (f.Exports)
            FormatComboBox->addItem(QString::fromUtf8(f.Title), QString::fromUtf8(f.Name));
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(NewLabel(this, QStringLiteral("格式(&T):"), FormatComboBox));
    formatRow->addWidget(FormatComboBox, 1);

    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    auto* warning = new QLabel(QStringLiteral("导出的文件没有加密：任何能读到这个文件的人都能看到其中所有的密码。"
                                              "请把它保存在只有您能读取的地方，用完后立即删除。"),
                               this);
    warning->setObjectName(QStringLiteral("WarningLabel"));
    warning->setWordWrap(true);
    warning->setMinimumWidth(340);
    // What the chosen format leaves out; the line keeps its place, so the dialog keeps its size.
    FormatNoteLabel = new QLabel(this);
    FormatNoteLabel->setObjectName(QStringLiteral("FormatNoteLabel"));
    auto* warningText = new QVBoxLayout;
    warningText->addWidget(warning);
    warningText->addSpacing(6);
    warningText->addWidget(FormatNoteLabel);
    auto* warningRow = new QHBoxLayout;
    warningRow->addWidget(icon, 0, Qt::AlignTop);
    warningRow->addLayout(warningText, 1);

    ConfirmCheckBox = new QCheckBox(QStringLiteral("我已了解导出的文件没有加密(&U)"), this);
    ConfirmCheckBox->setObjectName(QStringLiteral("ConfirmCheckBox"));

    // NewOkCancelRow creates OkButton and CancelButton through the references, so both must exist
    // before the connect calls and UpdateOkButton below.
    QHBoxLayout* buttons = NewOkCancelRow(this, OkButton, CancelButton);
    OkButton->setText(QStringLiteral("导出..."));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ConfirmCheckBox, &QCheckBox::toggled, this, &TExportForm::UpdateOkButton);
    connect(FormatComboBox, &QComboBox::currentIndexChanged, this, &TExportForm::UpdateFormatNote);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(formatRow);
    layout->addSpacing(6);
    layout->addLayout(warningRow);
    layout->addWidget(ConfirmCheckBox);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    SetFixedDialogBorder(this);
    SetTabOrder({FormatComboBox, ConfirmCheckBox, OkButton, CancelButton});
    // Both updates run once here because the signals fire only on later changes. Without the first
    // call, OK would start enabled before the warning is confirmed; without the second, the note
    // line would start empty.
    UpdateOkButton();
    UpdateFormatNote();
    FormatComboBox->setFocus();
}

std::string TExportForm::FormatName() const
{
    // An empty combo has no current data, so this gives an empty string, which matches no format.
    return FormatComboBox->currentData().toString().toStdString();
}

void TExportForm::UpdateOkButton()
{
    OkButton->setEnabled(ConfirmCheckBox->isChecked());
}

void TExportForm::UpdateFormatNote()
{
    const TTransferFormat* format = FindTransferFormat(FormatName());
    // Only a known format with ExportsFiles false gets the 'no attachments' note. A name
    // FindTransferFormat does not know (nullptr) falls through to the 'everything exported' text.
    FormatNoteLabel->setText(format != nullptr && !format->ExportsFiles
                                 ? QStringLiteral("%1 格式不包含附件。").arg(QString::fromUtf8(format->Title))
                                 : QStringLiteral("目录、条目和附件全部导出。"));
}

bool ShowExportForm(std::string& Format)
{
    TExportForm form(DialogOwner());
    // On cancel, Format is left exactly as the caller passed it.
    if (form.exec() != QDialog::Accepted)
        return false;
    Format = form.FormatName();
    return true;
}
