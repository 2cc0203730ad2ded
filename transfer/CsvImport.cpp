/*
 * Runs the two passes of a CSV import over a format's hooks. Check locates the columns from the
 * header row, refuses fields that are not UTF-8 or hold a NUL, skips blank rows and counts the
 * others. Replay reads the input again, converts the same rows and hands each to Take, comparing
 * its count with Check's to notice a changed file. FColumn maps each column the format reads to
 * its field index, or to -1 when the header lacks it.
 */
#include "transfer/CsvImport.h"

#include "transfer/TransferError.h"

TCsvImport::TCsvImport(const char* Format, std::vector<const char*> Columns, const std::string& InputName,
                       const TImportLimits& Limits, const std::string& SpoolBeside)
    : TImportReader(InputName, Limits, SpoolBeside), FFormat(Format), FNames(std::move(Columns)),
      FColumn(FNames.size(), -1)
{
}

const std::string& TCsvImport::Cell(const TCsvRow& Row, std::size_t Column) const
{
    static const std::string kEmpty;
    const int i = FColumn[Column];
    // A missing column, or a row shorter than the header, reads as empty text.
    return i >= 0 && static_cast<std::size_t>(i) < Row.Fields.size() ? Row.Fields[static_cast<std::size_t>(i)] : kEmpty;
}

bool TCsvImport::BlankRow(const TCsvRow& Row) const
{
    for (std::size_t c = 0; c < FNames.size(); ++c)
        if (!Cell(Row, c).empty())
            return false;
    return true;
}

std::string TCsvImport::ColumnName(std::size_t Index) const
{
    for (std::size_t c = 0; c < FNames.size(); ++c)
        if (FColumn[c] == static_cast<int>(Index))
            return std::string("\"") + FNames[c] + "\"";
    // A field in no column the format reads is named by its number, counted from 1.
    return std::to_string(Index + 1);
}

void TCsvImport::Check(TImportSource& In, TImportData& Data, std::size_t& Count)
{
    std::size_t rows = 0, blank = 0;
    FCount = 0;
    Begin();
    std::optional<std::string> fault;
    ReadCsvRows(In, FInput, FLimits.EntryTextBytes, [&](TCsvRow& Row) {
        // After the first fault the remaining rows are still read but ignored; only that fault is
        // reported.
        if (fault)
            return;
        // The first row is the header, and rows counts it too, so 0 after reading means the input
        // held no row at all.
        if (rows++ == 0) {
            FColumn = FindCsvColumns(Row.Fields, FNames);
            if (!Accepts())
                fault = "line " + std::to_string(Row.Line) + ": the first row does not name the columns (" +
                        Expected() + ")";
            return;
        }
        for (std::size_t i = 0; i < Row.Fields.size(); ++i) {
            const std::string& f = Row.Fields[i];
            if (!IsUtf8(f)) {
                fault = "line " + std::to_string(Row.Line) + ": the text is not UTF-8";
                return;
            }
            if (f.find('\0') != std::string::npos) {
                fault = "line " + std::to_string(Row.Line) + ": the field " + ColumnName(i) +
                        " holds a NUL character, which a box cannot store";
                return;
            }
        }
        if (BlankRow(Row)) {
            ++blank;
            return;
        }
        ++FCount;
        fault = CheckRow(Row);
        // FPeek sees a row only when CheckRow found nothing wrong with it, in file order.
        if (FPeek && !fault) {
            TImportEntry e = Convert(Row);
            FPeek(e);
        }
    });
    if (rows == 0)
        RaiseFileError(tfRejected, FInput, "line 1: the file holds no header row");
    if (fault)
        RaiseFileError(tfRejected, FInput, *fault);
    // Data is replaced only once every row has passed.
    Data = TImportData();
    Data.Format = FFormat;
    End(Data);
    if (blank > 0)
        Data.Notices.push_back(CountedText(blank, "row without any text was", "rows without any text were") + " skipped");
    Count = FCount;
}

bool TCsvImport::Peeked() const
{
    return ConvertsAsChecked();
}

void TCsvImport::Replay(TImportSource& In, const TImportTake& Take)
{
    std::size_t rows = 0, stored = 0;
    ReadCsvRows(In, FInput, FLimits.EntryTextBytes, [&](TCsvRow& Row) {
        // The header and blank rows are skipped as in the check, so the same rows are converted.
        if (rows++ == 0 || BlankRow(Row))
            return;
        for (const std::string& f : Row.Fields)
            if (!IsUtf8(f))
                RaiseFileError(tfFileFault, FInput, "the file changed while it was read");
        TImportEntry e = Convert(Row);
        ++stored;
        Take(e);
    });
    // A different number of rows with text from what the check counted means the input changed
    // between the passes.
    if (stored != FCount)
        RaiseFileError(tfFileFault, FInput, "the file changed while it was read");
}
