// The login dialog: chooses a password-box file, takes its login password and opens it. It is
// the way in at start-up and the main window's open command.
#pragma once

#include "app/BaseFrm.h"

class QLabel;
class QLineEdit;
class QTimer;
class QPushButton;
class TSecretEdit;
class TSvgImage;

class TLoginForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TLoginForm(QWidget* Parent = nullptr);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // The proposed file: the first program argument, else by the option "AutoOpenMode".
    void ProposeFile();
    void BrowseButtonClick();
    void NewFileButtonClick();
    void OkButtonClick();
    // Black (the normal text colour) for an existing file, gray for a name that names none.
    void FileNameEditChange();
    // False after its message when no file is chosen.
    bool CheckFileName();
    void AlignBrowseButton();
    // After the third wrong password in a row: OK waits 1 s, then 2 s, 4 s… (at most 32 s) with
    // a message, while the window stays responsive.
    void StartRetryDelay();
    void RetryDelayTick();

    TSvgImage* BannerImage;
    TSvgImage* LogoImage;
    QLineEdit* FileNameEdit;
    QPushButton* BrowseButton;
    TSecretEdit* PasswordEdit;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    QPushButton* NewFileButton;
    QLabel* DelayLabel;
    QTimer* DelayTimer;
    int FWrongPasswords = 0;
    int FDelayLeft = 0; // seconds until OK works again
};

// Runs the login dialog. True when it opened a password box (now the open box of DbFileMgr);
// otherwise the box open before is still open. Raises nothing of its own.
bool ShowLoginForm();
