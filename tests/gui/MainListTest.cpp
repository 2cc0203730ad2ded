// The entry list of the real window: what each kind shows, sorting and its directions, moving
// rows with the stored codes, the entry commands through the editors, copying a password.
#include "gui/AttachListDriver.h"
#include "gui/FileDialogAnswers.h"
#include "gui/MainFormFixture.h"
#include "services/qt/SecretClipboard.h"
#include "ui/dialogs/AttachList.h"
#include "ui/main/ItemListModel.h"

#include <QClipboard>
#include <QTextDocument>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>

namespace {

// Folder IDs passed to the fixture's Add and SelectFolder helpers; the tests put web entries under
// kMail and kQQ, bank entries under kCmb and general entries under kDiary, and each list shows the
// columns of the kind its folder holds.
enum : int32_t { kWeb = 1, kBank = 2, kNotes = 3, kMail = 4, kQQ = 5, kCmb = 9, kDiary = 15 };

// Fixture over the real main form. Its helpers read back the box's stored order and the list
// header, so a test can compare what the window shows with what was written.
class MainListTest : public TMainFormFixture {
protected:
    // Stored sort codes of a folder's web entries by caption, in stored order.
    static std::vector<std::pair<std::string, int32_t>> StoredWeb(int32_t Folder)
    {
        // The second argument is false here. The stored codes are then read as they are, without
        // going through the window.
        TZmbNetItems items;
        DbFileMgr.GetNetItemList(Folder, false, items);
        // Sorting by SortCode gives the stored order whatever order GetNetItemList returns, so
        // tests can compare whole lists such as {"A", 10}, {"C", 20} directly.
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.SortCode < b.SortCode; });
        std::vector<std::pair<std::string, int32_t>> result;
        for (const auto& i : items)
            result.emplace_back(i.Caption, i.SortCode);
        return result;
    }
    // Captions of every column of the list's current model, in column order; they change when a
    // folder of another kind is selected.
    QStringList HeaderCaptions() const
    {
        QStringList captions;
        for (int i = 0; i < List()->model()->columnCount(); ++i)
            captions << List()->model()->headerData(i, Qt::Horizontal).toString();
        return captions;
    }
    // Pixel width of each header section, read from the view's header rather than the model, so it
    // reflects the widths the form set for the current kind.
    std::vector<int> HeaderWidths() const
    {
        std::vector<int> widths;
        for (int i = 0; i < List()->model()->columnCount(); ++i)
            widths.push_back(List()->header()->sectionSize(i));
        return widths;
    }
};

// A comment must come back in the tip exactly as typed, even where HTML rendering would change it.
TEST_F(MainListTest, TipsShowCommentsAsTyped)
{
    const std::string box = NewOpenBox();
    // Each case is something rich text would alter if the tip did not escape it: runs of spaces
    // collapse, full-width spaces may be dropped, tags turn into formatting, and a newline
    // followed by indentation would merge lines.
    const std::vector<std::string> comments = {"two  spaces   three", "全角\u3000\u3000\u3000空格", "<b>a<b>c</b>",
                                               "line\n  indented"};
    for (const std::string& comment : comments)
        AddWeb(kMail, "t", "u", "p", 10, comment);
    OpenForm(box);
    SelectFolder(kMail);
    auto* model = static_cast<TItemListModel*>(List()->model());
    for (int row = 0; row < static_cast<int>(comments.size()); ++row) {
        // The tip is rich text, so it is rendered through QTextDocument to compare what a user
        // would read rather than the raw markup.
        QTextDocument shown;
        shown.setHtml(model->index(row, 0).data(Qt::ToolTipRole).toString());
        QString text = shown.toPlainText();
        // Line breaks in the rendered tip can come back as QChar::LineSeparator; mapping them to
        // '\n' lets the newline in the fourth comment compare equal.
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        // The expected tip is the "备注:" label, three ideographic spaces and a newline, followed by
        // the comment unchanged.
        EXPECT_EQ(text, QStringLiteral("备注:\u3000\u3000\u3000\n") + QString::fromStdString(comments[row])) << row;
    }
}

