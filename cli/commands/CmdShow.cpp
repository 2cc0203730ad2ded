// show FILE ENTRY [--json] [--show-passwords] [-a FIELD]...
#include "cli/BoxSession.h"
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "boxdata/OtpLine.h"
#include "cli/CutPasswords.h"
#include "cli/EntryLookup.h"
#include "cli/EntryView.h"
#include "transfer/FolderTree.h"
#include "cli/Output.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

// Filled in by CLI11; Fields holds the -a names as typed, and they are lowered only when looked
// up.
struct TShowOptions {
    std::string File;
    std::string Entry;
    bool Json = false;
    bool ShowPassword = false;
    std::vector<std::string> Fields;
};

using TFieldList = std::vector<std::pair<const char*, std::string>>;

// The one-time setting line itself (the key URI), asked for by name; empty when there is none.
std::string OtpUriOf(const std::string& Comments)
{
    // Text takes the line's span out of Comments, so the same comments string must be passed that
    // FindOtpLine searched.
    const auto line = FindOtpLine(Comments);
    return line ? std::string(line->Text(Comments)) : std::string();
}

// The fields -a names, in the order of the record, as they are printed raw.
TFieldList FieldsOf(const TZmbNetItem& I, bool Show)
{
    // The password is always the raw value here, whatever Show is; Show only decides how the
    // comments are rendered.
    return {{"title", I.Caption},   {"user", I.UserName}, {"password", std::string(I.Password.str())},
            {"link", I.Hyperlink}, {"email", I.Email},   {"comments", ShownComments(I.Comments, Show)},
            {"otp", OtpUriOf(I.Comments)}};
}
// The password field is raw here too; the bank name is listed as "bank", which the footer calls
// the entry's title.
TFieldList FieldsOf(const TZmbBankItem& I, bool Show)
{
    return {{"bank", I.BankName},  {"type", I.AccType},  {"holder", I.UserName},
            {"account", I.Account}, {"password", std::string(I.Password.str())}, {"comments", ShownComments(I.Comments, Show)},
            {"otp", OtpUriOf(I.Comments)}};
}
// A note has only title and body; the body is the raw comments, so the flag is not used.
TFieldList FieldsOf(const TZmbCommItem& I, bool)
{
    return {{"title", I.Caption}, {"body", I.Comments}};
}

