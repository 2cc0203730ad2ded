#include "transfer/CsvRows.h"

#include "transfer/ImportLimits.h"
#include "transfer/SecretMemory.h"
#include "transfer/TransferError.h"
#include "platform/Wipe.h"

#include <csv.h>

#include <algorithm>
#include <exception>
#include <optional>

void TCsvRow::Wipe()
{
    for (std::string& f : Fields)
        WipeString(f);
    Fields.clear();
}

namespace {

// The parser's callbacks hand each row over as soon as it ends, so no more than one row is held;
// a row is bounded in bytes and fields like an entry's texts.
struct TCsvState {
    TCsvRow Current;
    int Line = 1;      // line being fed to the parser
    int NextStart = 1; // where the next row starts
    bool InRow = false;
    std::size_t RowBytes = 0, MaxRowBytes = 0;
    std::optional<std::string> TooLarge; // what made the row too large
    std::function<void(TCsvRow&)> OnRow;
    std::exception_ptr Failure; // what OnRow raised; nothing may leave through the parser
};

void OnField(void* Data, std::size_t Size, void* State)
{
    auto* s = static_cast<TCsvState*>(State);
    if (!s->InRow) {
        s->InRow = true;
        s->Current.Line = s->NextStart;
        s->RowBytes = 0;
    }
    if (s->TooLarge)
        return;
    s->RowBytes += Size;
    if (s->RowBytes > s->MaxRowBytes)
        s->TooLarge = "line " + std::to_string(s->Current.Line) + ": the row's fields take more than " +
                      std::to_string(s->MaxRowBytes) + " bytes, more than an entry may hold";
    else if (s->Current.Fields.size() >= kMaxCsvFields)
        s->TooLarge = "line " + std::to_string(s->Current.Line) + ": the row has more than " +
                      std::to_string(kMaxCsvFields) + " fields";
    else
        s->Current.Fields.emplace_back(static_cast<const char*>(Data), Size);
}

void OnRowEnd(int, void* State)
{
    auto* s = static_cast<TCsvState*>(State);
    if (!s->InRow)
        s->Current.Line = s->NextStart;
    if (!s->Failure && !s->TooLarge) {
        try {
            s->OnRow(s->Current);
        } catch (...) {
            s->Failure = std::current_exception();
        }
    }
    s->Current.Wipe();
    s->InRow = false;
    s->NextStart = s->Line + 1;
}

// What the parser is given at a time, and what its field buffer grows by.
constexpr std::size_t kFeed = std::size_t(1) << 16;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

int NoSpace(unsigned char)
{
    return 0; // RFC 4180: spaces are part of a field
}

// The library with our settings: strict quoting, spaces kept, its buffers wiped.
class TCsvParser {
public:
    TCsvParser()
    {
        csv_init(&FParser, CSV_STRICT | CSV_STRICT_FINI);
        csv_set_space_func(&FParser, NoSpace);
        csv_set_realloc_func(&FParser, WipingRealloc);
        csv_set_free_func(&FParser, WipingFree);
        // The field buffer grows by this much at a time (by 128 bytes, a long field would be
        // copied over and over).
        csv_set_blk_size(&FParser, kFeed);
    }
    ~TCsvParser() { csv_free(&FParser); }
    TCsvParser(const TCsvParser&) = delete;
    TCsvParser& operator=(const TCsvParser&) = delete;

    // Whether the parser took all of Text.
    bool Feed(std::string_view Text, TCsvState& State)
    {
        return csv_parse(&FParser, Text.data(), Text.size(), OnField, OnRowEnd, &State) == Text.size();
    }
    // Whether the text ended inside a quoted field.
    bool Open(TCsvState& State) { return csv_fini(&FParser, OnField, OnRowEnd, &State) != 0; }
    std::size_t FieldBytes() const { return FParser.entry_pos; }

private:
    csv_parser FParser{};
};

} // namespace

