// attach ls FILE note:ID | attach get FILE ATTACH-ID [-o PATH] | attach add FILE note:ID PATH |
// attach rm FILE ATTACH-ID
#include "cli/BoxSession.h"
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "cli/EntryFields.h"
#include "cli/EntryLookup.h"
#include "transfer/EntryRef.h"
#include "cli/EntryView.h"
#include "transfer/FileData.h"
#include "cli/Output.h"
#include "cli/PasswordInput.h"

#include <iostream>
#include <memory>

namespace {

// Options for one attach subcommand, filled from the command line before its Run function reads
// them. Path is the output file for get and the input file for add, Name is used only by add, Json
// only by ls and Force only by get.
struct TAttachOptions {
    std::string File;
    std::string Target; // note:ID, or the attachment id
    std::string Path;
    std::string Name;
    bool Json = false;
    bool Force = false;
};

// The note Text names in the open box (KIND:ID, FOLDER/TITLE or its title).
TEntryRef ResolveNote(TBoxSession& Session, const std::string& Text)
{
    // The folder tree is built so that FOLDER/TITLE forms can be resolved. Any entry whose kind is
    // not ztCommItem ends in a usage error, so ls and add only reach the attachment calls with a
    // note.
    const TFolderTree tree(Session.Box());
    const TEntryRef ref = ResolveEntry(Session.Box(), tree, Text, Session.FileName());
    if (ref.Kind != ztCommItem)
        RaiseUsage(FormatEntryRef(ref.Kind, ref.ID) + " is no note: only notes have attachments");
    return ref;
}

int32_t ParseAttachId(const std::string& Text)
{
    // Whatever ParseId rejects ends in a usage error, so a value is returned only when parsing
    // succeeded.
    int32_t id = 0;
    if (!ParseId(Text, id))
        RaiseUsage("'" + Text + "' is no attachment id (a positive number, as attach ls shows it)");
    return id;
}

int RunLs(const TAttachOptions& O)
{
    TBoxSession session(O.File, opRead);
    const TEntryRef ref = ResolveNote(session, O.Target);
    TAttachDataHeaderAry list;
    // The list holds the headers (ID, Size, Name) of the note's attachments. The JSON path prints
    // even an empty list, while the text path reports "has no attachments" instead of an empty
    // table.
    session.Box().GetAttachmentList(list, ref.ID);
    if (O.Json) {
        PrintJson(std::cout, AttachmentsJson(list));
        return ecSuccess;
    }
    if (list.empty()) {
        std::cout << FormatEntryRef(ref.Kind, ref.ID) << " has no attachments\n";
        return ecSuccess;
    }
    TTextTable table({"ID", "SIZE", "NAME"});
    for (const TAttachDataHeader& a : list)
        table.AddRow({std::to_string(a.ID), std::to_string(a.Size), Printable(a.Name)});
    table.Print(std::cout);
    return ecSuccess;
}

int RunGet(const TAttachOptions& O)
{
    // The id and the terminal check come before the box is opened, so either failure stops the
    // command without touching the box.
    const int32_t id = ParseAttachId(O.Target);
    if (O.Path.empty() && StdoutIsTerminal())
        RaiseUsage("the attachment would go to the terminal: give -o PATH or redirect standard output");
    TBoxSession session(O.File, opRead);
    // Piece by piece from the box to the file: a content is never whole in memory.
    bool found = true;
    // GetAttachment hands each piece of the content to the inner callback, which forwards it to
    // whichever writer copy was given. It returns false for an unknown id, which becomes an
    // ecRejected error. The same copy serves standard output directly and, through WriteNewFile, a
    // new file.
    const auto copy = [&](const std::function<void(const void*, std::size_t)>& Write) {
        found = session.Box().GetAttachment(id, [&](const uint8_t* Data, int64_t Size) {
            Write(Data, static_cast<std::size_t>(Size));
        });
        if (!found)
            RaiseFileError(ecRejected, O.File, "no attachment " + O.Target);
    };
    if (O.Path.empty())
        copy([](const void* Data, std::size_t Size) { WriteStdout(Data, Size); });
    else
        WriteNewFile(O.Path, O.Force, copy);
    return ecSuccess;
}

// Whether the attachment's file is the box's file (the same file under any name).
bool IsBoxFile(const TAttachmentFile& File, const std::string& Box)
{
    try {
        // Device and inode are compared, so a hard link or another path to the box still counts as
        // the box. If the box's mark cannot be read, the answer is false.
        const TFileMark box = TFilePieces::MarkOf(Box);
        return box.Device == File.Mark().Device && box.Inode == File.Mark().Inode;
    } catch (const EFilePieces&) {
        return false; // the box's own errors come when it is opened
    }
}

int RunAdd(const TAttachOptions& O)
{
    const TAttachData header = AttachmentHeader(O.Path, O.Name);
    // The input is opened with the kMaxAttachmentBytes limit before the box is opened for writing.
    TAttachmentFile file(O.Path, kMaxAttachmentBytes); // read piece by piece as it is stored
    if (IsBoxFile(file, O.File)) {
        // The box itself grows while it is stored in itself: it goes in as it was, read first.
        TAttachData data = ReadAttachmentFile(O.Path, O.Name);
        TBoxSession session(O.File, opWrite);
        data.OwnerID = ResolveNote(session, O.Target).ID;
        int32_t id = 0;
        session.Update([&] { session.Box().AddAttachment(data, id); });
        std::cout << id << '\n';
        return ecSuccess;
    }
    TBoxSession session(O.File, opWrite);
    const TEntryRef ref = ResolveNote(session, O.Target);
    TAttachData data = header;
    data.OwnerID = ref.ID;
    data.Size = static_cast<int32_t>(file.Size());
    int32_t id = 0;
    session.Update([&] {
        session.Box().AddAttachment(data, file.Input(), id);
        // Finish runs inside the same update, after AddAttachment has consumed file.Input().
        file.Finish();
    });
    // Only the new id is printed, as the add footer promises.
    std::cout << id << '\n';
    return ecSuccess;
}

int RunRm(const TAttachOptions& O)
{
    const int32_t id = ParseAttachId(O.Target);
    TBoxSession session(O.File, opWrite);
    // Read through as before (an unfinished attachment is refused here too), without keeping it.
    if (!session.Box().GetAttachment(id, [](const uint8_t*, int64_t) {}))
        RaiseFileError(ecRejected, O.File, "no attachment " + O.Target);
    // This is reached only after the read-through above found the id.
    session.Update([&] { session.Box().DeleteAttachment(id); });
    std::cout << "Deleted attachment " << id << '\n';
    return ecSuccess;
}

CLI::App* AddSub(CLI::App* Parent, TCommandTable& Table, const char* Name, const char* Help,
                 const std::shared_ptr<TAttachOptions>& O, int (*Run)(const TAttachOptions&), const char* TargetName,
                 const char* TargetHelp)
{
    // FILE and the target are both required positionals. The closure keeps the shared options
    // alive after this function returns, and the table is also given the address of File.
    CLI::App* c = Parent->add_subcommand(Name, Help);
    c->add_option("FILE", O->File, "The box")->required();
    c->add_option(TargetName, O->Target, TargetHelp)->required();
    Table.Add(c, [O, Run] { return Run(*O); }, &O->File);
    return c;
}

} // namespace

