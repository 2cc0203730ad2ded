// 显示二维码: the QR code of an entry's one-time setting, for a phone's authenticator to scan,
// with a warning that whoever sees it can copy the second factor. The code is drawn with whole
// device pixels per module and its quiet zone, so it stays sharp at any scaling; its pixels are
// wiped when the dialog closes.
#pragma once

#include "app/BaseFrm.h"
#include "platform/SecretString.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QPushButton;

// A QR code image (one pixel per module) drawn as large as fits in whole device pixels per module.
class TQrView : public QWidget {
    Q_OBJECT
public:
    explicit TQrView(QWidget* Parent = nullptr);
    ~TQrView() override;
    // Shows Code (QrImage); the view owns it from now on. Raises nothing.
    void SetCode(QImage Code);
    // Wipes the code and draws the view empty at once, so no copy stays on screen.
    void Clear();
    // Device pixels per module at the present size (0 while empty), for checking the drawing.
    int ModulePixels() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage FCode;
};

class TOtpQrForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TOtpQrForm(QWidget* Parent = nullptr);
    // Shows the QR code of Uri with Caption above it (issuer and account). Raises Exception when
    // Uri does not fit a QR code (a valid setting always does).
    void SetData(const TSecretString& Uri, const QString& Caption);

protected:
    void done(int Result) override;

private:
    QLabel* CaptionLabel;
    TQrView* QrView;
    QLabel* WarningLabel;
    QPushButton* CloseButton;
};

// Runs the dialog on Uri. Raises nothing of its own.
void ShowOtpQrForm(const TSecretString& Uri, const QString& Caption);