TEST_F(MainListTest, APasswordKeptInTheCommentsIsMaskedInTheTipWhilePasswordsAreMasked)
{
    const std::string box = NewOpenBox();
    // The comment has a CRLF and then a line starting with "Password: ". The checks below require
    // that no part of the value after the label, such as "Secret", is left in the masked tip.
    const std::string comments = "note\r\nPassword: Whole-Secret-Beyond-The-Field";
    AddWeb(kMail, "t", "u", "p", 10, comments);
    AddBank(kCmb, "招商银行", "信用卡", "6225", "1234", 10, comments);
    OpenForm(box);
    // The same comment is stored on a web entry and a bank entry, so masking is checked for both
    // kinds.
    for (const int32_t folder : {kMail, kCmb}) {
        SelectFolder(folder);
        auto* model = static_cast<TItemListModel*>(List()->model());
        const QString masked = model->InfoTip(0);
        EXPECT_TRUE(masked.contains("note")) << folder;
        EXPECT_TRUE(masked.contains("Password: *")) << folder;
        EXPECT_FALSE(masked.contains("Secret")) << folder;
        // The view's ToolTipRole text is checked as well as InfoTip, so the value must not leak
        // through either path.
        EXPECT_FALSE(model->index(0, 0).data(Qt::ToolTipRole).toString().contains("Secret")) << folder;
        // InfoTip reads MaskPassword each time it is called: switching the option off shows the
        // full value without calling ApplyOptions.
        AppOptionsMgr().SetValues(AppOpt::MaskPassword, false);
        EXPECT_TRUE(model->InfoTip(0).contains("Password: Whole-Secret-Beyond-The-Field")) << folder;
        // Restored inside the loop so the next folder starts with masking on again.
        AppOptionsMgr().SetValues(AppOpt::MaskPassword, true);
    }
}

TEST_F(MainListTest, EachKindShowsItsColumnsMaskedPasswordsShortBodiesAndTips)
{
    const std::string box = NewOpenBox();
    // 300 characters is longer than the tip's 200-character limit, so the tip is cut and ends in
    // "...".
    const std::string comment300(300, 'c');
    AddWeb(kMail, "邮箱", "me", "abc", 10, comment300);
    // No comment and an empty password: both its tip and its password cell stay empty.
    AddWeb(kMail, "无备注", "you", "", 20);
    AddBank(kCmb, "招商银行", "信用卡", "6225 0000", "1234");
    std::string body;
    // The body grows by the 7 characters of "line\t\r\n" until it has at least 120; 17 steps give
    // 119, so it stops at 18 steps, 126 characters. That is past the 100-character cell limit and
    // includes tab, CR and LF.
    while (body.size() < 120)
        body += "line\t\r\n";
    AddNote(kDiary, "日记", body);
    OpenForm(box);

    SelectFolder(kMail);
    EXPECT_EQ(HeaderCaptions(), (QStringList{"标题", "用户名", "密码"}));
    EXPECT_EQ(HeaderWidths(), (std::vector<int>{150, 145, 145}));
    EXPECT_EQ(ListColumn(1), (QStringList{"me", "you"}));
    // A fixed mask: "abc" shows as long as any other password.
    EXPECT_EQ(ListColumn(2), (QStringList{"********", ""}));
    // The status line counts the entries in the current list.
    EXPECT_EQ(Status(), "当前列表中共 2 个条目");
    // The first row has the focus, nothing is selected.
    EXPECT_EQ(List()->currentIndex().row(), 0);
    EXPECT_TRUE(ListSelectedRows().empty());
    auto* model = static_cast<TItemListModel*>(List()->model());
    // First 200 of the 300 'c's after the label, then "...".
    EXPECT_EQ(model->InfoTip(0), QStringLiteral("备注:\u3000\u3000\u3000\n") + QString(200, 'c') + "...");
    // With no comment there is no tip at all, not even the label.
    EXPECT_EQ(model->InfoTip(1), "");
    // The role shown by the view carries the same cut comment.
    EXPECT_TRUE(model->index(0, 0).data(Qt::ToolTipRole).toString().contains(QString(200, 'c')));
    // Column 0 carries an icon for each row.
    EXPECT_FALSE(model->index(0, 0).data(Qt::DecorationRole).isNull());

    AppOptionsMgr().SetValues(AppOpt::MaskPassword, false);
    // After ApplyOptions the password column shows the stored text.
    FForm->ApplyOptions();
    EXPECT_EQ(ListColumn(2), (QStringList{"abc", ""}));
    // Masking is on again for the rest of the test.
    AppOptionsMgr().SetValues(AppOpt::MaskPassword, true);

    SelectFolder(kCmb);
    EXPECT_EQ(HeaderCaptions(), (QStringList{"开户行", "类别", "账号/卡号", "密码"}));
    EXPECT_EQ(HeaderWidths(), (std::vector<int>{205, 80, 160, 120}));
    EXPECT_EQ(ListColumn(1), QStringList{"信用卡"});
    EXPECT_EQ(ListColumn(2), QStringList{"6225 0000"});
    EXPECT_EQ(ListColumn(3), QStringList{"********"});

    SelectFolder(kDiary);
    EXPECT_EQ(HeaderCaptions(), (QStringList{"标题", "内容"}));
    EXPECT_EQ(HeaderWidths(), (std::vector<int>{150, 295}));
    // Expected cell: the first 100 characters of the body plus "...", with each control character
    // shown as a space, so every "line\t\r\n" reads "line" followed by three spaces.
    QString expected = QString::fromStdString(body).left(100) + "...";
    for (QChar& ch : expected)
        if (ch < QChar(0x20))
            ch = ' ';
    EXPECT_EQ(ListColumn(1), QStringList{expected});

    // kQQ has no entries in this box: the status line is empty rather than a count of 0, and
    // Select all is disabled.
    SelectFolder(kQQ);
    EXPECT_EQ(Status(), "");
    EXPECT_FALSE(Action("SelectAllAction")->isEnabled());
}

