// rm FILE KIND:ID...
#include "cli/BoxSession.h"
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "cli/EntryLookup.h"
#include "transfer/EntryRef.h"
#include "cli/Output.h"

#include <iostream>
#include <memory>

namespace {

// Filled in by CLI11; the lambda in AddRmCommand holds the shared_ptr until RunRm runs.
struct TRmOptions {
    std::string File;
    std::vector<std::string> Entries;
};

// Every entry is looked up before the first is deleted, so a wrong name deletes nothing.
int RunRm(const TRmOptions& O)
{
    TBoxSession session(O.File, opWrite);
    TDbFileMgr& box = session.Box();
    const TFolderTree tree(box);
    std::vector<TEntryRef> refs;
    for (const std::string& text : O.Entries) {
        TEntryRef ref;
        try {
            ref = ResolveEntry(box, tree, text, O.File);
        } catch (const ETransferError& e) {
            throw ETransferError(e.Fault(), e.Message() + "; nothing was deleted");
        }
        // An entry counts as seen only when kind and id both match: web:3 and bank:3 are both
        // kept, while web:3 given twice is deleted once.
        bool seen = false;
        for (const TEntryRef& r : refs)
            seen = seen || (r.Kind == ref.Kind && r.ID == ref.ID);
        if (!seen)
            refs.push_back(ref);
    }
    // All deletions run inside one Update, after every name has resolved.
    session.Update([&] {
        for (const TEntryRef& ref : refs) {
            if (ref.Kind == ztNetItem)
                box.DeleteNetItem(ref.ID);
            else if (ref.Kind == ztBankItem)
                box.DeleteBankItem(ref.ID);
            else
                box.DeleteCommItem(ref.ID); // with its attachments
        }
    });
    // The count is of distinct entries, so it can be lower than the number of arguments.
    std::cout << "Deleted " << CountedText(refs.size(), "entry", "entries") << '\n';
    return ecSuccess;
}

} // namespace

void AddRmCommand(CLI::App& App, TCommandTable& Table)
{
    auto o = std::make_shared<TRmOptions>();
    CLI::App* c = App.add_subcommand("rm", "Delete entries (a note with its attachments)");
    c->add_option("FILE", o->File, "The box")->required();
    c->add_option("ENTRY", o->Entries, "Each entry: KIND:ID, FOLDER/TITLE or its title")->required();
    Table.Add(c, [o] { return RunRm(*o); }, &o->File);
}
