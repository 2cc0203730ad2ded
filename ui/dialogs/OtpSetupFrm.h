// The one-time password's 设置… dialog: a key URI or a bare base32 secret pasted into a masked
// edit, or read from the QR code in an image file or on the screen. OK is enabled exactly while
// the input is a usable setting; what is wrong is named in the dialog.
#pragma once

#include "app/BaseFrm.h"
#include "boxdata/OtpSetting.h"
#include "platform/SecretString.h"

#include <string>
#include <vector>

class QCheckBox;
class QImage;
class QLabel;
class QPushButton;
class TSecretEdit;

class TOtpSetupForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TOtpSetupForm(QWidget* Parent = nullptr);
    ~TOtpSetupForm() override;

    // The label a bare secret's URI gets: the entry's title and user name. Raises nothing.
    void SetLabel(const std::string& Issuer, const std::string& Account);
    // The key URI of the input, as the comments will hold it; empty while the input is not
    // usable. Raises nothing.
    const TSecretString& Uri() const { return FUri; }

    // How long the windows stay out of the way before the screen is read, so the desktop has
    // drawn what lay beneath them.
    static constexpr int kScreenSettleMs = 500;

private:
    void InputChanged();
    void FromImageButtonClick();
    void FromScreenButtonClick();
    void ReadScreens();
    // Puts the first usable setting of Texts (the QR codes found in Where) into the edit, or
    // empties it and names what was wrong. Wipes Texts.
    void TakeQrTexts(std::vector<TSecretString>& Texts, const QString& Where);
    void ShowStatus(const QString& Text, bool Error);

    TSecretEdit* InputEdit;
    QCheckBox* ShowSecretCheckBox;
    QLabel* StatusLabel;
    QPushButton* FromImageButton;
    QPushButton* FromScreenButton;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    std::string FIssuer;
    std::string FAccount;
    TSecretString FUri;
};

// What a setting is, in a line for people: kind, algorithm, digits, period or counter, and the
// issuer and account when there are any. Raises nothing.
QString DescribeOtpSetting(const TOtpSetting& Setting);

// Runs the dialog for an entry titled Issuer with user name Account. True on OK with Uri set to
// the new setting's key URI; false on cancel, Uri unchanged. Raises nothing of its own.
bool ShowOtpSetupForm(const std::string& Issuer, const std::string& Account, TSecretString& Uri);
