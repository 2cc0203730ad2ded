// 导入 and 导出 of the real window: the summary's numbers before anything is written, the storing
// with its result and the list read again, 取消 and a lock while storing leaving the box as it
// was, files that are not what they claim refused, and the export's warning, file mode and the
// question before an existing file is replaced.
#include "gui/FileDialogAnswers.h"
#include "gui/MainFormFixture.h"
#include "services/qt/LeaveChecker.h"
#include "transfer/ImportReader.h"
#include "ui/dialogs/TransferProgress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Folder ids the tests rely on: 1 is the web category, and 4 is a folder below it that takes the
// 电子邮件 row of the sample.
enum : int32_t { kWeb = 1, kMail = 4 };

// Reads the whole file as raw bytes, so the box can be compared byte for byte before and after an
// import; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& Path, const std::string& Text)
{
    // The stream is a temporary, so it is closed and the file is complete at the end of this
    // statement, before any import reads it.
    std::ofstream(Path, std::ios::binary) << Text;
}

// A CSV of our own columns: one entry for each kind in folders the box has, one in a folder it
// lacks, a title longer than the box keeps and one with a character code page 936 lacks.
const char* const kSampleCsv =
    "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\r\n"
    "\"<网上信息>/电子邮件\",\"工作邮箱\",\"wei@example.com\",\"pw1\",\"https://mail.example.com\",\"\"\r\n"
    "\"<网上信息>/新目录\",\"论坛\",\"wei\",\"pw2\",\"\",\"\"\r\n"
    "\"<银行账号>/招商银行\",\"招商银行\",\"张伟\",\"123456\",\"\",\"\"\r\n"
    "\"<通用数据>/重要纪事\",\"记事\",\"\",\"\",\"\",\"正文\"\r\n"
    "\"<网上信息>/新目录\",\"%LONG%\",\"wei\",\"pw3\",\"\",\"\"\r\n"
    "\"<网上信息>/新目录\",\"笑脸 \xF0\x9F\x98\x80\",\"wei\",\"pw4\",\"\",\"\"\r\n";

std::string SampleCsv()
{
    std::string text = kSampleCsv;
    // Replaces the 6-character placeholder with 300 bytes of 'x'; this gives the one title the
    // summary reports as too long ("Title takes 300 bytes in the box").
    text.replace(text.find("%LONG%"), 6, std::string(300, 'x'));
    return text;
}

// A CSV of N web entries in one new folder.
std::string BulkCsv(int N)
{
    // Each row carries 100 bytes of notes, so 3000 rows make the storing last long enough for the
    // progress to pass 10 before it is stopped.
    std::string text = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\r\n";
    for (int i = 0; i < N; ++i)
        text += "\"<网上信息>/批量\",\"entry " + std::to_string(i) + "\",\"user\",\"pw\",\"\",\"" + std::string(100, 'n') +
                "\"\r\n";
    return text;
}

class MainTransferTest : public TMainFormFixture {
protected:
    // With a delay of 0 the progress dialog appears at once, so WhenUp can catch it; the
    // destructor sets the delay back to 400 for later tests.
    MainTransferTest() { TTransferProgress::SetShowAfterMs(0); }
    ~MainTransferTest() override { TTransferProgress::SetShowAfterMs(400); }

    // Starts 导入 with File in Format ("" for 自动识别); OnSummary then acts on the summary.
    void StartImport(const std::string& File, const char* Format, std::function<void(QWidget*)> OnSummary)
    {
        // Both handlers are registered before the trigger at the end, because the dialogs they act
        // on come up while trigger runs.
        WhenUp(FForm.get(), "ImportForm", [File, Format](QWidget* form) {
            Put(form, "FileNameEdit", QString::fromStdString(File));
            auto* combo = Child<QComboBox>(form, "FormatComboBox");
            EXPECT_EQ(combo->itemText(0), "自动识别");
            // An empty Format must find the 自动识别 item that was checked at index 0; any other
            // string picks that format by its item data.
            combo->setCurrentIndex(combo->findData(QString::fromLatin1(Format)));
            Click(form, "OkButton");
        });
        // With no OnSummary, nothing answers a summary, which suits the cases where a refusal
        // comes before any summary.
        if (OnSummary)
            WhenUp(FForm.get(), "ImportSummaryForm", std::move(OnSummary));
        Action("ImportAction")->trigger();
    }

    // Counts the web entries the store holds directly in Folder, independent of what the list
    // shows.
    static int WebCount(int32_t Folder)
    {
        TZmbNetItems items;
        DbFileMgr.GetNetItemList(Folder, false, items);
        return static_cast<int>(items.size());
    }
    // Id of Parent's child named Name, or 0 when there is none; the tests use 0 to mean the folder
    // was never created.
    static int32_t FolderNamed(int32_t Parent, const std::string& Name)
    {
        TZembraFolders folders;
        DbFileMgr.GetFolderList(Parent, folders);
        for (const TZembraFolder& f : folders)
            if (f.Name == Name)
                return f.ID;
        return 0;
    }
};

