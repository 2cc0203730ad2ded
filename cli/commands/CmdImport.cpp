// import FILE INPUT [--format NAME]
#include "cli/BoxSession.h"
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "cli/Output.h"
#include "transfer/ImportRun.h"
#include "transfer/TransferFormats.h"

#include <iostream>
#include <memory>

namespace {

// Format stays empty unless --format is given. OpenImport then lets TImportRun tell the format
// from INPUT's content.
struct TImportOptions {
    std::string File;
    std::string Input;
    std::string Format;
};

// Joins the importable format names with ", " and puts no separator before the first. For example,
// json, csv and keepass-xml give "json, csv, keepass-xml".
std::string FormatNames()
{
    std::string names;
    for (const std::string& n : TransferFormatNames(false))
        names += (names.empty() ? "" : ", ") + n;
    return names;
}

// Opens the input as --format says, or as its first bytes tell.
std::unique_ptr<TImportRun> OpenImport(const TImportOptions& O)
{
    // An input whose format cannot be told becomes a refusal of the input. The message lists every
    // name --format accepts.
    try {
        // Attachments wait beside the box, where their bytes are going anyway.
        return std::make_unique<TImportRun>(O.Input, O.Format, O.File);
    } catch (const EUnknownImportFormat& e) {
        RaiseFileError(ecRejected, O.Input,
                       "the format cannot be told from the content: " + e.Why() + "; give --format (" + FormatNames() +
                           ")");
    }
}

int RunImport(const TImportOptions& O)
{
    // The box must already exist. This is checked before INPUT is read, so a wrong FILE fails
    // before any parsing.
    CheckBoxFile(O.File);
    const std::unique_ptr<TImportRun> opened = OpenImport(O);
    TImportRun& run = *opened;
    const std::string& format = run.Format();
    // A file taken as JSON but starting with "<" is refused with a hint to use the KeePass XML
    // format instead.
    if (format == "json" && run.FirstNonSpace() == '<')
        RaiseFileError(ecRejected, O.Input, "not JSON but XML; give --format keepass-xml for a KeePass XML file");
    // The whole input is checked before the box is opened: nothing is written when it does not
    // parse. Storing reads it again.
    run.Check();

    // The box is opened for writing only after the whole input has passed Check.
    TBoxSession session(O.File, opWrite);
    std::cout << "Importing " << run.Count() << " entries from " << Printable(O.Input) << " (" << format << ") into "
              << Printable(O.File) << '\n';
    // Notices from the import plan are printed before storing starts.
    for (const std::string& n : run.Plan().Notices)
        std::cout << "note: " << Printable(n) << '\n';
    TImportEvents events;
    // Progress lines go to standard output, and warnings go to standard error with the program
    // prefix.
    events.OnLine = [](const std::string& Line) { std::cout << Line << '\n'; };
    events.OnWarning = [](const std::string& Line) { std::cerr << "zembrix-cli: warning: " << Line << '\n'; };
    try {
        session.Update([&] { run.Store(session.Box(), events); });
    } catch (const std::exception& e) {
        // Nothing was written: the update took back what the import had stored. An input the
        // box cannot take stays a refusal of the input (exit 1), anything else is the box's.
        const TImportCounts& c = run.Stored();
        const auto* refused = dynamic_cast<const ETransferError*>(&e);
        // Only an ETransferError whose fault is tfRejected maps to ecRejected. Any other exception
        // is reported as a fault of the box file.
        RaiseFileError(refused && refused->Fault() == tfRejected ? ecRejected : ecFileFault, O.File,
                       "the import stopped after " + std::to_string(c.Web + c.Bank + c.Notes) + " of " +
                           std::to_string(run.Count()) + " entries: " + e.what());
    }
    const TImportCounts& c = run.Stored();
    // The summary adds the web, bank and general counts into one entry count, then breaks it down
    // and adds attachments and folders.
    std::cout << "Imported " << CountedText(std::size_t(c.Web + c.Bank + c.Notes), "entry", "entries") << " (" << c.Web
              << " web, " << c.Bank << " bank, " << c.Notes << " general) with "
              << CountedText(std::size_t(c.Attachments), "attachment", "attachments") << "; created "
              << CountedText(std::size_t(c.FoldersCreated), "folder", "folders") << ", reused " << c.FoldersReused << '\n';
    // This line appears only when at least one field was cut or one text lost characters.
    if (c.FieldsCut + c.TextsAltered > 0)
        std::cout << CountedText(std::size_t(c.FieldsCut), "field was", "fields were")
                  << " cut to the box's field widths (full texts in the comments) and "
                  << CountedText(std::size_t(c.TextsAltered), "text", "texts")
                  << " lost characters the box cannot store: see the warnings\n";
    if (c.OtpWarnings > 0)
        std::cout << CountedText(std::size_t(c.OtpWarnings), "one-time setting", "one-time settings")
                  << " could not be used or came more than once (kept in the comments): see the warnings\n";
    return ecSuccess;
}

} // namespace

void AddImportCommand(CLI::App& App, TCommandTable& Table)
{
    auto o = std::make_shared<TImportOptions>();
    CLI::App* c = App.add_subcommand("import", "Add the folders and entries of an export file to a box");
    c->add_option("FILE", o->File, "The box (it must exist)")->required();
    c->add_option("INPUT", o->Input, "The file to import")->required();
    c->add_option("--format", o->Format,
                  "json (zembrix-cli export), csv, keepass-xml, chromium-csv (Chrome, Edge and other Chromium "
                  "browsers), firefox-csv, 1password-csv or bitwarden-json (unencrypted); default: told from "
                  "INPUT's first bytes (XML, the members of a JSON object, the names in a CSV header row)")
        ->check(CLI::IsMember(TransferFormatNames(false)));
    c->footer("Folders are found by path or created; entries go last in their folders. Nothing is written when "
              "INPUT does not parse or holds more than a box takes (folders at most 64 levels deep, at most 4 MiB of "
              "text per entry). A gzip-packed INPUT is unpacked as it is read. Entries of other programs become web "
              "entries below <网上信息> (general entries below <通用数据> when they carry files); Bitwarden cards "
              "become bank entries below <银行账号>, its secure notes and identities general entries below "
              "<通用数据>. Fields without a place (TOTP, custom fields, tags, times) and the full text of "
              "fields the box cuts are kept in the comments. An encrypted Bitwarden export is refused.");
    Table.Add(c, [o] { return RunImport(*o); }, &o->File);
}
