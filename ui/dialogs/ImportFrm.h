// 导入: the file to import and its format (自动识别 first, then every format import reads).
#pragma once

#include "app/BaseFrm.h"

#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

class TImportForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TImportForm(QWidget* Parent = nullptr);

    void SetFileName(const QString& FileName);
    QString FileName() const;
    // The chosen format's name ("json", "csv", …), or empty for 自动识别.
    std::string FormatName() const;

private:
    void BrowseButtonClick();
    void OkButtonClick();

    QLineEdit* FileNameEdit;
    QPushButton* BrowseButton;
    QComboBox* FormatComboBox;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

// Runs the dialog. True on OK with FileName (an existing file) and Format (empty for 自动识别)
// set; false on cancel. Raises nothing of its own.
bool ShowImportForm(QString& FileName, std::string& Format);

// The file dialog's filter of every format import reads, all of them first.
QString ImportFileFilter();
