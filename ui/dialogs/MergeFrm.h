// 合并…: the copies of the box to merge into it (one or more, from a sync folder, another
// machine, a backup) and, optionally, their common ancestor (an older copy, such as a backup),
// which lets a change on one side win over the unchanged other. The files are only chosen here;
// nothing is read until the preview.
#pragma once

#include "app/BaseFrm.h"

#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;

class TMergeForm : public TBaseForm {
    Q_OBJECT
public:
    // BoxFolder: where the file dialogs start.
    explicit TMergeForm(const QString& BoxFolder, QWidget* Parent = nullptr);

    void SetFiles(const QStringList& Copies, const QString& Base);
    QStringList Copies() const;
    QString Base() const;

private:
    void AddButtonClick();
    void RemoveButtonClick();
    void BaseBrowseButtonClick();
    void BaseClearButtonClick();
    void UpdateButtons();

    QString FBoxFolder;
    QListWidget* CopyList;
    QPushButton* AddButton;
    QPushButton* RemoveButton;
    QLineEdit* BaseEdit;
    QPushButton* BaseBrowseButton;
    QPushButton* BaseClearButton;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

// Runs the dialog. True on 下一步 with Copies (at least one) and Base (empty: none) set; false
// on 取消, both unchanged. Raises nothing of its own.
bool ShowMergeForm(const QString& BoxFolder, QStringList& Copies, QString& Base);

// The filter of the dialogs that choose a box file.
QString BoxFileFilter();
