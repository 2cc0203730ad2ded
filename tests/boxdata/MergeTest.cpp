// Merging copies of a box: a table of two- and three-way cases, each checked entry by entry
// through the box's own reading, and the properties a person relies on when a sync folder hands
// them several copies: merging a copy into itself or twice changes nothing, several copies give
// the same content in any order, and a failed merge leaves the box as it was.
#include "BoxFixture.h"
#include "boxdata/BoxMerge.h"
#include "boxdata/BoxRules.h"
#include "boxdata/FieldText.h"
#include "boxdata/StoredRecords.h"

#include <algorithm>
#include <functional>
#include <set>

namespace {

using TEdit = std::function<void(TDbFileMgr&)>;

// Every live entry as one line "kind|folder path|title|user|password|comments|files", sorted.
std::vector<std::string> Dump(TDbFileMgr& Box)
{
    std::vector<std::string> lines;
    // Walks one category's folder tree depth-first and builds the path from folder names, so the
    // same entry gets the same line in boxes whose ids differ.
    std::function<void(int32_t, const std::string&, TZembraType)> walk = [&](int32_t Folder, const std::string& Path,
                                                                             TZembraType Kind) {
        if (Kind == ztNetItem) {
            TZmbNetItems items;
            Box.GetNetItemList(Folder, false, items);
            for (auto& i : items)
                lines.push_back("web|" + Path + "|" + i.Caption + "|" + i.UserName + "|" + std::string(i.Password.str()) +
                                "|" + i.Comments);
        } else if (Kind == ztBankItem) {
            TZmbBankItems items;
            Box.GetBankItemList(Folder, false, items);
            for (auto& i : items)
                lines.push_back("bank|" + Path + "|" + i.BankName + "|" + i.UserName + "|" +
                                std::string(i.Password.str()) + "|" + i.Comments);
        } else {
            TZmbCommItems items;
            Box.GetCommItemList(Folder, false, items);
            for (auto& i : items) {
                std::string files;
                TAttachDataHeaderAry list;
                // A note's files are turned into sorted name=content pairs, so file ids and the
                // order of adding do not change the line.
                Box.GetAttachmentList(list, i.ID);
                std::vector<std::string> names;
                for (auto& f : list) {
                    TMemoryStream content;
                    Box.GetAttachment(f.ID, content);
                    names.push_back(f.Name + "=" +
                                    std::string(reinterpret_cast<const char*>(content.Memory()), std::size_t(content.Size())));
                }
                std::sort(names.begin(), names.end());
                for (auto& n : names)
                    files += n + ";";
                // Notes have no user or password, so those two columns stay empty.
                lines.push_back("note|" + Path + "|" + i.Caption + "||" + "|" + i.Comments + "|" + files);
            }
        }
        TZembraFolders children;
        Box.GetFolderList(Folder, children);
        for (auto& c : children)
            walk(c.ID, Path + "/" + c.Name, Kind);
    };
    for (TZembraType kind : {ztNetItem, ztBankItem, ztCommItem})
        walk(int32_t(kind), "", kind);
    // Sorting makes equal contents compare equal whatever order the lists came in.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Folder paths of the box, for the folder cases.
std::set<std::string> Folders(TDbFileMgr& Box)
{
    std::set<std::string> out;
    std::function<void(int32_t, const std::string&)> walk = [&](int32_t Folder, const std::string& Path) {
        TZembraFolders children;
        Box.GetFolderList(Folder, children);
        for (auto& c : children) {
            out.insert(Path + "/" + c.Name);
            walk(c.ID, Path + "/" + c.Name);
        }
    };
    // Roots 1 to 3 are walked with their number as the path prefix, giving entries such as
    // "1/Old".
    for (int kind = 1; kind <= 3; ++kind)
        walk(kind, std::to_string(kind));
    return out;
}

// Looks only at direct children of Parent and returns -1 when no name matches.
int32_t FolderNamed(TDbFileMgr& Box, int32_t Parent, const std::string& Name)
{
    TZembraFolders children;
    Box.GetFolderList(Parent, children);
    for (auto& c : children)
        if (c.Name == Name)
            return c.ID;
    return -1;
}

int32_t WebNamed(TDbFileMgr& Box, const std::string& Caption)
{
    TZmbNetItems items;
    // Searches only the "Sites" folder under category 1.
    Box.GetNetItemList(FolderNamed(Box, 1, "Sites"), false, items);
    for (auto& i : items)
        if (i.Caption == Caption)
            return i.ID;
    return -1;
}

void AddWeb(TDbFileMgr& Box, const std::string& Caption, const std::string& User, const std::string& Password)
{
    TZmbNetItem item;
    item.FolderID = FolderNamed(Box, 1, "Sites");
    item.Caption = Caption;
    item.UserName = User;
    item.Password = Password;
    // Places the entry after the folder's current largest sort code, as a new entry would be
    // placed.
    item.SortCode = NextSortCode(Box.GetNetMaxSortCode(item.FolderID));
    int32_t id = 0;
    Box.AddNetItem(item, id);
}

void SetPassword(TDbFileMgr& Box, const std::string& Caption, const std::string& Password)
{
    TZmbNetItem item;
    // A failed ASSERT here ends only this helper, so the test itself keeps running.
    ASSERT_TRUE(Box.GetNetItem(WebNamed(Box, Caption), item));
    item.Password = Password;
    Box.ModifyNetItem(item.ID, item);
}

int32_t NoteNamed(TDbFileMgr& Box, const std::string& Caption)
{
    TZmbCommItems items;
    Box.GetCommItemList(3, false, items);
    for (auto& i : items)
        if (i.Caption == Caption)
            return i.ID;
    return -1;
}

void Attach(TDbFileMgr& Box, const std::string& Note, const std::string& Name, const std::string& Bytes)
{
    TAttachData file;
    file.Name = Name;
    file.Size = int32_t(Bytes.size());
    // The owner is the note with this caption in folder 3. It is -1 when no such note exists.
    file.OwnerID = NoteNamed(Box, Note);
    file.Bin = Bytes;
    int32_t id = 0;
    Box.AddAttachment(file, id);
}

class TMergeTest : public TBoxFixture {
protected:
    // The common ancestor: two web entries in "Sites", a bank entry, a note with a file.
    void SetUp() override
    {
        // Builds the ancestor, then closes the box so that base.zmb and copy.zmb are copied from
        // the closed file. All three are opened again afterwards.
        TBoxFixture::SetUp();
        int32_t sites = 0;
        FMgr.AddFolder({0, 1, "Sites", 10}, sites);
        AddWeb(FMgr, "mail", "bob", "p1");
        AddWeb(FMgr, "shop", "bob", "s1");
        TZmbBankItem bank;
        bank.FolderID = 2;
        bank.BankName = "ABC Bank";
        bank.UserName = "bob";
        bank.Password = "b1";
        int32_t id = 0;
        FMgr.AddBankItem(bank, id);
        TZmbCommItem note;
        note.FolderID = 3;
        note.Caption = "passport";
        note.Comments = "scan attached";
        FMgr.AddCommItem(note, id);
        Attach(FMgr, "passport", "scan.png", "PNG-1");
        FMgr.CloseDatabase();
        std::filesystem::copy_file(FFile, Path("base.zmb"));
        std::filesystem::copy_file(FFile, Path("copy.zmb"));
        FMgr.OpenDatabase(FFile, "secret");
        FCopy.OpenDatabase(Path("copy.zmb"), "secret");
        FBase.OpenDatabase(Path("base.zmb"), "secret");
    }

    void TearDown() override
    {
        FCopy.CloseDatabase();
        FBase.CloseDatabase();
        TBoxFixture::TearDown();
    }

    TMergeReport Merge(bool ThreeWay)
    {
        TMergeReport report;
        FMgr.Merge({&FCopy}, ThreeWay ? &FBase : nullptr, false, report);
        return report;
    }

    // Opened in SetUp and closed in TearDown; the tests close and reopen them in between.
    TDbFileMgr FCopy, FBase;
};

// One edit to our box and one to the copy, both starting from base, with the expected dump changes
// and conflict flags for each merge mode.
struct TMergeCase {
    const char* Name;
    TEdit Ours, Copy;
    // What changes against the ancestor's dump, two ways and three ways: lines removed and added.
    std::vector<std::string> TwoWayGone, TwoWayNew, ThreeWayGone, ThreeWayNew;
    bool TwoWayConflict, ThreeWayConflict;
};

// Ancestor lines as Dump writes them. Web lines end with empty comments.
const std::string kMail = "web|/Sites|mail|bob|p1|";
const std::string kShop = "web|/Sites|shop|bob|s1|";
const std::string kNote = "note||passport|||scan attached|scan.png=PNG-1;";

std::vector<TMergeCase> Cases()
{
    // The no-op edit for the side that stays unchanged.
    const TEdit nothing = [](TDbFileMgr&) {};
    // Without an ancestor, a differing entry from the copy is kept next to ours under the "(冲突)"
    // mark, and a deletion in the copy is not seen. With the ancestor, a one-sided change is taken
    // silently, and a delete against a change keeps the changed entry but counts as a conflict.
    return {
        {"added on each side", [](TDbFileMgr& B) { AddWeb(B, "forum", "ann", "f1"); },
         [](TDbFileMgr& B) { AddWeb(B, "news", "ann", "n1"); }, {}, {"web|/Sites|forum|ann|f1|", "web|/Sites|news|ann|n1|"},
         {}, {"web|/Sites|forum|ann|f1|", "web|/Sites|news|ann|n1|"}, false, false},
        {"changed in the copy only", nothing, [](TDbFileMgr& B) { SetPassword(B, "mail", "p2"); },
         {}, {"web|/Sites|mail(冲突)|bob|p2|"}, {kMail}, {"web|/Sites|mail|bob|p2|"}, true, false},
        {"changed here only", [](TDbFileMgr& B) { SetPassword(B, "mail", "p2"); }, nothing,
         {kMail}, {"web|/Sites|mail(冲突)|bob|p1|", "web|/Sites|mail|bob|p2|"}, {kMail}, {"web|/Sites|mail|bob|p2|"}, true,
         false},
        {"changed on both sides", [](TDbFileMgr& B) { SetPassword(B, "mail", "p2"); },
         [](TDbFileMgr& B) { SetPassword(B, "mail", "p3"); }, {kMail},
         {"web|/Sites|mail|bob|p2|", "web|/Sites|mail(冲突)|bob|p3|"}, {kMail},
         {"web|/Sites|mail|bob|p2|", "web|/Sites|mail(冲突)|bob|p3|"}, true, true},
        {"deleted in the copy", nothing, [](TDbFileMgr& B) { B.DeleteNetItem(WebNamed(B, "shop")); }, {}, {}, {kShop}, {},
         false, false},
        {"deleted here, changed in the copy", [](TDbFileMgr& B) { B.DeleteNetItem(WebNamed(B, "shop")); },
         [](TDbFileMgr& B) { SetPassword(B, "shop", "s2"); }, {kShop}, {"web|/Sites|shop|bob|s2|"}, {kShop},
         {"web|/Sites|shop|bob|s2|"}, false, true},
        {"changed here, deleted in the copy", [](TDbFileMgr& B) { SetPassword(B, "shop", "s2"); },
         [](TDbFileMgr& B) { B.DeleteNetItem(WebNamed(B, "shop")); }, {kShop}, {"web|/Sites|shop|bob|s2|"}, {kShop},
         {"web|/Sites|shop|bob|s2|"}, false, true},
        {"folder renamed in the copy", nothing,
         [](TDbFileMgr& B) { B.ModifyFolder(FolderNamed(B, 1, "Sites"), "Web sites"); }, {},
         {"web|/Web sites|mail|bob|p1|", "web|/Web sites|shop|bob|s1|"}, {kMail, kShop},
         {"web|/Web sites|mail|bob|p1|", "web|/Web sites|shop|bob|s1|"}, false, false},
        {"file added to a note in the copy", nothing, [](TDbFileMgr& B) { Attach(B, "passport", "back.png", "PNG-2"); },
         {}, {"note||passport(冲突)|||scan attached|back.png=PNG-2;scan.png=PNG-1;"}, {kNote},
         {"note||passport|||scan attached|back.png=PNG-2;scan.png=PNG-1;"}, true, false},
        {"file content changed, same name and size", nothing,
         [](TDbFileMgr& B) {
             // Replaces the file with one of the same name and size but different content, so the
             // merge cannot rely on name and size alone.
             TAttachDataHeaderAry list;
             B.GetAttachmentList(list, NoteNamed(B, "passport"));
             B.DeleteAttachment(list.at(0).ID);
             Attach(B, "passport", "scan.png", "PNG-9");
         },
         {}, {"note||passport(冲突)|||scan attached|scan.png=PNG-9;"}, {kNote},
         {"note||passport|||scan attached|scan.png=PNG-9;"}, true, false},
    };
}

// Removes one occurrence of each Gone line from the ancestor dump, adds the New lines, and sorts
// the result as Dump does.
std::vector<std::string> Expected(std::vector<std::string> Start, const std::vector<std::string>& Gone,
                                  const std::vector<std::string>& New)
{
    for (const std::string& g : Gone)
        Start.erase(std::find(Start.begin(), Start.end(), g));
    Start.insert(Start.end(), New.begin(), New.end());
    std::sort(Start.begin(), Start.end());
    return Start;
}

TEST_F(TMergeTest, TwoAndThreeWayCases)
{
    // The ancestor's dump, from which every case's expectation is derived.
    const std::vector<std::string> start = Dump(FMgr);
    ASSERT_EQ(start, (std::vector<std::string>{"bank||ABC Bank|bob|b1|", kNote, kMail, kShop}));
    // Both boxes are closed so that their files can be overwritten from base at the start of each
    // round.
    FMgr.CloseDatabase();
    FCopy.CloseDatabase();
    for (const TMergeCase& c : Cases())
        for (bool threeWay : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (threeWay ? ", three ways" : ", two ways"));
            // Each case and mode starts from fresh copies of the ancestor, so no round sees an
            // earlier round's merge.
            std::filesystem::copy_file(Path("base.zmb"), FFile, std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy_file(Path("base.zmb"), Path("copy.zmb"), std::filesystem::copy_options::overwrite_existing);
            FMgr.OpenDatabase(FFile, "secret");
            FCopy.OpenDatabase(Path("copy.zmb"), "secret");
            c.Ours(FMgr);
            c.Copy(FCopy);
            const TMergeReport report = Merge(threeWay);
            EXPECT_EQ(Dump(FMgr), threeWay ? Expected(start, c.ThreeWayGone, c.ThreeWayNew)
                                           : Expected(start, c.TwoWayGone, c.TwoWayNew));
            EXPECT_EQ(report.HasConflicts(), threeWay ? c.ThreeWayConflict : c.TwoWayConflict);
            // Merged again, nothing changes; and the result passes the complete check.
            const std::vector<std::string> once = Dump(FMgr);
            // Merging the same copy a second time must change nothing.
            Merge(threeWay);
            EXPECT_EQ(Dump(FMgr), once);
            FMgr.CloseDatabase();
            FCopy.CloseDatabase();
            // The check runs on the closed file; an empty list means no findings.
            EXPECT_EQ(FMgr.Verify(FFile, "secret"), std::vector<std::string>{});
        }
    // Both boxes are reopened, leaving them open for TearDown to close.
    FMgr.OpenDatabase(FFile, "secret");
    FCopy.OpenDatabase(Path("copy.zmb"), "secret");
}

TEST_F(TMergeTest, FolderRemovedInTheCopyGoesWhenEmptyHere)
{
    int32_t old = 0;
    // "Old" exists in base and here but not in the copy, so three-way sees it as removed in the
    // copy.
    FBase.AddFolder({0, 1, "Old", 20}, old);
    FMgr.AddFolder({0, 1, "Old", 20}, old);
    int32_t kept = 0;
    FBase.AddFolder({0, 1, "Kept", 30}, kept);
    FMgr.AddFolder({0, 1, "Kept", 30}, kept);
    TZmbNetItem item;
    item.FolderID = kept;
    item.Caption = "new here";
    int32_t id = 0;
    // "Kept" is also missing from the copy, but it now holds an entry here, so only "Old" is
    // deleted.
    FMgr.AddNetItem(item, id); // added here after the copy was taken: the folder stays
    TMergeReport report;
    FMgr.Merge({&FCopy}, &FBase, false, report);
    const std::set<std::string> folders = Folders(FMgr);
    EXPECT_FALSE(folders.count("1/Old"));
    EXPECT_TRUE(folders.count("1/Kept"));
    EXPECT_EQ(report.Count(mcFolderDeleted), 1u);
}

TEST_F(TMergeTest, ConflictMarkFitsAChineseTitleAtTheFieldLimit)
{
    // Fifteen characters at 2 stored bytes each fill the 30-byte caption exactly, leaving no room
    // for the mark.
    const std::string full = "中文标题正好填满十五个汉字字段"; // 15 characters, 30 bytes: the whole field
    ASSERT_EQ(StoredByteCount(full), FieldMaxBytes(NetItemRec::kCaption));
    AddWeb(FMgr, full, "bob", "x1");
    AddWeb(FCopy, full, "bob", "x2");
    TMergeReport report;
    // Both sides add the same caption with different passwords, and with no ancestor that is one
    // conflict.
    FMgr.Merge({&FCopy}, nullptr, false, report);
    ASSERT_EQ(report.Count(mcConflict), 1u);
    const std::string marked = report.Events.back().Title;
    // The mark counts 6 stored bytes, so the title is cut to 12 characters (24 bytes) to keep 24 +
    // 6 = 30 within the field.
    EXPECT_EQ(marked, "中文标题正好填满十五个汉(冲突)"); // 24 + 6 bytes
    EXPECT_LE(StoredByteCount(marked), FieldMaxBytes(NetItemRec::kCaption));
    EXPECT_NE(WebNamed(FMgr, marked), -1);
}

TEST_F(TMergeTest, SelfMergeSeveralCopiesInAnyOrderAndDryRun)
{
    // A box merged with an identical copy of itself stays as it is.
    const std::vector<std::string> start = Dump(FMgr);
    // Merging a box with an identical copy reports no events in either mode.
    EXPECT_TRUE(Merge(false).Events.empty());
    EXPECT_TRUE(Merge(true).Events.empty());
    EXPECT_EQ(Dump(FMgr), start);

    // Two more copies with their own changes: one call, or one by one in either order, gives the
    // same entries (which copy of a conflict carries the mark depends on the order, not what is kept).
    FCopy.CloseDatabase();
    // copy2 starts from the ancestor, like FCopy.
    std::filesystem::copy_file(Path("base.zmb"), Path("copy2.zmb"));
    FCopy.OpenDatabase(Path("copy.zmb"), "secret");
    TDbFileMgr copy2;
    copy2.OpenDatabase(Path("copy2.zmb"), "secret");
    // FCopy changes mail to c1 and adds forum; copy2 changes mail to c2 and deletes shop.
    SetPassword(FCopy, "mail", "c1");
    AddWeb(FCopy, "forum", "ann", "f1");
    SetPassword(copy2, "mail", "c2");
    copy2.DeleteNetItem(WebNamed(copy2, "shop"));
    FMgr.CloseDatabase();
    // The unmerged box is saved so that each order starts from the same file.
    std::filesystem::copy_file(FFile, Path("ours.zmb"));
    // Strips the first mark on each line, because which side of a conflict carries it depends on
    // the order.
    const auto unmarked = [](std::vector<std::string> Lines) {
        for (std::string& l : Lines)
            if (auto at = l.find("(冲突)"); at != std::string::npos)
                l.erase(at, std::string("(冲突)").size());
        std::sort(Lines.begin(), Lines.end());
        return Lines;
    };
    std::vector<std::vector<std::string>> results;
    // Order 0 merges both copies in one call; order 1 merges FCopy then copy2; order 2 merges
    // copy2 then FCopy.
    for (int order = 0; order < 3; ++order) {
        std::filesystem::copy_file(Path("ours.zmb"), FFile, std::filesystem::copy_options::overwrite_existing);
        FMgr.OpenDatabase(FFile, "secret");
        TMergeReport report;
        if (order == 0)
            FMgr.Merge({&FCopy, &copy2}, &FBase, false, report);
        else {
            FMgr.Merge({order == 1 ? &FCopy : &copy2}, &FBase, false, report);
            FMgr.Merge({order == 1 ? &copy2 : &FCopy}, &FBase, false, report);
        }
        results.push_back(unmarked(Dump(FMgr)));
        FMgr.CloseDatabase();
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    // c1 replaced the unchanged mail, c2 then conflicted with it; shop deleted; forum added.
    EXPECT_EQ(results[0], (std::vector<std::string>{"bank||ABC Bank|bob|b1|", kNote, "web|/Sites|forum|ann|f1|",
                                                   "web|/Sites|mail|bob|c1|", "web|/Sites|mail|bob|c2|"}));

    // A dry run reports and writes nothing.
    std::filesystem::copy_file(Path("ours.zmb"), FFile, std::filesystem::copy_options::overwrite_existing);
    FMgr.OpenDatabase(FFile, "secret");
    const std::vector<char> before = ReadFile(FFile);
    TMergeReport dry;
    // The dry run still counts one of each event: forum added, mail changed to c1, shop deleted,
    // and c2 in conflict.
    FMgr.Merge({&FCopy, &copy2}, &FBase, true, dry);
    EXPECT_EQ(dry.Count(mcAdded), 1u);
    EXPECT_EQ(dry.Count(mcChanged), 1u);
    EXPECT_EQ(dry.Count(mcDeleted), 1u);
    EXPECT_EQ(dry.Count(mcConflict), 1u);
    // The file's bytes must be identical, so the dry run wrote nothing.
    EXPECT_EQ(ReadFile(FFile), before);
    copy2.CloseDatabase();
}

} // namespace
