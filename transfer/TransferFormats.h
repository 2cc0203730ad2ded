// The formats import reads and export writes, by the names the tool's --format takes, with what
// the window lists for them. One table, so the tool and the window offer the same formats.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TTransferFormat {
    const char* Name;     // as --format takes it: "json", "csv", "keepass-xml", "chromium-csv", ...
    const char* Title;    // as the window lists it
    const char* Patterns; // the file dialog's filter for it, "*.json *.json.gz"
    bool Exports;         // export writes it too (others are read only)
    bool ExportsFiles;    // its export keeps the attachments (CSV has no place for them)
};

// Every format, import's default (our JSON) first. Raises nothing.
const std::vector<TTransferFormat>& TransferFormats();
// The format named Name; nullptr when there is none. Raises nothing.
const TTransferFormat* FindTransferFormat(std::string_view Name);
// The names of the formats import reads (or, with Exports, export writes), for --format's check.
std::vector<std::string> TransferFormatNames(bool Exports);

// The format of an input file by its name: .xml and .csv (also gzip-packed, .xml.gz), else our
// JSON. Raises nothing.
std::string ImportFormatByName(const std::string& FileName);

class TImportSource;

struct TFormatGuess {
    std::string Format;  // a name of TransferFormats(); empty when the content tells none
    std::string Why;     // then why not: "the first row names no columns of a format read here"
    bool ByName = false; // the input holds no text, so Format is by its name
};

// What the first bytes of an input tell of its format (at most kGuessBytes of it, unpacked when
// gzip-packed): XML is keepass-xml; a JSON object goes by the names of its first members (ours:
// "format", "version", "web", "bank", "notes"; Bitwarden's: "encrypted", "items", "collections");
// CSV by the names in its header row. The content tells none when it is none of these, or when it
// fits two formats. Only an input without any text goes by its name (ImportFormatByName). Reads
// from the start and rewinds In. Raises what reading In raises (ETransferError).
TFormatGuess GuessImportFormat(TImportSource& In);
inline constexpr std::size_t kGuessBytes = std::size_t(1) << 16;
