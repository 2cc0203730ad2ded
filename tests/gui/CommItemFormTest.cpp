// The general-entry editor with its attachments, the attachment list and the contract by which
// the main window applies an edited list.
#include "gui/AttachListDriver.h"
#include "gui/EditorFixture.h"
#include "gui/TestIconTheme.h"
#include "gui/UrlRecorder.h"
#include "services/PrivateFiles.h"
#include "services/qt/SysImgList.h"
#include "ui/dialogs/CommItemFrm.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>

namespace {

class CommItemFormTest : public TEditorFixture {
protected:
    // A file in the test's folder.
    std::string File(const std::string& Name, const std::string& Content)
    {
        const std::string path = FDir / Name;
        WriteAll(path, Content);
        return path;
    }
    // A stored general entry with attachments named and filled as given.
    int32_t StoredEntry(const std::vector<std::pair<std::string, std::string>>& Files)
    {
        TZmbCommItem item;
        item.FolderID = ztCommItem;
        item.Caption = "合同";
        int32_t id = 0;
        DbFileMgr.AddCommItem(item, id);
        for (const auto& [name, content] : Files) {
            TAttachData a;
            a.Name = name;
            a.Size = static_cast<int32_t>(content.size());
            a.OwnerID = id;
            a.Bin = TSecretString(content);
            int32_t aid = 0;
            DbFileMgr.AddAttachment(a, aid);
        }
        return id;
    }
    static TAttachDataHeaderAry Stored(int32_t OwnerID)
    {
        TAttachDataHeaderAry list;
        DbFileMgr.GetAttachmentList(list, OwnerID);
        return list;
    }
    // Reads an attachment's stored bytes through a memory stream, expecting the read to succeed,
    // and returns them as a string so empty content and NUL bytes are kept.
    static std::string Content(int32_t ID)
    {
        TMemoryStream data;
        EXPECT_TRUE(DbFileMgr.GetAttachment(ID, data));
        return std::string(reinterpret_cast<const char*>(data.Memory()), static_cast<std::size_t>(data.Size()));
    }
};

TEST_F(CommItemFormTest, SeveralFilesPickedAtOnceAreAllAttachedAndALongNameIsShortenedWhereItShows)
{
    // 130 'n' plus ".txt" is 134 bytes. The name is cut to its first 120 bytes, all 'n', so the
    // extension is lost, and one warning names the 120-byte limit.
    const std::string longName = std::string(130, 'n') + ".txt";
    // One open-many dialog answers with three paths joined by newlines, standing for three files
    // picked at once.
    FFileDialogs.Answer(File("a.txt", "A") + "\n" + File("乙.pdf", "B") + "\n" + File(longName, "C"));
    TAttachList list;
    QStringList shown;
    WhenModalShown([&](QWidget* form) {
        Type(form, "CaptionEdit", "三个");
        Click(form, "AddAttachButton");
        shown = AttachRows(form);
        // In add mode OK stores the entry and leaves the editor open for the next one, so Cancel
        // follows to close it.
        Click(form, "OkButton");
        Click(form, "CancelButton");
    });
    TZmbCommItem item;
    ShowCommItemForm(true, item, list);
    ASSERT_EQ(FFileDialogs.Requests.size(), 1u);
    EXPECT_EQ(FFileDialogs.Requests[0].Kind, fdOpenMany);
    const QString cut = QString(120, 'n');
    EXPECT_EQ(shown, (QStringList{"a.txt", "乙.pdf", cut}));
    ASSERT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts()[0].startsWith("“附件名称”最多只能保存 120 个字节")) << FMessages.Texts()[0].toStdString();
    TZmbCommItems entries;
    DbFileMgr.GetCommItemList(ztCommItem, false, entries);
    ASSERT_EQ(entries.size(), 1u);
    const TAttachDataHeaderAry stored = Stored(entries[0].ID);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].Name, "乙.pdf");
    EXPECT_EQ(Content(stored[1].ID), "B");
    EXPECT_EQ(Q(stored[2].Name), cut) << "stored as shown";
}

