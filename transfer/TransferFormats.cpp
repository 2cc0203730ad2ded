/*
 * Lists the transfer formats and picks the format of an import, either by the file's extension or
 * by the first kGuessBytes of its content. GuessImportFormat reads that head, rewinds the source
 * for the real reading, and then looks at the first non-blank character. '<' means KeePass XML;
 * '{' or '[' means JSON, judged by its top-level member names through a streaming parse; anything
 * else is CSV, judged by its first row. A guess that fits no format, or more than one, comes back
 * with no format and a reason. The head is wiped afterwards, since it may hold passwords.
 */
#include "transfer/TransferFormats.h"

#include "transfer/CsvRows.h"
#include "transfer/ImportSource.h"
#include "transfer/JsonStream.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <set>

#include <cctype>

const std::vector<TTransferFormat>& TransferFormats()
{
    // A function-local static built once on first use, so the pointers FindTransferFormat returns
    // stay valid for the rest of the program.
    static const std::vector<TTransferFormat> kFormats = {
        {"json", "Zembrix JSON", "*.json *.json.gz", true, true},
        {"csv", "CSV", "*.csv *.csv.gz", true, false},
        {"keepass-xml", "KeePass 2 XML", "*.xml *.xml.gz", true, true},
        {"chromium-csv", "Chrome / Edge 等 Chromium 浏览器 CSV", "*.csv *.csv.gz", false, false},
        {"firefox-csv", "Firefox 浏览器 CSV", "*.csv *.csv.gz", false, false},
        {"1password-csv", "1Password CSV", "*.csv *.csv.gz", false, false},
        {"bitwarden-json", "Bitwarden JSON（未加密）", "*.json *.json.gz", false, false},
    };
    return kFormats;
}

const TTransferFormat* FindTransferFormat(std::string_view Name)
{
    // The name must match exactly, case included; nullptr when no format has it.
    for (const TTransferFormat& f : TransferFormats())
        if (Name == f.Name)
            return &f;
    return nullptr;
}

std::vector<std::string> TransferFormatNames(bool Exports)
{
    std::vector<std::string> names;
    for (const TTransferFormat& f : TransferFormats())
        if (!Exports || f.Exports)
            names.emplace_back(f.Name);
    return names;
}

namespace {

bool EndsWith(const std::string& Text, const std::string& Suffix)
{
    // Only the text's tail is lowercased, so Suffix must be given in lowercase: "A.XML" ends with
    // ".xml".
    if (Text.size() < Suffix.size())
        return false;
    std::string tail = Text.substr(Text.size() - Suffix.size());
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == Suffix;
}

} // namespace

std::string ImportFormatByName(const std::string& FileName)
{
    // A ".gz" ending is taken off first, so "a.CSV.gz" gives "csv"; a name without an XML or CSV
    // extension, no extension included, gives "json".
    const std::string name = EndsWith(FileName, ".gz") ? FileName.substr(0, FileName.size() - 3) : FileName;
    if (EndsWith(name, ".xml"))
        return "keepass-xml";
    if (EndsWith(name, ".csv"))
        return "csv";
    return "json";
}

namespace {

// The names of a JSON document's top-level members, as far as its first bytes go.
class TTopMembers : public TJsonEvents {
public:
    std::set<std::string> Names;
    bool Object = false;

