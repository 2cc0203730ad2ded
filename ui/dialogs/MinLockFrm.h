// The unlock dialog: guards the locked main window until the login password is typed again.
// At most one exists at a time.
#pragma once

#include "app/BaseFrm.h"

class QLineEdit;
class QPushButton;
class TSecretEdit;
class TSvgImage;

class TMinLockForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TMinLockForm(QWidget* Parent = nullptr);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // The password must open the box, checked against its file (letter case included), which
    // gives it back to the data layer; a wrong one is warned about and the dialog waits for
    // another try.
    void OkButtonClick();
    // Ends the program: the dialog ends with the cancel result, the program then shuts down.
    void ExitButtonClick();

    TSvgImage* LockImage;
    QLineEdit* FileNameEdit;
    TSecretEdit* PasswordEdit;
    QPushButton* ExitButton;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

// The unlock dialog now shown, or null.
TMinLockForm* ActiveMinLockForm();

// True when the user typed the open box's login password (the data layer holds it again then).
// When an unlock dialog is already shown, brings it to the front and answers false. Raises
// nothing of its own.
bool ShowMinLockForm();
