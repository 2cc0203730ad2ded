// The window that asks whether a paired browser may use the box on a site (scheme, host and
// port): 允许 or 拒绝, remembered for the site. It does not block the program; the browser's
// request waits for the answer. Esc and the close box answer 拒绝.
#pragma once

#include "app/BaseFrm.h"

#include <functional>

class QLabel;
class QPushButton;

class TBrowserSiteForm : public TBaseForm {
    Q_OBJECT
public:
    // Answer gets whether the user allowed the site, once.
    using TAnswer = std::function<void(bool)>;

    TBrowserSiteForm(const QString& Site, const QString& Browser, TAnswer OnAnswer, QWidget* Parent = nullptr);
    ~TBrowserSiteForm() override;

    QLabel* SiteLabel;
    QPushButton* AllowButton;
    QPushButton* DenyButton;

protected:
    void done(int Result) override;

private:
    void Answer(bool Allowed);

    TAnswer FAnswer;
};
