/*
 * Builds the texts that describe a merge report and shows them in a dialog before the merge runs.
 * The free functions turn each TMergeEvent into a change caption, a path that starts with the
 * category, and one report line, and they sum the report's counts. SetPreview uses them to fill a
 * summary label and one tree row per event, so the preview and the later report use the same
 * wording. SetPreview fills the form before it runs; the OK button, labelled 合并, accepts the
 * dialog.
 */
#include "ui/dialogs/MergePreviewFrm.h"

#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/HealthModel.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Q(const std::string& Utf8)
{
    return QString::fromStdString(Utf8);
}

// Counts every event that comes from both sides changing: plain conflicts, kept local changes and
// restored entries.
std::size_t Conflicts(const TMergeReport& R)
{
    return R.Count(mcConflict) + R.Count(mcKeptChange) + R.Count(mcRestored);
}

} // namespace

QString MergeChangeCaption(TMergeChange Change)
{
    switch (Change) {
    case mcAdded: return QStringLiteral("新增");
    case mcChanged: return QStringLiteral("修改");
    case mcDeleted: return QStringLiteral("删除");
    case mcConflict: return QStringLiteral("冲突");
    case mcKeptChange: return QStringLiteral("冲突：保留本地修改");
    case mcRestored: return QStringLiteral("冲突：恢复");
    case mcFolderAdded: return QStringLiteral("新建目录");
    case mcFolderDeleted: return QStringLiteral("删除目录");
    }
    return QStringLiteral("?");
}

QString MergePathText(const TMergeEvent& Event)
{
    // The core's path begins with the kind's short name; the window names the category.
    const QString path = Q(Event.Path);
    // For a path "k/Mail/Work", slash is 1 and the result is the kind's caption followed by
    // "/Mail/Work". A path with no slash gives the caption alone.
    const int slash = path.indexOf(QLatin1Char('/'));
    return KindCaption(Event.Kind) + (slash < 0 ? QString() : path.mid(slash));
}

QString MergeCountsText(const TMergeReport& R)
{
    // Restored events count as additions and also as conflicts, so one mcRestored event alone
    // gives 新增 1 and 冲突 1.
    QString text = QStringLiteral("新增 %1 条，修改 %2 条，删除 %3 条，冲突 %4 条")
                       .arg(R.Count(mcAdded) + R.Count(mcRestored))
                       .arg(R.Count(mcChanged))
                       .arg(R.Count(mcDeleted))
                       .arg(Conflicts(R));
    // The folder clause is added only when at least one folder was created or deleted.
    if (R.Count(mcFolderAdded) + R.Count(mcFolderDeleted) > 0)
        text += QStringLiteral("；新建目录 %1 个，删除目录 %2 个").arg(R.Count(mcFolderAdded)).arg(R.Count(mcFolderDeleted));
    return text + QStringLiteral("。");
}

QStringList MergeReportLines(const TMergeReport& Report, const QStringList& Copies)
{
    QStringList lines;
    for (const TMergeEvent& e : Report.Events) {
        QString line = QStringLiteral("%1：%2/%3").arg(MergeChangeCaption(e.Change), MergePathText(e), Q(e.Title));
        if (!e.User.empty())
            line += QStringLiteral("（%1）").arg(Q(e.User));
        // The copy's file name is added only when several copies are merged and the event's index
        // falls inside Copies. An index past the end leaves the line without it.
        if (Copies.size() > 1 && e.Copy < std::size_t(Copies.size()))
            line += QStringLiteral("  [%1]").arg(QFileInfo(Copies[int(e.Copy)]).fileName());
        lines << line;
    }
    return lines;
}

TMergePreviewForm::TMergePreviewForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("MergePreviewForm"));
    setWindowTitle(QStringLiteral("合并"));
    setSizeGripEnabled(true);
    CountsLabel = new QLabel(this);
    CountsLabel->setObjectName(QStringLiteral("CountsLabel"));
    CountsLabel->setTextFormat(Qt::PlainText);
    CountsLabel->setWordWrap(true);
    ChangeList = new QTreeWidget(this);
    ChangeList->setObjectName(QStringLiteral("ChangeList"));
    ChangeList->setRootIsDecorated(false);
    ChangeList->setUniformRowHeights(true);
    ChangeList->setAllColumnsShowFocus(true);
    ChangeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ChangeList->setMinimumSize(600, 220);

    // NewOkCancelRow sets OkButton and CancelButton. Only OK is connected here, to accept.
    QHBoxLayout* buttons = NewOkCancelRow(this, OkButton, CancelButton);
    OkButton->setText(QStringLiteral("合并"));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CountsLabel);
    layout->addWidget(NewLabel(this, QStringLiteral("将要发生的变化(&L):"), ChangeList));
    layout->addWidget(ChangeList, 1);
    layout->addLayout(buttons);
    SetTabOrder({ChangeList, OkButton, CancelButton});
    OkButton->setFocus();
}

void TMergePreviewForm::SetPreview(const QStringList& Copies, const QString& Base, const TMergeReport& Report)
{
    QStringList names;
    for (const QString& c : Copies)
        names << QFileInfo(c).fileName();
    QStringList lines;
    // One copy is named in quotes. Several copies give their count and names joined with 、: for
    // example, a.zmb and b.zmb read "2 个副本（a.zmb、b.zmb）".
    lines << QStringLiteral("将把 %1 合并到当前密码箱：")
                 .arg(names.size() == 1 ? QStringLiteral("“%1”").arg(names.front())
                                        : QStringLiteral("%1 个副本（%2）").arg(names.size()).arg(names.join(QStringLiteral("、"))));
    if (!Base.isEmpty())
        lines << QStringLiteral("    共同的旧版本：“%1”").arg(QFileInfo(Base).fileName());
    lines << QStringLiteral("    ") + MergeCountsText(Report);
    if (Report.Events.empty())
        lines << QStringLiteral("副本中没有当前密码箱缺少或不同的内容，合并不会改变密码箱。");
    if (Conflicts(Report) > 0)
        lines << QStringLiteral("两边都改过的条目会保留两个版本，副本中的版本标题带“(冲突)”；请在合并后保留正确的一个，删除另一个。");
    lines << QStringLiteral("副本不会被修改。合并作为一次更改写入；出错时密码箱保持原样。");
    CountsLabel->setText(lines.join(QLatin1Char('\n')));

    const bool several = Copies.size() > 1;
    QStringList header{QStringLiteral("变化"), QStringLiteral("目录"), QStringLiteral("标题"), QStringLiteral("用户名")};
    // The copy column exists only when there are several copies, to match the extra cell each row
    // gets below.
    if (several)
        header << QStringLiteral("副本");
    // Clearing first lets SetPreview run again on the same form without keeping old rows.
    ChangeList->clear();
    ChangeList->setHeaderLabels(header);
    for (const TMergeEvent& e : Report.Events) {
        QStringList cells{MergeChangeCaption(e.Change), MergePathText(e), Q(e.Title), Q(e.User)};
        if (several)
            cells << (e.Copy < std::size_t(names.size()) ? names[int(e.Copy)] : QString());
        new QTreeWidgetItem(ChangeList, cells);
    }
    for (int c = 0; c < ChangeList->columnCount(); ++c)
        ChangeList->resizeColumnToContents(c);
    // The wrapped lines above the list vary with the copies' names: the dialog grows to hold them.
    layout()->activate();
    // std::max only lets the dialog grow. A window the user made taller keeps its height; a
    // shorter one is stretched to the height the layout needs at the current width.
    resize(width(), std::max(height(), layout()->totalHeightForWidth(width())));
}
