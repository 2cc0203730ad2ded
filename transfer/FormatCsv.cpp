/*
 * Writes a box snapshot as CSV under a fixed ten-column header and reads such files back through
 * TCsvImport. Writing emits one quoted row per web, bank and general entry, folder by folder. It
 * moves a usable one-time setting out of the comments into the TOTP column and puts labelled lines
 * such as the e-mail into Notes. Reading runs CheckRow over every row between Begin and End, which
 * decide whether a path starts with one of the box's categories or with a foreign root group that
 * can be stripped; Convert then maps each row to an entry by that category. Because stripping is
 * settled only in End, rows cannot be converted during checking when it applies.
 */
#include "transfer/FormatCsv.h"

#include "boxdata/BoxRules.h"
#include "transfer/CsvImport.h"
#include "transfer/ImportOtp.h"
#include "transfer/TransferError.h"
#include "transfer/SecretMemory.h"
#include "platform/Wipe.h"

#include <csv.h>

#include <array>
#include <optional>

namespace {

// The enum's order must match kColumns, since the header and Cell both index by it.
enum TColumn { clGroup, clTitle, clUsername, clPassword, clURL, clNotes, clTOTP, clIcon, clModified, clCreated, clCount };
const std::array<const char*, clCount> kColumns = {"Group", "Title", "Username", "Password", "URL",
                                                   "Notes", "TOTP", "Icon", "Last Modified", "Created"};

// Labels the export writes into Notes and the import parses back out, so the e-mail, account type
// and account survive a round trip.
const std::vector<std::string_view> kWebLabels = {kLabelEmail};
const std::vector<std::string_view> kBankLabels = {kLabelAccType, kLabelAccount};

// ---- writing ----

void Field(TSecretText& Out, std::string_view Value, bool Last)
{
    // The library quotes every field and doubles the quotes inside.
    std::string quoted(csv_write(nullptr, 0, Value.data(), Value.size()), '\0');
    // The first call, with a null buffer, only measures the quoted length; this one fills the
    // string sized from it.
    csv_write(quoted.data(), quoted.size(), Value.data(), Value.size());
    Out.Append(quoted);
    // The last field ends the row with CRLF and the others end with a comma.
    Out.Append(Last ? "\r\n" : ",");
    // The quoted copy may hold a secret in plain text, so it is wiped before it is freed.
    WipeString(quoted);
}

void Row(TSecretText& Out, const std::array<std::string_view, clCount>& Fields)
{
    for (std::size_t i = 0; i < Fields.size(); ++i)
        Field(Out, Fields[i], i + 1 == Fields.size());
}

// ---- reading ----

class TCsvImporter : public TCsvImport {
public:
    // Passes the format name and the header names, in TColumn order, to TCsvImport.
    TCsvImporter(const std::string& InputName, const TImportLimits& Limits, const std::string& SpoolBeside)
        : TCsvImport("csv", std::vector<const char*>(kColumns.begin(), kColumns.end()), InputName, Limits, SpoolBeside)
    {
    }

private:
    bool Accepts() const override
    {
        // A file is accepted when at least one of these content columns is present; Group, TOTP,
        // Icon and the dates alone are not enough.
        return Has(clTitle) || Has(clUsername) || Has(clPassword) || Has(clURL) || Has(clNotes);
    }

