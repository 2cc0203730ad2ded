// Every change of a password box, with each of its writes failing in turn (no space, an I/O
// error, a short write on a full disk), each sync and each rename: the change raises with the
// reason and the box's path, the box holds exactly its old bytes (or, where nothing was reported,
// the completed change), reads the same through the open manager and after opening it again,
// checks sound, and no temporary file is left beside it.
#include "FaultyFileSystem.h"
#include "boxdata/BoxMerge.h"
#include "boxdata/DbFileMgr.h"
#include "storage/Nork.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <numeric>
#include <sstream>

namespace {

// Reads the whole file as raw bytes; a file that is missing or cannot be opened gives an empty
// vector, which CreatingABox relies on when it compares an absent box with the empty "before"
// text.
std::vector<char> ReadBytes(const std::string& Name)
{
    std::ifstream in(Name, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates first, so writing FBase over a box that a case made longer leaves no trailing bytes of
// the longer version.
void WriteBytes(const std::string& Name, const std::vector<char>& Bytes)
{
    std::ofstream out(Name, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), std::streamsize(Bytes.size()));
}

// Ids of what the base box holds.
struct TIds {
    // Filled once by SetUpTestSuite into the shared FIds; every case reads its ids from there, so
    // all cases refer to the same entries of the base box.
    int32_t FolderA = 0, FolderB = 0, FolderC = 0, FolderD = 0;
    int32_t Web1 = 0, Web2 = 0, Web3 = 0, Bank1 = 0, Bank2 = 0, Note1 = 0, Note2 = 0, Note3 = 0;
    int32_t Attach1 = 0, Attach2 = 0, Attach3 = 0;
};

// Every field is derived from Caption, so two entries never dump alike and a field that is swapped
// or lost shows in the text comparison.
TZmbNetItem Web(int32_t Folder, const std::string& Caption, int32_t Sort)
{
    TZmbNetItem w;
    w.FolderID = Folder;
    w.Caption = Caption;
    w.UserName = "user " + Caption;
    w.Password = "pw " + Caption;
    w.Hyperlink = "https://example.org/" + Caption;
    w.Comments = "comments of " + Caption;
    w.SortCode = Sort;
    return w;
}

TZmbBankItem Bank(int32_t Folder, const std::string& Name, int32_t Sort)
{
    TZmbBankItem b;
    b.FolderID = Folder;
    b.BankName = Name;
    b.Account = "6225 " + Name;
    b.Password = "123456";
    b.Comments = "branch of " + Name;
    b.SortCode = Sort;
    return b;
}

TZmbCommItem Note(int32_t Folder, const std::string& Caption, int32_t Sort)
{
    TZmbCommItem n;
    n.FolderID = Folder;
    n.Caption = Caption;
    n.Comments = "body of " + Caption;
    n.SortCode = Sort;
    return n;
}

// The content is deterministic (byte i is i*7 mod 251, e.g. i=1 gives 7 and i=36 gives 1), so the
// size and byte sum that Dump prints are the same on every run; returns the id the manager
// assigned.
int32_t Attach(TDbFileMgr& Box, int32_t Owner, const std::string& Name, std::size_t Size)
{
    TAttachData a;
    a.OwnerID = Owner;
    a.Name = Name;
    std::string bin(Size, '\0');
    for (std::size_t i = 0; i < Size; ++i)
        bin[i] = char(i * 7 % 251);
    a.Bin = TSecretString(std::move(bin));
    a.Size = int32_t(Size);
    int32_t id = 0;
    Box.AddAttachment(a, id);
    return id;
}

// Everything a user can see of the box, read through the manager.
void DumpFolder(TDbFileMgr& Box, int32_t Parent, std::ostringstream& Out)
{
    TZembraFolders folders;
    Box.GetFolderList(Parent, folders);
    for (const TZembraFolder& f : folders) {
        Out << "folder " << f.ID << " in " << Parent << " '" << f.Name << "' " << f.SortCode << '\n';
        for (bool deleted : {false, true}) {
            TZmbNetItems w;
            Box.GetNetItemList(f.ID, deleted, w);
            for (const auto& e : w)
                Out << " web " << e.ID << " " << e.Caption << "|" << e.UserName << "|" << e.Password.str() << "|"
                    << e.Hyperlink << "|" << e.Email << "|" << e.Comments << "|" << e.SortCode << '\n';
            TZmbBankItems b;
            Box.GetBankItemList(f.ID, deleted, b);
            for (const auto& e : b)
                Out << " bank " << e.ID << " " << e.BankName << "|" << e.AccType << "|" << e.UserName << "|"
                    << e.Account << "|" << e.Password.str() << "|" << e.Comments << "|" << e.SortCode << '\n';
            TZmbCommItems n;
            Box.GetCommItemList(f.ID, deleted, n);
            for (const auto& e : n) {
                Out << " note " << e.ID << " " << e.Caption << "|" << e.Comments << "|" << e.SortCode << '\n';
                TAttachDataHeaderAry list;
                Box.GetAttachmentList(list, e.ID);
                for (const auto& a : list) {
                    TMemoryStream content;
                    Box.GetAttachment(a.ID, content);
                    Out << "  attachment " << a.ID << " " << a.Name << " " << a.Size << " holds " << content.Size()
                        << " bytes, sum " << std::accumulate(content.Memory(), content.Memory() + content.Size(), 0)
                        << '\n';
                }
            }
        }
        // Sub-folders are dumped after the folder's own entries, nested under it.
        DumpFolder(Box, f.ID, Out);
    }
}

// The password and encryption flag come first, so a password change or a lost encryption flag
// makes the dump differ even when no entry does.
std::string Dump(TDbFileMgr& Box)
{
    std::ostringstream out;
    out << "password " << Box.Password().str() << ", encrypted " << Box.Encrypted() << '\n';
    DumpFolder(Box, 0, out);
    return out.str();
}

// One named change, applied to an open manager of the base box; the name only labels failures and
// traces.
struct TBoxCase {
    const char* Name;
    std::function<void(TDbFileMgr&, const TIds&)> Run;
};

class BoxFaults : public ::testing::Test {
protected:
    // Builds the base box once for the whole suite and keeps its closed bytes in FBase; every case
    // and every fault run starts again from those bytes.
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/zmbfaultXXXXXX";
        FDir = mkdtemp(pattern);
        FFile = FDir + "/box.zmb";
        TDbFileMgr box;
        ASSERT_TRUE(box.CreateDatabase(FFile, "old", true, true, "pet?", "cat"));
        box.OpenDatabase(FFile, "old");
        TIds& i = FIds;
        box.AddFolder(TZembraFolder{0, 1, "A", 60}, i.FolderA);
        // B sits inside A, so deleting A also has to remove a sub-folder and its entry.
        box.AddFolder(TZembraFolder{0, i.FolderA, "B", 10}, i.FolderB);
        box.AddFolder(TZembraFolder{0, 3, "C", 40}, i.FolderC);
        box.AddFolder(TZembraFolder{0, 2, "D", 70}, i.FolderD);
        box.AddNetItem(Web(i.FolderA, "w1", 10), i.Web1);
        box.AddNetItem(Web(i.FolderA, "w2", 20), i.Web2);
        box.AddNetItem(Web(i.FolderB, "w3", 10), i.Web3);
        box.AddBankItem(Bank(9, "b1", 10), i.Bank1);
        box.AddBankItem(Bank(i.FolderD, "b2", 10), i.Bank2);
        box.AddCommItem(Note(15, "n1", 10), i.Note1);
        box.AddCommItem(Note(15, "n2", 20), i.Note2);
        box.AddCommItem(Note(i.FolderC, "n3", 10), i.Note3);
        i.Attach1 = Attach(box, i.Note1, "a.bin", 3000);
        i.Attach2 = Attach(box, i.Note1, "b.txt", 10);
        i.Attach3 = Attach(box, i.Note3, "c.bin", 500);
        int32_t gone = 0; // dead space for the compaction to remove
        // Deleted at once; this is the entry whose removal leaves the dead space mentioned above.
        box.AddNetItem(Web(i.FolderB, "w4", 20), gone);
        box.DeleteNetItem(gone);
        box.CloseDatabase();
        // Read only after CloseDatabase, so FBase is the file exactly as stored on disk.
        FBase = ReadBytes(FFile);
        MakeMergeCopies();
    }

    // Beside the box's folder: its ancestor as it is, and a copy changed elsewhere, for a merge.
    static void MakeMergeCopies()
    {
        WriteBytes(FDir + "-base.zmb", FBase);
        WriteBytes(FDir + "-copy.zmb", FBase);
        TDbFileMgr copy;
        copy.OpenDatabase(FDir + "-copy.zmb", "old");
        TZmbNetItem w1 = Web(FIds.FolderA, "w1", 10);
        w1.Password = "changed elsewhere";
        copy.ModifyNetItem(FIds.Web1, w1);
        copy.DeleteNetItem(FIds.Web2);
        int32_t folder = 0, id = 0;
        copy.AddFolder(TZembraFolder{0, FIds.FolderA, "E", 20}, folder);
        copy.AddNetItem(Web(folder, "w5", 10), id);
        copy.AddCommItem(Note(15, "n5", 30), id);
        Attach(copy, id, "d.bin", 1200);
        copy.CloseDatabase();
    }

    // The merge files are outside FDir, so remove_all does not reach them and they are removed one
    // by one.
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(FDir);
        std::filesystem::remove(FDir + "-base.zmb");
        std::filesystem::remove(FDir + "-copy.zmb");
    }