TEST_F(MainListTest, ColumnSortsTheirDirectionsAndTheDefaultOrder)
{
    const std::string box = NewOpenBox();
    // Chosen so that the stored order (b, C, a), ascending order (C, a, b) and descending order
    // (b, a, C) all differ; the uppercase "C" sorts before the lowercase letters.
    AddWeb(kMail, "b", "", "", 10);
    AddWeb(kMail, "C", "", "", 20);
    AddWeb(kMail, "a", "", "", 30);
    AddWeb(kQQ, "y", "", "", 10);
    AddWeb(kQQ, "x", "", "", 20);
    AddBank(kCmb, "银行", "", "1");
    OpenForm(box);
    SelectFolder(kMail);
    SelectListRows({0}); // "b"

    // A click 5 pixels inside the left edge of the first section sorts by column 0.
    QTest::mouseClick(List()->header()->viewport(), Qt::LeftButton, {},
                      QPoint(List()->header()->sectionViewportPosition(0) + 5, 5));
    EXPECT_EQ(ListColumn(0), (QStringList{"C", "a", "b"}));
    EXPECT_EQ(ListSelectedRows(), std::vector<int>{2}) << "the selection follows its entry";
    // The header's arrow shows the column and direction of the list's order.
    EXPECT_TRUE(List()->header()->isSortIndicatorShown());
    EXPECT_EQ(List()->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(List()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    // A second click on the same column reverses the direction.
    QTest::mouseClick(List()->header()->viewport(), Qt::LeftButton, {},
                      QPoint(List()->header()->sectionViewportPosition(0) + 5, 5));
    EXPECT_EQ(ListColumn(0), (QStringList{"b", "a", "C"}));
    EXPECT_EQ(List()->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Back to the stored sort codes; the header then shows no indicator, which is section -1.
    Action("SortItemsByDefaultAction")->trigger();
    EXPECT_EQ(ListColumn(0), (QStringList{"b", "C", "a"}));
    EXPECT_EQ(List()->header()->sortIndicatorSection(), -1) << "no arrow for the stored order";
    // The column's next direction is still ascending, in another folder of the same kind too.
    SelectFolder(kQQ);
    // Emitting aboutToShow builds the submenu as opening the popup would, without the menu having
    // to be shown.
    auto* menu = Child<QMenu>(FForm.get(), "ListViewPopupMenu");
    auto* sortMenu = menu->findChild<QMenu*>("SortSubMenu");
    emit sortMenu->aboutToShow();
    QStringList items;
    // Each action is recorded as "text/data". Data is the column index, and -1 marks the commands
    // that are not tied to a column; separators are recorded as "-".
    for (QAction* a : sortMenu->actions())
        items << (a->isSeparator() ? "-" : a->text() + "/" + a->data().toString());
    EXPECT_EQ(items, (QStringList{"按缺省方式排序(&D)/-1", "按 “标题” 排序/0", "按 “用户名” 排序/1", "按 “密码” 排序/2",
                                  "-", "将当前顺序设为缺省顺序(&S)/-1"}));
    // Sorting by title ascending turns the stored y, x into x, y.
    sortMenu->actions()[1]->trigger();
    EXPECT_EQ(ListColumn(0), (QStringList{"x", "y"}));
    emit sortMenu->aboutToShow(); // made again, not added twice
    // Six entries: default sort, three columns, a separator and "set as default".
    EXPECT_EQ(sortMenu->actions().size(), 6);

    // Another kind: new columns, directions from the start.
    SelectFolder(kCmb);
    emit sortMenu->aboutToShow();
    // Seven entries, because the bank kind has four columns.
    EXPECT_EQ(sortMenu->actions().size(), 7);
    EXPECT_EQ(static_cast<TItemListModel*>(List()->model())->ColumnTag(0), 0);

    // The order is not stored until asked for.
    SelectFolder(kMail);
    // The same click in the mail folder shows C, a, b again, but the store still begins with "b".
    QTest::mouseClick(List()->header()->viewport(), Qt::LeftButton, {},
                      QPoint(List()->header()->sectionViewportPosition(0) + 5, 5));
    EXPECT_EQ(StoredWeb(kMail).front().first, "b");
    // Storing the current order renumbers the folder's entries 10, 20, 30 in the order shown.
    Action("SetCurSortToDefaultAction")->trigger();
    EXPECT_EQ(StoredWeb(kMail), (std::vector<std::pair<std::string, int32_t>>{{"C", 10}, {"a", 20}, {"b", 30}}));
}

TEST_F(MainListTest, MovingRowsStoresTheWholeOrder)
{
    const std::string box = NewOpenBox();
    // All five entries share code 7, so the first move must renumber the whole folder; swapping
    // two codes would change nothing.
    for (const char* c : {"A", "B", "C", "D", "E"})
        AddWeb(kMail, c, "", "", 7);
    OpenForm(box);
    SelectFolder(kMail);

    // Rows 2 and 3 are C and D; Ctrl+Up moves them as a block one row up, past B, and the
    // selection follows them to rows 1 and 2.
    SelectListRows({2, 3});
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(ListColumn(0), (QStringList{"A", "C", "D", "B", "E"}));
    EXPECT_EQ(ListSelectedRows(), (std::vector<int>{1, 2}));
    // Every entry is rewritten in steps of 10 in the new order, which replaces the shared 7.
    EXPECT_EQ(StoredWeb(kMail),
              (std::vector<std::pair<std::string, int32_t>>{{"A", 10}, {"C", 20}, {"D", 30}, {"B", 40}, {"E", 50}}));

    // With row 0 among them nothing moves and nothing is stored.
    DbFileMgr.ModifyNetItemSortCode(5, 99); // "E" changed behind the window's back: a store would undo it
    const auto before = StoredWeb(kMail);
    // Row 0 cannot move up, so the whole move is refused, even for row 2, which could have moved.
    SelectListRows({0, 2});
    Action("ItemMoveUpAction")->trigger();
    EXPECT_EQ(ListColumn(0), (QStringList{"A", "C", "D", "B", "E"}));
    EXPECT_EQ(StoredWeb(kMail), before);

    // Rows 1 and 3 (C and B) each move one row down: C passes D and B passes E, which gives A, D,
    // C, E, B.
    SelectListRows({1, 3});
    Action("ItemMoveDownAction")->trigger();
    EXPECT_EQ(ListColumn(0), (QStringList{"A", "D", "C", "E", "B"}));
    EXPECT_EQ(ListSelectedRows(), (std::vector<int>{2, 4}));
    // The last row cannot move down, so B stays last.
    SelectListRows({4});
    Action("ItemMoveDownAction")->trigger();
    EXPECT_EQ(ListColumn(0).last(), "B");
    // The default order is now the stored one.
    Action("SortItemsByDefaultAction")->trigger();
    // The default sort shows the moved order, so the down moves were stored as well.
    EXPECT_EQ(ListColumn(0), (QStringList{"A", "D", "C", "E", "B"}));
}

TEST_F(MainListTest, AddEditAndDeleteThroughTheEditors)
{
    const std::string box = NewOpenBox();
    // Codes 10 and 30 leave a gap. New entries get 40 and 50, 10 above the highest code, and the
    // gap is not filled.
    AddWeb(kMail, "一", "u1", "p1", 10);
    AddWeb(kMail, "二", "u2", "p2", 30);
    OpenForm(box);
    SelectFolder(kMail);

    // Add mode: each OK stores one entry and clears the editor; "关闭" ends it.
    WhenModalShown([](QWidget* form) {
        EXPECT_EQ(form->windowTitle(), "添加条目");
        Put(form, "CaptionEdit", "三");
        Type(form, "PasswordEdit", "p3");
        Click(form, "OkButton");
        // After OK the editor is cleared for the next entry but stays open.
        EXPECT_EQ(Child<QLineEdit>(form, "CaptionEdit")->text(), "");
        Put(form, "CaptionEdit", "四");
        Click(form, "OkButton");
        Click(form, "CancelButton");
    });
    Action("AddItemAction")->trigger();
    EXPECT_EQ(ListColumn(0), (QStringList{"一", "二", "三", "四"}));
    // The last entry added is the one selected.
    EXPECT_EQ(ListSelectedRows(), std::vector<int>{3});
    EXPECT_EQ(StoredWeb(kMail), (std::vector<std::pair<std::string, int32_t>>{{"一", 10}, {"二", 30}, {"三", 40}, {"四", 50}}));
    EXPECT_EQ(Status(), "当前列表中共 4 个条目");

    // Modify mode from the keyboard: Enter opens the first selected entry.
    SelectListRows({2, 3});
    List()->setFocus();
    WhenModalShown([](QWidget* form) {
        EXPECT_EQ(form->windowTitle(), "修改条目");
        EXPECT_EQ(Child<QLineEdit>(form, "CaptionEdit")->text(), "三");
        EXPECT_EQ(Child<QLineEdit>(form, "PasswordEdit")->text(), "p3");
        Put(form, "UserNameEdit", "新用户");
        Click(form, "OkButton");
    });
    // Return opens only row 2, "三", the first of the selected rows.
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_EQ(ListColumn(1)[2], "新用户");
    TZmbNetItems stored;
    DbFileMgr.GetNetItemList(kMail, false, stored);
    // Exactly one stored entry has the new user name, so the edit changed row 2 rather than adding
    // an entry.
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const auto& i) { return i.UserName == "新用户"; }), 1);
    // Editing keeps the entry's sort code of 40.
    EXPECT_EQ(StoredWeb(kMail)[2], (std::pair<std::string, int32_t>{"三", 40}));

    // Cancel changes nothing (once the editor's question to discard the change is answered Yes).
    FMessages.Answer(QMessageBox::Yes);
    WhenModalShown([](QWidget* form) {
        Put(form, "CaptionEdit", "不要");
        Click(form, "CancelButton");
    });
    List()->setFocus();
    // Space also opens the selected entry. After Cancel the caption is still "三".
    QTest::keyClick(List(), Qt::Key_Space);
    EXPECT_EQ(ListColumn(0)[2], "三");

    // Deleting: No keeps them, Yes removes them from the box and the list.
    SelectListRows({0, 1, 3});
    FMessages.Answer(QMessageBox::No);
    // With No as the answer, the list still has all 4 rows.
    Action("DeleteItemAction")->trigger();
    EXPECT_EQ(ListColumn(0).size(), 4);
    FMessages.Answer(QMessageBox::Yes);
    Action("DeleteItemAction")->trigger();
    EXPECT_EQ(FMessages.Texts().last(), "真的删除所选中的条目吗？");
    // The confirmation's default button is No, so pressing Enter in it keeps the entries.
    EXPECT_EQ(FMessages.Requests().back().DefaultButton, QMessageBox::No);
    EXPECT_EQ(ListColumn(0), QStringList{"三"});
    EXPECT_TRUE(ListSelectedRows().empty());
    EXPECT_EQ(StoredWeb(kMail).size(), 1u);
    // Nothing is selected after the delete, so Delete is disabled.
    EXPECT_FALSE(Action("DeleteItemAction")->isEnabled());
    EXPECT_EQ(Status(), "当前列表中共 1 个条目");
}