    std::string Expected() const override { return "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",..."; }

    bool BlankRow(const TCsvRow& R) const override
    {
        // Icon and the two date columns are left out, so a row holding only those counts as blank.
        for (TColumn c : {clGroup, clTitle, clUsername, clPassword, clURL, clNotes, clTOTP})
            if (!Cell(R, c).empty())
                return false;
        return true;
    }

    void Begin() override
    {
        // Resets what CheckRow gathers, so each pass starts fresh.
        FAnyForeign = false;
        FOneRoot = true;
        FStripRoot = false;
        FDeepestOurs = FDeepestForeign = TDeepest();
    }

    std::optional<std::string> CheckRow(const TCsvRow& Row) override
    {
        // A name over kMaxNameBytes returns a message naming the row's line.
        const std::vector<std::string> names = SplitFolderPath(Cell(Row, clGroup));
        for (const std::string& n : names)
            if (n.size() > kMaxNameBytes)
                return "line " + std::to_string(Row.Line) + ": a group name is longer than " +
                       std::to_string(kMaxNameBytes) + " bytes";
        // The deepest group of each kind, checked once it is known whether a root group is
        // left out.
        const bool ours = !names.empty() && CategoryOfName(names[0]) != 0;
        TDeepest& deepest = ours ? FDeepestOurs : FDeepestForeign;
        // Only the first row reaching a new depth is remembered, supplying the line and group for
        // the error in End.
        if (names.size() > deepest.Names) {
            deepest.Names = names.size();
            deepest.Line = Row.Line;
            deepest.Group = QuotedText(Cell(Row, clGroup));
        }
        if (ours)
            return std::nullopt;
        // A database of the common managers exports every group below its root group, whose
        // name starts every path; its entries mirror the groups below that root.
        const std::string first = names.empty() ? std::string() : names[0];
        // The first foreign row sets the root; any later foreign row with a different first name,
        // an empty group included, rules stripping out.
        if (!FAnyForeign)
            FRoot = first;
        else if (first != FRoot)
            FOneRoot = false;
        FAnyForeign = true;
        return std::nullopt;
    }

    void End(TImportData& Data) override
    {
        // Stripping needs a foreign row, one shared first name, and that name non-empty; for
        // example, rows "Root/A" and "Root/B" give paths A and B below category 1.
        FStripRoot = FAnyForeign && FOneRoot && !FRoot.empty();
        // The level of a folder: the category is 1; our own paths start with the category, the
        // others go below <网上信息>, their root group left out when it is stripped.
        for (const auto& [deepest, level] : {std::make_pair(FDeepestOurs, FDeepestOurs.Names),
                                             std::make_pair(FDeepestForeign, FDeepestForeign.Names + 1 - FStripRoot)})
            if (deepest.Names > 0 && static_cast<int>(level) > kMaxFolderLevel)
                RaiseFileError(tfRejected, FInput,
                               "line " + std::to_string(deepest.Line) + ": the group " + deepest.Group +
                                   " would be a folder at level " + std::to_string(level) + ": " + FolderLevelRule());
        if (FStripRoot)
            Data.Notices.push_back("\"" + FRoot + "\", the first group name of every foreign entry, was taken for the "
                                   "exporting database's root group: its entries go to <网上信息> itself");
    }

    // Whether the root group is left out is known only after the last row.
    bool ConvertsAsChecked() const override { return !FStripRoot; }

    TImportEntry Convert(const TCsvRow& Row) const override
    {
        std::vector<std::string> names = SplitFolderPath(Cell(Row, clGroup));
        TImportEntry e;
        e.Source = "line " + std::to_string(Row.Line);
        // The category name is not a folder, so it is dropped from the path; with stripping, the
        // shared root is dropped instead.
        int32_t category = names.empty() ? 0 : CategoryOfName(names[0]);
        if (category != 0)
            names.erase(names.begin());
        else if (FStripRoot)
            names.erase(names.begin());
        const std::string& title = Cell(Row, clTitle);
        const std::string& user = Cell(Row, clUsername);
        const std::string& password = Cell(Row, clPassword);
        const std::string& url = Cell(Row, clURL);
        const std::string& notes = Cell(Row, clNotes);
        // Category 2 rows become bank entries, 3 general entries, and every other row, foreign
        // ones included, a web entry in category 1.
        switch (category) {
        case 2: {
            e.Kind = ztBankItem;
            TLabelledNotes parsed = ParseLabelledNotes(notes, kBankLabels);
            e.Bank.BankName = title;
            e.Bank.UserName = user;
            e.Bank.Password = password;
            // Any label other than the account type is taken as the account, as kBankLabels holds
            // only these two.
            for (const auto& [label, value] : parsed.Fields)
                (label == kLabelAccType ? e.Bank.AccType : e.Bank.Account) = value;
            e.Bank.Comments = std::move(parsed.Comments);
            if (!url.empty())
                e.Extra.emplace_back("URL", url);
            break;
        }
        case 3:
            e.Kind = ztCommItem;
            e.Note.Caption = title;
            e.Note.Comments = notes;
            // General entries have no user, password or URL fields, so the non-empty ones become
            // labelled lines.
            for (const auto& [label, value] : std::vector<TLabelledLine>{{"Username", user}, {"Password", password}, {"URL", url}})
                if (!value.empty())
                    e.Extra.emplace_back(label, value);
            break;
        default: {
            e.Kind = ztNetItem;
            e.Web.Caption = title;
            e.Web.UserName = user;
            e.Web.Password = password;
            e.Web.Hyperlink = url;
            if (category == 1) {
                TLabelledNotes parsed = ParseLabelledNotes(notes, kWebLabels);
                // kWebLabels has a single label, so each parsed field is the e-mail; if it
                // repeats, the last one stays.
                for (const auto& [label, value] : parsed.Fields)
                    e.Web.Email = value;
                e.Web.Comments = std::move(parsed.Comments);
            } else {
                e.Web.Comments = notes;
                e.How = "foreign entry: a web entry";
            }
            // Foreign rows are filed below category 1 with their remaining path.
            category = 1;
        }
        }
        // The TOTP cell is passed on as written.
        if (!Cell(Row, clTOTP).empty())
            e.Otp = TImportOtp{"TOTP", Cell(Row, clTOTP), true};
        e.Folder = {category, -1, std::move(names)};
        return e;
    }

    struct TDeepest {
        std::size_t Names = 0;
        int Line = 0;
        std::string Group;
    };

    TDeepest FDeepestOurs, FDeepestForeign;
    std::string FRoot;
    bool FAnyForeign = false, FOneRoot = true, FStripRoot = false;
};

} // namespace

void WriteCsvExport(const TBoxSnapshot& Snap, TSecretText& Out)
{
    std::array<std::string_view, clCount> header;
    for (std::size_t i = 0; i < clCount; ++i)
        header[i] = kColumns[i];
    Row(Out, header);
    for (std::size_t i = 0; i < Snap.Folders.size(); ++i) {
        const TSnapshotFolder& f = Snap.Folders[i];
        // PathOf is called only for folders that hold entries.
        const std::string path = f.Web.empty() && f.Bank.empty() && f.Notes.empty() ? std::string() : Snap.PathOf(i);
        // A usable one-time setting goes to the TOTP column, out of the notes.
        for (const TZmbNetItem& e : f.Web) {
            // SplitExportOtp takes a usable one-time setting out of the comments: its URI goes to
            // the TOTP column and the rest stays in Notes.
            TExportOtp otp = SplitExportOtp(e.Comments);
            std::string notes = FormatLabelledNotes({{std::string(kLabelEmail), e.Email}}, otp.Notes, kWebLabels);
            // Icon is always written as "0" and both dates are left empty.
            Row(Out, {path, e.Caption, e.UserName, e.Password.str(), e.Hyperlink, notes, otp.Uri, "0", "", ""});
            WipeString(notes);
            WipeString(otp.Notes);
            WipeString(otp.Uri);
        }
        for (const TZmbBankItem& e : f.Bank) {
            TExportOtp otp = SplitExportOtp(e.Comments);
            std::string notes = FormatLabelledNotes(
                {{std::string(kLabelAccType), e.AccType}, {std::string(kLabelAccount), e.Account}}, otp.Notes, kBankLabels);
            // Bank entries have no URL; the account type and account travel as labelled lines in
            // Notes.
            Row(Out, {path, e.BankName, e.UserName, e.Password.str(), "", notes, otp.Uri, "0", "", ""});
            WipeString(notes);
            WipeString(otp.Notes);
            WipeString(otp.Uri);
        }
        for (const TSnapshotNote& n : f.Notes) {
            TExportOtp otp = SplitExportOtp(n.Item.Comments);
            // General entries fill only the group, title, notes and TOTP columns.
            Row(Out, {path, n.Item.Caption, "", "", "", otp.Notes, otp.Uri, "0", "", ""});
            WipeString(otp.Notes);
            WipeString(otp.Uri);
        }
    }
}

std::unique_ptr<TImportReader> NewCsvReader(const std::string& InputName, const TImportLimits& Limits,
                                            const std::string& SpoolBeside)
{
    return std::make_unique<TCsvImporter>(InputName, Limits, SpoolBeside);
}

TImportData ReadCsvImport(std::string& Text, const std::string& InputName)
{
    return ReadImportText("csv", Text, InputName);
}