    // The box's folder holds nothing but the box.
    static bool OnlyTheBox()
    {
        // Counts every directory entry other than box.zmb; any temporary or leftover file from a
        // failed change makes this false.
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(FDir))
            n += e.path().filename() == "box.zmb" ? 0 : 1;
        return n == 0;
    }

    // Runs the case on a fresh copy of the base box with Fs in place; answers the error ("" when
    // it completed) and the box as the open manager reads it afterwards.
    static std::string RunCase(const TBoxCase& Case, TFileSystem& Fs, std::string* InMemory = nullptr)
    {
        // Restoring the base bytes before opening makes each run independent of what the previous
        // run did to the file.
        WriteBytes(FFile, FBase);
        TDbFileMgr box;
        box.OpenDatabase(FFile, "old");
        std::string error;
        {
            TScopedFileSystem scoped(Fs);
            try {
                Case.Run(box, FIds);
            } catch (const Exception& e) {
                error = e.what();
            }
        }
        if (InMemory != nullptr)
            *InMemory = box.IsOpen() ? Dump(box) : "closed";
        return error;
    }

    // The box opened anew (with whichever password opens it), and whether it checks sound.
    static std::string DumpFile()
    {
        TDbFileMgr box;
        const std::string password = box.CheckPassword(FFile, "old") ? "old" : "new";
        const std::vector<std::string> problems = box.Verify(FFile, password);
        box.OpenDatabase(FFile, password);
        std::string text = Dump(box);
        for (const std::string& p : problems)
            text += "problem: " + p + '\n';
        return text;
    }

    // First a run with no fault set counts the writes, syncs and renames the change makes; then
    // the change is repeated once per counted call with just that call failing, for writes in each
    // of three kinds. For example 4 writes, 2 syncs and 1 rename give 12 + 2 + 1 = 15 fault runs.
    void RunAllFaults(const TBoxCase& Case)
    {
        TFaultyFileSystem counter;
        std::string after;
        // The counting run must complete, otherwise the counts and the expected result would be
        // meaningless.
        ASSERT_EQ(RunCase(Case, counter, &after), "") << Case.Name;
        ASSERT_GT(counter.Writes, 0) << Case.Name;
        // The reopened box must match what the open manager showed, so "after" is a sound
        // expectation for runs that complete despite a fault.
        ASSERT_EQ(DumpFile(), after) << Case.Name;
        // Passes when either the visible dump or the file's bytes changed, so a change that only
        // rewrites bytes without altering the dump still counts as a change.
        ASSERT_TRUE(after != FBefore || ReadBytes(FFile) != FBase) << Case.Name << " changes nothing";
        // Each fault run must fire its fault and leave no stray file; then either it completed and
        // both views equal the completed change, or it raised an error naming the cause and the
        // box without a "0x" value, with the file byte for byte as before and both views equal to
        // the base.
        const auto check = [&](TFaultyFileSystem& Fs, const std::string& What, const std::string& Cause,
                               const std::string& Class) {
            SCOPED_TRACE(std::string(Case.Name) + ": " + What);
            std::string inMemory;
            const std::string error = RunCase(Case, Fs, &inMemory);
            ++FCases;
            // first counts runs of this class, second those that completed despite the fault.
            ++FByClass[Class].first;
            // A fault that never triggered would let the run pass without testing anything.
            EXPECT_TRUE(Fs.Fired);
            EXPECT_TRUE(OnlyTheBox());
            if (error.empty()) {
                // Completed all the same: a short write inside the file continued, or the
                // folder's sync after a rename.
                ++FCompleted;
                ++FByClass[Class].second;
                EXPECT_EQ(inMemory, after);
                EXPECT_EQ(DumpFile(), after);
                return;
            }
            EXPECT_NE(error.find(Cause), std::string::npos) << error;
            EXPECT_NE(error.find(FFile), std::string::npos) << error;
            EXPECT_EQ(error.find("0x"), std::string::npos) << error;
            // Byte equality is stricter than the dump comparison: a box that reads the same but
            // was rewritten fails here.
            EXPECT_TRUE(ReadBytes(FFile) == FBase) << "the box was not put back";
            // FBefore is the base box as freshly reopened in SetUp, so the open manager must show
            // exactly the old state after a failure.
            EXPECT_EQ(inMemory, FBefore);
            EXPECT_EQ(DumpFile(), FBefore);
        };
        for (int n = 1; n <= counter.Writes; ++n)
            for (TFaultKind kind : {fkNoSpace, fkIoError, fkShortWrite}) {
                TFaultyFileSystem fs;
                fs.FailWrite = n;
                fs.WriteFault = kind;
                check(fs, "write " + std::to_string(n) + " of " + std::to_string(counter.Writes) + ", " + FaultName(kind),
                      FaultReason(kind), FaultName(kind));
            }
        // Failed syncs and renames are expected to carry the system text for EIO.
        for (int n = 1; n <= counter.Syncs; ++n) {
            TFaultyFileSystem fs;
            fs.FailSync = n;
            check(fs, "sync " + std::to_string(n), "Input/output error", "sync");
        }
        for (int n = 1; n <= counter.Renames; ++n) {
            TFaultyFileSystem fs;
            fs.FailRename = n;
            check(fs, "rename " + std::to_string(n), "Input/output error", "rename");
        }
    }

