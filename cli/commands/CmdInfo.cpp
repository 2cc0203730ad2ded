// info FILE [--json]
#include "cli/BoxSession.h"
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "transfer/FolderTree.h"
#include "cli/Output.h"
#include "platform/Wipe.h"

#include <iostream>
#include <memory>

namespace {

// Json switches the output from aligned text lines to one JSON object holding the same facts.
struct TInfoOptions {
    std::string File;
    bool Json = false;
};

int RunInfo(const TInfoOptions& O)
{
    TBoxSession session(O.File, opRead);
    TDbFileMgr& box = session.Box();
    // The result of GetCheckPassword is reported as whether the box is encrypted.
    const bool encrypted = box.GetCheckPassword(O.File);
    // A box made with the empty password is enciphered with a key anybody can derive.
    const bool emptyPassword = encrypted && session.Password().str().empty();
    std::string question, answer;
    const bool hasQuestion = box.GetPwdQuestion(O.File, question, answer);
    // Only whether a question is set is reported, so the answer is wiped at once.
    WipeString(answer);

    // Entries are counted folder by folder, the root included (the desktop program can file web
    // entries there), whatever their folder's category.
    const TFolderTree tree(box);
    std::vector<int32_t> folders = tree.AllFolders();
    int64_t web = 0, bank = 0, notes = 0, attachments = 0, categories = 0;
    // AllFolders does not include the root, so the root is put in front to count entries filed
    // directly in it.
    folders.insert(folders.begin(), TFolderTree::kRootID);
    for (int32_t id : folders) {
        // Level 1 folders are categories. The remaining non-root folders count as user folders.
        if (tree.Level(id) == 1)
            ++categories;
        TZmbNetItems w;
        box.GetNetItemList(id, false, w);
        web += static_cast<int64_t>(w.size());
        TZmbBankItems b;
        box.GetBankItemList(id, false, b);
        bank += static_cast<int64_t>(b.size());
        TZmbCommItems n;
        box.GetCommItemList(id, false, n);
        notes += static_cast<int64_t>(n.size());
        // Attachments are looked up only for general entries, one list per entry.
        for (const TZmbCommItem& item : n) {
            TAttachDataHeaderAry list;
            box.GetAttachmentList(list, item.ID);
            attachments += static_cast<int64_t>(list.size());
        }
    }
    // Example: the root, 3 categories and 5 user folders make 9 ids, and 9 − 1 − 3 = 5 user
    // folders.
    const int64_t userFolders = static_cast<int64_t>(folders.size()) - 1 - categories;
    const int64_t size = box.FileSize();
    const std::string compression = BoxCompression(session);

    if (O.Json) {
        TJson j;
        j["file"] = O.File;
        j["size"] = size;
        j["encrypted"] = encrypted;
        j["empty_password"] = emptyPassword;
        // No compression is written as JSON null rather than an empty string.
        j["compression"] = compression.empty() ? TJson() : TJson(compression);
        j["recovery_question"] = hasQuestion;
        j["folders"] = {{"categories", categories}, {"user", userFolders}};
        j["entries"] = {{"web", web}, {"bank", bank}, {"note", notes}};
        j["attachments"] = attachments;
        PrintJson(std::cout, j);
        return ecSuccess;
    }
    std::cout << "File:              " << Printable(O.File) << '\n'
              << "Size:              " << FormatBytes(size) << '\n'
              << "Encrypted:         " << (!encrypted        ? "no"
                                       : emptyPassword ? "yes (Blowfish), but with the empty password: no real protection"
                                                       : "yes (Blowfish)") << '\n'
              << "Compression:       " << (compression.empty() ? "none" : compression) << '\n'
              << "Recovery question: " << (hasQuestion ? "set" : "not set") << '\n'
              << "Folders:           " << CountedText(std::size_t(categories), "category", "categories") << ", "
              << CountedText(std::size_t(userFolders), "user folder", "user folders") << '\n'
              << "Entries:           " << web << " web, " << bank << " bank, " << CountedText(std::size_t(notes), "note", "notes")
              << '\n'
              << "Attachments:       " << attachments << '\n';
    return ecSuccess;
}

} // namespace

void AddInfoCommand(CLI::App& App, TCommandTable& Table)
{
    auto o = std::make_shared<TInfoOptions>();
    CLI::App* c = App.add_subcommand("info", "Show a box's size, encryption, recovery question and counts");
    c->add_option("FILE", o->File, "The box")->required();
    c->add_flag("--json", o->Json, "Print JSON");
    Table.Add(c, [o] { return RunInfo(*o); }, &o->File);
}
