/*
 * Drives the box manager FMgr from the shared fixture through its entry, folder, attachment and
 * search calls. Each test writes through one call and reads back through another, so a wrong value
 * can come from either side. Expected ids, sort codes and levels follow from the fixture's preset
 * folders, such as 1, 3, 4, 5, 9, 15, 16 and 17, and from its Net and AddNet helpers. The merge
 * and search tests elsewhere rely on the cut lengths, sort-code clamping and deletion cascades
 * checked here.
 */
#include "BoxFixture.h"
#include "boxdata/BoxRules.h"
#include "boxdata/SearchText.h"
#include "platform/Exception.h"

#include <algorithm>
#include <limits>
#include <map>

namespace {

using TFoldersEntriesTest = TBoxFixture;

TEST_F(TFoldersEntriesTest, EntriesOfEveryKindRoundTrip)
{
    // The password and comments carry multi-byte text, and the comments run past 5000 bytes with
    // CR LF breaks, so an exact read-back shows that these fields are stored whole.
    TZmbNetItem net = Net(4, "邮箱");
    net.UserName = "用户";
    net.Password = "p@ss 密码";
    net.Hyperlink = "https://mail.example.com";
    net.Email = "me@example.com";
    net.Comments = "第一行\r\n" + std::string(5000, 'c') + "\r\nlast";
    int32_t netId = 0;
    // AddNetItem reports the new id through its second argument; every later read goes by that id.
    FMgr.AddNetItem(net, netId);
    TZmbNetItem netBack;
    ASSERT_TRUE(FMgr.GetNetItem(netId, netBack));
    EXPECT_EQ(netBack.ID, netId);
    EXPECT_EQ(netBack.Caption, net.Caption);
    EXPECT_EQ(netBack.Password, net.Password);
    EXPECT_EQ(netBack.Comments, net.Comments) << "comments are never cut";

    TZmbBankItem bank;
    bank.FolderID = 9;
    for (int i = 0; i < 30; ++i)
        bank.BankName += "银";
    bank.Account = "6222 0000 1111";
    bank.Password = "123456";
    int32_t bankId = 0;
    FMgr.AddBankItem(bank, bankId);
    TZmbBankItem bankBack;
    ASSERT_TRUE(FMgr.GetBankItem(bankId, bankBack));
    EXPECT_EQ(bankBack.BankName, bank.BankName.substr(0, 25 * 3)) << "cut at 50 bytes";
    EXPECT_EQ(bankBack.Account, bank.Account);

    TZmbCommItem note;
    note.FolderID = 15;
    note.Caption = "笔记";
    // An empty comment must read back as empty, not as a missing entry.
    note.Comments = "";
    int32_t noteId = 0;
    FMgr.AddCommItem(note, noteId);
    TZmbCommItems notes;
    // The second argument chooses live entries (false) or entries flagged deleted (true); an added
    // note is only ever live.
    FMgr.GetCommItemList(15, false, notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Comments, "");
    FMgr.GetCommItemList(15, true, notes);
    EXPECT_TRUE(notes.empty()) << "nothing is stored with the deleted flag";

    // Replacing rewrites every field; an unknown id is ignored.
    net.Caption = "改";
    net.Comments = "short";
    FMgr.ModifyNetItem(netId, net);
    FMgr.ModifyNetItem(9999, net);
    ASSERT_TRUE(FMgr.GetNetItem(netId, netBack));
    EXPECT_EQ(netBack.Caption, "改");
    EXPECT_EQ(netBack.Comments, "short");
    EXPECT_FALSE(FMgr.GetNetItem(9999, netBack));
}

TEST_F(TFoldersEntriesTest, MoveAndSortCodeRules)
{
    // With no entries, the largest code is reported as 0, so the next code starts from 0.
    EXPECT_EQ(FMgr.GetNetMaxSortCode(5), 0) << "empty folder";
    AddNet(5, "a", 40);
    // A negative code added last shows that the result is the largest code, not the most recent
    // one.
    AddNet(5, "b", -3);
    EXPECT_EQ(FMgr.GetNetMaxSortCode(5), 40);
    const int32_t x = AddNet(4, "x"), y = AddNet(4, "y"), z = AddNet(4, "z");
    // Moved entries take codes after the target's largest, in list order: z 41, x 42, y 43. The
    // unknown 9999 takes no code, so y is not 44.
    FMgr.MoveNetItems({z, 9999, x, y}, 5); // an unknown id is skipped without using a code
    TZmbNetItem item;
    FMgr.GetNetItem(z, item);
    EXPECT_EQ(item.SortCode, 41);
    EXPECT_EQ(item.FolderID, 5);
    FMgr.GetNetItem(x, item);
    EXPECT_EQ(item.SortCode, 42);
    FMgr.GetNetItem(y, item);
    EXPECT_EQ(item.SortCode, 43);
    // Folder 6 has no entries yet, so x gets 1 and y gets 2.
    FMgr.MoveNetItems({x, y}, 6);
    FMgr.GetNetItem(y, item);
    EXPECT_EQ(item.SortCode, 2);
    FMgr.ModifyNetItemSortCode(y, 77);
    FMgr.GetNetItem(y, item);
    EXPECT_EQ(item.SortCode, 77);

    // Folders: moving makes the folder the last child (largest code + 1).
    FMgr.MoveFolder(16, 1); // into children coded 10..50
    TZembraFolders kids;
    FMgr.GetFolderList(1, kids);
    auto f16 = std::find_if(kids.begin(), kids.end(), [](const auto& f) { return f.ID == 16; });
    ASSERT_NE(f16, kids.end());
    EXPECT_EQ(f16->SortCode, 51);
    // The folder already sits in 1 with code 51, which is now the largest, so moving it again
    // gives 52.
    FMgr.MoveFolder(16, 1); // already there: counts itself
    FMgr.GetFolderList(1, kids);
    f16 = std::find_if(kids.begin(), kids.end(), [](const auto& f) { return f.ID == 16; });
    EXPECT_EQ(f16->SortCode, 52);
    int32_t empty = 0;
    // A new empty folder under 3. Moving folder 17 into it gives code 0 + 1 = 1.
    FMgr.AddFolder(TZembraFolder{0, 3, "new", 10}, empty);
    FMgr.MoveFolder(17, empty);
    FMgr.GetFolderList(empty, kids);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0].SortCode, 1);

    // Renaming to a shorter name reads back exactly; unknown ids are ignored.
    FMgr.ModifyFolder(4, "短");
    FMgr.ModifyFolder(9999, "x");
    FMgr.ModifyFolderSortCode(9999, 1);
    FMgr.GetFolderList(1, kids);
    EXPECT_EQ(kids[0].Name, "短");
}

