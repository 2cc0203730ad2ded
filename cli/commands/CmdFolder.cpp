// mkdir FILE PARENT NAME, rmdir FILE FOLDER [--yes], rename FILE FOLDER NAME
#include "boxdata/StoredRecords.h"
#include "cli/BoxSession.h"
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "cli/FieldCheck.h"
#include "transfer/FolderTree.h"
#include "cli/Output.h"
#include "cli/PasswordInput.h"

#include <iostream>
#include <memory>

namespace {

// Parsed arguments of mkdir, rmdir and rename. Each subcommand makes its own shared instance, so
// one command's values never reach another. Folder is the folder to act on, and Yes is bound only
// for rmdir.
struct TFolderOptions {
    std::string File;
    std::string Folder; // PARENT for mkdir
    std::string Name;
    bool Yes = false;
};

// Checks a new name before the box is opened, in three steps: not empty, no "/", then the width
// and text rules of the folder record's name field.
void CheckFolderName(const std::string& Name)
{
    if (Name.empty())
        RaiseUsage("the folder name must not be empty");
    if (Name.find('/') != std::string::npos)
        RaiseUsage("a folder name cannot hold \"/\", which separates the names of a path");
    CheckFieldText("the folder name", Name, FolderRec::kName);
}

// Paths name folders, so siblings of one name would make a path ambiguous.
void RequireFreeName(const TFolderTree& Tree, int32_t ParentID, const std::string& Name, int32_t Self,
                     const std::string& FileName)
{
    // ChildNamed yields 0 when the parent has no child of that name. Self lets rename keep a
    // folder's own name: renaming folder 42 to its current name finds 42 itself and passes. mkdir
    // passes 0, so any match fails.
    const int32_t other = Tree.ChildNamed(ParentID, Name);
    if (other != 0 && other != Self)
        RaiseFileError(ecUsage, FileName,
                       "\"" + Tree.PathOf(other) + "\" exists already [" + std::to_string(other) + "]");
}

void RequireUserFolder(const TFolderTree& Tree, int32_t ID, const std::string& FileName, const char* Action)
{
    // The root is level 0 and the categories are level 1, so only folders at level 2 or deeper
    // pass.
    if (Tree.Level(ID) < 2)
        RaiseFileError(ecUsage, FileName,
                       std::string("the root and the category folders cannot be ") + Action + "; only folders below them");
}

int RunMkdir(const TFolderOptions& O)
{
    CheckFolderName(O.Name);
    // The name was checked before this point, so a bad name fails without opening the box.
    TBoxSession session(O.File, opWrite);
    TDbFileMgr& box = session.Box();
    const TFolderTree tree(box);
    const int32_t parent = tree.Resolve(O.Folder, O.File);
    // Only categories sit directly below the root, so this is refused apart from the depth check.
    if (parent == TFolderTree::kRootID)
        RaiseFileError(ecUsage, O.File, "no folder can be added at the root, only below a category or a folder");
    // The new folder sits one level below its parent, so the level checked is the parent's level
    // plus one.
    RequireFolderLevel(box.GetFolderLevel(parent) + 1, tree.PathOf(parent), O.File);
    RequireFreeName(tree, parent, O.Name, 0, O.File);
    TZembraFolder folder;
    folder.ParentID = parent;
    folder.Name = O.Name;
    // The new sort code puts the folder last among its siblings, as the footer states.
    folder.SortCode = tree.NewChildSortCode(parent);
    int32_t id = 0;
    // AddFolder fills id through the reference captured here, so id is read only after Update
    // returns.
    session.Update([&] { box.AddFolder(folder, id); });
    // Only the id is printed, so a script can capture it directly.
    std::cout << id << '\n';
    return ecSuccess;
}

int RunRmdir(const TFolderOptions& O)
{
    // The answer comes from the terminal; a pipe carries only the password.
    if (!O.Yes && !StdinIsTerminal())
        RaiseUsage("rmdir deletes the folder with everything in it: confirm with --yes");
    // The confirmation check above runs before the box is opened, so a non-interactive run without
    // --yes fails without touching the file.
    TBoxSession session(O.File, opWrite);
    TDbFileMgr& box = session.Box();
    const TFolderTree tree(box);
    const int32_t id = tree.Resolve(O.Folder, O.File);
    RequireUserFolder(tree, id, O.File, "deleted");
    // Subtree includes id itself, which is why the text below subtracts one to count sub-folders.
    const std::vector<int32_t> folders = tree.Subtree(id);
    int64_t entries = 0;
    // Counts entries of all three kinds in every folder of the subtree, whatever the category. The
    // count serves only the confirmation and report text.
    for (int32_t f : folders) {
        TZmbNetItems w;
        box.GetNetItemList(f, false, w);
        TZmbBankItems b;
        box.GetBankItemList(f, false, b);
        TZmbCommItems n;
        box.GetCommItemList(f, false, n);
        entries += static_cast<int64_t>(w.size() + b.size() + n.size());
    }
    // Example: a folder with two sub-folders gives a Subtree of 3 ids, so the text reads "with 2
    // sub-folders".
    const std::string what = "\"" + Printable(tree.PathOf(id)) + "\" with " + std::to_string(folders.size() - 1) +
                             " sub-folders and " + std::to_string(entries) + " entries";
    // With --yes, AskYesNo is never called and the deletion goes ahead.
    if (!O.Yes && !AskYesNo("Delete " + what + "?")) {
        std::cout << "Nothing deleted\n";
        return ecSuccess;
    }
    session.Update([&] { box.DeleteFolder(id); });
    std::cout << "Deleted " << what << '\n';
    return ecSuccess;
}

int RunRename(const TFolderOptions& O)
{
    CheckFolderName(O.Name);
    TBoxSession session(O.File, opWrite);
    TDbFileMgr& box = session.Box();
    const TFolderTree tree(box);
    const int32_t id = tree.Resolve(O.Folder, O.File);
    RequireUserFolder(tree, id, O.File, "renamed");
    // The free-name check runs among the folder's own siblings, under its parent. Passing id as
    // Self lets the folder's current name pass.
    RequireFreeName(tree, tree.Find(id)->ParentID, O.Name, id, O.File);
    session.Update([&] { box.ModifyFolder(id, O.Name); });
    // The tree was built before the update, so PathOf still gives the folder's old path.
    std::cout << "Renamed \"" << Printable(tree.PathOf(id)) << "\" to \"" << Printable(O.Name) << "\"\n";
    return ecSuccess;
}

} // namespace