public:
    // Public so the case lambdas, which sit outside the class, can open the merge files while FDir
    // stays protected.
    static std::string MergeFile(const std::string& Which) { return FDir + "-" + Which + ".zmb"; }

protected:
    static std::string FDir;
    static std::string FFile;
    static std::vector<char> FBase;
    static TIds FIds;
    // Per test, set in SetUp; the counters below are per test as well, so each test prints only
    // its own totals.
    std::string FBefore;
    int FCases = 0;
    int FCompleted = 0;
    std::map<std::string, std::pair<int, int>> FByClass; // cases, completed all the same

    // "ENOSPC 90 (0 completed), ..."
    std::string ByClass() const
    {
        std::string text;
        for (const auto& [name, counts] : FByClass)
            text += (text.empty() ? "" : ", ") + name + " " + std::to_string(counts.first) + " (" +
                    std::to_string(counts.second) + " completed)";
        return text;
    }

    // Reopens the base box here so FBefore reflects a file written from FBase, the same state
    // every fault run starts from.
    void SetUp() override
    {
        WriteBytes(FFile, FBase);
        FBefore = DumpFile();
    }
};

std::string BoxFaults::FDir;
std::string BoxFaults::FFile;
std::vector<char> BoxFaults::FBase;
TIds BoxFaults::FIds;

