// 工具 → 密码体检, 检查密码箱 and 修复… driven on the real main window: the health report's rows
// for a box with each kind of problem, its sorting, the double-click that opens the entry, the
// breach list kept in the options; the check and the repair of a damaged box.
#include "boxdata/DamageFixture.h"
#include "dataproc/Hash.h"
#include "gui/FileDialogAnswers.h"
#include "gui/MainFormFixture.h"
#include "platform/FilePaths.h"
#include "ui/dialogs/HealthFrm.h"
#include "ui/dialogs/HealthModel.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <fstream>
#include <map>

namespace {

// Used by one web entry and one bank entry to make a reuse across kinds.
const std::string kStrong = "Vq7#pL2!zR9@wK4$";
// The one password whose hash WriteBreachList writes with a count of 42.
const std::string kBreached = "Xr5!mQ8#tW2&yZ7^";

// SHA-1 of the text as a hex string from DigestBase16; the breach list holds these in the form
// HASH:COUNT.
std::string Sha1Hex(const std::string& Text)
{
    THash_SHA1 h;
    h.Init();
    h.Calc(Text.data(), static_cast<int>(Text.size()));
    h.Done();
    return h.DigestBase16();
}

class MainToolsTest : public TMainFormFixture {
protected:
    // Clears the stored breach list so that no test starts with a list chosen by another.
    MainToolsTest() { AppOptionsMgr().SetValues(AppOpt::BreachListFile, std::string()); }

    // A box with one entry of each kind of problem and one without.
    void OpenHealthBox()
    {
        // Folders 4, 5 and 9 are passed as raw ids. Without a list, only four entries have a
        // problem: Fine is clean, and Breached's password is otherwise strong.
        NewOpenBox();
        AddWeb(4, "Weak", "u1", "abc123");
        AddWeb(4, "Reused", "u2", kStrong);
        AddBank(9, "ReusedBank", "储蓄卡", "6225", kStrong);
        AddWeb(5, "Empty", "u3", "");
        AddWeb(5, "Breached", "u4", kBreached);
        AddWeb(5, "Fine", "u5", "Hj3$kL9!pQ6@vB1#");
        // The box is opened again through the window, by its file name.
        OpenForm(DbFileMgr.FileName());
    }

    // A breach list in the published form holding kBreached (42 times) among others, sorted.
    std::string WriteBreachList()
    {
        // After these two lines come 50 filler lines; sorting puts kBreached's line somewhere
        // among them, and each line ends in CRLF.
        std::vector<std::string> lines{Sha1Hex(kBreached) + ":42", Sha1Hex("zzz") + ":7"};
        for (int i = 0; i < 50; ++i) {
            char hex[41];
            // %040X zero-pads the value to 40 upper-case hex digits, the length of a SHA-1 hex
            // string; i = 0 gives forty zeros.
            std::snprintf(hex, sizeof(hex), "%040X", i * 7919);
            lines.push_back(std::string(hex) + ":1");
        }
        std::sort(lines.begin(), lines.end());
        const std::string file = FDir / "breached.txt";
        std::ofstream out(file, std::ios::binary);
        for (const std::string& l : lines)
            out << l << "\r\n";
        return file;
    }