TEST_F(MainTransferTest, TheSummaryCountsWhatTheImportThenStores)
{
    const std::string box = NewFilledBox();
    OpenForm(box);
    SelectFolder(kWeb);
    const std::string input = FDir / "sample.csv";
    WriteFile(input, SampleCsv());
    // This snapshot is compared with the bytes read while the summary is up and, in other tests,
    // after the import.
    const std::string before = ReadFile(box);

    QString counts, details;
    std::string whileShown;
    StartImport(input, "", [&](QWidget* summary) {
        counts = Child<QLabel>(summary, "CountsLabel")->text();
        details = Child<QPlainTextEdit>(summary, "DetailsEdit")->toPlainText();
        // Reading the box while the summary is still open shows that nothing is stored before OK.
        whileShown = ReadFile(box);
        Click(summary, "OkButton");
    });

    EXPECT_TRUE(whileShown == before) << "nothing is written before 导入";
    // The six rows give 4 web entries (电子邮件 plus three in 新目录), 1 bank and 1 notes entry; 新目录 is
    // the one new folder, and 电子邮件, 招商银行 and 重要纪事 are the 3 reused ones.
    EXPECT_TRUE(counts.contains("网上信息 4 条，银行账号 1 条，通用数据 1 条（共 6 条），附件 0 个")) << counts.toStdString();
    EXPECT_TRUE(counts.contains("新建目录 1 个，沿用已有目录 3 个")) << counts.toStdString();
    // The 300-byte title is the one field that is too long, and the emoji in 笑脸 is the one
    // character code page 936 lacks.
    EXPECT_TRUE(counts.contains("1 个字段超出密码箱的字段长度")) << counts.toStdString();
    EXPECT_TRUE(counts.contains("1 处文字含有密码箱无法保存的字符")) << counts.toStdString();
    // Which entry and field, in the reader's words.
    EXPECT_TRUE(details.contains("Title takes 300 bytes in the box")) << details.toStdString();
    EXPECT_TRUE(details.contains("笑脸")) << details.toStdString();

    // The result counts what the summary said, and the box holds it.
    ASSERT_EQ(FMessages.Texts().size(), 1) << FMessages.Texts().join("|").toStdString();
    EXPECT_TRUE(FMessages.Texts()[0].startsWith("导入完毕：网上信息 4 条，银行账号 1 条，通用数据 1 条，附件 0 个；"
                                                "新建目录 1 个，沿用已有目录 3 个。"))
        << FMessages.Texts()[0].toStdString();
    const int32_t made = FolderNamed(kWeb, "新目录");
    ASSERT_NE(made, 0);
    // 新目录 receives 论坛, the long title and 笑脸, which makes 3; the mail folder receives 工作邮箱.
    EXPECT_EQ(WebCount(made), 3);
    EXPECT_EQ(WebCount(kMail), 1);
    // The tree shows the new folder, and its list the new entries.
    SelectFolder(made);
    EXPECT_EQ(ListColumn(0).size(), 3);
    EXPECT_TRUE(ListColumn(0).contains("论坛"));
}