// One case per kind of entry change; the uninitialised ids are only output arguments.
const TBoxCase kEntryCases[] = {
    {"add a web entry", [](TDbFileMgr& B, const TIds& I) { int32_t id; B.AddNetItem(Web(I.FolderA, "w9", 30), id); }},
    {"add a bank entry", [](TDbFileMgr& B, const TIds&) { int32_t id; B.AddBankItem(Bank(9, "b9", 20), id); }},
    {"add a general entry", [](TDbFileMgr& B, const TIds&) { int32_t id; B.AddCommItem(Note(16, "n9", 10), id); }},
    {"modify a web entry and its comments",
     [](TDbFileMgr& B, const TIds& I) {
         TZmbNetItem w = Web(I.FolderA, "w1x", 15);
         w.Comments = "new comments, longer than the old ones were";
         B.ModifyNetItem(I.Web1, w);
     }},
    {"modify a bank entry, same comments",
     [](TDbFileMgr& B, const TIds& I) { B.ModifyBankItem(I.Bank1, Bank(9, "b1 renamed", 10)); }},
    {"modify a general entry's body", [](TDbFileMgr& B, const TIds& I) { B.ModifyCommItem(I.Note1, Note(15, "n1", 5)); }},
    {"move web entries", [](TDbFileMgr& B, const TIds& I) { B.MoveNetItems({I.Web2, I.Web1}, I.FolderB); }},
    {"move bank entries", [](TDbFileMgr& B, const TIds& I) { B.MoveBankItems({I.Bank1, I.Bank2}, 10); }},
    {"move general entries", [](TDbFileMgr& B, const TIds& I) { B.MoveCommItems({I.Note1, I.Note2}, I.FolderC); }},
    {"delete a web entry", [](TDbFileMgr& B, const TIds& I) { B.DeleteNetItem(I.Web1); }},
    {"delete a bank entry", [](TDbFileMgr& B, const TIds& I) { B.DeleteBankItem(I.Bank2); }},
    {"delete a general entry with its attachments", [](TDbFileMgr& B, const TIds& I) { B.DeleteCommItem(I.Note1); }},
    {"web sort code", [](TDbFileMgr& B, const TIds& I) { B.ModifyNetItemSortCode(I.Web2, 1); }},
    {"bank sort code", [](TDbFileMgr& B, const TIds& I) { B.ModifyBankItemSortCode(I.Bank1, 99); }},
    {"general sort code", [](TDbFileMgr& B, const TIds& I) { B.ModifyCommItemSortCode(I.Note2, -3); }},
};