TEST_F(TFoldersEntriesTest, SortCodesStopAtTheLargestInsteadOfWrapping)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // NextSortCode steps by 10 from its argument but clamps at the int32 maximum: kMax - 10 and
    // kMax - 9 both give kMax. With a second argument of 1 at kMax, it stays at kMax.
    EXPECT_EQ(NextSortCode(0), 10);
    EXPECT_EQ(NextSortCode(kMax - 10), kMax);
    EXPECT_EQ(NextSortCode(kMax - 9), kMax);
    EXPECT_EQ(NextSortCode(kMax, 1), kMax);

    // With the top entry at kMax - 1, x gets kMax, and y's kMax + 1 clamps to kMax as well, so
    // both moved entries share the largest code.
    AddNet(5, "top", kMax - 1);
    const int32_t x = AddNet(4, "x"), y = AddNet(4, "y");
    FMgr.MoveNetItems({x, y}, 5);
    TZmbNetItem item;
    for (int32_t id : {x, y}) {
        ASSERT_TRUE(FMgr.GetNetItem(id, item));
        EXPECT_EQ(item.SortCode, kMax) << "moved after the last, never negative";
    }
    int32_t folder = 0;
    // A sibling coded kMax makes folder 16's move compute kMax + 1. Every child must stay
    // non-negative.
    FMgr.AddFolder(TZembraFolder{0, 1, "last", kMax}, folder);
    FMgr.MoveFolder(16, 1);
    TZembraFolders kids;
    FMgr.GetFolderList(1, kids);
    for (const TZembraFolder& f : kids)
        EXPECT_GE(f.SortCode, 0) << f.Name;
}