    THealthForm* OpenHealth()
    {
        // The check runs after the window opens, so this waits up to 10 s for the window to be
        // exposed and then for Running() to turn false.
        Action("HealthAction")->trigger();
        THealthForm* form = FForm->HealthForm();
        EXPECT_NE(form, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        EXPECT_TRUE(QTest::qWaitFor([form] { return !form->Running(); }, 10000));
        return form;
    }

    static QTreeView* View(THealthForm* Form) { return Child<QTreeView>(Form, "HealthListView"); }

    // Title → the other columns' texts, as the view shows them.
    static std::map<QString, QStringList> Rows(THealthForm* Form)
    {
        std::map<QString, QStringList> rows;
        const QAbstractItemModel* m = View(Form)->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            rows[m->index(r, 0).data().toString()] = cells;
        }
        return rows;
    }
    static QStringList Column(THealthForm* Form, int Column)
    {
        QStringList texts;
        const QAbstractItemModel* m = View(Form)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            texts << m->index(r, Column).data().toString();
        return texts;
    }
};

TEST_F(MainToolsTest, HealthListsEachKindOfProblemWithoutShowingAPassword)
{
    OpenHealthBox();
    TFileDialogAnswers files;
    // The dialog answers object records each file request, and the last check counts those
    // requests.
    THealthForm* form = OpenHealth();

    // No list chosen: the breached column says so, and nothing is breached.
    using R = std::map<QString, QStringList>;
    // Fine and Breached are absent: with no list, a strong password that is not reused has no
    // problem row.
    EXPECT_EQ(Rows(form), (R{
                              {"Weak", {"<网上信息>/电子邮件", "网上信息", "弱密码", "很弱", "未选择列表"}},
                              {"Reused", {"<网上信息>/电子邮件", "网上信息", "重复使用（另 1 条）", "很强", "未选择列表"}},
                              {"ReusedBank", {"<银行账号>/招商银行", "银行账号", "重复使用（另 1 条）", "很强", "未选择列表"}},
                              {"Empty", {"<网上信息>/ＱＱ号码", "网上信息", "空密码", "", "未选择列表"}},
                          }));
    EXPECT_TRUE(Child<QLabel>(form, "LoginLabel")->text().contains(QStringLiteral("低于 60 位")))
        << Child<QLabel>(form, "LoginLabel")->text().toStdString();
    // Six passwords and four listed entries, because Fine and Breached had no problem.
    EXPECT_TRUE(Child<QLabel>(form, "StatusLabel")->text().contains(QStringLiteral("检查了 6 个密码，4 个条目")));

    // The list chosen here is looked in and kept in the options file.
    const std::string list = WriteBreachList();
    // Queues the path for the next file dialog; the button starts a new check, which is waited on.
    files.Answer(list);
    Click(form, "ChooseListButton");
    ASSERT_TRUE(QTest::qWaitFor([form] { return !form->Running(); }, 10000));
    const R rows = Rows(form);
    ASSERT_EQ(rows.size(), 5u);
    // The count of 42 comes from the list line; the other rows now say "否" in the breached column.
    EXPECT_EQ(rows.at("Breached"), (QStringList{"<网上信息>/ＱＱ号码", "网上信息", "已泄露", "很强", "42 次"}));
    EXPECT_EQ(rows.at("Weak").last(), QStringLiteral("否"));
    // Load reads the options again, so this proves the path was written to the options file and
    // not only held in memory.
    AppOptionsMgr().Load();
    EXPECT_EQ(AppOptionsMgr().ReadText(AppOpt::BreachListFile), list);

    // No password in any cell or tip.
    const QAbstractItemModel* m = View(form)->model();
    // Every cell is checked, in both the display and the tooltip role, against all three
    // passwords.
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                for (const std::string& secret : {kStrong, kBreached, std::string("abc123")})
                    EXPECT_FALSE(m->index(r, c).data(role).toString().contains(Q(secret)));

    // A window opened later takes the list from the options without asking.
    form->close();
    // Closing schedules the form's deletion, and sending DeferredDelete runs it, after which
    // HealthForm() is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FForm->HealthForm(), nullptr);
    form = OpenHealth();
    EXPECT_EQ(Rows(form).at("Breached").last(), QStringLiteral("42 次"));
    // There is still a single file request: the second window read the list from the options.
    EXPECT_EQ(files.Requests.size(), 1u);
}

TEST_F(MainToolsTest, HealthRefusesAFileThatIsNoBreachListAndKeepsTheOption)
{
    OpenHealthBox();
    TFileDialogAnswers files;
    THealthForm* form = OpenHealth();
    const std::string bad = FDir / "bad.txt";
    std::ofstream(bad) << "not a list\n";
    files.Answer(bad);
    Click(form, "ChooseListButton");
    // Exactly one message, naming the expected line form.
    ASSERT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts()[0].contains(QStringLiteral("is no HASH:COUNT line"))) << FMessages.Texts()[0].toStdString();
    EXPECT_EQ(AppOptionsMgr().ReadText(AppOpt::BreachListFile), "");
    // The option stays empty, and all four problem rows still show the no-list text.
    EXPECT_EQ(Column(form, THealthModel::hcBreached).count(QStringLiteral("未选择列表")), 4);
}