// Line by line, so that an error names its line; a line may end in another piece than it
// starts in.
void ReadCsvRows(TImportSource& In, const std::string& InputName, std::size_t MaxRowBytes,
                 const std::function<void(TCsvRow&)>& OnRow)
{
    TCsvState state;
    state.OnRow = OnRow;
    state.MaxRowBytes = MaxRowBytes;
    bool failed = false, open = false;
    {
        TCsvParser parser;
        std::size_t bom = 0; // bytes of a byte-order mark met at the start, which may span pieces
        try {
            for (std::string_view piece = In.Next(); !piece.empty() && !failed && !state.Failure && !state.TooLarge;
                 piece = In.Next()) {
                std::size_t pos = 0;
                while (bom < kBom.size() && pos < piece.size() && piece[pos] == kBom[bom]) {
                    ++bom;
                    ++pos;
                }
                if (bom < kBom.size() && pos < piece.size()) {
                    // Not a mark after all: what looked like its start is text.
                    failed = !parser.Feed(kBom.substr(0, bom), state);
                    bom = kBom.size();
                }
                while (pos < piece.size() && !failed && !state.Failure && !state.TooLarge) {
                    // Up to the end of the line, or a slice of it: a field being read must not
                    // grow far beyond the bound before it is seen.
                    std::size_t end = piece.find('\n', pos);
                    end = end == std::string_view::npos ? piece.size() : end + 1;
                    end = std::min(end, pos + kFeed);
                    if (!parser.Feed(piece.substr(pos, end - pos), state))
                        failed = true;
                    else {
                        pos = end;
                        if (piece[end - 1] == '\n')
                            ++state.Line;
                        if (parser.FieldBytes() > state.MaxRowBytes)
                            state.TooLarge = "line " + std::to_string(state.InRow ? state.Current.Line : state.NextStart) +
                                             ": a field takes more than " + std::to_string(state.MaxRowBytes) +
                                             " bytes, more than an entry may hold";
                    }
                }
            }
        } catch (...) {
            state.Current.Wipe();
            throw;
        }
        open = !failed && !state.Failure && !state.TooLarge && parser.Open(state);
    }
    state.Current.Wipe();
    if (state.TooLarge)
        RaiseFileError(tfRejected, InputName, *state.TooLarge);
    if (failed)
        RaiseFileError(tfRejected, InputName,
                       "not CSV: line " + std::to_string(state.Line) +
                           ": a quote inside a field that does not start with one, or text after a closing quote");
    if (open)
        RaiseFileError(tfRejected, InputName,
                       "not CSV: line " + std::to_string(state.NextStart) +
                           ": a quoted field in the row that starts here is never closed");
    if (state.Failure)
        std::rethrow_exception(state.Failure);
}

std::vector<std::string> FirstCsvRow(std::string_view Text, bool Whole)
{
    if (Text.substr(0, kBom.size()) == kBom)
        Text.remove_prefix(kBom.size());
    std::vector<std::string> first;
    bool done = false;
    TCsvState state;
    state.MaxRowBytes = std::size_t(1) << 20;
    state.OnRow = [&](TCsvRow& Row) {
        if (!done)
            first = Row.Fields;
        done = true;
    };
    TCsvParser parser;
    // A line at a time, so that the rows after the first are not read.
    while (!Text.empty() && !done && !state.TooLarge) {
        std::size_t end = Text.find('\n');
        end = end == std::string_view::npos ? Text.size() : end + 1;
        if (!parser.Feed(Text.substr(0, end), state))
            return {};
        Text.remove_prefix(end);
    }
    if (!done && Whole && !state.TooLarge && parser.Open(state))
        return {};
    return done ? first : std::vector<std::string>();
}

std::string LowerAscii(std::string_view Text)
{
    std::string out(Text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

std::vector<int> FindCsvColumns(const std::vector<std::string>& Header, const std::vector<const char*>& Names)
{
    std::vector<int> at(Names.size(), -1);
    for (std::size_t i = 0; i < Header.size(); ++i) {
        const std::string name = LowerAscii(Header[i]);
        for (std::size_t c = 0; c < Names.size(); ++c)
            if (at[c] < 0 && name == LowerAscii(Names[c]))
                at[c] = static_cast<int>(i);
    }
    return at;
}
