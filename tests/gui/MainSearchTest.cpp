// The search box and the result pane of the real window: the hits of every kind with their
// category, the jump to an entry, the message for no hits, showing and hiding the pane.
#include "boxdata/SearchCache.h"
#include "gui/MainFormFixture.h"
#include "gui/ModalHelpers.h"
#include "ui/components/Splitter.h"
#include "ui/dialogs/AttachList.h"
#include "ui/main/EntryKindOps.h"
#include "ui/main/FolderTreeView.h"
#include "ui/main/SearchResultModel.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitterHandle>

#include <tuple>

namespace {

// Folder ids in the box that NewOpenBox creates, passed to AddWeb, AddBank and AddNote and to
// SelectFolder and Node; the first test shows kMail's path as "<网上信息>/电子邮件".
enum : int32_t { kWeb = 1, kBank = 2, kMail = 4, kCmb = 9, kDiary = 15 };

// A search result as a comparable row: kind, id, caption.
using THit = std::tuple<int, int32_t, std::string>;

// Drives the real window's search box and compares what the result pane lists with what
// DbFileMgr.Search answers; every widget is found by object name, so renaming one in the form
// breaks these helpers.
class MainSearchTest : public TMainFormFixture {
protected:
    QTreeView* Results() const { return Child<QTreeView>(FForm.get(), "SearchResultListView"); }
    QWidget* Pane() const { return Child<QWidget>(FForm.get(), "SearchResultPanel"); }
    // Sets the text directly instead of typing it, and the Return key press submits it, the same
    // way a user's Enter starts a search.
    void Search(const QString& Text) const
    {
        auto* box = Child<QLineEdit>(FForm.get(), "SearchBox");
        box->setFocus();
        box->setText(Text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // The hits the window lists for Text beside those the box's own search answers, each with
    // the path of the folder the box says the entry is in.
    void ExpectSameHitsAsTheBox(const QString& Text, const std::string& When)
    {
        // The helper relies on the view's model being the TSearchResultModel itself; Item(r) is
        // read from it row by row.
        auto* model = static_cast<TSearchResultModel*>(Results()->model());
        model->SetRows({}); // the pane keeps the last hits when nothing is found
        // Because the rows were cleared just before, a search with no hits leaves zero rows here
        // and is compared as an empty list.
        Search(Text);
        std::vector<THit> shown;
        QStringList shownPlaces;
        // Column 0's display text is the folder path, so each row gives both a hit tuple and a
        // place to compare.
        for (int r = 0; r < model->rowCount(); ++r) {
            const TSearchResultItem item = model->Item(r);
            shown.emplace_back(item.ZembraType, item.ItemID, item.Caption);
            shownPlaces << model->index(r, 0).data().toString();
        }
        TSearchResultItems answer;
        // The expectation comes straight from the box's own search; vectors compare element by
        // element, so the window must keep the same order too.
        DbFileMgr.Search(Text.toStdString(), answer);
        std::vector<THit> expected;
        QStringList places;
        for (const TSearchResultItem& item : answer) {
            expected.emplace_back(item.ZembraType, item.ItemID, item.Caption);
            int32_t folder = 0;
            // ASSERT_TRUE inside a void helper returns from this helper only, and the calling test
            // carries on.
            ASSERT_TRUE(GetEntryFolder(item.ZembraType, item.ItemID, folder));
            QStringList names;
            // Walks from the entry's folder up toward the root, prepending each name, and stops at
            // the first node below level 1, so the top node never appears. For example, nodes at
            // levels 2 and 1 named "电子邮件" and "<网上信息>" give "<网上信息>/电子邮件".
            for (const TFolderNode* node = FolderModel()->FindNode(folder); node != nullptr && node->Level() >= 1;
                 node = node->Parent)
                names.prepend(QString::fromStdString(node->Folder.Name));
            places << names.join('/');
        }
        EXPECT_EQ(shown, expected) << "searching " << Text.toStdString() << " " << When;
        EXPECT_EQ(shownPlaces, places) << "searching " << Text.toStdString() << " " << When;
    }
    // Every live entry of the box.
    static std::size_t EntryCount()
    {
        TSearchTexts texts;
        // The count is checked against the cache's Count, so the cache must hold exactly one text
        // per entry, with none missing and none extra.
        DbFileMgr.GetSearchTexts(texts);
        return texts.size();
    }
    // A reference to the form's own cache, so each check sees its state at that moment.
    const TSearchCache& Cache() const { return FForm->SearchCache(); }
    // Each row is built as "path|caption", the shape the first test spells out.
    QStringList ResultRows() const
    {
        QStringList rows;
        for (int r = 0; r < Results()->model()->rowCount(); ++r)
            rows << Results()->model()->index(r, 0).data().toString() + "|" +
                        Results()->model()->index(r, 1).data().toString();
        return rows;
    }
};

TEST_F(MainSearchTest, HitsOfEveryKindAndTheJumpToTheFirst)
{
    const std::string box = NewOpenBox();
    AddWeb(kMail, "其他");
    AddWeb(kMail, "网页 Needle");
    AddBank(kCmb, "银行", "", "needle-1");
    const int32_t note = AddNote(kDiary, "笔记", "a NEEDLE here");
    OpenForm(box);
    // The pane starts hidden and only a search with hits shows it.
    EXPECT_TRUE(Pane()->isHidden());

    // Matching ignores case ("Needle", "NEEDLE"), and the bank and note hits match in fields other
    // than their titles; "其他" has no match and is left out.
    Search("needle");
    // Each hit with its folder's path, not only its category.
    EXPECT_EQ(ResultRows(), (QStringList{"<网上信息>/电子邮件|网页 Needle", "<银行账号>/招商银行|银行", "<通用数据>/重要纪事|笔记"}));
    EXPECT_FALSE(Pane()->isHidden());
    EXPECT_EQ(Pane()->height(), 106);
    EXPECT_TRUE(Action("ViewSearchResultAction")->isChecked());
    // The first hit's folder and row are selected, the list has the focus.
    EXPECT_EQ(SelectedNode(), Node(kMail));
    // "网页 Needle" was added after "其他" in kMail, so the first hit sits at row 1 of that folder's
    // list.
    EXPECT_EQ(ListSelectedRows(), std::vector<int>{1});
    EXPECT_EQ(List()->currentIndex().row(), 1);
    EXPECT_EQ(QApplication::focusWidget(), List());
    // Back in the search box, typing replaces the last search.
    KeyToWindow(Qt::Key_F3);
    EXPECT_EQ(Child<QLineEdit>(FForm.get(), "SearchBox")->selectedText(), "needle");

    // A double click on a hit jumps there; a deleted entry is passed over.
    const QRect third = Results()->visualRect(Results()->model()->index(2, 0));
    QTest::mouseClick(Results()->viewport(), Qt::LeftButton, {}, third.center());
    QTest::mouseDClick(Results()->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(SelectedNode(), Node(kDiary));
    EXPECT_EQ(ListColumn(0)[ListSelectedRows().at(0)], "笔记");
    // The note is deleted through DbFileMgr, past the window; locating its hit then leaves the
    // selection on kWeb instead of moving it.
    DbFileMgr.DeleteCommItem(note);
    SelectFolder(kWeb);
    Results()->setCurrentIndex(Results()->model()->index(2, 0));
    Action("SRLocateItem")->trigger();
    EXPECT_EQ(SelectedNode(), Node(kWeb));
    // LocateItem reports failure both for a deleted id and for the ztNone kind.
    EXPECT_FALSE(FForm->LocateItem(ztCommItem, note));
    EXPECT_FALSE(FForm->LocateItem(ztNone, 1));
}

TEST_F(MainSearchTest, NoHitsSaySoAndLeaveThePane)
{
    const std::string box = NewOpenBox();
    AddWeb(kMail, "abc");
    OpenForm(box);
    // An empty search shows no message at all.
    Search("");
    EXPECT_TRUE(FMessages.Texts().isEmpty());
    // A search with no hits shows an Information message and does not open the pane.
    Search("zzz");
    EXPECT_EQ(FMessages.Texts(), QStringList{"未找到任何结果！"});
    EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Information);
    EXPECT_TRUE(Pane()->isHidden());
    Search("abc");
    // The messages are cleared so the next search's outcome is checked on its own; the pane opened
    // by "abc" must survive the miss.
    FMessages.Clear();
    Search("zzz");
    EXPECT_FALSE(Pane()->isHidden()) << "the pane stays as it was";
}

TEST_F(MainSearchTest, ShowingAndHidingThePane)
{
    OpenForm(NewFilledBox());
    // Both F3 and Ctrl+F put the focus in the search box, even while the list has it.
    KeyToWindow(Qt::Key_F3);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "SearchBox");
    List()->setFocus();
    Activate();
    QTest::keyClick(FForm.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "SearchBox");

    Activate();
    // Ctrl+R shows the pane at the same height a search gives it.
    QTest::keyClick(FForm.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(Pane()->isHidden());
    EXPECT_EQ(Pane()->height(), 106);
    // Hiding through the pane's own command also unchecks the View menu's action, so the two stay
    // in step.
    Action("SRHideSearchResultItem")->trigger();
    EXPECT_TRUE(Pane()->isHidden());
    EXPECT_FALSE(Action("ViewSearchResultAction")->isChecked());

    // Dragging the splitter down to the bottom hides the pane; shown again, it has 106 pixels.
    Action("ViewSearchResultAction")->trigger();
    auto* splitter = Child<TYarroSplitter>(FForm.get(), "SearchResultSplitter");
    // QSplitter never shows handle 0, so handle 1 is the grip between the list and the pane.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // Moving 400 pixels down, far past the pane's 106, collapses it; the window must treat that as
    // hiding the pane.
    QTest::mouseMove(handle, grip + QPoint(0, 400));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 400));
    EXPECT_TRUE(Pane()->isHidden());
    EXPECT_FALSE(Action("ViewSearchResultAction")->isChecked());
    Action("ViewSearchResultAction")->trigger();
    EXPECT_EQ(Pane()->height(), 106);
}

// The window answers searches from texts it read once; after every kind of change made through
// it, it still answers exactly what the box's own search answers.
TEST_F(MainSearchTest, HeldTextsFollowEveryChangeMadeHere)
{
    const std::string box = NewOpenBox();
    // Full-width and mixed-case forms of the word sit in fields other than the title, so every
    // search below tests the same folding and fields that the box's own search uses.
    AddWeb(kMail, "邮箱 Needle", "user@ＮＥＥＤＬＥ.cn", "needle-pw", 0, "备注 abc");
    AddWeb(kWeb, "网站", "", "only-NEEDLE-in-the-password", 0, "xAbCx");
    AddBank(kCmb, "招商银行", "储蓄卡", "6225 needle", "pw-bank");
    AddNote(kDiary, "日记", "今天 ｎｅｅｄｌｅ 在这里");
    OpenForm(box);
    // The cache is filled lazily, on the first search.
    EXPECT_FALSE(Cache().Built()) << "nothing is read before the first search";
    // "新", "改" and "重用" match only entries that the changes below add or edit, so a missed update
    // shows up as a missing hit.
    const QStringList texts = {"needle", "ＮＥＥＤＬＥ", "abc", "银行", "pw", "新", "改", "邮箱", "重用"};
    const auto expectAll = [&](const std::string& After) {
        for (const QString& text : texts)
            ExpectSameHitsAsTheBox(text, After);
        EXPECT_TRUE(Cache().Built()) << After;
        // Count equal to EntryCount catches texts kept for deleted entries and additions the cache
        // never saw.
        EXPECT_EQ(Cache().Count(), EntryCount()) << After;
    };
    expectAll("after opening");

    // The modal handler is registered before ItemInfoAction is triggered, because the trigger
    // opens the editor; it edits the first row and presses OK.
    const auto editFirstRow = [&](int32_t Folder, const std::function<void(QWidget*)>& Edit) {
        SelectFolder(Folder);
        SelectListRows({0});
        WhenModalShown([Edit](QWidget* form) {
            Edit(form);
            Click(form, "OkButton");
        });
        Action("ItemInfoAction")->trigger();
    };
    // Set by the first change and used by the delete-and-reuse change, so the order of the list
    // matters.
    int32_t newestWeb = 0;
    struct TChange {
        const char* What;
        std::function<void()> Make;
    };
    const std::vector<TChange> changes = {
        {"a web entry added through the editor host",
         [&] {
             SelectFolder(kMail);
             TZmbNetItem item;
             item.Caption = "新 needle 网站";
             item.Password = "新 pw";
             // AddNetItem fills item.ID, which is kept for the later reuse.
             ASSERT_TRUE(FForm->AddNetItem(item));
             newestWeb = item.ID;
         }},
        {"a bank entry added",
         [&] {
             SelectFolder(kCmb);
             TZmbBankItem item;
             item.BankName = "新银行";
             item.Comments = "ABC 备注";
             ASSERT_TRUE(FForm->AddBankItem(item));
         }},
        {"a general entry added with its files",
         [&] {
             SelectFolder(kDiary);
             TZmbCommItem item;
             item.Caption = "新笔记";
             item.Comments = "NEEDLE";
             TAttachList files;
             // The entry is added with an empty list of files.
             ASSERT_TRUE(FForm->AddCommItem(item, files));
         }},
        {"a web entry's title edited",
         [&] { editFirstRow(kMail, [](QWidget* form) { Put(form, "CaptionEdit", "改名"); }); }},
        {"a general entry's text edited",
         [&] {
             editFirstRow(kDiary, [](QWidget* form) {
                 Child<QPlainTextEdit>(form, "CommentsMemo")->setPlainText("改了，没有了");
             });
         }},
        {"web entries moved to another folder",
         [&] {
             SelectFolder(kMail);
             SelectListRows({0, 1});
             // Drag data is built from the two selected rows and dropped straight onto kWeb's node
             // with DropAt, with no mouse drag; the queued Yes answers the move confirmation.
             const std::unique_ptr<QMimeData> drag(List()->model()->mimeData(List()->selectionModel()->selectedRows()));
             FMessages.Answer(QMessageBox::Yes);
             static_cast<TFolderTreeView*>(Tree())->DropAt(
                 Tree()->visualRect(FolderModel()->IndexOf(Node(kWeb))).center(), drag.get());
         }},
        {"the newest web entry deleted and its id given to a new one",
         [&] {
             // This works only after the first change has stored newestWeb.
             ASSERT_TRUE(FForm->LocateItem(ztNetItem, newestWeb));
             FMessages.Answer(QMessageBox::Yes);
             Action("DeleteItemAction")->trigger();
             SelectFolder(kMail);
             TZmbNetItem item;
             item.Caption = "重用";
             item.Email = "abc@example.com";
             ASSERT_TRUE(FForm->AddNetItem(item));
             // The new entry gets the freed id, so any text still held for the deleted entry would
             // appear as a wrong hit.
             EXPECT_EQ(item.ID, newestWeb) << "ids are given again";
         }},
        {"a bank folder deleted with its entries",
         [&] {
             SelectFolder(kCmb);
             FMessages.Answer(QMessageBox::Yes);
             Action("DeleteFolderAction")->trigger();
             // The folder and its entries are gone, so the held texts must shrink to match
             // EntryCount.
             ASSERT_EQ(FolderModel()->FindNode(kCmb), nullptr);
         }},
    };
    // The changes build on each other, and each check runs on the state that every earlier change
    // has left.
    for (const TChange& change : changes) {
        change.Make();
        expectAll(std::string("after ") + change.What);
    }
}

// What changes the box without the window's knowing drops the texts it holds.
TEST_F(MainSearchTest, HeldTextsGoWhenTheBoxChangesBehindTheWindow)
{
    const std::string box = NewOpenBox();
    AddWeb(kMail, "邮箱", "needle");
    const std::string other = NewFilledBox("other.zmb");
    OpenForm(box);
    struct TEvent {
        const char* What;
        std::function<void()> Happen;
    };
    const std::vector<TEvent> events = {
        {"a compaction", [] { ASSERT_TRUE(DbFileMgr.Compact()); }},
        {"a password change", [] { ASSERT_TRUE(DbFileMgr.ChangePassword("secret 2", true)); }},
        {"the box opened again", [] { DbFileMgr.ReOpenDatabase(); }},
        {"another box opened",
         [&] {
             // The form is told through DoFileOpened; the expected hits then come from the other
             // box.
             DbFileMgr.OpenDatabase(other, "secret");
             FForm->DoFileOpened();
         }},
    };
    // For each event, a first search builds the cache, an entry is then added past the window, and
    // the event follows; both the old word and the new one must then match what the box answers.
    for (const TEvent& event : events) {
        ExpectSameHitsAsTheBox("needle", std::string("ahead of ") + event.What);
        ASSERT_TRUE(Cache().Built());
        // Stored past the window, which cannot know: only the event itself may make it seen.
        AddWeb(kWeb, std::string("暗中 needle ") + event.What);
        event.Happen();
        ExpectSameHitsAsTheBox("needle", std::string("after ") + event.What);
        ExpectSameHitsAsTheBox("暗中", std::string("after ") + event.What);
    }
}

TEST_F(MainSearchTest, HeldTextsAreWipedOnLockAndClose)
{
    const std::string box = NewOpenBox();
    AddWeb(kMail, "邮箱", "needle");
    AddNote(kDiary, "日记", "needle");
    OpenForm(box);
    const auto searchAndHold = [&](const char* When) {
        ExpectSameHitsAsTheBox("needle", When);
        EXPECT_TRUE(Cache().Built()) << When;
        // The two entries added above, one web entry and one note.
        EXPECT_EQ(Cache().Count(), 2u) << When;
    };
    searchAndHold("after opening");
    // Locking empties the held texts, and the next search has to read them again.
    Action("MinLockAction")->trigger();
    EXPECT_FALSE(Cache().Built());
    EXPECT_EQ(Cache().Count(), 0u) << "locked";

    ASSERT_TRUE(DbFileMgr.RestorePassword("secret")); // what the unlock dialog does
    FForm->RestoreFromTray();
    searchAndHold("after the lock");
    // With MinLock on, minimizing to the tray wipes the texts just as a lock does.
    AppOptionsMgr().SetValues(AppOpt::MinLock, true);
    FForm->MinimizeToTray();
    EXPECT_EQ(Cache().Count(), 0u) << "minimized with the password due";

    ASSERT_TRUE(DbFileMgr.RestorePassword("secret"));
    FForm->RestoreFromTray();
    searchAndHold("after minimizing");
    // Closing the window wipes them too.
    FForm->close();
    EXPECT_EQ(Cache().Count(), 0u) << "closed";
}

} // namespace