// Bytes are passed to tolower as unsigned char so that non-ASCII bytes are never given to it as
// negative values; only ASCII letters change.
std::string Lower(std::string S)
{
    std::transform(S.begin(), S.end(), S.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return S;
}

// Each asked field on a line of its own, as stored: for scripts ("-a password" is the password
// itself, since it was asked for by name). On a terminal control characters are escaped
// (line breaks and tabs kept), since a stored text must not drive the terminal; a pipe or a
// file gets the bytes exactly.
void PrintFields(const TFieldList& Fields, const std::vector<std::string>& Asked, TZembraType Kind)
{
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    std::string out;
    for (const std::string& name : Asked) {
        const auto it = std::find_if(Fields.begin(), Fields.end(),
                                     [&](const auto& F) { return F.first == Lower(name); });
        if (it == Fields.end()) {
            std::string names;
            // The error lists the valid names of this kind, for a note "title, body".
            for (const auto& f : Fields)
                names += (names.empty() ? "" : ", ") + std::string(f.first);
            RaiseUsage(std::string("-a: a ") + KindName(Kind) + " entry has no field '" + name + "' (" + names + ")");
        }
        // Output is gathered first and written once, so an unknown name later in the list stops
        // the command before any field is printed.
        out += (terminal ? Printable(it->second, true) : it->second) + '\n';
    }
    std::cout << out;
    WipeString(out); // it may hold a password or a key URI
}

// -a wins over --json, which wins over the text view; RunShow has already refused -a together with
// --json.
template <class TItem, class TPrint>
void Show(const TShowOptions& O, const TItem& Item, TZembraType Kind, TPrint&& Print, TJson Json)
{
    if (!O.Fields.empty())
        PrintFields(FieldsOf(Item, O.ShowPassword), O.Fields, Kind);
    else if (O.Json)
        PrintJson(std::cout, Json);
    else
        Print();
}

int RunShow(const TShowOptions& O)
{
    // Checked before the box is opened, so a wrong mix of flags never asks for the password.
    if (O.Json && !O.Fields.empty())
        RaiseUsage("show: -a prints fields raw; it does not go with --json");
    TBoxSession session(O.File, opRead);
    TDbFileMgr& box = session.Box();
    const TFolderTree tree(box);
    const TEntryRef ref = ResolveEntry(box, tree, O.Entry, O.File);
    // RaiseFileError throws, so after a failed read the code below never uses an unfilled item.
    const auto missing = [&] { RaiseFileError(ecRejected, O.File, "no entry " + O.Entry); };
    if (ref.Kind == ztNetItem) {
        TZmbNetItem item;
        if (!box.GetNetItem(ref.ID, item))
            missing();
        // EntryJson is built only when --json is given; otherwise an empty TJson is passed and
        // never printed.
        Show(O, item, ref.Kind, [&] { PrintEntry(std::cout, item, tree, O.ShowPassword); },
             O.Json ? EntryJson(item, tree, O.ShowPassword) : TJson());
    } else if (ref.Kind == ztBankItem) {
        TZmbBankItem item;
        if (!box.GetBankItem(ref.ID, item))
            missing();
        Show(O, item, ref.Kind, [&] { PrintEntry(std::cout, item, tree, O.ShowPassword); },
             O.Json ? EntryJson(item, tree, O.ShowPassword) : TJson());
    } else {
        TZmbCommItem item;
        if (!box.GetCommItem(ref.ID, item))
            missing();
        // Attachments are read for every note, since both the text view and the JSON show them.
        TAttachDataHeaderAry attachments;
        box.GetAttachmentList(attachments, ref.ID);
        TJson j;
        if (O.Json) {
            j = EntryJson(item, tree);
            // The attachments are added to the note's JSON under their own key.
            j["attachments"] = AttachmentsJson(attachments);
        }
        Show(O, item, ref.Kind, [&] { PrintEntry(std::cout, item, tree, attachments); }, j);
    }
    return ecSuccess;
}

} // namespace

void AddShowCommand(CLI::App& App, TCommandTable& Table)
{
    auto o = std::make_shared<TShowOptions>();
    CLI::App* c = App.add_subcommand("show", "Show one entry with every field");
    c->add_option("FILE", o->File, "The box")->required();
    c->add_option("ENTRY", o->Entry, "KIND:ID (KIND web, bank or note), FOLDER/TITLE or a title of its own")
        ->required();
    c->add_flag("--json", o->Json, "Print JSON");
    c->add_flag("--show-passwords,--show-password", o->ShowPassword,
                "Show the password (and a cut password kept in the comments) instead of \"*\"; the one-time "
                "setting line stays masked (-a otp prints it)");
    // allow_extra_args(false) makes each -a take one name; more fields need -a repeated.
    c->add_option("-a,--attribute", o->Fields,
                  "Print only this field, raw, one line each (repeatable): title, user, password, link, email, "
                  "comments, otp (the one-time setting's key URI, a secret); bank, type, holder, account; body")
        ->allow_extra_args(false);
    // The footer's -a rules match PrintFields: escaped on a terminal, exact bytes to a pipe or
    // file.
    c->footer("A bank entry's title is its bank. An ambiguous title lists the entries it fits and exits 1.\n"
              "Control characters in stored texts are shown as \\x1b and the like; -a writes the bytes exactly\n"
              "to a pipe or file, and escapes them on a terminal too (line breaks and tabs kept).\n"
              "A one-time setting shows as a \"One-time:\" line (kind, issuer:account, algorithm, digits, period and\n"
              "the current totp code; a malformed one by its fault) and as \"otp\" in JSON (with the code and its\n"
              "expiry); its otpauth:// line in the comments is masked, also with --show-passwords. Only -a otp\n"
              "prints the key URI itself.");
    Table.Add(c, [o] { return RunShow(*o); }, &o->File);
}