TEST_F(MainListTest, BankAndGeneralEntriesAndTheirAttachments)
{
    const std::string box = NewOpenBox();
    // The note's two files are stored straight through DbFileMgr before the form opens, each owned
    // by the note's ID.
    const int32_t note = AddNote(kDiary, "有附件", "正文");
    for (const char* name : {"a.txt", "b.txt"}) {
        TAttachData data;
        data.Name = name;
        data.Bin = std::string("content of ") + name;
        data.Size = static_cast<int32_t>(data.Bin.size());
        data.OwnerID = note;
        DbFileMgr.AddAttachment(data, data.ID);
    }
    OpenForm(box);

    SelectFolder(kCmb);
    // One OK stores the bank entry, then Cancel ends add mode.
    WhenModalShown([](QWidget* form) {
        Put(form, "BankNameEdit", "招商银行");
        Type(form, "AccountEdit", "6225");
        Click(form, "OkButton");
        Click(form, "CancelButton");
    });
    Action("AddItemAction")->trigger();
    EXPECT_EQ(ListColumn(0), QStringList{"招商银行"});
    TZmbBankItems banks;
    DbFileMgr.GetBankItemList(kCmb, false, banks);
    ASSERT_EQ(banks.size(), 1u);
    // The first entry in an empty folder gets code 10.
    EXPECT_EQ(banks[0].SortCode, 10);

    // Editing a general entry: Cancel leaves the entry and its files alone, whatever was done
    // to them in the editor.
    SelectFolder(kDiary);
    TAttachDataHeaderAry before;
    DbFileMgr.GetAttachmentList(before, note);
    ASSERT_EQ(before.size(), 2u);
    // The modal handler is set up before the trigger, because the editor runs modally and the
    // trigger does not return until the editor is closed.
    const auto openEditor = [&](const std::function<void(QWidget*)>& Edit) {
        SelectListRows({0});
        WhenModalShown(Edit);
        Action("ItemInfoAction")->trigger();
    };
    FMessages.Answer(QMessageBox::Yes); // discard the changes
    openEditor([](QWidget* form) {
        // The editor lists the two files in stored order.
        EXPECT_EQ(AttachRows(form), (QStringList{"a.txt", "b.txt"}));
        Put(form, "CaptionEdit", "不要");
        SelectAttach(form, 0);
        TriggerAttachItem(form, "DeleteAttachItem");
        Click(form, "CancelButton");
    });
    EXPECT_EQ(ListColumn(0), QStringList{"有附件"});
    TAttachDataHeaderAry headers;
    DbFileMgr.GetAttachmentList(headers, note);
    // Both files are still stored after Cancel, including the one deleted in the editor.
    EXPECT_EQ(headers.size(), 2u);

    // OK: one file deleted, one renamed, one added, with the entry's new title.
    TFileDialogAnswers files;
    // The file dialog is answered in advance with d.txt, written into the fixture's directory, so
    // AddAttachButton picks that file without a real dialog.
    WriteAll(FDir / "d.txt", "new file");
    files.Answer(FDir / "d.txt");
    openEditor([](QWidget* form) {
        Put(form, "CaptionEdit", "改过的");
        // After a.txt in row 0 is deleted, b.txt becomes row 0 and is renamed to c.doc.
        SelectAttach(form, 0);
        TriggerAttachItem(form, "DeleteAttachItem");
        SelectAttach(form, 0);
        RenameSelectedAttach(form, "c.doc");
        Click(form, "AddAttachButton");
        EXPECT_EQ(AttachRows(form), (QStringList{"c.doc", "d.txt"}));
        Click(form, "OkButton");
    });
    EXPECT_EQ(ListColumn(0), QStringList{"改过的"});
    TZmbCommItem stored;
    ASSERT_TRUE(DbFileMgr.GetCommItem(note, stored));
    EXPECT_EQ(stored.Caption, "改过的");
    DbFileMgr.GetAttachmentList(headers, note);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].ID, before[1].ID) << "renamed, not stored again";
    EXPECT_EQ(headers[0].Name, "c.doc");
    EXPECT_EQ(headers[1].Name, "d.txt");
    TMemoryStream content;
    ASSERT_TRUE(DbFileMgr.GetAttachment(headers[1].ID, content));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.Memory()), static_cast<std::size_t>(content.Size())),
              "new file");
    // The deleted a.txt is gone from the store once OK has been pressed.
    EXPECT_FALSE(DbFileMgr.GetAttachment(before[0].ID, content));

    // A new general entry with its files, in list order.
    TAttachList newFiles;
    // Two files with names only and no content, added together with the new entry.
    for (const char* name : {"1.png", "2.png"}) {
        TAttachData data;
        data.Name = name;
        newFiles.Add(data);
    }
    TZmbCommItem item;
    item.Caption = "新的";
    // AddCommItem stores the entry and its files and sets item.ID, which is used to read the files
    // back.
    ASSERT_TRUE(FForm->AddCommItem(item, newFiles));
    DbFileMgr.GetAttachmentList(headers, item.ID);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].Name, "1.png");
    // The new entry shows at the end of the open general folder's list.
    EXPECT_EQ(ListColumn(0).last(), "新的");
    // Not the kind the list shows: refused.
    TZmbNetItem web;
    EXPECT_FALSE(FForm->AddNetItem(web));
}