TEST_F(CommItemFormTest, AddModeStoresTheEntryWithItsAttachmentsAndComesBackEmpty)
{
    // Five MiB of varied bytes from a multiplicative hash of each index. Content that is not all
    // one value lets a mix-up of position or length show in the final comparison.
    std::string big(5 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 2654435761u) >> 13);
    // Three answers are queued, one for each click of the add button below.
    FFileDialogs.Answer(File("empty.txt", ""));
    FFileDialogs.Answer(File("one.bin", "x"));
    FFileDialogs.Answer(File("大文件.pdf", big));
    TAttachList list;
    QStringList shown;
    bool visibleBefore = true;
    bool visibleAfter = true;
    QString titleAfter;
    WhenModalShown([&](QWidget* form) {
        visibleBefore = AttachView(form)->isVisible();
        Type(form, "CaptionEdit", "扫描件");
        for (int i = 0; i < 3; ++i)
            Click(form, "AddAttachButton");
        shown = AttachRows(form);
        // The row added last becomes the current row.
        EXPECT_EQ(AttachView(form)->currentRow(), 2);
        EXPECT_TRUE(AttachView(form)->isVisible());
        Click(form, "OkButton");
        visibleAfter = AttachView(form)->isVisible();
        titleAfter = Child<QLineEdit>(form, "CaptionEdit")->text();
        EXPECT_EQ(AttachView(form)->count(), 0);
        Click(form, "CancelButton");
    });
    TZmbCommItem item;
    // The dialog returns false because it ended with Cancel, yet the entry was already stored by
    // the earlier OK. The list handed in comes back emptied.
    EXPECT_FALSE(ShowCommItemForm(true, item, list));
    EXPECT_FALSE(visibleBefore);
    EXPECT_EQ(shown, (QStringList{"empty.txt", "one.bin", "大文件.pdf"}));
    EXPECT_FALSE(visibleAfter);
    EXPECT_EQ(titleAfter, "");
    EXPECT_EQ(list.GetCount(), 0);
    ASSERT_EQ(FFileDialogs.Requests.size(), 3u);
    EXPECT_EQ(FFileDialogs.Requests[0].Title, "选择文件");

    TZmbCommItems entries;
    DbFileMgr.GetCommItemList(ztCommItem, false, entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Caption, "扫描件");
    const TAttachDataHeaderAry stored = Stored(entries[0].ID);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].Name, "empty.txt");
    EXPECT_EQ(stored[0].Size, 0);
    EXPECT_EQ(Content(stored[0].ID), "");
    EXPECT_EQ(stored[1].Size, 1);
    EXPECT_EQ(Content(stored[1].ID), "x");
    EXPECT_EQ(stored[2].Name, "大文件.pdf");
    EXPECT_EQ(stored[2].Size, 5 * 1024 * 1024);
    EXPECT_TRUE(Content(stored[2].ID) == big);
}

