/*
 * Shows what an import will do before anything is stored. SetSummary fills a plain-text counts
 * label and a read-only details pane, then grows the dialog to fit the wrapped counts, so it must
 * run before exec. OK, relabelled 导入, accepts without any check; cancel rejects.
 * ShowImportSummaryForm builds the dialog under DialogOwner and returns whether the user chose to
 * go on.
 */
#include "ui/dialogs/ImportSummaryFrm.h"

#include "ui/dialogs/DialogParts.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TImportSummaryForm::TImportSummaryForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("ImportSummaryForm"));
    setWindowTitle(QStringLiteral("导入"));
    CountsLabel = new QLabel(this);
    CountsLabel->setObjectName(QStringLiteral("CountsLabel"));
    // Plain text, so a file name containing markup characters is shown as it is.
    CountsLabel->setTextFormat(Qt::PlainText);
    CountsLabel->setWordWrap(true);
    DetailsEdit = new QPlainTextEdit(this);
    DetailsEdit->setObjectName(QStringLiteral("DetailsEdit"));
    DetailsEdit->setReadOnly(true);
    DetailsEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    DetailsEdit->setMinimumSize(520, 210);

    QHBoxLayout* buttons = NewOkCancelRow(this, OkButton, CancelButton);
    OkButton->setText(QStringLiteral("导入"));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CountsLabel);
    layout->addWidget(NewLabel(this, QStringLiteral("说明(&D):"), DetailsEdit));
    layout->addWidget(DetailsEdit, 1);
    layout->addLayout(buttons);
    SetTabOrder({DetailsEdit, OkButton, CancelButton});
    // Focus starts on 导入 although the details pane comes first in the tab order.
    OkButton->setFocus();
}

void TImportSummaryForm::SetSummary(const TImportSummary& S)
{
    const TImportCounts& c = S.Counts;
    QStringList lines;
    lines << QStringLiteral("将从“%1”（%2）导入：").arg(S.FileName, S.FormatTitle);
    // The total adds the three kinds only; for example, 10, 2 and 3 give 共 15, and attachments are
    // counted apart.
    lines << QStringLiteral("    网上信息 %1 条，银行账号 %2 条，通用数据 %3 条（共 %4 条），附件 %5 个")
                 .arg(c.Web)
                 .arg(c.Bank)
                 .arg(c.Notes)
                 .arg(c.Web + c.Bank + c.Notes)
                 .arg(c.Attachments);
    lines << QStringLiteral("    新建目录 %1 个，沿用已有目录 %2 个").arg(c.FoldersCreated).arg(c.FoldersReused);
    // When all three counts are zero only the reassurance line appears; otherwise one or both of
    // the warnings below replace it.
    if (c.FieldsCut + c.TextsAltered + c.OtpWarnings == 0)
        lines << QStringLiteral("所有内容都能原样保存。");
    if (c.FieldsCut + c.TextsAltered > 0)
        lines << QStringLiteral("%1 个字段超出密码箱的字段长度，将被截短（完整内容保存在备注中）；"
                                "%2 处文字含有密码箱无法保存的字符，这些字符将变为“?”。")
                     .arg(c.FieldsCut)
                     .arg(c.TextsAltered);
    if (c.OtpWarnings > 0)
        lines << QStringLiteral("%1 处一次性密码设置无法使用或重复，将原样保留在备注中。").arg(c.OtpWarnings);
    // This closing line appears in every summary.
    lines << QStringLiteral("导入前不会写入任何内容；导入中途出错或取消时，密码箱保持原样。");
    CountsLabel->setText(lines.join(QLatin1Char('\n')));

    QStringList details;
    if (!S.Notices.isEmpty()) {
        details << QStringLiteral("读取文件时的说明：");
        details << S.Notices;
    }
    if (!S.Changes.isEmpty()) {
        // A blank line separates the two sections only when notices came before.
        if (!details.isEmpty())
            details << QString();
        details << QStringLiteral("将被截短或改动的内容：");
        details << S.Changes;
        // MoreChanges counts changes beyond those in Changes, so the pane ends with how many were
        // left out.
        if (S.MoreChanges > 0)
            details << QStringLiteral("……另有 %1 处").arg(S.MoreChanges);
    }
    // Both lists empty gives "（无）" rather than a blank pane.
    if (details.isEmpty())
        details << QStringLiteral("（无）");
    DetailsEdit->setPlainText(details.join(QLatin1Char('\n')));
    // The counts' wrapped lines vary with the summary: the dialog grows in height to hold them all.
    layout()->activate();
    // activate() first makes the layout take in the new label text; totalHeightForWidth then gives
    // the height that text needs at the current width, and max() means the dialog only grows.
    resize(width(), std::max(height(), layout()->totalHeightForWidth(width())));
}

bool ShowImportSummaryForm(const TImportSummary& Summary)
{
    TImportSummaryForm form(DialogOwner());
    form.SetSummary(Summary);
    return form.exec() == QDialog::Accepted;
}