TEST_F(MainToolsTest, HealthSortsByEveryColumn)
{
    OpenHealthBox();
    TFileDialogAnswers files;
    files.Answer(WriteBreachList());
    THealthForm* form = OpenHealth();
    Click(form, "ChooseListButton");
    ASSERT_TRUE(QTest::qWaitFor([form] { return !form->Running(); }, 10000));
    QTreeView* view = View(form);
    const QAbstractItemModel* m = view->model();
    // Each column in the order of what it means: words of strength and counts by their numbers.
    const auto inOrder = [](const QVariant& A, const QVariant& B) {
        if (A.typeId() == QMetaType::QString)
            return QString::localeAwareCompare(A.toString(), B.toString()) <= 0;
        return A.toDouble() <= B.toDouble();
    };
    for (int column = 0; column < THealthModel::hcCount; ++column) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            view->sortByColumn(column, order);
            // Five rows, because the list was chosen before sorting.
            ASSERT_EQ(m->rowCount(), 5);
            for (int r = 1; r < m->rowCount(); ++r) {
                const QVariant a = m->index(r - 1, column).data(THealthModel::kSortRole);
                const QVariant b = m->index(r, column).data(THealthModel::kSortRole);
                EXPECT_TRUE(order == Qt::AscendingOrder ? inOrder(a, b) : inOrder(b, a))
                    << "column " << column << " row " << r << ": " << a.toString().toStdString() << " / "
                    << b.toString().toStdString();
            }
        }
    }
    view->sortByColumn(THealthModel::hcStrength, Qt::AscendingOrder);
    EXPECT_EQ(Column(form, 0).first(), QStringLiteral("Empty"));
    // Ascending by strength: the empty password's blank strength comes first, and then "很弱".
    EXPECT_EQ(Column(form, THealthModel::hcStrength).mid(0, 2), (QStringList{"", "很弱"}));
    view->sortByColumn(THealthModel::hcBreached, Qt::DescendingOrder);
    EXPECT_EQ(Column(form, 0).first(), QStringLiteral("Breached"));
}

TEST_F(MainToolsTest, DoubleClickShowsTheEntryInTheMainWindowAndOpensItsEditor)
{
    OpenHealthBox();
    THealthForm* form = OpenHealth();
    QTreeView* view = View(form);
    // Sorting by title first fixes the row to look up for ReusedBank.
    view->sortByColumn(THealthModel::hcTitle, Qt::AscendingOrder);
    const int row = static_cast<int>(Column(form, 0).indexOf(QStringLiteral("ReusedBank")));
    ASSERT_GE(row, 0);
    QString shownBank;
    // The handler checks that a bank editor came up and rejects it, so nothing is saved.
    WhenModalShown([&shownBank](QWidget* editor) {
        EXPECT_EQ(editor->objectName(), QStringLiteral("BankItemForm"));
        shownBank = Child<QLineEdit>(editor, "BankNameEdit")->text();
        static_cast<QDialog*>(editor)->reject();
    });
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(shownBank, QStringLiteral("ReusedBank"));
    EXPECT_EQ(SelectedNode()->Folder.ID, 9); // 招商银行
    // value(-1) gives an empty string when nothing is selected, so the check fails instead of
    // indexing an empty vector.
    EXPECT_EQ(ListColumn(0).value(ListSelectedRows().empty() ? -1 : ListSelectedRows()[0]), QStringLiteral("ReusedBank"));
}

TEST_F(MainToolsTest, ALockClosesTheHealthWindowAndWipesItsRows)
{
    OpenHealthBox();
    // A QPointer becomes null once the form is deleted; the model reference is only read before
    // that.
    QPointer<THealthForm> form = OpenHealth();
    const THealthModel& model = form->Model();
    ASSERT_EQ(model.rowCount(), 4);
    // The lock empties the rows and hides the window at once, while deletion waits for
    // DeferredDelete.
    Action("MinLockAction")->trigger();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(form->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

// A damaged box that still opens, damaged as the damage table does it: a web entry's comments
// that cannot be decoded.
class MainCheckRepairTest : public MainToolsTest {
protected:
    MainCheckRepairTest()
    {
        FBox.Build();
        FBox.EditBytes([](DamageFixture::TBytes& B, const DamageFixture::TFileMap& M) {
            // Flips one bit inside the data of the Forum web entry's blob, the damage that kLine
            // describes; FDamaged keeps the damaged bytes for later comparisons.
            B[std::size_t(M.Blob(DamageFixture::tnNetItem, DamageFixture::kWebForum).DataOfs + 9)] ^= 0x40;
        });
        FDamaged = FBox.Bytes();
    }

    // Runs Action and answers the report window; its summary and lines. Polled, as a progress
    // dialog may come up before it.
    std::pair<QString, QString> Report(const char* Action)
    {
        std::pair<QString, QString> shown;
        // The report is modal, so the trigger does not return while it is open; the 20 ms timer
        // fires in that window's event loop. It skips other modal widgets such as a progress
        // dialog and accepts the report once it appears.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&shown] {
            QWidget* report = QApplication::activeModalWidget();
            if (report == nullptr || report->objectName() != QStringLiteral("BoxReportForm"))
                return;
            shown = {Child<QLabel>(report, "SummaryLabel")->text(), Child<QPlainTextEdit>(report, "ReportEdit")->toPlainText()};
            static_cast<QDialog*>(report)->accept();
        });
        poll.start(20);
        // this-> is needed because the parameter Action hides the fixture's Action method.
        this->Action(Action)->trigger();
        EXPECT_FALSE(shown.first.isEmpty()) << "no report came up";
        return shown;
    }

    DamageFixture::TDamageBox FBox;
    DamageFixture::TBytes FDamaged;
    // The exact report line for the damaged blob, which the check and the repair both print.
    const std::string kLine = "NetItem record 2 (web:2 \"Forum\"): blob 0: it cannot be decoded (Decompression error: data error)";
};