TEST_F(CommItemFormTest, AnAddedFileIsStoredFromItsFileAndRefusedByNameWhenItChangedMeanwhile)
{
    struct TCase {
        const char* Name;
        std::function<void(const std::string& Path)> Change; // none: stored as it is
    };
    // Sets only the modification time; UTIME_OMIT leaves the access time unchanged.
    const auto setTime = [](const std::string& Path, time_t Seconds) {
        const timespec times[2] = {{0, UTIME_OMIT}, {Seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), times, 0), 0);
    };
    // Each change case makes the file differ from its mark taken at choosing: a different size,
    // the same 11 bytes with the modification time moved to 1000000000 seconds, or another file
    // renamed over the path.
    const TCase cases[] = {
        {"unchanged", {}},
        {"grown", [&](const std::string& Path) { WriteAll(Path, "contract v2, longer"); }},
        {"same size, written again", [&](const std::string& Path) {
             WriteAll(Path, "CONTRACT v1");
             setTime(Path, 1000000000);
         }},
        {"replaced by another file", [&](const std::string& Path) {
             const std::string other = File("other.txt", "contract v1");
             ASSERT_EQ(std::rename(other.c_str(), Path.c_str()), 0);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int32_t owner = StoredEntry({});
        const std::string path = File("合同.txt", "contract v1");
        TAttachData item;
        item.Name = "合同.txt";
        // The mark is taken from the file as written just above and is passed to AddFile with the
        // path, so the list can later compare the file on disk against it.
        const TFileMark mark = TChosenFile(path, nullptr).Mark();
        item.Size = static_cast<int32_t>(mark.Size);
        TAttachList list;
        list.AddFile(item, path, mark);
        // The list holds where the file is, not what it holds.
        EXPECT_TRUE(list.GetItemPtr(0)->Bin.empty());
        if (!c.Change) {
            list.AddToDb(owner);
            const TAttachDataHeaderAry stored = Stored(owner);
            ASSERT_EQ(stored.size(), 1u);
            // 11 is the length of "contract v1".
            EXPECT_EQ(stored[0].Size, 11);
            EXPECT_EQ(Content(stored[0].ID), "contract v1");
            continue;
        }
        c.Change(path);
        // Storing a changed file must throw EFileError naming the path and leave the owner with no
        // attachments.
        try {
            list.AddToDb(owner);
            ADD_FAILURE() << "a changed file was stored";
        } catch (const EFileError& e) {
            EXPECT_EQ(std::string(e.what()), "文件“" + path + "”在选择之后被改变了，没有保存它。请重新添加这个文件。");
        }
        EXPECT_TRUE(Stored(owner).empty()) << "nothing of the changed file is stored";
        // Saving it from the editor's list refuses it the same way, and writes nothing.
        const std::string copy = FDir / "copy.txt";
        // Reading the content out for saving refuses the same way, and the target file is never
        // created, as the failing stat then shows.
        EXPECT_THROW(WriteFileContent(copy, false,
                                      [&](const std::function<void(const void*, std::size_t)>& Write) {
                                          list.ReadContent(0, [&](const uint8_t* D, int64_t N) { Write(D, std::size_t(N)); });
                                      }),
                     EFileError);
        struct stat st {};
        EXPECT_NE(::stat(copy.c_str(), &st), 0);
    }
}

TEST_F(CommItemFormTest, AFileThatCannotBeReadChangesNothing)
{
    // A path that does not exist and a folder: each draws its own critical message and adds no
    // row. The second goes through the menu item rather than the button.
    FFileDialogs.Answer(FDir / "missing.txt");
    FFileDialogs.Answer(FDir.Path().string()); // a folder
    TAttachList list;
    int rows = -1;
    WhenModalShown([&](QWidget* form) {
        Click(form, "AddAttachButton");
        TriggerAttachItem(form, "AddAttachItem");
        rows = AttachView(form)->count();
        Click(form, "CancelButton");
    });
    TZmbCommItem item;
    ShowCommItemForm(true, item, list);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(list.GetCount(), 0);
    const QStringList texts = FMessages.Texts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith(QString::fromStdString("无法读取文件“" + FDir / "missing.txt" + "”：")))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[1].endsWith("这不是一个普通文件")) << texts[1].toStdString();
    EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Critical);
}

TEST_F(CommItemFormTest, RenamingChangesTheNameAndTheIconAtOnce)
{
    // Extensions no other test here uses, so the program's icon cache meets them with this theme.
    TTestIconTheme theme;
    // The test icon theme is installed before anything asks for icons, so the icons cached for
    // .png and .html come from it.
    const int32_t id = StoredEntry({{"报告.png", "text"}});
    TAttachList list;
    list.LoadFromDb(id);
    TZmbCommItem item;
    DbFileMgr.GetCommItem(id, item);
    qint64 iconBefore = 0;
    qint64 iconAfter = 0;
    WhenModalShown([&](QWidget* form) {
        SelectAttach(form, 0);
        iconBefore = AttachView(form)->item(0)->icon().cacheKey();
        RenameSelectedAttach(form, "报告.html");
        iconAfter = AttachView(form)->item(0)->icon().cacheKey();
        Click(form, "OkButton");
    });
    EXPECT_TRUE(ShowCommItemForm(false, item, list));
    EXPECT_NE(iconBefore, iconAfter);
    // The row's icon must be the very icon the icon list holds for each extension; comparing cache
    // keys shows that the same icon was used, not just a similar one.
    EXPECT_EQ(iconBefore, SysImageList().Icon(SysImageList().GetIconIndexFromExt("x.png")).cacheKey());
    EXPECT_EQ(iconAfter, SysImageList().Icon(SysImageList().GetIconIndexFromExt("x.html")).cacheKey());
    EXPECT_EQ(list.GetItemPtr(0)->Name, "报告.html");
    // The caller's part after OK.
    DbFileMgr.ModifyCommItem(id, item);
    list.ApplyToDb(id);
    const TAttachDataHeaderAry stored = Stored(id);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Name, "报告.html");
    EXPECT_EQ(Content(stored[0].ID), "text");
}

