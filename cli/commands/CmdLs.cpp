// ls FILE [FOLDER] [-R] [--json] [--show-passwords]
#include "cli/BoxSession.h"
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "cli/EntryLookup.h"
#include "transfer/EntryRef.h"
#include "cli/EntryView.h"
#include "transfer/FolderTree.h"
#include "cli/Listings.h"
#include "cli/Output.h"

#include <iostream>
#include <memory>

namespace {

// With no Folder, or with Recursive, RunLs prints a tree of titles. Otherwise it prints one
// folder's entry list, the only output where ShowPasswords applies.
struct TLsOptions {
    std::string File;
    std::string Folder;
    bool Json = false;
    bool ShowPasswords = false;
    bool Recursive = false;
};

// A folder with its entries (titles) and its folders below, indented by depth; depth first
// without recursion, so a tree of any depth prints.
void PrintTree(std::ostream& Out, TDbFileMgr& Box, const TFolderTree& Tree, int32_t Top)
{
    // An explicit stack of (folder, depth) pairs replaces recursion, so deep trees cannot exhaust
    // the call stack.
    std::vector<std::pair<int32_t, std::size_t>> pending{{Top, 0}}; // folder, depth
    while (!pending.empty()) {
        const auto [id, depth] = pending.back();
        pending.pop_back();
        // The root itself prints no line. Its children, the categories, print at depth 0.
        if (id != TFolderTree::kRootID)
            Out << std::string(depth * 2, ' ') << Printable(Tree.Find(id)->Name) << "/ [" << id << "]\n";
        // A folder's entries and child folders indent one step deeper than the folder, except
        // under the root. Example: a category at depth 0 lists its entries with 2 spaces, and its
        // sub-folders at depth 1.
        const std::size_t inner = id == TFolderTree::kRootID ? depth : depth + 1;
        const std::string entryIndent(inner * 2, ' ');
        for (const TEntryName& e : EntryNamesIn(Box, id))
            Out << entryIndent << Printable(e.Title) << " [" << FormatEntryRef(e.Ref.Kind, e.Ref.ID) << "]\n";
        const std::vector<int32_t>& children = Tree.Children(id);
        // Children are pushed in reverse, so the first child is popped first and siblings print in
        // their stored order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.emplace_back(*it, inner);
    }
}

// The Node lambda builds each folder's object with its entry refs and titles. The Children lambda
// lets PrintJsonTree walk down from Top.
void PrintTreeJson(std::ostream& Out, TDbFileMgr& Box, const TFolderTree& Tree, int32_t Top)
{
    TJsonTree json;
    json.Node = [&](int32_t ID) {
        TJson j;
        j["folder"] = FolderRefJson(Tree, ID);
        j["entries"] = TJson::array();
        for (const TEntryName& e : EntryNamesIn(Box, ID))
            j["entries"].push_back({{"ref", FormatEntryRef(e.Ref.Kind, e.Ref.ID)}, {"title", e.Title}});
        return j;
    };
    json.Children = [&](int32_t ID) -> const std::vector<int32_t>& { return Tree.Children(ID); };
    PrintJsonTree(Out, json, {Top}, false);
}

// Shared by the three entry kinds. It sorts the items, then prints either one JSON object or a
// count line followed by a table built from Row.
template <class TItems, class TRowFn, class TJsonFn>
void List(std::ostream& Out, bool AsJson, const TFolderTree& Tree, int32_t FolderID, TZembraType Kind,
          TItems& Items, std::vector<std::string> Header, TRowFn Row, TJsonFn Json)
{
    // Sorting happens here, so both the JSON and the table follow the default order the footer
    // describes.
    SortBySortCode(Items);
    if (AsJson) {
        TJson j;
        j["folder"] = FolderRefJson(Tree, FolderID);
        j["kind"] = KindName(Kind);
        j["entries"] = TJson::array();
        for (const auto& item : Items)
            j["entries"].push_back(Json(item));
        PrintJson(Out, j);
        return;
    }
    // Example: a folder holding one entry prints "... [id]: 1 <kind> entry". Any other count uses
    // "entries".
    Out << Printable(Tree.PathOf(FolderID)) << " [" << FolderID << "]: " << Items.size() << ' ' << KindName(Kind)
              << (Items.size() == 1 ? " entry" : " entries") << '\n';
    // An empty folder prints only the count line, with no table header.
    if (Items.empty())
        return;
    TTextTable table(std::move(Header));
    for (const auto& item : Items)
        table.AddRow(Row(item));
    table.Print(Out);
}

} // namespace