TEST_F(MainCheckRepairTest, CheckReportsEachProblemAndTheBoxStaysOpen)
{
    OpenForm(FBox.File());
    const auto [summary, lines] = Report("CheckBoxAction");
    EXPECT_TRUE(summary.contains(QStringLiteral("发现 1 个问题"))) << summary.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("检查了文件的每一处结构")));
    EXPECT_TRUE(lines.contains(Q(kLine))) << lines.toStdString();
    EXPECT_TRUE(DbFileMgr.IsOpen());
    // The file's bytes are compared with FDamaged, so even a rewrite with equal content would
    // pass, while any real change would not.
    EXPECT_EQ(FBox.Bytes(), FDamaged) << "a check changes nothing";
    // The window goes on working on the box.
    SelectFolder(4);
    EXPECT_EQ(ListColumn(0), QStringList{"Mail"});
}

TEST_F(MainCheckRepairTest, RepairSalvagesKeepsTheOriginalAndShowsTheRepairedBox)
{
    OpenForm(FBox.File());
    // Yes answers the repair's confirmation.
    FMessages.Answer(QMessageBox::Yes);
    const auto [summary, lines] = Report("RepairBoxAction");
    EXPECT_EQ(summary, QStringLiteral("密码箱已修复。窗口显示的是修复后的密码箱。"));
    for (const QString& expected :
         {QStringLiteral("  ") + Q(kLine),
          Q("  Dropped: NetItem record 2 (web:2 \"Forum\"): its comments could not be read (it cannot be decoded "
            "(Decompression error: data error)); the entry is kept without it"),
          QStringLiteral("保留了 "), QStringLiteral("损坏的原文件保留为：") + Q(FBox.File() + ".damaged"),
          QStringLiteral("修复后的检查没有发现问题。")})
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << "\n" << lines.toStdString();
    // The kept copy holds the damaged bytes, and the repaired file at the original path verifies
    // with no problems and is the one open.
    EXPECT_EQ(DamageFixture::ReadBytes(FBox.File() + ".damaged"), FDamaged);
    EXPECT_TRUE(DbFileMgr.Verify(FBox.File(), DamageFixture::kPassword).empty());
    EXPECT_EQ(DbFileMgr.FileName(), FBox.File());
    SelectFolder(6);
    EXPECT_EQ(ListColumn(0), QStringList{"Forum"}) << "the entry is kept, its comments dropped";

    // A second repair finds the box sound and rebuilds it; the kept file is asked about first.
    FMessages.Clear();
    FMessages.Answer(QMessageBox::Yes);
    FMessages.Answer(QMessageBox::Yes);
    EXPECT_EQ(Report("RepairBoxAction").first, QStringLiteral("密码箱完好，已重建。"));
    EXPECT_TRUE(FMessages.Texts().last().contains(QStringLiteral("已经存在"))) << FMessages.Texts().join("|").toStdString();
    EXPECT_EQ(DamageFixture::ReadBytes(FBox.File() + ".damaged"), FDamaged);
}

TEST_F(MainCheckRepairTest, RepairKeepsAnEarlierKeptFileUnlessAllowed)
{
    // A three-byte file already sits where the kept copy would go.
    DamageFixture::WriteBytes(FBox.File() + ".damaged", {1, 2, 3});
    OpenForm(FBox.File());
    FMessages.Answer(QMessageBox::Yes);
    // Yes to the repair and No to replacing the kept file: the repair does not happen, both files
    // stay as they were, and the box stays open.
    FMessages.Answer(QMessageBox::No);
    Action("RepairBoxAction")->trigger();
    EXPECT_EQ(FBox.Bytes(), FDamaged);
    EXPECT_EQ(DamageFixture::ReadBytes(FBox.File() + ".damaged"), (DamageFixture::TBytes{1, 2, 3}));
    EXPECT_TRUE(DbFileMgr.IsOpen());
}

} // namespace