// Both the Delete key and the menu item remove one row each. After Cancel the caller's list is
// empty too, but the store keeps both attachments under their old ids, since the store changes
// only through ApplyToDb, which a cancelling caller does not call.
TEST_F(CommItemFormTest, DeleteThenCancelLeavesTheStoreUntouched)
{
    const int32_t id = StoredEntry({{"a.txt", "A"}, {"b.txt", "B"}});
    const TAttachDataHeaderAry before = Stored(id);
    TAttachList list;
    list.LoadFromDb(id);
    TZmbCommItem item;
    DbFileMgr.GetCommItem(id, item);
    QStringList rowsAfterDelete;
    bool visible = false;
    WhenModalShown([&](QWidget* form) {
        SelectAttach(form, 0);
        QTest::keyClick(AttachView(form), Qt::Key_Delete);
        SelectAttach(form, 0);
        TriggerAttachItem(form, "DeleteAttachItem");
        rowsAfterDelete = AttachRows(form);
        // The attachment view stays visible with no rows, unlike an added entry, whose empty view
        // starts hidden.
        visible = AttachView(form)->isVisible();
        CancelDiscarding(form);
    });
    EXPECT_FALSE(ShowCommItemForm(false, item, list));
    EXPECT_TRUE(rowsAfterDelete.isEmpty());
    EXPECT_TRUE(visible);
    EXPECT_EQ(list.GetCount(), 0);
    const TAttachDataHeaderAry after = Stored(id);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0].ID, before[0].ID);
    EXPECT_EQ(after[1].ID, before[1].ID);
}

// With focus in the caption, Del removes the first character of "合同" and leaves "同"; the selected
// attachment stays.
TEST_F(CommItemFormTest, DelInTheTitleDeletesTextNotAnAttachment)
{
    const int32_t id = StoredEntry({{"a.txt", "A"}});
    TAttachList list;
    list.LoadFromDb(id);
    TZmbCommItem item;
    DbFileMgr.GetCommItem(id, item);
    QString title;
    int rows = 0;
    WhenModalShown([&](QWidget* form) {
        AttachView(form)->setCurrentRow(0);
        auto* caption = Child<QLineEdit>(form, "CaptionEdit");
        caption->setFocus();
        caption->setCursorPosition(0);
        QTest::keyClick(caption, Qt::Key_Delete);
        title = caption->text();
        rows = AttachView(form)->count();
        CancelDiscarding(form);
    });
    ShowCommItemForm(false, item, list);
    EXPECT_EQ(title, "同");
    EXPECT_EQ(rows, 1);
}

// Deleting "合同.doc" and adding a file of the same name is stored as a deletion plus an addition.
// The new row goes to the end, gets a new id and holds the new content; the old id no longer
// reads, and "附录.txt" keeps its id.
TEST_F(CommItemFormTest, AReplacedFileOfTheSameNameIsOneDeletionAndOneAddition)
{
    const int32_t id = StoredEntry({{"合同.doc", "old"}, {"附录.txt", "keep"}});
    const TAttachDataHeaderAry before = Stored(id);
    FFileDialogs.Answer(File("合同.doc", "new"));
    TAttachList list;
    list.LoadFromDb(id);
    TZmbCommItem item;
    DbFileMgr.GetCommItem(id, item);
    WhenModalShown([&](QWidget* form) {
        SelectAttach(form, 0);
        TriggerAttachItem(form, "DeleteAttachItem");
        Click(form, "AddAttachButton");
        EXPECT_EQ(AttachRows(form), (QStringList{"附录.txt", "合同.doc"}));
        Type(form, "CaptionEdit", "新合同");
        Click(form, "OkButton");
    });
    ASSERT_TRUE(ShowCommItemForm(false, item, list));
    EXPECT_EQ(item.Caption, "新合同");
    DbFileMgr.ModifyCommItem(id, item);
    list.ApplyToDb(id);

    const TAttachDataHeaderAry after = Stored(id);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].ID, before[1].ID);
    EXPECT_EQ(after[0].Name, "附录.txt");
    EXPECT_EQ(after[1].Name, "合同.doc");
    EXPECT_NE(after[1].ID, before[0].ID);
    EXPECT_EQ(Content(after[1].ID), "new");
    TMemoryStream gone;
    EXPECT_FALSE(DbFileMgr.GetAttachment(before[0].ID, gone));
    TZmbCommItem stored;
    DbFileMgr.GetCommItem(id, stored);
    EXPECT_EQ(stored.Caption, "新合同");
}