TEST_F(MainListTest, CopiedPasswordIsMarkedSecretAndClearedLater)
{
    const std::string box = NewOpenBox();
    AddWeb(kMail, "邮箱", "me", "pa55");
    AddNote(kDiary, "笔记", "正文");
    OpenForm(box);
    uint32_t now = 500000;
    // The shared clipboard's time source is replaced, so TimerTimer sees only the test's "now".
    TSecretClipboard::Shared().SetClock([&now] { return now; });
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known earlier text shows whether a copy replaced it.
    clipboard->setText("before");

    SelectFolder(kDiary);
    SelectListRows({0});
    auto* menu = Child<QMenu>(FForm.get(), "ListViewPopupMenu");
    emit menu->aboutToShow();
    // A general entry has no password, so the popup hides CopyPwd; triggering it anyway leaves
    // "before" on the clipboard.
    EXPECT_FALSE(Action("CopyPwdAction")->isVisible());
    Action("CopyPwdAction")->trigger();
    EXPECT_EQ(clipboard->text(), "before");

    SelectFolder(kMail);
    SelectListRows({0});
    emit menu->aboutToShow();
    EXPECT_TRUE(Action("CopyPwdAction")->isVisible());
    Action("CopyPwdAction")->trigger();
    EXPECT_EQ(clipboard->text(), "pa55");
    // The MIME hint that KDE clipboard managers read to treat the copied text as a password.
    EXPECT_EQ(clipboard->mimeData()->data("x-kde-passwordManagerHint"), "secret");
    // 19999 units after the copy the text is still there; one more unit, 20000 in all, clears it,
    // so reaching the limit is enough.
    now += 19999;
    TSecretClipboard::Shared().TimerTimer();
    EXPECT_EQ(clipboard->text(), "pa55");
    now += 1;
    TSecretClipboard::Shared().TimerTimer();
    EXPECT_EQ(clipboard->text(), "");
    // Restores the real clock, so the shared object keeps no reference to this test's local "now".
    TSecretClipboard::Shared().SetClock(nullptr);
}

