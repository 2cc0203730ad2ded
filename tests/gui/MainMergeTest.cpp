// 合并… and the offer of conflict copies in the real window: the preview before anything is
// written, 合并 and 取消, a copy with a password of its own, the offer at opening (合并 moves the
// copy aside, 以后再说 is not asked again) and a copy the folder watcher sees arrive.
#include "gui/FileDialogAnswers.h"
#include "gui/MainFormFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

enum : int32_t { kMail = 4 };
const char* const kSyncCopy = "box.sync-conflict-20261201-101500-ABCDEFG.zmb";

std::string ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class MainMergeTest : public TMainFormFixture {
protected:
    // The box (two mail entries), and a copy of it named CopyName changed on "another machine":
    // one entry added, the other's password changed (a conflict without a common ancestor). The
    // copy's password becomes CopyPassword.
    std::string BoxAndCopy(const std::string& CopyName, const std::string& CopyPassword = "secret")
    {
        const std::string box = NewOpenBox();
        AddWeb(kMail, "工作邮箱", "wei", "pw1");
        AddWeb(kMail, "论坛", "wei", "pw2");
        DbFileMgr.CloseDatabase();
        ChangedCopy(box, CopyName, "新网站", true, CopyPassword);
        return box;
    }
    // A copy of Box with Added added and, with ChangeForum, 论坛's password changed.
    std::string ChangedCopy(const std::string& Box, const std::string& CopyName, const std::string& Added,
                            bool ChangeForum, const std::string& CopyPassword = "secret")
    {
        const std::string copy = FDir / CopyName;
        fs::copy_file(Box, copy);
        TDbFileMgr other;
        other.OpenDatabase(copy, "secret");
        TZmbNetItems items;
        other.GetNetItemList(kMail, false, items);
        for (TZmbNetItem item : items)
            if (ChangeForum && item.Caption == "论坛") {
                item.Password = "changed elsewhere";
                other.ModifyNetItem(item.ID, item);
            }
        TZmbNetItem item;
        item.FolderID = kMail;
        item.Caption = Added;
        item.UserName = "wei";
        other.AddNetItem(item, item.ID);
        if (CopyPassword != "secret")
            other.ChangePassword(CopyPassword, true);
        other.CloseDatabase();
        return copy;
    }

    static QStringList Sorted(QStringList Titles)
    {
        Titles.sort();
        return Titles;
    }
    static QStringList MailTitles()
    {
        TZmbNetItems items;
        DbFileMgr.GetNetItemList(kMail, false, items);
        QStringList titles;
        for (const TZmbNetItem& i : items)
            titles << Q(i.Caption);
        titles.sort();
        return titles;
    }

    // What the preview and the report showed.
    struct TSeen {
        QString Counts;
        QStringList Rows; // "变化|目录|标题|用户名"
        QString Report;
    };
    // Acts on the preview (答 合并 when Accept, else 取消) and closes the report.
    void AnswerPreview(bool Accept, TSeen& Seen)
    {
        WhenUp(FForm.get(), "MergePreviewForm", [this, Accept, &Seen](QWidget* preview) {
            Seen.Counts = Child<QLabel>(preview, "CountsLabel")->text();
            auto* list = Child<QTreeWidget>(preview, "ChangeList");
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < 4; ++c)
                    cells << list->topLevelItem(r)->text(c);
                Seen.Rows << cells.join(QLatin1Char('|'));
            }
            if (Accept)
                WhenUp(FForm.get(), "BoxReportForm", [&Seen](QWidget* report) {
                    Seen.Report = Child<QLabel>(report, "SummaryLabel")->text() + QLatin1Char('\n') +
                                  Child<QPlainTextEdit>(report, "ReportEdit")->toPlainText();
                    Click(report, "CloseButton");
                });
            Click(preview, Accept ? "OkButton" : "CancelButton");
        });
    }
    // 合并… with Copy chosen in its dialog.
    void MergeFromMenu(const std::string& Copy, TFileDialogAnswers& Files)
    {
        Files.Answer(Copy);
        WhenUp(FForm.get(), "MergeForm", [](QWidget* form) {
            Click(form, "AddButton");
            EXPECT_EQ(Child<QListWidget>(form, "CopyList")->count(), 1);
            Click(form, "OkButton");
        });
        Action("MergeAction")->trigger();
    }
};

