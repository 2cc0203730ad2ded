// Attachment contents between the check of an import and its storing. The check decodes each
// content once and writes it here; the storing reads them back one at a time, so that no more
// than one content is in memory however many an input holds, and a KeePass binary that many
// entries share is decoded once. The bytes go to a file without a name (gone with the process,
// however it ends), enciphered with a key that exists only in this object's memory and is
// wiped with it: nothing readable is left on the disk.
#pragma once

#include "dataproc/MemoryStream.h"

#include <cstdint>
#include <string>
#include <string_view>

struct TSpooledContent {
    uint64_t At = 0;   // where it starts in the spool
    uint64_t Size = 0; // its length
};

class TAttachmentSpool {
public:
    // The file is made beside Beside (a file), or in the temporary folder when Beside is empty
    // or its folder takes no file, when the first content comes. Messages name Beside.
    explicit TAttachmentSpool(std::string Beside);
    ~TAttachmentSpool();
    TAttachmentSpool(const TAttachmentSpool&) = delete;
    TAttachmentSpool& operator=(const TAttachmentSpool&) = delete;

    // One content: Begin, Append its bytes in pieces, End. Raise ETransferError (code 3) when the
    // file cannot be made or written.
    void Begin();
    void Append(std::string_view Bytes);
    TSpooledContent End();
    // Content's bytes into Out (its size set to Content.Size). Raises ETransferError (code 3) when the
    // file cannot be read.
    void Load(const TSpooledContent& Content, TMemoryStream& Out) const;
    // Up to Count of Content's bytes from Offset into Out, for a reader that takes a content
    // piece by piece; answers how many (0 past its end). Raises as Load.
    std::size_t ReadAt(const TSpooledContent& Content, uint64_t Offset, uint8_t* Out, std::size_t Count) const;
    // Everything written so far, the content begun included.
    uint64_t Bytes() const { return FEnd + FBuffered; }

private:
    void Open();
    void Flush(bool Pad);
    [[noreturn]] void Fail(const char* What) const;

    std::string FBeside;
    int FFd = -1;
    unsigned char FKey[32];
    unsigned char FNonce[24];
    uint64_t FEnd = 0;   // bytes in the file; a content starts at a multiple of the cipher's block
    uint64_t FStart = 0; // of the content begun
    std::string FBuffer; // the content's bytes not yet written
    std::size_t FBuffered = 0;
};