// The merge lambda opens the ancestor and the copy while the faulty file system is in force, then
// merges the copy into the box three ways with the ancestor as base.
const TBoxCase kAttachmentFolderCases[] = {
    {"add an attachment", [](TDbFileMgr& B, const TIds& I) { Attach(B, I.Note2, "big.bin", 70000); }},
    {"delete an attachment", [](TDbFileMgr& B, const TIds& I) { B.DeleteAttachment(I.Attach2); }},
    {"merge a copy changed elsewhere, three ways",
     [](TDbFileMgr& B, const TIds&) {
         TDbFileMgr base, copy;
         base.OpenDatabase(BoxFaults::MergeFile("base"), "old");
         copy.OpenDatabase(BoxFaults::MergeFile("copy"), "old");
         TMergeReport report;
         B.Merge({&copy}, &base, false, report);
     }},
    {"rename an attachment", [](TDbFileMgr& B, const TIds& I) { B.RenameAttachment(I.Attach1, "renamed.bin"); }},
    {"add a folder", [](TDbFileMgr& B, const TIds& I) { int32_t id; B.AddFolder(TZembraFolder{0, I.FolderA, "E", 20}, id); }},
    {"rename a folder", [](TDbFileMgr& B, const TIds& I) { B.ModifyFolder(I.FolderB, "B2"); }},
    {"folder sort code", [](TDbFileMgr& B, const TIds& I) { B.ModifyFolderSortCode(I.FolderA, 5); }},
    {"move a folder", [](TDbFileMgr& B, const TIds& I) { B.MoveFolder(I.FolderB, 1); }},
    {"delete a folder with a sub-folder and entries", [](TDbFileMgr& B, const TIds& I) { B.DeleteFolder(I.FolderA); }},
    {"delete a folder with a note and its attachment", [](TDbFileMgr& B, const TIds& I) { B.DeleteFolder(I.FolderC); }},
    // As the command-line tool adds a note with its files: one bracket around the whole change.
    {"a note with two attachments in one bracket",
     [](TDbFileMgr& B, const TIds&) {
         TUpdateBracket bracket(B);
         int32_t id = 0;
         B.AddCommItem(Note(17, "n8", 10), id);
         Attach(B, id, "x.bin", 2000);
         Attach(B, id, "y.bin", 20);
     }},
};

// These change the box as a whole rather than single entries.
const TBoxCase kWholeBoxCases[] = {
    {"password and question", [](TDbFileMgr& B, const TIds&) { B.SetPwdQuestion(true, "colour?", "blue"); }},
    {"no question", [](TDbFileMgr& B, const TIds&) { B.SetPwdQuestion(false, "", ""); }},
    {"change the password", [](TDbFileMgr& B, const TIds&) { B.ChangePassword("new", true); }},
    {"compact", [](TDbFileMgr& B, const TIds&) { B.Compact(); }},
};

