// tree FILE [--json]
#include "cli/BoxSession.h"
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "transfer/EntryRef.h"
#include "transfer/FolderTree.h"
#include "cli/Listings.h"
#include "cli/Output.h"

#include <iostream>
#include <memory>

namespace {

struct TTreeOptions {
    std::string File;
    bool Json = false;
};

// Entries of the folder's own kind, the ones the main window lists for it.
int64_t CountEntries(TDbFileMgr& Box, const TFolderTree& Tree, int32_t ID)
{
    // Folders of the net and bank kinds count their own item lists; every other kind falls to the
    // common item list, so an unexpected kind still gets a count rather than an error.
    switch (Tree.KindOf(ID)) {
    case ztNetItem: {
        TZmbNetItems list;
        Box.GetNetItemList(ID, false, list);
        return static_cast<int64_t>(list.size());
    }
    case ztBankItem: {
        TZmbBankItems list;
        Box.GetBankItemList(ID, false, list);
        return static_cast<int64_t>(list.size());
    }
    default: {
        TZmbCommItems list;
        Box.GetCommItemList(ID, false, list);
        return static_cast<int64_t>(list.size());
    }
    }
}

// Depth first without recursion, so a tree of any depth prints. Last[k] tells whether the
// folder on the current path at depth k is the last of its siblings, which decides the lines
// drawn in front of its descendants.
void PrintFolders(std::ostream& Out, TDbFileMgr& Box, const TFolderTree& Tree)
{
    struct TPending {
        int32_t ID;
        std::size_t Depth;
        bool Last;
    };
    std::vector<TPending> pending;
    // Top-level folders are pushed last to first, so the first one pops first and the tree prints
    // in order. They sit at depth 0, where no connector is drawn and last[0] is never read, so
    // their Last flag has no effect.
    const std::vector<int32_t>& top = Tree.Children(TFolderTree::kRootID);
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        pending.push_back({*it, 0, true});
    std::vector<bool> last;
    while (!pending.empty()) {
        const TPending p = pending.back();
        pending.pop_back();
        // Resizing to Depth + 1 drops the flags of a deeper branch already printed, so last always
        // describes the path from the top down to this folder.
        last.resize(p.Depth + 1);
        last[p.Depth] = p.Last;
        std::string line;
        // Each ancestor from depth 1 to the parent adds a bar when more siblings follow it and
        // blanks otherwise. A folder at depth 3, under a last sibling at depth 1 and a non-last
        // one at depth 2, gets three spaces, then a bar, then its connector.
        for (std::size_t k = 1; k < p.Depth; ++k)
            line += last[k] ? "   " : "│  ";
        if (p.Depth > 0)
            line += p.Last ? "└─ " : "├─ ";
        const int64_t n = CountEntries(Box, Tree, p.ID);
        Out << line << Printable(Tree.Find(p.ID)->Name) << "  [" << p.ID << "] " << n
            << (n == 1 ? " entry" : " entries") << '\n';
        const std::vector<int32_t>& children = Tree.Children(p.ID);
        // Children go on the stack in reverse so they pop in order, and only the final child is
        // marked Last.
        for (std::size_t i = children.size(); i-- > 0;)
            pending.push_back({children[i], p.Depth + 1, i + 1 == children.size()});
    }
}

} // namespace

void PrintFolderTree(std::ostream& Out, TDbFileMgr& Box, const TFolderTree& Tree, bool Json)
{
    if (Json) {
        TJsonTree json;
        json.Node = [&](int32_t ID) {
            const TZembraFolder* f = Tree.Find(ID);
            TJson j;
            j["id"] = ID;
            j["name"] = f->Name;
            j["sort"] = f->SortCode;
            j["kind"] = KindName(Tree.KindOf(ID));
            j["entries"] = CountEntries(Box, Tree, ID);
            return j;
        };
        json.Children = [&](int32_t ID) -> const std::vector<int32_t>& { return Tree.Children(ID); };
        PrintJsonTree(Out, json, Tree.Children(TFolderTree::kRootID), true);
        return;
    }
    PrintFolders(Out, Box, Tree);
}

namespace {

int RunTree(const TTreeOptions& O)
{
    TBoxSession session(O.File, opRead);
    const TFolderTree tree(session.Box());
    // The session stays open through the printing, because every line counts entries by reading
    // the box.
    PrintFolderTree(std::cout, session.Box(), tree, O.Json);
    return ecSuccess;
}

} // namespace

void AddTreeCommand(CLI::App& App, TCommandTable& Table)
{
    auto o = std::make_shared<TTreeOptions>();
    CLI::App* c = App.add_subcommand("tree", "Show the folder tree with ids and entry counts");
    c->add_option("FILE", o->File, "The box")->required();
    c->add_flag("--json", o->Json, "Print JSON");
    c->footer("Siblings appear in their sort order (sort code, then id); [N] is the folder id.");
    Table.Add(c, [o] { return RunTree(*o); }, &o->File);
}
