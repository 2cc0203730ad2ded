/*
 * Spools contents into a file with no name, enciphered with XChaCha20 under this object's random
 * key and nonce; the stream counter is the file offset divided by the 64-byte block. Begin marks
 * where a content starts, and Append fills a 64 KiB buffer that Flush enciphers and writes at FEnd
 * each time it fills. End pads the tail to a whole block, so the next content starts
 * block-aligned. ReadAt reads the whole blocks that cover a range, deciphers them from the counter
 * of the first block and copies out the bytes asked for; Load repeats it until the content is
 * whole.
 */
#include "transfer/AttachmentSpool.h"

#include "transfer/TransferError.h"
#include "platform/FilePaths.h"
#include "platform/Wipe.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// The cipher counts blocks of this size, so every content starts on such a block and can be read
// back on its own.
constexpr std::size_t kBlock = 64;
constexpr std::size_t kBuffer = std::size_t(1) << 16; // a multiple of kBlock

uint64_t RoundUp(uint64_t N)
{
    // Rounds up to a block multiple: 100 becomes 128, and 128 stays 128.
    return (N + kBlock - 1) / kBlock * kBlock;
}

} // namespace

TAttachmentSpool::TAttachmentSpool(std::string Beside) : FBeside(std::move(Beside))
{
    if (sodium_init() < 0)
        throw std::runtime_error("cannot start the cipher library");
    // A fresh key and nonce for each spool; the key is kept only in memory, so the file's bytes
    // mean nothing without this object.
    randombytes_buf(FKey, sizeof(FKey));
    randombytes_buf(FNonce, sizeof(FNonce));
}

TAttachmentSpool::~TAttachmentSpool()
{
    sodium_memzero(FKey, sizeof(FKey));
    WipeString(FBuffer);
    if (FFd >= 0)
        ::close(FFd);
}

void TAttachmentSpool::Fail(const char* What) const
{
    // Messages name the file the spool sits beside, or the temporary folder when there is none.
    RaiseFileError(tfFileFault, FBeside.empty() ? TempFolder() : FBeside, std::string(What) + ": " + std::strerror(errno));
}

void TAttachmentSpool::Open()
{
    // O_TMPFILE makes a file with no name in the folder; beside FBeside is tried first, then the
    // temporary folder, which is tried twice when FBeside is empty.
    for (const std::string& folder : {FBeside.empty() ? TempFolder() : FolderOf(FBeside), TempFolder()}) {
        FFd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
        if (FFd >= 0)
            return;
    }
    Fail("cannot make a file beside it to keep the import's attachments in");
}

void TAttachmentSpool::Begin()
{
    FStart = FEnd;
    FBuffered = 0;
}

void TAttachmentSpool::Append(std::string_view Bytes)
{
    if (FBuffer.size() != kBuffer)
        FBuffer.assign(kBuffer, '\0'); // sized once, so it never moves and leaves no copy behind
    while (!Bytes.empty()) {
        const std::size_t take = std::min(Bytes.size(), kBuffer - FBuffered);
        std::memcpy(FBuffer.data() + FBuffered, Bytes.data(), take);
        FBuffered += take;
        Bytes.remove_prefix(take);
        // A full buffer is a multiple of kBlock, so writing it unpadded keeps FEnd block-aligned.
        if (FBuffered == kBuffer)
            Flush(false);
    }
}

void TAttachmentSpool::Flush(bool Pad)
{
    if (FFd < 0)
        Open();
    // Only End pads; the gap is zero-filled before enciphering, so 100 buffered bytes write 128.
    const std::size_t n = Pad ? static_cast<std::size_t>(RoundUp(FBuffered)) : FBuffered;
    std::memset(FBuffer.data() + FBuffered, 0, n - FBuffered);
    auto* bytes = reinterpret_cast<unsigned char*>(FBuffer.data());
    // Because the counter comes from the file offset, each block's keystream depends only on where
    // it lies, which lets ReadAt decipher any block alone.
    crypto_stream_xchacha20_xor_ic(bytes, bytes, n, FNonce, FEnd / kBlock, FKey);
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(FFd, bytes + done, n - done, static_cast<off_t>(FEnd + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A write that takes nothing is reported as a full disk so the message has a cause.
            if (w == 0)
                errno = ENOSPC;
            Fail("cannot keep the import's attachments beside it");
        }
        done += static_cast<std::size_t>(w);
    }
    FEnd += n;
    FBuffered = 0;
}

TSpooledContent TAttachmentSpool::End()
{
    // Size counts the bytes still buffered but not the padding: 100 bytes from offset 0 give {0,
    // 100}, while FEnd moves to 128.
    const TSpooledContent c{FStart, FEnd - FStart + FBuffered};
    if (FBuffered > 0)
        Flush(true);
    return c;
}

void TAttachmentSpool::Load(const TSpooledContent& Content, TMemoryStream& Out) const
{
    Out.Clear();
    Out.SetSize(static_cast<int64_t>(Content.Size));
    for (uint64_t off = 0; off < Content.Size;)
        off += ReadAt(Content, off, Out.Memory() + off, static_cast<std::size_t>(Content.Size - off));
}

std::size_t TAttachmentSpool::ReadAt(const TSpooledContent& Content, uint64_t Offset, uint8_t* Out,
                                     std::size_t Count) const
{
    if (Offset >= Content.Size || Count == 0)
        return 0;
    // The cipher runs in blocks counted from the spool's start: read from the block that holds
    // the first byte asked for.
    const uint64_t start = Content.At + Offset;
    // Example: At 128 and Offset 100 give start 228, aligned 192 and skip 36; with Count 10, len
    // is 10 and whole is 64, so one block is read at 192 with counter 3.
    const uint64_t aligned = start - start % kBlock;
    const std::size_t skip = static_cast<std::size_t>(start - aligned);
    // len stops at kBuffer - skip, so whole never exceeds the buffer; Load calls again for the
    // rest.
    const std::size_t len = static_cast<std::size_t>(std::min<uint64_t>({Count, Content.Size - Offset, kBuffer - skip}));
    const std::size_t whole = static_cast<std::size_t>(RoundUp(skip + len));
    std::string buffer(kBuffer, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
    for (std::size_t done = 0; done < whole;) {
        const ssize_t r = ::pread(FFd, bytes + done, whole - done, static_cast<off_t>(aligned + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            // Reaching the end of the file before the blocks are read counts as an I/O error.
            if (r == 0)
                errno = EIO;
            WipeString(buffer);
            Fail("cannot read back the import's attachments kept beside it");
        }
        done += static_cast<std::size_t>(r);
    }
    crypto_stream_xchacha20_xor_ic(bytes, bytes, whole, FNonce, aligned / kBlock, FKey);
    std::memcpy(Out, bytes + skip, len);
    WipeString(buffer);
    return len;
}
