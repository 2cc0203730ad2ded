/*
 * Reads blob 0 of a box record in three ways: into a stream, piece by piece, or as UTF-8 text.
 * Each reader first looks at how many bytes were stored. A count of zero in a compressed box goes
 * to RaiseUnfinished, which throws ENorkFileCorrupt naming the record.
 */
#include "boxdata/RecordBlob.h"

#include "boxdata/RecordLayouts.h"
#include "dataproc/AnsiText.h"
#include "storage/Nork.h"
#include "storage/NorkRecordScan.h"
#include "platform/SecureMemory.h"

namespace {

[[noreturn]] void RaiseUnfinished(const TNorkTable& Table, int32_t ID)
{
    std::string who = Table.TableName() + " record " + std::to_string(ID);
    std::string what = "its blob was";
    // There is no break, so the last layout of the table decides the name: "kind:ID" for an entry,
    // "attachment ID", or else the table's name and record number.
    for (const TBoxRecordLayout& layout : BoxRecordLayouts()) {
        if (Table.TableName() != layout.Table)
            continue;
        what = layout.BlobWas;
        if (layout.Kind != ztNone)
            who = std::string(KindName(layout.Kind)) + ":" + std::to_string(ID);
        else if (&layout == &AttachLayout())
            who = "attachment " + std::to_string(ID);
    }
    throw ENorkFileCorrupt(who + " is unfinished: " + what +
                           " never stored, as the change that added it was interrupted; a repair of the box removes it");
}

} // namespace

void ReadRecordBlob(TNorkTable& Table, int32_t ID, TMemoryStream& Content)
{
    // An empty blob is taken as unfinished only when the box is compressed, since only then does a
    // written blob always hold bytes.
    if (Table.ReadBlob(ID, 0, Content) == 0 && Table.Database()->Compressed())
        RaiseUnfinished(Table, ID);
}

void ReadRecordBlob(TNorkTable& Table, int32_t ID, const std::function<void(const uint8_t* Data, int64_t Size)>& Take)
{
    const int32_t stored = Table.ReadBlobPieces(ID, 0, [&](TBlobDecoder& Content) {
        // A 256 KiB buffer in secure memory, reused for each piece, so the clear content is wiped
        // once it has been handed to Take.
        TSecureArray<uint8_t> piece(std::size_t(256) * 1024);
        for (int64_t n; (n = Content.Read(piece.get(), int64_t(piece.size()))) > 0;)
            Take(piece.get(), n);
    });
    if (stored == 0 && Table.Database()->Compressed())
        RaiseUnfinished(Table, ID);
}

void ReadRecordBlob(const TNorkTable& Table, TScannedRecord& Record, TNorkCodec& Codec, TMemoryStream& Content)
{
    if (Record.ReadBlob(Codec, Content) == 0 && Table.Database()->Compressed())
        RaiseUnfinished(Table, Record.ID());
}

namespace {

std::string ContentText(const TMemoryStream& Content)
{
    return AnsiToUtf8(
        std::string_view(reinterpret_cast<const char*>(Content.Memory()), static_cast<std::size_t>(Content.Size())));
}

} // namespace

void ReadRecordBlob(TNorkTable& Table, int32_t ID, std::string& Text)
{
    TMemoryStream content;
    ReadRecordBlob(Table, ID, content);
    Text = ContentText(content);
}

void ReadRecordBlob(const TNorkTable& Table, TScannedRecord& Record, TNorkCodec& Codec, std::string& Text)
{
    TMemoryStream content;
    ReadRecordBlob(Table, Record, Codec, content);
    Text = ContentText(content);
}
