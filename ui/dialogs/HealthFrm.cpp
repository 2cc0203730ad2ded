/*
 * Runs a password health check over the whole box. It rates the login password, loads an optional
 * breach list named in the options, and checks each stored password, listing only entries that
 * have problems. Restart builds a THealthRun and starts a zero-interval timer. Each timeout runs
 * CheckSome, which checks entries for about kSliceMs and then yields to the event loop.
 * FinishChecks drops the run and sorts the list. FRun is the only holder of the plaintext
 * passwords; Restart, FinishChecks, Wipe, closeEvent and the destructor all reset it. A
 * breach-list error during a run discards the list and starts again without it.
 */
#include "ui/dialogs/HealthFrm.h"

#include "app/AppObjects.h"
#include "boxdata/DbFileMgr.h"
#include "services/AppOptMgr.h"
#include "services/BreachList.h"
#include "services/PwdHealth.h"
#include "services/qt/FileDialogs.h"
#include "services/qt/MessageBox.h"
#include "services/qt/WindowUtils.h"
#include "transfer/BoxPasswords.h"
#include "ui/components/PwdStrengthBar.h"
#include "ui/components/SecretEdit.h"
#include "ui/dialogs/HealthModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

// State of one checking pass. Next is the index of the next entry to check and Flagged counts
// entries with at least one problem. Members are destroyed in reverse order, so Health goes before
// Entries, and Tree goes last.
struct THealthRun {
    std::unique_ptr<TFolderTree> Tree;
    std::vector<TBoxPassword> Entries; // the passwords, wiped when the run ends
    std::unique_ptr<TPwdHealth> Health;
    std::size_t Next = 0;
    std::size_t Flagged = 0;
};

namespace {

// How long one slice of checks may hold the window.
constexpr int kSliceMs = 30;

QString Q(const std::string& Utf8)
{
    return QString::fromStdString(Utf8);
}

// The estimate as a bar of the estimator's score (0..4, a fifth of the cell each, so a score
// of 0 still shows) in the level's colour, the level's word beside it.
class TStrengthDelegate : public QStyledItemDelegate {
public:
    // Keeps the source model and the sort proxy so it can map a view index back to the source row,
    // which holds Score and Level.
    TStrengthDelegate(const THealthModel* Model, const QSortFilterProxyModel* Sorted, QObject* Parent)
        : QStyledItemDelegate(Parent), FModel(Model), FSorted(Sorted)
    {
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem opt(Option);
        // Lets the style draw the background and selection with the text cleared, so the level
        // word is not drawn twice. The word is then painted beside the bar.
        initStyleOption(&opt, Index);
        const QString word = opt.text;
        opt.text.clear();
        QStyle* style = opt.widget != nullptr ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
        const THealthRow& row = FModel->Row(FSorted->mapToSource(Index).row());
        const QRect cell = Option.rect.adjusted(4, 0, -4, 0);
        // The bar is at most 60 px wide and uses only what is left after the word and a 6 px gap,
        // never less than zero. In a 110 px cell (102 px after the 4 px margins) with a 30 px
        // word, 66 px remain, so the bar is 60 px.
        const int barWidth = std::max(0, std::min(60, cell.width() - Option.fontMetrics.horizontalAdvance(word) - 6));
        const QRect bar(cell.left(), cell.center().y() - 3, barWidth, 6);
        Painter->save();
        Painter->fillRect(bar, Option.palette.color(QPalette::Mid));
        // The fill covers (Score + 1) fifths of the bar. With a 60 px bar, score 0 fills 12 px and
        // score 4 fills all 60 px. A psNone level shows only the Mid-coloured track.
        if (row.Strength.Level != psNone)
            Painter->fillRect(QRect(bar.left(), bar.top(), bar.width() * (row.Score + 1) / 5, bar.height()),
                              TPwdStrengthBar::LevelColour(row.Strength.Level));
        Painter->setPen(Option.palette.color(Option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
        Painter->drawText(cell.adjusted(barWidth + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, word);
        Painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // Widens the column's size hint beyond the text so the bar fits beside the word.
        size.setWidth(size.width() + 70);
        return size;
    }

private:
    const THealthModel* FModel;
    const QSortFilterProxyModel* FSorted;
};

// What is wrong, in the window's words.
QString ProblemsText(const TPwdCheck& Check)
{
    // Gives one phrase per problem, in the order the check reported them, joined with full-width
    // semicolons. The reuse phrase counts the other entries in With. With no problems the result
    // is an empty string.
    QStringList parts;
    for (const TPwdProblem& p : Check.Problems) {
        switch (p.Kind) {
        case ppEmpty: parts << QStringLiteral("空密码"); break;
        case ppWeak: parts << QStringLiteral("弱密码"); break;
        case ppReused: parts << QStringLiteral("重复使用（另 %1 条）").arg(p.With.size()); break;
        case ppSameAsUser: parts << QStringLiteral("与用户名相同"); break;
        case ppSameAsTitle: parts << QStringLiteral("与名称相同"); break;
        case ppBreached: parts << QStringLiteral("已泄露"); break;
        }
    }
    return parts.join(QStringLiteral("；"));
}

// Returns kNoBreachList when no list was consulted, and kNotBreached when a list was used without
// a match. Otherwise it returns the Count of the first ppBreached problem.
int64_t BreachCount(const TPwdCheck& Check, bool Looked)
{
    if (!Looked)
        return THealthRow::kNoBreachList;
    for (const TPwdProblem& p : Check.Problems)
        if (p.Kind == ppBreached)
            return p.Count;
    return THealthRow::kNotBreached;
}

} // namespace

THealthForm::THealthForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("HealthForm"));
    setWindowTitle(QStringLiteral("密码体检"));
    setSizeGripEnabled(true);