// Registers mkdir, rmdir and rename. Each run lambda captures its shared_ptr, so the option
// storage outlives this function.
void AddFolderCommands(CLI::App& App, TCommandTable& Table)
{
    {
        auto o = std::make_shared<TFolderOptions>();
        CLI::App* c = App.add_subcommand("mkdir", "Add a folder below a category or a folder");
        c->add_option("FILE", o->File, "The box")->required();
        c->add_option("PARENT", o->Folder, "Parent folder id or path of names")->required();
        c->add_option("NAME", o->Name, "Name of the new folder (at most 30 bytes)")->required();
        c->footer("The folder goes last among its siblings; prints its id.");
        Table.Add(c, [o] { return RunMkdir(*o); }, &o->File);
    }
    {
        auto o = std::make_shared<TFolderOptions>();
        CLI::App* c = App.add_subcommand("rmdir", "Delete a folder with its sub-folders and entries");
        c->add_option("FILE", o->File, "The box")->required();
        c->add_option("FOLDER", o->Folder, "Folder id or path of names")->required();
        c->add_flag("--yes,-y", o->Yes, "Do not ask for confirmation (needed when input is not a terminal)");
        Table.Add(c, [o] { return RunRmdir(*o); }, &o->File);
    }
    {
        auto o = std::make_shared<TFolderOptions>();
        CLI::App* c = App.add_subcommand("rename", "Give a folder a new name");
        c->add_option("FILE", o->File, "The box")->required();
        c->add_option("FOLDER", o->Folder, "Folder id or path of names")->required();
        c->add_option("NAME", o->Name, "The new name (at most 30 bytes)")->required();
        Table.Add(c, [o] { return RunRename(*o); }, &o->File);
    }
}