TEST_F(MainTransferTest, CancelOrALockWhileStoringLeavesTheBoxAsItWas)
{
    const std::string input = FDir / "bulk.csv";
    // Both rounds read the same file; only the box is made fresh each time.
    WriteFile(input, BulkCsv(3000));
    const struct {
        const char* Way;
        bool Lock;
    } ways[] = {{"取消", false}, {"the idle time", true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        // The form and database are closed before each round, so every round opens its own box
        // file and the before snapshot belongs to that round.
        FForm.reset();
        DbFileMgr.CloseDatabase();
        const std::string box = NewFilledBox(std::string("box-") + (way.Lock ? "lock" : "cancel") + ".zmb");
        OpenForm(box);
        AppOptionsMgr().SetValues(AppOpt::AutoLock, way.Lock);
        auto* checker = FForm->findChild<TLeaveChecker*>();
        const std::string before = ReadFile(box);
        FMessages.Clear();

        // -1 stays if the progress handler never runs, and the EXPECT_GE below then fails.
        int valueAtStop = -1;
        StartImport(input, "", [&](QWidget* summary) {
            // Once the storing is well under way.
            WhenUp(
                FForm.get(), "TransferProgressForm",
                [&](QWidget* progress) {
                    valueAtStop = static_cast<QProgressDialog*>(progress)->value();
                    if (way.Lock) {
                        // Moves the fake clock 1 ms past the lock time and ticks the checker by
                        // hand; with AutoLockMinutes at 5 the step is 300001 ms.
                        FClock += 60000u * static_cast<uint32_t>(AppOptionsMgr().ReadInteger(AppOpt::AutoLockMinutes)) + 1;
                        checker->TimerTimer();
                    } else {
                        for (QPushButton* b : progress->findChildren<QPushButton*>())
                            if (b->text() == "取消")
                                b->click();
                    }
                },
                [](QWidget* progress) {
                    auto* p = static_cast<QProgressDialog*>(progress);
                    // The handler acts only once the label reads 正在导入 and the value is at least
                    // 10, so the stop falls inside the storing and not before it.
                    return p->labelText().startsWith("正在导入") && p->value() >= 10;
                });
            Click(summary, "OkButton");
        });

        EXPECT_GE(valueAtStop, 10);
        // A value below 99 shows the stop came before the storing finished, so an unchanged box
        // means it was rolled back.
        EXPECT_LT(valueAtStop, 99) << "the storing had not ended";
        EXPECT_TRUE(ReadFile(box) == before) << "the box changed";
        // The folder 批量 is missing, so the folder the import created was undone along with the
        // entries.
        EXPECT_EQ(FolderNamed(kWeb, "批量"), 0);
        if (way.Lock) {
            EXPECT_TRUE(FForm->AppMinimized());
            // The lock clears the password and shows no message; cancelling instead reports that
            // the box is unchanged.
            EXPECT_TRUE(DbFileMgr.Password().empty()) << "the lock forgot the password";
            EXPECT_TRUE(FMessages.Texts().isEmpty()) << FMessages.Texts().join("|").toStdString();
        } else {
            EXPECT_FALSE(FForm->AppMinimized());
            EXPECT_EQ(FMessages.Texts(), QStringList{"导入已取消，密码箱没有改变。"});
        }
        // Auto-lock is switched off again, so the next round or test does not lock by accident.
        AppOptionsMgr().SetValues(AppOpt::AutoLock, false);
    }
}

TEST_F(MainTransferTest, ALockWhileTheSummaryIsUpClosesItAndWritesNothing)
{
    const std::string box = NewFilledBox();
    OpenForm(box);
    AppOptionsMgr().SetValues(AppOpt::AutoLock, true);
    const std::string input = FDir / "sample.csv";
    WriteFile(input, SampleCsv());
    const std::string before = ReadFile(box);
    auto* checker = FForm->findChild<TLeaveChecker*>();
    bool closed = false;
    StartImport(input, "", [&](QWidget* summary) {
        // The lock fires while the summary is modal; the summary is checked straight after the
        // tick, within its own handler.
        FClock += 60000u * static_cast<uint32_t>(AppOptionsMgr().ReadInteger(AppOpt::AutoLockMinutes)) + 1;
        checker->TimerTimer();
        closed = !summary->isVisible();
    });
    // Auto-lock is switched off before the checks, so a failed EXPECT cannot leave it on for later
    // tests.
    AppOptionsMgr().SetValues(AppOpt::AutoLock, false);
    EXPECT_TRUE(closed) << "the summary (names from the file) does not stay up behind a lock";
    EXPECT_TRUE(FForm->AppMinimized());
    EXPECT_TRUE(DbFileMgr.Password().empty());
    EXPECT_TRUE(ReadFile(box) == before) << "the box changed";
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << FMessages.Texts().join("|").toStdString();
}

TEST_F(MainTransferTest, AFileThatIsNotWhatItClaimsIsRefusedAndNothingIsWritten)
{
    const std::string box = NewFilledBox();
    OpenForm(box);
    const std::string before = ReadFile(box);
    // Two files fail auto-detection, and two fail the format they are read as: sample CSV chosen
    // as keepass-xml, and a gzip header followed by garbage. That one needs its length of 12
    // because the literal holds a NUL byte; without it the string would stop after 3 bytes.
    const struct {
        const char* Name;
        std::string Text;
        const char* Format; // "" for 自动识别
        const char* Refusal; // how the message starts after the file's name
    } cases[] = {
        {"broken.json", "{\"folders\": [", "", "无法识别“%1”的格式"},
        {"notes.csv", "just some text\r\nwithout the columns\r\n", "", "无法识别“%1”的格式"},
        {"sample.csv", SampleCsv(), "keepass-xml", "无法导入“%1”：它不是所选格式的文件"}, // chosen wrongly
        {"damaged.json.gz", std::string("\x1f\x8b\x08\x00garbage", 12), "", "无法导入“%1”：它不是所选格式的文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string input = FDir / c.Name;
        WriteFile(input, c.Text);
        FMessages.Clear();
        bool summaryShown = false;
        StartImport(input, c.Format, [&](QWidget* summary) {
            summaryShown = true;
            Click(summary, "CancelButton");
        });
        // The refusal comes before the summary, so the summary's handler is never reached.
        EXPECT_FALSE(summaryShown);
        ASSERT_EQ(FMessages.Texts().size(), 1);
        // %1 is filled with the full path the dialog was given.
        EXPECT_TRUE(FMessages.Texts()[0].startsWith(QString(c.Refusal).arg(QString::fromStdString(input))))
            << FMessages.Texts()[0].toStdString();
        EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Warning);
        EXPECT_TRUE(ReadFile(box) == before) << "the box changed";
    }
    // A name that leads nowhere stays in the dialog.
    FMessages.Clear();
    // A missing file is reported and the import dialog stays open; Cancel then closes it, so
    // trigger returns.
    WhenUp(FForm.get(), "ImportForm", [this](QWidget* form) {
        Put(form, "FileNameEdit", QString::fromStdString(FDir / "missing.json"));
        Click(form, "OkButton");
        EXPECT_TRUE(form->isVisible());
        Click(form, "CancelButton");
    });
    Action("ImportAction")->trigger();
    EXPECT_EQ(FMessages.Texts(), QStringList{"文件“" + QString::fromStdString(FDir / "missing.json") + "”不存在。"});
}

TEST_F(MainTransferTest, ExportWarnsWritesReadableByTheUserOnlyAndAsksBeforeReplacing)
{
    const std::string box = NewOpenBox();
    AddWeb(kMail, "工作邮箱", "wei@example.com", "Qx7#mP2v");
    OpenForm(box);
    const std::string out = FDir / "out.json";
    // Answers the save dialog with the paths queued by Answer and records each request.
    TFileDialogAnswers files;

    // 导出... stays disabled until the warning is confirmed; each time the file dialog then
    // proposes the box's name with the format's extension.
    const auto exportAs = [&](const char* Format) {
        WhenUp(FForm.get(), "ExportForm", [Format](QWidget* form) {
            EXPECT_TRUE(Child<QLabel>(form, "WarningLabel")->text().contains("没有加密"));
            auto* ok = Child<QPushButton>(form, "OkButton");
            // OK starts disabled and becomes enabled only after the warning's check box is ticked.
            EXPECT_FALSE(ok->isEnabled());
            auto* combo = Child<QComboBox>(form, "FormatComboBox");
            combo->setCurrentIndex(combo->findData(QString::fromLatin1(Format)));
            // Only CSV leaves the attachments out, and says so.
            EXPECT_EQ(Child<QLabel>(form, "FormatNoteLabel")->text().contains("不包含附件"), std::string(Format) == "csv");
            Child<QCheckBox>(form, "ConfirmCheckBox")->setChecked(true);
            EXPECT_TRUE(ok->isEnabled());
            ok->click();
        });
        Action("ExportAction")->trigger();
    };

    // The answer is queued before the export, because the save dialog comes up while exportAs
    // runs.
    files.Answer(out);
    exportAs("json");
    ASSERT_EQ(files.Requests.size(), 1u);
    // The proposed name is the box's name with the format's extension.
    EXPECT_EQ(files.Requests[0].FileName, QString::fromStdString(FDir / "box.json"));
    ASSERT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts()[0].startsWith("导出完毕：")) << FMessages.Texts()[0].toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // Owner read and write only, since the export holds passwords in plain text.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text = ReadFile(out);
    // Reading the file back with the import reader shows that the password was written out in
    // clear.
    const TImportData data = ReadImportText("json", text, out);
    ASSERT_EQ(data.Entries.size(), 1u);
    EXPECT_EQ(data.Entries[0].Web.Password.str(), "Qx7#mP2v");

    // Over an existing file (readable by others): the question first; No leaves it alone.
    WriteFile(out, "mine");
    ::chmod(out.c_str(), 0644);
    // No is tried first, so "mine" is still there when Yes replaces it; the file was set to 0644
    // so the replacement must bring it back to 0600.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        FMessages.Clear();
        FMessages.Answer(replace ? QMessageBox::Yes : QMessageBox::No);
        files.Answer(out);
        exportAs("csv");
        // The first message is always the question; after Yes the result follows as a second.
        ASSERT_GE(FMessages.Texts().size(), 1);
        EXPECT_EQ(FMessages.Texts()[0], "文件“" + QString::fromStdString(out) + "”已经存在。要用导出的内容替换它吗？");
        EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Question);
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        if (replace) {
            EXPECT_NE(ReadFile(out).find("工作邮箱"), std::string::npos);
            // Replacing does not keep the old 0644; the new file is 0600 like a fresh export.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        } else {
            EXPECT_EQ(ReadFile(out), "mine");
            // After No, the question is the only message: no result is reported and nothing is
            // written.
            EXPECT_EQ(FMessages.Texts().size(), 1);
        }
    }
}

} // namespace
