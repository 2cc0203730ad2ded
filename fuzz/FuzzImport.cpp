// The input is a file to import, plain or gzip-packed, in the format this target was built for
// (ZMB_FUZZ_FORMAT: a name import takes, json, csv, keepass-xml, chromium-csv, ...). It is
// checked as import checks it before a box is opened; when the check takes it, it is read again
// as storing reads it, and every entry's attachments are loaded from the spool, as the box would
// get them, and every entry's one-time setting is placed as storing places it.
//
// A file may be refused with ETransferError (a message naming the line or element); anything else
// escaping, a sanitizer report, a hang or an allocation beyond the limits is a finding. The
// limits are smaller than the tool's, so that a fuzzer's small inputs reach them.
//
// Mutations go to the text inside a gzip-packed input (unpacked, mutated, packed again), and
// now and then to its packed bytes, so that the readers behind the decompressor are fuzzed as
// deeply as those of plain files.
#include "transfer/TransferError.h"
#include "transfer/Gzip.h"
#include "transfer/ImportOtp.h"
#include "transfer/ImportReader.h"
#include "boxdata/OtpLine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#ifndef ZMB_FUZZ_FORMAT
#error ZMB_FUZZ_FORMAT names the format: json, csv, keepass-xml, chromium-csv, firefox-csv, 1password-csv or bitwarden-json
#endif

extern "C" size_t LLVMFuzzerMutate(uint8_t* Data, size_t Size, size_t MaxSize);

namespace {

TImportLimits Limits()
{
    TImportLimits l;
    l.InputBytes = int64_t(16) << 20;
    l.AttachmentBytes = int64_t(16) << 20;
    l.EntryTextBytes = std::size_t(1) << 20;
    return l;
}

bool Packed(const uint8_t* Data, size_t Size)
{
    return Size >= 2 && Data[0] == 0x1F && Data[1] == 0x8B;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const TImportLimits limits = Limits();
    TImportSource in(std::string(reinterpret_cast<const char*>(Data), Size), 4096, limits.InputBytes);
    in.SetName("input");
    try {
        const std::unique_ptr<TImportReader> reader = NewImportReader(ZMB_FUZZ_FORMAT, "input", limits);
        TImportData data;
        std::size_t count = 0;
        reader->Check(in, data, count);
        in.Rewind();
        std::size_t taken = 0;
        reader->Replay(in, [&](TImportEntry& E) {
            ++taken;
            // The one-time setting as storing places it: a chosen one is usable and comes first.
            std::string& comments = E.Kind == ztBankItem   ? E.Bank.Comments
                                    : E.Kind == ztCommItem ? E.Note.Comments
                                                           : E.Web.Comments;
            TakeImportOtp(E);
            const bool chosen = E.Otp.has_value();
            PutImportOtp(E, comments);
            if (chosen && (ReadEntryOtp(comments).State != osValid || FindOtpLine(comments)->Begin != 0))
                __builtin_trap();
            for (const TImportAttachment& a : E.Attachments) {
                TMemoryStream content;
                reader->Spool().Load(a.Content, content);
                if (content.Size() != int64_t(a.Size))
                    __builtin_trap(); // a size that is not the content's
            }
        });
        if (taken != count)
            __builtin_trap(); // the replay stored other entries than the check counted
    } catch (const ETransferError&) {
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* Data, size_t Size, size_t MaxSize, unsigned int Seed)
{
    if (!Packed(Data, Size) || Seed % 8 == 0)
        return LLVMFuzzerMutate(Data, Size, MaxSize);
    std::string plain;
    if (!GzipDecompress(std::string_view(reinterpret_cast<const char*>(Data), Size), plain, std::size_t(1) << 20))
        return LLVMFuzzerMutate(Data, Size, MaxSize);
    const std::size_t length = plain.size();
    const std::size_t room = std::max<std::size_t>(length * 2, 4096);
    plain.resize(room);
    const std::size_t n = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(plain.data()), length, room);
    const std::string packed = GzipCompress(std::string_view(plain.data(), n));
    if (packed.size() > MaxSize)
        return LLVMFuzzerMutate(Data, Size, MaxSize);
    std::memcpy(Data, packed.data(), packed.size());
    return packed.size();
}