TEST_F(TFoldersEntriesTest, FolderLevelsCountFromTheCategory)
{
    // Id 0 and unknown ids give 0, a category gives 1, and folder 4 inside it gives 2.
    EXPECT_EQ(FMgr.GetFolderLevel(0), 0);
    EXPECT_EQ(FMgr.GetFolderLevel(1), 1);
    EXPECT_EQ(FMgr.GetFolderLevel(4), 2);
    EXPECT_EQ(FMgr.GetFolderLevel(99999), 0) << "no such folder";
    int32_t parent = 4;
    // Builds a chain of 68 nested folders below folder 4, so the deepest one sits at level 70.
    for (int level = 3; level <= 70; ++level) {
        int32_t id = 0;
        FMgr.AddFolder(TZembraFolder{0, parent, "d", 10}, id);
        parent = id;
    }
    EXPECT_EQ(FMgr.GetFolderLevel(parent), 70) << "deeper than the limit for making folders, still counted";
}

TEST_F(TFoldersEntriesTest, DeletingAFolderTreeLeavesNoOrphans)
{
    int32_t top = 0, sub = 0, other = 0;
    // "top" and its child "sub" are deleted together, while "other", a sibling under 3, must keep
    // everything.
    FMgr.AddFolder(TZembraFolder{0, 3, "top", 40}, top);
    FMgr.AddFolder(TZembraFolder{0, top, "sub", 10}, sub);
    FMgr.AddFolder(TZembraFolder{0, 3, "other", 50}, other);
    TZmbCommItem note;
    note.FolderID = sub;
    note.Caption = "with files";
    int32_t noteId = 0, keptNote = 0;
    FMgr.AddCommItem(note, noteId);
    note.FolderID = other;
    FMgr.AddCommItem(note, keptNote);
    // One file per note, so the check can tell that only the file of the deleted note goes.
    for (int32_t owner : {noteId, keptNote}) {
        TAttachData a;
        a.OwnerID = owner;
        a.Name = "f.txt";
        a.Bin = "content";
        a.Size = 7;
        int32_t aid = 0;
        FMgr.AddAttachment(a, aid);
    }
    // A web entry in a note folder is accepted, and the cascade must still remove it.
    const int32_t webInTop = AddNet(top, "misfiled but present"); // the data layer does not check kinds
    TZmbBankItem bank;
    bank.FolderID = sub;
    int32_t bankId = 0;
    FMgr.AddBankItem(bank, bankId);

    // Deleting "top" must take its subfolder, entries of every kind in both, and the files of
    // those entries.
    FMgr.DeleteFolder(top);

    TZembraFolders kids;
    FMgr.GetFolderList(top, kids);
    EXPECT_TRUE(kids.empty());
    FMgr.GetFolderList(sub, kids);
    EXPECT_TRUE(kids.empty());
    TZmbNetItem n;
    TZmbBankItem b;
    TZmbCommItem c;
    EXPECT_FALSE(FMgr.GetNetItem(webInTop, n));
    EXPECT_FALSE(FMgr.GetBankItem(bankId, b));
    EXPECT_FALSE(FMgr.GetCommItem(noteId, c));
    TAttachDataHeaderAry list;
    FMgr.GetAttachmentList(list, noteId);
    EXPECT_TRUE(list.empty());
    FMgr.GetAttachmentList(list, keptNote);
    EXPECT_EQ(list.size(), 1u) << "the other folder's entry keeps its file";
    // Verify returns a list of findings; an empty list after the cascade means it left nothing
    // dangling.
    EXPECT_TRUE(FMgr.Verify(FFile, "secret").empty());

    // Unknown ids raise before anything is deleted.
    EXPECT_THROW(FMgr.DeleteFolder(9999), Exception);
    EXPECT_THROW(FMgr.DeleteNetItem(9999), Exception);

    // The largest id is handed out again, to an empty folder.
    int32_t again = 0;
    // New folder ids are one past the largest in use: deleting "again" and adding it once more
    // hands out other + 1 again. The reused id must not bring back old entries.
    FMgr.AddFolder(TZembraFolder{0, 3, "again", 60}, again);
    EXPECT_EQ(again, other + 1);
    FMgr.DeleteFolder(again);
    FMgr.AddFolder(TZembraFolder{0, 3, "again", 60}, again);
    EXPECT_EQ(again, other + 1);
    TZmbCommItems notes;
    FMgr.GetCommItemList(again, false, notes);
    EXPECT_TRUE(notes.empty());
}