TEST_F(MainMergeTest, TheMenuCommandPreviewsThenMergesOrLeavesTheBoxAsItWas)
{
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "合并" : "取消");
        FForm.reset();
        DbFileMgr.CloseDatabase();
        fs::remove_all(FDir / "box.zmb");
        fs::remove_all(FDir / "copy.zmb");
        const std::string box = BoxAndCopy("copy.zmb");
        OpenForm(box);
        SelectFolder(kMail);
        const std::string boxBefore = ReadFile(box);
        const std::string copyBefore = ReadFile(FDir / "copy.zmb");
        TFileDialogAnswers files;
        TMessageRecorder messages;
        TSeen seen;
        AnswerPreview(accept, seen);
        MergeFromMenu(FDir / "copy.zmb", files);

        EXPECT_TRUE(seen.Counts.contains("新增 1 条，修改 0 条，删除 0 条，冲突 1 条")) << seen.Counts.toStdString();
        EXPECT_EQ(seen.Rows, (QStringList{"新增|网上信息/电子邮件|新网站|wei", "冲突|网上信息/电子邮件|论坛(冲突)|wei"}));
        EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
        EXPECT_EQ(ReadFile(FDir / "copy.zmb"), copyBefore); // only read, and not moved
        if (!accept) {
            EXPECT_EQ(ReadFile(box), boxBefore);
            EXPECT_EQ(MailTitles(), Sorted({"工作邮箱", "论坛"}));
            EXPECT_TRUE(seen.Report.isEmpty());
            continue;
        }
        EXPECT_EQ(MailTitles(), Sorted({"工作邮箱", "新网站", "论坛", "论坛(冲突)"}));
        // The window shows the merged folder, and the report what happened.
        QStringList shown = ListColumn(0);
        shown.sort();
        EXPECT_EQ(shown, MailTitles());
        EXPECT_TRUE(seen.Report.contains("合并完毕：新增 1 条，修改 0 条，删除 0 条，冲突 1 条")) << seen.Report.toStdString();
        EXPECT_TRUE(seen.Report.contains("新增：网上信息/电子邮件/新网站（wei）")) << seen.Report.toStdString();
    }
}

TEST_F(MainMergeTest, ACopyWithAnotherPasswordIsAskedForItUntilItOpens)
{
    const std::string box = BoxAndCopy("copy.zmb", "other");
    OpenForm(box);
    TFileDialogAnswers files;
    TMessageRecorder messages;
    // The box's password is tried first; the copy refuses it, so its own is asked: a wrong one
    // is refused, then the right one opens it.
    QStringList prompts;
    WhenUp(FForm.get(), "InputForm", [&](QWidget* input) {
        prompts << Child<QLabel>(input, "PromptLabel")->text();
        Put(input, "ValueEdit", "wrong");
        Click(input, "OkButton");
        WhenUp(FForm.get(), "InputForm", [&](QWidget* again) {
            prompts << Child<QLabel>(again, "PromptLabel")->text();
            Put(again, "ValueEdit", "other");
            Click(again, "OkButton");
        });
    });
    TSeen seen;
    AnswerPreview(true, seen);
    MergeFromMenu(FDir / "copy.zmb", files);

    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts[0], "“copy.zmb”的密码与当前密码箱不同，请输入它的密码：");
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].startsWith("密码不正确")) << messages.Texts()[0].toStdString();
    EXPECT_EQ(MailTitles(), Sorted({"工作邮箱", "新网站", "论坛", "论坛(冲突)"}));
    EXPECT_FALSE(seen.Report.isEmpty());
}