// The stored name tries to climb out of the folder with "../../etc/". Only its last part is used,
// so the copy lands directly in the private temporary folder.
TEST_F(CommItemFormTest, OpeningUsesAPrivateCopyThatIsWipedAfterTheMessage)
{
    const int32_t id = StoredEntry({{"../../etc/秘密.txt", "top secret"}});
    TAttachList list;
    list.LoadFromDb(id);
    TZmbCommItem item;
    DbFileMgr.GetCommItem(id, item);
    TUrlRecorder desktop;
    std::string opened;
    std::string contentAtMessage;
    mode_t fileMode = 0;
    mode_t folderMode = 0;
    // The message callback runs while the message is up and before the copy is wiped. That is the
    // only moment to read the opened file's path, content and permissions.
    FMessages.SetOnMessage([&](const TMessageBoxRequest&) {
        opened = desktop.Urls.isEmpty() ? "" : desktop.Urls.last().toLocalFile().toStdString();
        contentAtMessage = ReadAll(opened);
        struct stat st {};
        if (::stat(opened.c_str(), &st) == 0)
            fileMode = st.st_mode & 0777;
        if (::stat(PrivateTempFolder().c_str(), &st) == 0)
            folderMode = st.st_mode & 0777;
    });
    WhenModalShown([&](QWidget* form) {
        SelectAttach(form, 0);
        QTest::keyClick(AttachView(form), Qt::Key_Return);
        Click(form, "CancelButton");
    });
    ShowCommItemForm(false, item, list);
    EXPECT_EQ(FMessages.Texts(), QStringList{"附件已另存到临时目录，运行完毕后，请点击确定删除附件。"});
    // The name's folder part does not lead the copy out of the private folder.
    EXPECT_EQ(opened, PrivateTempFolder() + "秘密.txt");
    EXPECT_EQ(contentAtMessage, "top secret");
    EXPECT_EQ(fileMode, 0600u);
    EXPECT_EQ(folderMode, 0700u);
    // After the message is dismissed the copy no longer exists.
    EXPECT_FALSE(std::filesystem::exists(opened));
}

TEST_F(CommItemFormTest, SaveAsWritesTheContentAndAnEmptyAttachmentGivesAnEmptyFile)
{
    const int32_t id = StoredEntry({{"空.txt", ""}, {"数据.bin", std::string("a\0b", 3)}});
    TAttachList list;
    list.LoadFromDb(id);
    TZmbCommItem item;
    DbFileMgr.GetCommItem(id, item);
    // out0 already holds longer text, so an empty result proves the save truncates the old content
    // rather than leaving it.
    WriteAll(FDir / "out0", "something longer that must go");
    FFileDialogs.Answer(FDir / "out0");
    FFileDialogs.Answer(FDir / "out1");
    WhenModalShown([&](QWidget* form) {
        for (int row = 0; row < 2; ++row) {
            SelectAttach(form, row);
            TriggerAttachItem(form, "SaveAttachItem");
        }
        Click(form, "CancelButton");
    });
    ShowCommItemForm(false, item, list);
    ASSERT_EQ(FFileDialogs.Requests.size(), 2u);
    EXPECT_EQ(FFileDialogs.Requests[0].Kind, fdSave);
    EXPECT_EQ(FFileDialogs.Requests[0].Title, "另存为");
    // The save dialog offers the attachment's own name as the file name.
    EXPECT_EQ(FFileDialogs.Requests[1].FileName, "数据.bin");
    EXPECT_TRUE(std::filesystem::exists(FDir / "out0"));
    EXPECT_EQ(ReadAll(FDir / "out0"), "");
    EXPECT_EQ(ReadAll(FDir / "out1"), std::string("a\0b", 3));
}