TEST_F(TFoldersEntriesTest, AttachmentsOfAnySize)
{
    TZmbCommItem note;
    note.FolderID = 15;
    int32_t owner = 0;
    FMgr.AddCommItem(note, owner);
    // One mebibyte of varied bytes, zeros included, so the content cannot be treated as a C
    // string.
    std::string big(1 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 2654435761u) >> 13);
    // Covers an empty file, a one-byte file and a large file.
    const std::vector<std::string> contents = {"", "x", big};
    std::vector<int32_t> ids;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        TAttachData a;
        a.OwnerID = owner;
        a.Name = "文件" + std::to_string(i) + ".bin";
        a.Size = static_cast<int32_t>(contents[i].size());
        a.Bin = contents[i];
        int32_t id = 0;
        FMgr.AddAttachment(a, id);
        ids.push_back(id);
    }
    TAttachDataHeaderAry list;
    FMgr.GetAttachmentList(list, owner);
    ASSERT_EQ(list.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].ID, ids[i]) << "listed in the order of adding";
        EXPECT_EQ(list[i].Size, static_cast<int32_t>(contents[i].size()));
        TMemoryStream s;
        // The stream starts with "stale". The exact comparison below shows that GetAttachment
        // replaces the stream's content rather than appending to it.
        s.Write("stale", 5);
        ASSERT_TRUE(FMgr.GetAttachment(ids[i], s));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Memory()), static_cast<std::size_t>(s.Size())), contents[i]);
    }
    // Read together, in an order of their own, with an id that is not there.
    std::vector<std::string> got;
    // The callback runs in the requested order, not by id. An id with no file gets a null Content
    // instead of being skipped.
    FMgr.GetAttachments({ids[2], 9999, ids[0], ids[1]}, [&](int32_t ID, const TMemoryStream* Content) {
        got.push_back(std::to_string(ID) + ":" +
                      (Content ? std::string(reinterpret_cast<const char*>(Content->Memory()),
                                             static_cast<std::size_t>(Content->Size()))
                               : "none"));
    });
    const std::vector<std::string> expected = {std::to_string(ids[2]) + ":" + big, "9999:none",
                                               std::to_string(ids[0]) + ":", std::to_string(ids[1]) + ":x"};
    EXPECT_EQ(got, expected);
    std::map<int32_t, TAttachDataHeaderAry> byOwner;
    // Files are grouped by owner id; only the one note has files here.
    FMgr.GetAttachmentLists(byOwner);
    ASSERT_EQ(byOwner.size(), 1u);
    ASSERT_EQ(byOwner[owner].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(byOwner[owner][i].ID, list[i].ID);

    // An empty name is accepted and stored as given.
    FMgr.RenameAttachment(ids[1], "");
    FMgr.GetAttachmentList(list, owner);
    EXPECT_EQ(list[1].Name, "");
    TMemoryStream untouched;
    untouched.Write("keep", 4);
    // A missing id returns false and leaves the stream's four bytes as they were.
    EXPECT_FALSE(FMgr.GetAttachment(9999, untouched));
    EXPECT_EQ(untouched.Size(), 4);
    FMgr.DeleteAttachments(9999); // an owner without files: nothing happens
    // Deleting the note also removes its three files.
    FMgr.DeleteCommItem(owner);
    FMgr.GetAttachmentList(list, owner);
    EXPECT_TRUE(list.empty());
}