void AddAttachCommands(CLI::App& App, TCommandTable& Table)
{
    CLI::App* attach = App.add_subcommand("attach", "Files attached to notes: attach ls|get|add|rm");
    // Exactly one of ls, get, add or rm must follow attach.
    attach->require_subcommand(1);
    {
        // Each subcommand gets its own options object, so one subcommand's values never reach
        // another.
        auto o = std::make_shared<TAttachOptions>();
        CLI::App* c = AddSub(attach, Table, "ls", "List a note's attachments", o, RunLs, "NOTE", "The note: note:ID, FOLDER/TITLE or its title");
        c->add_flag("--json", o->Json, "Print JSON");
    }
    {
        auto o = std::make_shared<TAttachOptions>();
        CLI::App* c = AddSub(attach, Table, "get", "Save an attachment's content", o, RunGet, "ATTACH-ID",
                             "The attachment id (attach ls shows it)");
        c->add_option("-o,--output", o->Path, "Write to this new file (mode 0600) instead of standard output");
        c->add_flag("--force", o->Force, "Replace an existing output file");
    }
    {
        auto o = std::make_shared<TAttachOptions>();
        CLI::App* c = AddSub(attach, Table, "add", "Attach a file to a note", o, RunAdd, "NOTE", "The note: note:ID, FOLDER/TITLE or its title");
        c->add_option("PATH", o->Path, "The file to attach")->required();
        c->add_option("--name", o->Name, "Name to store (default: the file's name; at most 120 bytes)");
        c->footer("Prints the new attachment id.");
    }
    {
        auto o = std::make_shared<TAttachOptions>();
        AddSub(attach, Table, "rm", "Delete an attachment", o, RunRm, "ATTACH-ID", "The attachment id");
    }
}
