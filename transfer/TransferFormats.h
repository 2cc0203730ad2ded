// The formats import reads and export writes, by the names the tool's --format takes, with what
// the window lists for them. One table, so the tool and the window offer the same formats.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TTransferFormat {
    const char* Name;     // as --format takes it: "json", "csv", "keepass-xml"
    const char* Title;    // as the window lists it
    const char* Patterns; // the file dialog's filter for it, "*.json *.json.gz"
    bool Exports;         // export writes it too (others are read only)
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