// Picks the item type from the folder's kind. Any kind other than web or bank is listed as general
// entries. It sits outside the anonymous namespace, so other files can call it.
void PrintEntryList(std::ostream& Out, TDbFileMgr& Box, const TFolderTree& Tree, int32_t FolderID, bool Json,
                    bool ShowPasswords)
{
    const TZembraType kind = Tree.KindOf(FolderID);
    const bool show = ShowPasswords;
    if (kind == ztNetItem) {
        TZmbNetItems items;
        Box.GetNetItemList(FolderID, false, items);
        List(Out, Json, Tree, FolderID, kind, items, {"REF", "TITLE", "USER", "PASSWORD"},
             [&](const TZmbNetItem& i) {
                 return std::vector<std::string>{FormatEntryRef(kind, i.ID), Printable(i.Caption), Printable(i.UserName),
                                                 Printable(ShownPassword(i.Password.str(), show))};
             },
             [&](const TZmbNetItem& i) { return EntryJson(i, Tree, show); });
    } else if (kind == ztBankItem) {
        TZmbBankItems items;
        Box.GetBankItemList(FolderID, false, items);
        List(Out, Json, Tree, FolderID, kind, items, {"REF", "BANK", "TYPE", "ACCOUNT", "PASSWORD"},
             [&](const TZmbBankItem& i) {
                 return std::vector<std::string>{FormatEntryRef(kind, i.ID), Printable(i.BankName), Printable(i.AccType),
                                                 Printable(i.Account), Printable(ShownPassword(i.Password.str(), show))};
             },
             [&](const TZmbBankItem& i) { return EntryJson(i, Tree, show); });
    } else {
        TZmbCommItems items;
        Box.GetCommItemList(FolderID, false, items);
        List(Out, Json, Tree, FolderID, kind, items, {"REF", "TITLE", "BODY"},
             [&](const TZmbCommItem& i) {
                 // General entries have no password column, and their body is shortened for the
                 // table.
                 return std::vector<std::string>{FormatEntryRef(kind, i.ID), Printable(i.Caption), ShortenBody(i.Comments)};
             },
             [&](const TZmbCommItem& i) { return EntryJson(i, Tree); });
    }
}

namespace {

int RunLs(const TLsOptions& O)
{
    TBoxSession session(O.File, opRead);
    TDbFileMgr& box = session.Box();
    const TFolderTree tree(box);
    // Without FOLDER the whole box is shown, every category with its folders and entries.
    if (O.Folder.empty() || O.Recursive) {
        const int32_t folder = O.Folder.empty() ? TFolderTree::kRootID : tree.Resolve(O.Folder, O.File);
        if (O.Json)
            PrintTreeJson(std::cout, box, tree, folder);
        else
            PrintTree(std::cout, box, tree, folder);
        return ecSuccess;
    }
    // The tree output above never prints passwords. Only this path passes ShowPasswords on.
    PrintEntryList(std::cout, box, tree, tree.Resolve(O.Folder, O.File), O.Json, O.ShowPasswords);
    return ecSuccess;
}

} // namespace

void AddLsCommand(CLI::App& App, TCommandTable& Table)
{
    auto o = std::make_shared<TLsOptions>();
    CLI::App* c = App.add_subcommand("ls", "List the entries of a folder");
    c->add_option("FILE", o->File, "The box")->required();
    c->add_option("FOLDER", o->Folder,
                  "Folder id, or path of names such as \"<网上信息>/电子邮件\" (default: the whole box as a tree)");
    c->add_flag("-R,--recursive", o->Recursive, "The folder with every folder below it, as a tree of titles");
    c->add_flag("--json", o->Json, "Print JSON");
    c->add_flag("--show-passwords,--show-password", o->ShowPasswords, "Show passwords instead of \"*\"");
    c->footer("Entries appear in their default order: sort code, then id. The tree (no FOLDER, or -R) shows\n"
              "titles only (a bank entry's title is its bank) with [KIND:ID]; folders end in \"/\" with [id].");
    Table.Add(c, [o] { return RunLs(*o); }, &o->File);
}
