// What a merge will do, shown before anything is written (a dry run of the same merge): the
// counts of entries added, changed, deleted and in conflict, and every change by kind, folder
// path, title and user name (and copy, when there are several). 合并 goes on; 取消 leaves the
// box as it is. The texts are shared with the report shown after the merge.
#pragma once

#include "app/BaseFrm.h"
#include "boxdata/BoxMerge.h"

#include <QStringList>

class QLabel;
class QPushButton;
class QTreeWidget;

// "新增", "冲突", "删除", ... for a change.
QString MergeChangeCaption(TMergeChange Change);
// "网上信息/电子邮件" for an event's folder path (the kind's category, then the folders).
QString MergePathText(const TMergeEvent& Event);
// The counts in one sentence: "新增 3 条，修改 0 条，删除 1 条，冲突 1 条；新建目录 1 个。"
QString MergeCountsText(const TMergeReport& Report);
// One line per change, for the report: change, path, title, user name, copy's file name.
QStringList MergeReportLines(const TMergeReport& Report, const QStringList& Copies);

class TMergePreviewForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TMergePreviewForm(QWidget* Parent = nullptr);
    // Copies as chosen (paths); Base: the common ancestor, empty for none.
    void SetPreview(const QStringList& Copies, const QString& Base, const TMergeReport& Report);

private:
    QLabel* CountsLabel;
    QTreeWidget* ChangeList;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};
