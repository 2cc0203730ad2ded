// CSV (RFC 4180, UTF-8) read row by row from an import's input, for every CSV format an import
// takes: no more than one row is held, a row is bounded like an entry's texts, and the line each
// row starts on is kept for messages. A byte-order mark at the start is passed over.
#pragma once

#include "transfer/ImportSource.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TCsvRow {
    int Line = 0; // where the row starts
    std::vector<std::string> Fields;

    void Wipe();
};

// Hands each row of In to OnRow, in order. Raises ETransferError (code 1) naming InputName and
// the line when the text is no CSV or a row holds more than MaxRowBytes or kMaxCsvFields fields;
// whatever OnRow raises, after the parser's buffers are wiped.
void ReadCsvRows(TImportSource& In, const std::string& InputName, std::size_t MaxRowBytes,
                 const std::function<void(TCsvRow&)>& OnRow);

// The first row of Text (the first bytes of an input, Whole when they are all of it), without a
// byte-order mark; empty when Text holds no complete first row or it is no CSV. Raises nothing.
std::vector<std::string> FirstCsvRow(std::string_view Text, bool Whole);

// Text in lower case (ASCII letters only), for header names, which every format matches so.
std::string LowerAscii(std::string_view Text);

// Where each of a format's columns stands in a header row, found by name with letter case
// ignored; -1 for a column the header lacks. The first of two columns of one name counts.
std::vector<int> FindCsvColumns(const std::vector<std::string>& Header, const std::vector<const char*>& Names);
