// The change-password dialog: the old login password, a new one twice (masked, with its strength;
// one below 60 bits only after a question), and optionally a new recovery question. It changes
// nothing itself: its caller applies what it returns.
#pragma once

#include "app/BaseFrm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class TPwdStrengthBar;
class TSecretEdit;
class TYarroBalloonHint;

struct TChgPwdFormData {
    QString Password;     // the new login password
    bool ChgPwdQues = false; // the recovery question is to be changed as well
    bool UsePwdQues = false; // a recovery question is in use from now on
    QString PwdQuestion;
    QString PwdAnswer;

    // The password and the answer are overwritten when the record goes.
    ~TChgPwdFormData();
};

class TChgPwdForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TChgPwdForm(QWidget* Parent = nullptr);

    // Takes nothing over: the dialog always starts empty.
    void SetData(const TChgPwdFormData& FormData);
    // Every field as shown, also those of unchecked boxes.
    void GetData(TChgPwdFormData& FormData) const;

    // The window heights (design pixels) with and without the question fields, the strength bar's
    // row included.
    static constexpr int kExpandedHeight = 346;
    static constexpr int kCollapsedHeight = 228;

private:
    void ChgPwdQuesCheckBoxClick();
    void UsePwdQuesCheckBoxClick();
    void OkButtonClick();
    // Stops at the first failure with its warning and the focus on the offending field.
    bool CheckInput();

    TSecretEdit* OldPwdEdit;
    TSecretEdit* PasswordEdit;
    TPwdStrengthBar* PwdStrengthBar; // the new password's strength as it is typed
    TSecretEdit* ConfirmPwdEdit;
    QCheckBox* ChgPwdQuesCheckBox;
    QGroupBox* PwdQuesGroupBox;
    QCheckBox* UsePwdQuesCheckBox;
    QComboBox* QuestionComboBox;
    TSecretEdit* AnswerEdit;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    TYarroBalloonHint* BalloonHint;
};

// Runs the dialog. True on OK with FormData filled; false on cancel, FormData untouched.
// Raises nothing of its own.
bool ShowChgPwdForm(TChgPwdFormData& FormData);