TEST_F(BoxFaults, EntriesOfEveryKind)
{
    // Every case runs all its faults within this one test, and the counts printed below sum over
    // them.
    for (const TBoxCase& c : kEntryCases)
        RunAllFaults(c);
    std::cout << "[ entry faults ] " << FCases << " cases over " << std::size(kEntryCases) << " changes; "
              << FCompleted << " completed all the same; " << ByClass() << "\n";
}

TEST_F(BoxFaults, AttachmentsAndFolders)
{
    for (const TBoxCase& c : kAttachmentFolderCases)
        RunAllFaults(c);
    std::cout << "[ attachment and folder faults ] " << FCases << " cases over " << std::size(kAttachmentFolderCases)
              << " changes; " << FCompleted << " completed all the same; " << ByClass() << "\n";
}

TEST_F(BoxFaults, PasswordQuestionAndCompaction)
{
    for (const TBoxCase& c : kWholeBoxCases)
        RunAllFaults(c);
    std::cout << "[ password and compaction faults ] " << FCases << " cases over " << std::size(kWholeBoxCases)
              << " changes; " << FCompleted << " completed all the same; " << ByClass() << "\n";
}

// A new box is made whole beside its name and renamed into place: any fault leaves no box (or
// the file that was there) and nothing else behind.
TEST_F(BoxFaults, CreatingABox)
{
    const std::string file = FDir + "/new.zmb";
    const auto create = [&](TFileSystem& Fs) {
        TScopedFileSystem scoped(Fs);
        TDbFileMgr box;
        try {
            return box.CreateDatabase(file, "pw", true, true, "q", "a") ? std::string() : box.LastMessage();
        } catch (const Exception& e) {
            return std::string(e.what());
        }
    };
    TFaultyFileSystem counter;
    ASSERT_EQ(create(counter), "");
    // The counting run must rename exactly once, the move of the finished box onto its name.
    ASSERT_EQ(counter.Renames, 1);
    const std::vector<std::string> old = {"", "an older file"};
    // Each fault is tried with no file at the name and with an older file there, which must
    // survive unchanged.
    for (const std::string& before : old) {
        // n runs over all counted calls in order: up to Writes it is a write, then the syncs, then
        // the renames. With 5 writes, 2 syncs and 1 rename, n=6 is sync 1 and n=8 is rename 1; the
        // kind is used only for writes, so sync and rename runs repeat once per kind.
        for (int n = 1; n <= counter.Writes + counter.Syncs + counter.Renames; ++n)
            for (TFaultKind kind : {fkNoSpace, fkIoError}) {
                // Clears the result of the previous run so it cannot pass for this run's outcome.
                std::filesystem::remove(file);
                if (!before.empty())
                    WriteBytes(file, std::vector<char>(before.begin(), before.end()));
                TFaultyFileSystem fs;
                if (n <= counter.Writes) {
                    fs.FailWrite = n;
                    fs.WriteFault = kind;
                } else if (n <= counter.Writes + counter.Syncs) {
                    fs.FailSync = n - counter.Writes;
                } else {
                    fs.FailRename = n - counter.Writes - counter.Syncs;
                }
                SCOPED_TRACE("call " + std::to_string(n) + ", " + FaultName(kind) + ", over '" + before + "'");
                const std::string error = create(fs);
                ++FCases;
                // A fault that still ended in a made box must have left one that opens with its
                // password.
                if (error.empty()) {
                    // The folder's sync after the rename: the box is there.
                    ++FCompleted;
                    EXPECT_TRUE(TDbFileMgr().CheckPassword(file, "pw"));
                } else {
                    EXPECT_NE(error.find(file), std::string::npos) << error;
                    const std::vector<char> now = ReadBytes(file);
                    // ReadBytes of a missing file is empty, so with no older file this also holds
                    // when nothing was created.
                    EXPECT_EQ(std::string(now.begin(), now.end()), before);
                    EXPECT_EQ(std::filesystem::exists(file), !before.empty());
                }
                // The new box is removed first, so OnlyTheBox fails only if a temporary file from
                // creation was left.
                std::filesystem::remove(file);
                EXPECT_TRUE(OnlyTheBox());
            }
    }
    std::cout << "[ creation faults ] " << FCases << " cases; " << FCompleted << " completed all the same\n";
}

} // namespace