TEST_F(MainListTest, SelectAllAndTheActionStates)
{
    const std::string box = NewOpenBox();
    for (const char* c : {"A", "B", "C"})
        AddWeb(kMail, c);
    OpenForm(box);
    SelectFolder(kMail);
    // With nothing selected, the commands that act on entries are disabled.
    for (const char* name : {"DeleteItemAction", "ItemInfoAction", "ItemMoveUpAction", "ItemMoveDownAction"})
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    EXPECT_TRUE(Action("SelectAllAction")->isEnabled());
    List()->setFocus();
    // Ctrl+A selects all three rows.
    QTest::keyClick(List(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ListSelectedRows(), (std::vector<int>{0, 1, 2}));
    for (const char* name : {"DeleteItemAction", "ItemInfoAction", "ItemMoveUpAction", "ItemMoveDownAction"})
        EXPECT_TRUE(Action(name)->isEnabled()) << name;

    // A double-click on a row opens it; on a childless folder it adds an entry.
    QString opened;
    WhenModalShown([&opened](QWidget* form) {
        opened = form->windowTitle();
        Click(form, "CancelButton");
    });
    const QRect row = List()->visualRect(List()->model()->index(1, 0));
    // A single click selects row 1 before the double click opens it.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(opened, "修改条目");
    SelectFolder(kQQ);
    WhenModalShown([&opened](QWidget* form) {
        opened = form->windowTitle();
        Click(form, "CancelButton");
    });
    // The folder's ID is mapped to its tree index to find where to click.
    const QRect node = Tree()->visualRect(FolderModel()->IndexOf(Node(kQQ)));
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, node.center());
    QTest::mouseDClick(Tree()->viewport(), Qt::LeftButton, {}, node.center());
    EXPECT_EQ(opened, "添加条目");
}

} // namespace