    // Object records only whether the outermost value is an object. FDepth counts the open
    // containers, so Key can tell the top-level names, which are at depth 1.
    void BeginObject() override { Object = Object || FDepth == 0; ++FDepth; }
    void EndObject() override { --FDepth; }
    void BeginArray() override { ++FDepth; }
    void EndArray() override { --FDepth; }
    void Key(std::string_view Name) override
    {
        // At most 64 names are kept, however many members the head holds.
        if (FDepth == 1 && Names.size() < 64)
            Names.emplace(Name);
    }
    void BeginString() override {}
    void StringPiece(std::string_view) override {}
    void EndString() override {}
    void Number(std::string_view) override {}
    void Literal(std::string_view) override {}

private:
    int FDepth = 0;
};

bool AnyOf(const std::set<std::string>& Names, std::initializer_list<const char*> Wanted)
{
    return std::any_of(Wanted.begin(), Wanted.end(), [&](const char* W) { return Names.count(W) > 0; });
}

TFormatGuess None(std::string Why)
{
    return {std::string(), std::move(Why), false};
}

TFormatGuess GuessJson(std::string_view Head)
{
    TTopMembers top;
    // 64 bounds the nesting within the head; deeper input stops the feed with EJsonSyntax, which
    // is caught below.
    TJsonStream stream(top, 64);
    try {
        // Finish is not called, since the head may end in the middle of the document; only the
        // members seen while feeding count.
        stream.Feed(Head);
    } catch (const EJsonSyntax&) {
        // What came before the fault still tells.
    }
    if (!top.Object)
        return None("JSON, but no object");
    // One of these top-level names is enough for either side, and a head with names of both sides
    // is refused rather than settled.
    const bool ours = AnyOf(top.Names, {"format", "version", "web", "bank", "notes"});
    const bool bitwarden = AnyOf(top.Names, {"encrypted", "items", "collections", "passwordProtected"});
    if (ours && bitwarden)
        return None("a JSON object with the members of both a zembrix-cli export (\"format\", \"web\", ...) and a "
                    "Bitwarden export (\"encrypted\", \"items\", ...)");
    if (ours)
        return {"json", "", false};
    if (bitwarden)
        return {"bitwarden-json", "", false};
    return None("a JSON object whose first members are those of neither a zembrix-cli export (\"format\", \"web\", "
                "...) nor a Bitwarden export (\"encrypted\", \"items\", ...)");
}

TFormatGuess GuessCsvHeader(const std::vector<std::string>& Names);

// By the names in the first row.
TFormatGuess GuessCsv(std::string_view Head, bool Whole)
{
    // A file without a header row has data there, perhaps a password: wiped when done.
    std::vector<std::string> names = FirstCsvRow(Head, Whole);
    // Only ASCII 'A' to 'Z' are lowered, other bytes left as they are, so header names match the
    // lowercase lists below whatever their case.
    for (std::string& n : names)
        for (char& c : n)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const TFormatGuess guess = GuessCsvHeader(names);
    for (std::string& n : names)
        WipeString(n);
    return guess;
}

TFormatGuess GuessCsvHeader(const std::vector<std::string>& Names)
{
    const auto has = [&](const char* Name) { return std::find(Names.begin(), Names.end(), Name) != Names.end(); };
    // An empty first row names no columns, so the text is taken for none of the formats.
    if (Names.empty())
        return None("neither XML, JSON nor CSV with a header row");
    using TNames = std::initializer_list<const char*>;
    const auto any = [&](TNames Wanted) { return std::any_of(Wanted.begin(), Wanted.end(), has); };
    const auto all = [&](TNames Wanted) { return std::all_of(Wanted.begin(), Wanted.end(), has); };
    const bool ours = any({"group", "totp"}); // columns only our CSV has
    std::vector<const char*> fits;
    // Each third-party format needs its own marker columns: "name,url,username,password" fits
    // chromium-csv only, and adding "title" makes it fit no third-party format, so it falls to
    // csv.
    if (all({"url", "username", "password"}) && any({"httprealm", "formactionorigin"}))
        fits.push_back("firefox-csv");
    if (all({"name", "url", "username", "password"}) && !any({"title"}))
        fits.push_back("chromium-csv");
    if (all({"title", "password"}) && any({"otpauth", "favorite", "archived", "tags"}))
        fits.push_back("1password-csv");
    // Our CSV fits when it has one of its own columns, or, as a fallback, when nothing else fits
    // but a common column appears; "group" next to Firefox's columns therefore makes two fits,
    // which is refused.
    if (ours || (fits.empty() && any({"title", "username", "password", "url", "notes"})))
        fits.push_back("csv");
    if (fits.empty())
        return None("CSV whose first row names the columns of no format read here");
    if (fits.size() > 1) {
        std::string which;
        // The fitting names are joined as "a, b and c" for the refusal.
        for (std::size_t i = 0; i < fits.size(); ++i)
            which += std::string(i == 0 ? "" : i + 1 == fits.size() ? " and " : ", ") + fits[i];
        return None("CSV whose first row names the columns of " + which);
    }
    return {fits[0], "", false};
}

} // namespace

TFormatGuess GuessImportFormat(TImportSource& In)
{
    std::string head;
    head.reserve(kGuessBytes); // never moves, so no unwiped copy is left behind
    bool whole = true;
    try {
        for (std::string_view piece = In.Next(); !piece.empty(); piece = In.Next()) {
            // Each piece adds only what still fits, so head never grows past its reserve.
            const std::size_t take = std::min(piece.size(), kGuessBytes - head.size());
            head.append(piece.substr(0, take));
            if (head.size() == kGuessBytes) {
                // whole is true only if the piece that filled head was taken entire and the source
                // has nothing more; this extra Next call only peeks, since Rewind follows.
                whole = take == piece.size() && In.Next().empty();
                break;
            }
        }
        // Rewind lets the chosen reader start again from the first byte; on any failure, head is
        // wiped before the exception goes on.
        In.Rewind();
    } catch (...) {
        WipeString(head);
        throw;
    }
    std::string_view text(head);
    // A UTF-8 byte order mark is skipped so that it does not hide the first character.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    TFormatGuess guess;
    // A blank or empty input gives nothing to judge, so the file's extension decides; only this
    // result sets the last field true.
    if (first == std::string_view::npos)
        guess = {ImportFormatByName(In.Name()), "", true};
    else if (text[first] == '<')
        guess = {"keepass-xml", "", false};
    else if (text[first] == '{' || text[first] == '[')
        guess = GuessJson(text.substr(first));
    else
        guess = GuessCsv(text, whole);
    WipeString(head); // the first rows may hold passwords
    return guess;
}
