// The gzip streams in which KeePass XML files may carry attachment bytes, and gzip-packed inputs
// of an import.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The gzip form of Bytes. Where they do not compress they are stored as they are, so the caller
// wipes the result when Bytes were secret. Raises std::runtime_error when zlib cannot start.
std::string GzipCompress(std::string_view Bytes);

// A gzip stream (one member, or several in a row as RFC 1952 allows) unpacked piece by piece in
// bounded memory: nothing is allocated from what the stream says about itself (the size in its
// trailer is only compared at the end). The decompressor's buffers are wiped when released.
// Raises nothing but std::bad_alloc.
class TGunzip {
public:
    TGunzip();
    ~TGunzip();
    TGunzip(const TGunzip&) = delete;
    TGunzip& operator=(const TGunzip&) = delete;

    // The next packed bytes; they must stay until NeedsInput says they are used up.
    void Input(std::string_view Packed);
    bool NeedsInput() const;
    // Unpacks into Out as far as the input allows; answers the bytes written (0 when more input
    // is needed, the stream is broken or it ended).
    std::size_t Unpack(char* Out, std::size_t Size);
    // The stream is damaged, or goes on after its end with bytes that start no member.
    bool Broken() const { return FBroken; }
    // Whether what was given so far is whole: at least one member, each complete.
    bool Complete() const { return !FBroken && FEnded && NeedsInput(); }
    // Starts over with a new stream.
    void Reset();

private:
    struct TState;
    std::unique_ptr<TState> FState;
    bool FBroken = false, FEnded = false;
};

// The whole stream at once. False when Data is not a complete gzip stream or unpacks to more
// than MaxBytes (Bytes wiped). Raises nothing but std::bad_alloc.
bool GzipDecompress(std::string_view Data, std::string& Bytes, std::size_t MaxBytes = std::size_t(1) << 31);
