// The 一次性密码 group of the web and bank editors. It holds the entry's one-time setting (the
// key URI line of its comments, which the comments edit no longer shows) and shows what it
// gives: a time-based code with the seconds it has left, updated while the editor is shown; a
// counter-based code only on 使用, since showing one uses it up (the next counter is stored with
// the entry on OK, and until then the editor counts as changed); a malformed line by what is
// wrong with it, kept as it is until it is replaced or cleared.
#pragma once

#include "boxdata/OtpLine.h"
#include "platform/SecretString.h"

#include <QGroupBox>

#include <functional>
#include <string>
#include <string_view>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TOtpPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit TOtpPanel(QWidget* Parent = nullptr);
    ~TOtpPanel() override;

    // The entry's title and user name, the label a pasted bare secret gets.
    using TLabelSource = std::function<void(std::string& Issuer, std::string& Account)>;
    void SetLabelSource(TLabelSource Source) { FLabelSource = std::move(Source); }

    // Shows the setting line Line as found in the comments ("" for none); it counts as unchanged.
    // Raises nothing.
    void SetLine(std::string_view Line);
    // The setting line now: as given, replaced through 设置…, its counter advanced by 使用, or
    // empty after 清除. Raises nothing.
    const TSecretString& Line() const { return FLine; }
    // Whether Line differs from what SetLine (or MarkUnchanged) gave.
    bool IsChanged() const { return FLine != FSavedLine; }
    void MarkUnchanged() { FSavedLine = FLine; }
    // Nothing that would change the setting stays enabled; 显示二维码 does.
    void SetViewOnly();
    // Tab goes from Before through the group's buttons to After.
    void ChainTabOrder(QWidget* Before, QWidget* After);

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    // Reads FLine and shows its state; starts or stops the clock.
    void Refresh();
    // The code and the seconds left at the clock's present second.
    void Tick();
    void UseButtonClick();
    void SetupButtonClick();
    void QrButtonClick();
    void ClearButtonClick();
    void ShowCode(const std::string& Code);

    QLabel* CodeLabel;
    QProgressBar* CountdownBar;
    QLabel* SecondsLabel;
    QPushButton* UseButton;
    QLabel* StateLabel;
    QPushButton* SetupButton;
    QPushButton* QrButton;
    QPushButton* ClearButton;
    QTimer* FTimer;

    TSecretString FLine;
    TSecretString FSavedLine;
    TEntryOtp FOtp;
    int64_t FShownSecond = -1;
    bool FViewOnly = false;
    TLabelSource FLabelSource;
};