TEST_F(TFoldersEntriesTest, SearchOrderFieldsAndCaseFolding)
{
    TZmbCommItem note;
    note.FolderID = 15;
    note.Caption = "note";
    note.Comments = "body with xAbCx inside";
    int32_t noteId = 0;
    // The note has the smallest id of all, yet it comes last, because results are grouped by kind
    // before id.
    FMgr.AddCommItem(note, noteId); // the smallest id overall, listed last all the same
    TZmbBankItem bank;
    bank.FolderID = 9;
    bank.BankName = "ABC Bank";
    int32_t bankId = 0;
    FMgr.AddBankItem(bank, bankId);
    TZmbNetItem web = Net(4, "web");
    web.Email = "ABC@example.com";
    int32_t webId = 0;
    FMgr.AddNetItem(web, webId);
    // "abc" appears only in the password, and passwords are not searched, so this entry is not
    // among the four results.
    TZmbNetItem secret = Net(4, "only in password");
    secret.Password = "abc";
    int32_t secretId = 0;
    FMgr.AddNetItem(secret, secretId);
    // A full-width caption is found by both the ASCII and the full-width needle, so matching folds
    // width as well as case.
    TZmbNetItem wide = Net(4, "ｘＡｂＣｘ");
    int32_t wideId = 0;
    FMgr.AddNetItem(wide, wideId);
    // A password kept whole in the comments is a password, the one-time setting line a secret: neither
    // is searched.
    TZmbNetItem kept = Net(4, "kept");
    kept.Comments = "notes\nPassword: xabcx-long\r\notpauth://totp/Abc:x?secret=GEZDGNBVGY3TQOJQ&issuer=Abc";
    int32_t keptId = 0;
    FMgr.AddNetItem(kept, keptId);

    // Either width finds both: web entries by id first, then bank, then general entries.
    for (const char* needle : {"abc", "ａｂｃ"}) {
        TSearchResultItems results;
        FMgr.Search(needle, results);
        ASSERT_EQ(results.size(), 4u) << needle;
        EXPECT_EQ(results[0].ZembraType, ztNetItem);
        EXPECT_EQ(results[0].ItemID, webId);
        EXPECT_EQ(results[0].Caption, "web");
        EXPECT_EQ(results[1].ItemID, wideId);
        EXPECT_EQ(results[2].ZembraType, ztBankItem);
        EXPECT_EQ(results[2].Caption, "ABC Bank");
        EXPECT_EQ(results[3].ZembraType, ztCommItem);
        EXPECT_EQ(results[3].ItemID, noteId);
        // The texts the window holds for its searches leave out the same.
        TSearchTexts texts;
        // GetSearchTexts with TTextMatcher must agree with Search on the same four entries.
        FMgr.GetSearchTexts(texts);
        const TTextMatcher matcher(needle);
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [&](const TSearchText& t) { return t.Matches(matcher); }), 4)
            << needle;
    }

    TSearchResultItems notes;
    FMgr.Search("notes", notes);
    ASSERT_EQ(notes.size(), 1u) << "the rest of those comments is searched";
    EXPECT_EQ(notes[0].ItemID, keptId);

    TSearchResultItems results;
    results.clear();
    // Neither call adds anything: an empty needle finds nothing, and the folder name is not
    // searched.
    FMgr.Search("", results);
    FMgr.Search("电子邮件", results); // folder names are not searched
    EXPECT_TRUE(results.empty());
}

} // namespace
