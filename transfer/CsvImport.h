// The two readings of every CSV import (see ImportReader.h): the check reads the header row and
// every row, refusing text that is no UTF-8 or holds a NUL and counting the rows with text; the
// replay converts those rows one by one. A format says which columns it reads, whether a header
// names them, and what a row becomes.
#pragma once

#include "transfer/CsvRows.h"
#include "transfer/ImportReader.h"

#include <optional>
#include <string>
#include <vector>

class TCsvImport : public TImportReader {
public:
    void Check(TImportSource& In, TImportData& Data, std::size_t& Count) final;
    void Replay(TImportSource& In, const TImportTake& Take) final;
    // The rows come in the file's order in both readings.
    bool Peeked() const final;

protected:
    // Format: the name TImportData::Format gets; Columns: the names of the columns read.
    TCsvImport(const char* Format, std::vector<const char*> Columns, const std::string& InputName,
               const TImportLimits& Limits, const std::string& SpoolBeside);

    // Whether the header, its columns found (Has), is one of this format. Raises nothing.
    virtual bool Accepts() const = 0;
    // What a header of this format names, for the message when it does not: "name,url,...".
    virtual std::string Expected() const = 0;
    // Whether a row has nothing to import; by default, when every column read is empty.
    virtual bool BlankRow(const TCsvRow& Row) const;
    // Before the check's first row.
    virtual void Begin() {}
    // A row with text, in the check: its fault ("line 3: ..."), if any. Raises nothing.
    virtual std::optional<std::string> CheckRow(const TCsvRow&) { return std::nullopt; }
    // After the check read every row; adds notices to Data. May raise ETransferError.
    virtual void End(TImportData&) {}
    // A row with text as an entry. Raises nothing.
    virtual TImportEntry Convert(const TCsvRow& Row) const = 0;
    // After End: whether Convert makes of each row what it made of it during the check, before
    // all rows were read. Raises nothing.
    virtual bool ConvertsAsChecked() const { return true; }

    bool Has(std::size_t Column) const { return FColumn[Column] >= 0; }
    const std::string& Cell(const TCsvRow& Row, std::size_t Column) const;
    std::size_t Count() const { return FCount; }

private:
    // The name a column had in the header, or its number.
    std::string ColumnName(std::size_t Index) const;

    const char* FFormat;
    std::vector<const char*> FNames;
    std::vector<int> FColumn;
    std::size_t FCount = 0;
};
