// 导出: the format to write (every format export writes) and the warning that the file will not be
// encrypted, which the user confirms before the file is chosen.
#pragma once

#include "app/BaseFrm.h"

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TExportForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TExportForm(QWidget* Parent = nullptr);
    // The chosen format's name ("json", "csv", …).
    std::string FormatName() const;

private:
    void UpdateOkButton();
    // The line under the warning: what the chosen format leaves out.
    void UpdateFormatNote();

    QComboBox* FormatComboBox;
    QCheckBox* ConfirmCheckBox;
    QLabel* FormatNoteLabel;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

// Runs the dialog. True on OK (the warning confirmed) with Format set; false on cancel. Raises
// nothing of its own.
bool ShowExportForm(std::string& Format);
