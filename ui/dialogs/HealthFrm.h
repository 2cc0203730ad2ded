// 密码体检: the entries of the open box whose password is weak, reused, empty or in the local list
// of breached passwords, with the estimate drawn as a bar, sortable by every column; the login
// password's own rating at the top. The breach list is chosen here once and kept in the options
// ("BreachListFile"). Nothing is sent anywhere and no password is shown.
//
// The passwords are read from the box when the window opens and checked a few at a time between
// events, so a big box or a big list never holds the window still for long; they are dropped
// (wiped) when the checks end. Closing the window wipes what it shows.
#pragma once

#include "app/BaseFrm.h"
#include "boxdata/ZembraTypes.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTreeView;
class TBreachList;
class THealthModel;
class TPwdStrengthBar;
struct THealthRun;

class THealthForm : public TBaseForm {
    Q_OBJECT
public:
    using TOpenEntryEvent = std::function<void(TZembraType Kind, int32_t ID)>;

    // Shows the login password's rating and starts the checks of the box open in DbFileMgr.
    // Raises what reading the box raises.
    explicit THealthForm(QWidget* Parent = nullptr);
    ~THealthForm() override;

    // Reads the passwords again and checks them anew. Raises what reading the box raises.
    void Restart();
    // Whether checks are still to be done.
    bool Running() const { return FTimer.isActive(); }
    // The rows found so far, in the order of the box.
    const THealthModel& Model() const { return *FModel; }
    // Raised by a double-click on a row: the main window shows the entry and opens its editor.
    void SetOnOpenEntry(TOpenEntryEvent Value) { FOnOpenEntry = std::move(Value); }

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void ShowLoginRating();
    // Opens the list the options name; without one (or one that cannot be read) there is none.
    void LoadBreachList();
    void ChooseBreachListClick();
    void ShowBreachListName();
    // Checks entries for a slice of time, then yields to the events.
    void CheckSome();
    void FinishChecks();
    void RowActivated(const QModelIndex& Index);
    // Drops the passwords and what the window shows, wiped.
    void Wipe();

    QLabel* LoginLabel;
    TPwdStrengthBar* LoginBar;
    QLabel* BreachListLabel;
    QPushButton* ChooseListButton;
    QTreeView* ListView;
    QProgressBar* Progress;
    QLabel* StatusLabel;
    QPushButton* RecheckButton;
    QPushButton* CloseButton;

    THealthModel* FModel;
    QSortFilterProxyModel* FSorted;
    std::unique_ptr<TBreachList> FBreaches;
    QString FBreachListError; // why the list in the options is not used
    std::unique_ptr<THealthRun> FRun;
    QTimer FTimer;
    TOpenEntryEvent FOnOpenEntry;
};
