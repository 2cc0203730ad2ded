// The window in which the user pairs a browser: what asks, the six-digit code the browser shows
// too, a name for the browser, 允许 or 拒绝. It does not block the program; the request waits for
// its answer. 拒绝, Esc and the close box refuse.
#pragma once

#include "app/BaseFrm.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TBrowserPairForm : public TBaseForm {
    Q_OBJECT
public:
    // Answer gets the name the user confirmed (允许) or nothing (refused), once. NameTaken tells
    // whether another paired browser has a name already.
    using TAnswer = std::function<void(std::optional<std::string>)>;
    using TNameTaken = std::function<bool(const std::string&)>;

    TBrowserPairForm(const QString& Browser, const QString& Code, TAnswer OnAnswer, TNameTaken NameTaken,
                     QWidget* Parent = nullptr);
    ~TBrowserPairForm() override;

    QLabel* BrowserLabel;
    QLabel* CodeLabel;
    QLineEdit* NameEdit;
    QPushButton* AllowButton;
    QPushButton* DenyButton;

protected:
    void done(int Result) override;

private:
    void AllowButtonClick();
    void Answer(std::optional<std::string> Name);

    TAnswer FAnswer;
    TNameTaken FNameTaken;
};