    LoginLabel = new QLabel(this);
    LoginLabel->setObjectName(QStringLiteral("LoginLabel"));
    LoginLabel->setWordWrap(true);
    LoginBar = new TPwdStrengthBar(this);
    LoginBar->setObjectName(QStringLiteral("LoginBar"));
    LoginBar->setFixedWidth(160);

    BreachListLabel = new QLabel(this);
    BreachListLabel->setObjectName(QStringLiteral("BreachListLabel"));
    BreachListLabel->setWordWrap(true);
    BreachListLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ChooseListButton = new QPushButton(QStringLiteral("选择泄露密码列表(&L)..."), this);
    ChooseListButton->setObjectName(QStringLiteral("ChooseListButton"));
    connect(ChooseListButton, &QPushButton::clicked, this, &THealthForm::ChooseBreachListClick);

    FModel = new THealthModel(this);
    FSorted = new QSortFilterProxyModel(this);
    FSorted->setSourceModel(FModel);
    // Sorting uses the model's kSortRole values, not the displayed text, so columns like strength
    // sort by their underlying values.
    FSorted->setSortRole(THealthModel::kSortRole);
    FSorted->setSortLocaleAware(true);
    ListView = new QTreeView(this);
    ListView->setObjectName(QStringLiteral("HealthListView"));
    ListView->setRootIsDecorated(false);
    ListView->setUniformRowHeights(true);
    ListView->setAlternatingRowColors(true);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setModel(FSorted);
    ListView->setSortingEnabled(true);
    ListView->sortByColumn(THealthModel::hcStrength, Qt::AscendingOrder);
    // The delegate is parented to ListView, so it is deleted with the view.
    ListView->setItemDelegateForColumn(THealthModel::hcStrength, new TStrengthDelegate(FModel, FSorted, ListView));
    ListView->header()->setStretchLastSection(false);
    // Only the Problems column stretches; the others keep the widths set below.
    ListView->header()->setSectionResizeMode(THealthModel::hcProblems, QHeaderView::Stretch);
    ListView->setColumnWidth(THealthModel::hcTitle, 150);
    ListView->setColumnWidth(THealthModel::hcFolder, 170);
    ListView->setColumnWidth(THealthModel::hcKind, 70);
    ListView->setColumnWidth(THealthModel::hcStrength, 110);
    ListView->setColumnWidth(THealthModel::hcBreached, 80);
    ListView->setMinimumSize(840, 300);
    ListView->setToolTip(QStringLiteral("双击打开条目"));
    connect(ListView, &QTreeView::activated, this, &THealthForm::RowActivated);

    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    RecheckButton = new QPushButton(QStringLiteral("重新检查(&R)"), this);
    RecheckButton->setObjectName(QStringLiteral("RecheckButton"));
    connect(RecheckButton, &QPushButton::clicked, this, &THealthForm::Restart);
    CloseButton = new QPushButton(QStringLiteral("关闭"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

    auto* loginRow = new QHBoxLayout;
    loginRow->addWidget(LoginLabel, 1);
    loginRow->addWidget(LoginBar);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(BreachListLabel, 1);
    listRow->addWidget(ChooseListButton);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(StatusLabel, 1);
    bottomRow->addWidget(Progress);
    bottomRow->addWidget(RecheckButton);
    bottomRow->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(loginRow);
    layout->addLayout(listRow);
    layout->addWidget(ListView, 1);
    layout->addLayout(bottomRow);

    // A zero interval fires whenever the event loop is idle. Check slices therefore alternate with
    // painting and input, and the window stays usable during long runs.
    FTimer.setInterval(0);
    connect(&FTimer, &QTimer::timeout, this, &THealthForm::CheckSome);

    // The breach list must be loaded before Restart, because Restart passes FBreaches.get() into
    // the new TPwdHealth.
    ShowLoginRating();
    LoadBreachList();
    Restart();
}

THealthForm::~THealthForm()
{
    // Clears the passwords even when the form is destroyed without being closed. Wipe is then a
    // second call that finds FRun already empty.
    Wipe();
}

void THealthForm::ShowLoginRating()
{
    const TLoginRating r = RateLoginPassword(DbFileMgr.Encrypted(), DbFileMgr.Password());
    QString text;
    switch (r.Kind) {
    case lrNotEncrypted: text = QStringLiteral("登录密码：密码箱没有加密，拿到文件的人都能读出其中的内容。"); break;
    case lrEmpty: text = QStringLiteral("登录密码：空，拿到文件的人都能打开密码箱。"); break;
    case lrRated:
        text = QStringLiteral("登录密码：%1（约 %2 位）").arg(QString::fromUtf8(PwdStrengthWord(r.Strength.Level)))
                   .arg(r.Strength.Bits, 0, 'f', 1);
        if (r.Weak)
            text += QStringLiteral("。低于 60 位：拿到密码箱文件的人可以离线快速猜测，请更改登录密码。");
        break;
    }
    LoginLabel->setText(text);
    // The login password is copied into a local QString only to feed the strength bar, and that
    // copy is wiped right after.
    QString password = QString::fromUtf8(DbFileMgr.Password().str().data(), qsizetype(DbFileMgr.Password().str().size()));
    LoginBar->SetPassword(password);
    WipeQString(password);
    // The bar shows only for a rated password. An unencrypted box or an empty password has no
    // strength to show.
    LoginBar->setVisible(r.Kind == lrRated);
}

void THealthForm::LoadBreachList()
{
    FBreaches.reset();
    FBreachListError.clear();
    // An empty option means no list and no error. A file that fails to load keeps its message in
    // FBreachListError and leaves FBreaches null. Only EBreachListError is caught here.
    const std::string file = AppOptionsMgr().ReadText(AppOpt::BreachListFile);
    if (!file.empty()) {
        try {
            FBreaches = std::make_unique<TBreachList>(file);
        } catch (const EBreachListError& e) {
            FBreachListError = Q(e.Message());
        }
    }
    ShowBreachListName();
}

void THealthForm::ShowBreachListName()
{
    const QString file = Q(AppOptionsMgr().ReadText(AppOpt::BreachListFile));
    if (FBreaches)
        BreachListLabel->setText(QStringLiteral("泄露密码列表：%1").arg(file));
    else if (!FBreachListError.isEmpty())
        BreachListLabel->setText(QStringLiteral("泄露密码列表无法使用，没有查找泄露：%1").arg(FBreachListError));
    else
        BreachListLabel->setText(QStringLiteral("没有选择泄露密码列表，没有查找泄露（列表只在本机查找，不会发送任何内容）。"));
}

void THealthForm::ChooseBreachListClick()
{
    QString file = Q(AppOptionsMgr().ReadText(AppOpt::BreachListFile));
    // The file dialog opens on the currently configured file. Cancelling it changes nothing.
    if (!ChooseOpenFile(this, QStringLiteral("选择泄露密码列表"),
                        QStringLiteral("泄露密码列表 (*.txt);;所有文件 (*)"), file))
        return;
    std::unique_ptr<TBreachList> list;
    try {
        list = std::make_unique<TBreachList>(file.toStdString());
    } catch (const EBreachListError& e) {
        // On a bad file, the warning explains the expected line format. The option and any list
        // already loaded stay as they were.
        ShowWarning(this, QStringLiteral("不能使用这个文件作为泄露密码列表：\r%1\r\r列表的每一行是密码 SHA-1 摘要的 40 位十六进制数字、"
                                         "冒号和次数，按摘要排序。")
                              .arg(Q(e.Message())));
        return;
    }
    // The option is stored and saved only after the list has loaded, and then the checks run again
    // against it.
    AppOptionsMgr().SetValues(AppOpt::BreachListFile, file.toStdString());
    AppOptionsMgr().Save(AppOpt::BreachListFile);
    FBreaches = std::move(list);
    FBreachListError.clear();
    ShowBreachListName();
    Restart();
}

void THealthForm::Restart()
{
    // Stops the timer and drops the old run before building the new one, so CheckSome never sees a
    // run that is half replaced.
    FTimer.stop();
    FRun.reset();
    FModel->Clear();
    auto run = std::make_unique<THealthRun>();
    {
        // Reading the tree and every password runs synchronously under a wait cursor. Only the
        // checking is sliced.
        TWaitCursor wait;
        run->Tree = std::make_unique<TFolderTree>(DbFileMgr);
        run->Entries = ReadBoxPasswords(DbFileMgr, *run->Tree);
    }
    std::vector<TPwdHealthEntry> views;
    views.reserve(run->Entries.size());
    for (const TBoxPassword& e : run->Entries)
        views.push_back({e.Title, e.User, e.Password.str()});
    // A null list pointer here means no breach lookups in this run.
    run->Health = std::make_unique<TPwdHealth>(std::move(views), FBreaches.get());
    FRun = std::move(run);
    Progress->setRange(0, static_cast<int>(FRun->Entries.size()));
    Progress->setValue(0);
    Progress->setVisible(true);
    // The progress range is the number of entries, and CheckSome sets the value to Next after each
    // slice.
    StatusLabel->setText(QStringLiteral("正在检查 %1 个密码……").arg(FRun->Entries.size()));
    RecheckButton->setEnabled(false);
    ListView->setSortingEnabled(false); // rows arrive in the box's order; sorted once at the end
    FTimer.start();
}

void THealthForm::CheckSome()
{
    // Guards against a timeout arriving when no run exists.
    if (!FRun)
        return;
    QElapsedTimer slice;
    slice.start();
    THealthRun& run = *FRun;
    // The time is tested before each check, so one slow check can overrun the 30 ms. Each slice
    // still makes progress because elapsed starts near zero.
    while (run.Next < run.Entries.size() && slice.elapsed() < kSliceMs) {
        const std::size_t i = run.Next++;
        TPwdCheck check;
        try {
            check = run.Health->Check(i);
        } catch (const EBreachListError& e) {
            // A list damaged further in: the checks start again without it.
            FBreaches.reset();
            FBreachListError = Q(e.Message());
            ShowBreachListName();
            // Restart destroys the run that the run reference points into, so the function returns
            // at once instead of continuing the loop.
            Restart();
            return;
        }
        // An entry without problems adds no row but still counts toward the progress value.
        if (check.Problems.empty())
            continue;
        ++run.Flagged;
        const TBoxPassword& e = run.Entries[i];
        THealthRow row;
        row.Kind = e.Ref.Kind;
        row.ID = e.Ref.ID;
        row.Title = Q(e.Title);
        row.Folder = Q(run.Tree->PathOf(e.FolderID));
        row.Problems = ProblemsText(check);
        row.Strength = check.Strength;
        row.Score = check.Score;
        // Whether a list was looked up is judged by FBreaches at the time of this row.
        row.Breaches = BreachCount(check, FBreaches != nullptr);
        FModel->Add(std::move(row));
    }
    Progress->setValue(static_cast<int>(run.Next));
    // The last slice ends the run.
    if (run.Next >= run.Entries.size())
        FinishChecks();
}

void THealthForm::FinishChecks()
{
    FTimer.stop();
    // The count and flagged values are copied out first because they live in the run that is reset
    // next.
    const std::size_t count = FRun->Entries.size();
    const std::size_t flagged = FRun->Flagged;
    FRun.reset(); // the passwords are wiped with it
    Progress->setVisible(false);
    RecheckButton->setEnabled(true);
    // Turning sorting back on sorts all gathered rows once by the current column.
    ListView->setSortingEnabled(true);
    StatusLabel->setText(flagged == 0
                             ? QStringLiteral("检查了 %1 个密码，没有发现问题。").arg(count)
                             : QStringLiteral("检查了 %1 个密码，%2 个条目需要更换密码。").arg(count).arg(flagged));
}

void THealthForm::RowActivated(const QModelIndex& Index)
{
    if (!Index.isValid() || !FOnOpenEntry)
        return;
    // The view index comes from the sort proxy, so it is mapped back to the source row.
    // FOnOpenEntry is optional and receives the entry's kind and ID.
    const THealthRow& row = FModel->Row(FSorted->mapToSource(Index).row());
    FOnOpenEntry(row.Kind, row.ID);
}

void THealthForm::closeEvent(QCloseEvent* Event)
{
    // Wipes before the base close handling, so the passwords are gone as soon as the window
    // closes, even if the form object lives on.
    Wipe();
    TBaseForm::closeEvent(Event);
}

void THealthForm::Wipe()
{
    // The timer stops first, so no CheckSome can run against the run being dropped.
    FTimer.stop();
    FRun.reset();
    FModel->Clear();
}
