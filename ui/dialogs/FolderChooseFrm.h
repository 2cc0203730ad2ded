// The folder chooser of 移动到…: the folders that may take the selected entries, as a tree.
#pragma once

#include "app/BaseFrm.h"

#include <cstdint>
#include <vector>

class QPushButton;
class QTreeWidget;

// One folder offered; a parent comes before its children. ParentID −1 marks a top folder.
struct TFolderChoice {
    int32_t ID = 0;
    int32_t ParentID = -1;
    QString Name;
};
using TFolderChoices = std::vector<TFolderChoice>;

class TFolderChooseForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TFolderChooseForm(QWidget* Parent = nullptr);

    // Fills the tree, all of it expanded, with Current (when offered) as the current folder.
    void SetChoices(const TFolderChoices& Choices, int32_t Current);
    // The current folder's id; −1 when none is current.
    int32_t ChosenID() const;

private:
    QTreeWidget* FolderTree;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

// Runs the chooser with Caption. True on OK with FolderID set to the chosen folder; false on
// cancel. Raises nothing of its own.
bool ShowFolderChooseForm(const QString& Caption, const TFolderChoices& Choices, int32_t& FolderID);