TEST_F(MainMergeTest, ConflictCopiesAreOfferedOnceAtOpeningAndWhenOneArrives)
{
    const std::string box = BoxAndCopy(kSyncCopy);
    const std::string copyBefore = ReadFile(FDir / kSyncCopy);
    // 以后再说 first: nothing merged, and not asked again for that copy.
    {
        TMessageRecorder messages;
        messages.Answer(QMessageBox::No);
        OpenForm(box);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Texts().isEmpty(); }, 5000));
        EXPECT_TRUE(messages.Texts()[0].contains(kSyncCopy)) << messages.Texts()[0].toStdString();
        EXPECT_EQ(MailTitles(), Sorted({"工作邮箱", "论坛"}));
        // A change of the folder that brings no new copy asks nothing.
        std::ofstream(FDir / "notes.txt") << "not a copy";
        QTest::qWait(500);
        EXPECT_EQ(messages.Texts().size(), 1);
    }
    // Another copy arrives: the watcher sees it, and only it is offered; 合并 previews, merges
    // it and moves it aside.
    const std::string second = "box (conflicted copy 2026-12-02).zmb";
    FForm.reset();
    DbFileMgr.CloseDatabase();
    fs::rename(ChangedCopy(box, "staging.tmp", "第二台电脑", false), FDir / second);
    TMessageRecorder messages;
    messages.Answer(QMessageBox::Yes);
    TSeen seen;
    AnswerPreview(true, seen);
    OpenForm(box);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.Report.isEmpty(); }, 5000));
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains(QString::fromStdString(second)));
    EXPECT_TRUE(messages.Texts()[0].contains(kSyncCopy)); // a new opening offers it again
    EXPECT_TRUE(seen.Counts.contains("2 个副本")) << seen.Counts.toStdString();
    EXPECT_EQ(MailTitles(), Sorted({"工作邮箱", "新网站", "第二台电脑", "论坛", "论坛(冲突)"}));
    // Both merged copies moved aside, whole, never deleted.
    EXPECT_FALSE(fs::exists(FDir / kSyncCopy));
    EXPECT_EQ(ReadFile(FDir / (std::string("merged/") + kSyncCopy)), copyBefore);
    EXPECT_TRUE(fs::exists(FDir / ("merged/" + second)));
    EXPECT_TRUE(seen.Report.contains("副本已移到：")) << seen.Report.toStdString();

    // A copy arriving while the window is open: the watcher brings the offer, answered 以后再说.
    messages.Clear();
    messages.Answer(QMessageBox::No);
    const std::string third = "box_conflict-20261203-080000.zmb";
    fs::copy_file(FDir / ("merged/" + second), FDir / third);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Texts().isEmpty(); }, 5000));
    EXPECT_TRUE(messages.Texts()[0].contains(QString::fromStdString(third)));
    EXPECT_FALSE(messages.Texts()[0].contains(kSyncCopy));
    // Touched again: not offered a second time during this opening.
    std::ofstream(FDir / third, std::ios::app) << "";
    std::ofstream(FDir / "other.txt") << "x";
    QTest::qWait(500);
    EXPECT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(fs::exists(FDir / third));
}

} // namespace

namespace {

TEST_F(MainMergeTest, BehindALockTheOfferWaitsForTheUnlock)
{
    const std::string box = NewFilledBox();
    OpenForm(box);
    TMessageRecorder messages;
    Action("MinLockAction")->trigger();
    ASSERT_TRUE(FForm->AppMinimized());
    fs::copy_file(box, FDir / kSyncCopy);
    QTest::qWait(500);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();

    messages.Answer(QMessageBox::No);
    FForm->showNormal(); // the password comes first, then the offer
    WhenModalShown([](QWidget* form) {
        Put(form, "PasswordEdit", "secret");
        Click(form, "OkButton");
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Texts().isEmpty(); }, 5000));
    EXPECT_FALSE(FForm->AppMinimized());
    EXPECT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains(kSyncCopy));
}

} // namespace