// The last argument opens the editor for viewing only. Only open and save stay enabled in the
// menu, adding is disabled, and delete, Del and F2 change nothing, while saving an attachment
// still writes its content.
TEST_F(CommItemFormTest, AViewOnlyEditorSavesAttachmentsButChangesNone)
{
    const int32_t id = StoredEntry({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    TAttachList list;
    list.LoadFromDb(id);
    TZmbCommItem item;
    DbFileMgr.GetCommItem(id, item);
    FFileDialogs.Answer(FDir / "saved");
    bool memoReadOnly = false, addEnabled = true, renameEditor = true;
    QStringList enabled;
    QStringList rows;
    WhenModalShown([&](QWidget* form) {
        memoReadOnly = form->findChild<QPlainTextEdit*>()->isReadOnly();
        addEnabled = Child<QPushButton>(form, "AddAttachButton")->isEnabled();
        for (QAction* a : Child<QMenu>(form, "AttachPopupMenu")->actions())
            if (a->isEnabled() && !a->isSeparator())
                enabled << a->objectName();
        SelectAttach(form, 0);
        TriggerAttachItem(form, "DeleteAttachItem");
        QTest::keyClick(AttachView(form), Qt::Key_Delete);
        QTest::keyClick(AttachView(form), Qt::Key_F2);
        // An inline name editor would take focus from the list, so focus still on the list means
        // F2 opened no editor.
        renameEditor = QApplication::focusWidget() != AttachView(form);
        rows = AttachRows(form);
        TriggerAttachItem(form, "SaveAttachItem");
        QTest::keyClick(form, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowCommItemForm(false, item, list, true));
    EXPECT_TRUE(memoReadOnly);
    EXPECT_FALSE(addEnabled);
    EXPECT_EQ(enabled, (QStringList{"OpenAttachItem", "SaveAttachItem"}));
    EXPECT_FALSE(renameEditor) << "F2 opens no name editor";
    EXPECT_EQ(rows, (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(ReadAll(FDir / "saved"), "alpha");
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << FMessages.Texts().join("|").toStdString();
}

TEST_F(CommItemFormTest, TheMenuHoldsItsItemsInOrderWithTheirKeys)
{
    TAttachList list;
    QStringList captions;
    QString defaultItem;
    WhenModalShown([&](QWidget* form) {
        auto* menu = Child<QMenu>(form, "AttachPopupMenu");
        for (QAction* a : menu->actions())
            captions << (a->isSeparator() ? "-" : a->text() + (a->shortcut().isEmpty() ? "" : " " + a->shortcut().toString()));
        defaultItem = menu->defaultAction()->text();
        // OK is not the default button; elsewhere Return on the list opens the selected attachment
        // instead of closing the dialog.
        EXPECT_FALSE(Child<QPushButton>(form, "OkButton")->isDefault());
        Click(form, "CancelButton");
    });
    TZmbCommItem item;
    ShowCommItemForm(true, item, list);
    EXPECT_EQ(captions, (QStringList{"打开附件(&O)...", "另存为(&S)...", "-", "添加附件(&A)...", "删除附件(&D) Del",
                                     "附件改名(&R) F2"}));
    EXPECT_EQ(defaultItem, "打开附件(&O)...");
}

// Add stores a copy, so renaming the stored item leaves the original untouched. Out-of-range
// indexes throw std::out_of_range both ways, and Clear leaves the original's secret bytes intact.
TEST(AttachListTest, HoldsIndependentCopiesFoundByID)
{
    TAttachList list;
    TAttachData a;
    a.Name = "a";
    a.Bin = TSecretString(std::string(64, 'S'));
    // Ids 5, 6, 5 include a duplicate: IndexOfID gives the first match, 0. After Delete(0) the
    // second 5 sits at index 1 and 6 moves to index 0.
    for (const int32_t id : {5, 6, 5}) {
        a.ID = id;
        list.Add(a);
    }
    EXPECT_EQ(list.IndexOfID(5), 0);
    EXPECT_EQ(list.IndexOfID(6), 1);
    EXPECT_EQ(list.IndexOfID(7), -1);
    list.GetItemPtr(1)->Name = "changed";
    EXPECT_EQ(a.Name, "a");
    EXPECT_EQ(list.GetItemPtr(1)->Name, "changed");
    EXPECT_THROW(list.Delete(3), std::out_of_range);
    EXPECT_THROW(list.GetItemPtr(-1), std::out_of_range);
    list.Delete(0);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.IndexOfID(6), 0);
    EXPECT_EQ(list.IndexOfID(5), 1);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(a.Bin.str(), std::string(64, 'S'));
}

} // namespace
