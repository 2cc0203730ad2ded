// Named data-processing algorithms: compression and encryption behind one stream interface,
// so the storage engine selects them by the names a file stores.
#pragma once

#include "dataproc/Encrypt.h"
#include "dataproc/MemoryStream.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

enum TNorkCompressLevel { clMaximum = 0, clNormal = 1, clFast = 2, clSuperFast = 3 };

class TDataProcessAlgo;

// A class reference: names an algorithm class and makes objects of it.
struct TDataProcessAlgoClass {
    const char* ClassName;
    std::unique_ptr<TDataProcessAlgo> (*Create)();
};

class TDataProcessAlgo {
public:
    explicit TDataProcessAlgo(void* AOwner = nullptr) : FOwner(AOwner) {}
    virtual ~TDataProcessAlgo() = default;
    TDataProcessAlgo(const TDataProcessAlgo&) = delete;
    TDataProcessAlgo& operator=(const TDataProcessAlgo&) = delete;

    virtual const TDataProcessAlgoClass& GetClass() const = 0;
    // Null Dest means Source; Source may equal Dest.
    virtual void EncodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t DataSize) = 0;
    virtual void DecodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t DataSize) = 0;

protected:
    void* FOwner;
};

// Where a coder fed in pieces puts its output: Size bytes at Data, which the receiver may change
// in place (a cipher does) before it returns; the bytes are gone afterwards.
using TPieceSink = std::function<void(uint8_t* Data, int64_t Size)>;

// Compression fed in pieces: the output equals that of one call over all the pieces. Raises the
// algorithm's error.
class TCompressPieces {
public:
    virtual ~TCompressPieces() = default;
    // Size more bytes (Last: the final ones, maybe none); output goes to Out as it comes.
    virtual void Put(const void* In, int64_t Size, bool Last, const TPieceSink& Out) = 0;
};

// Decompression fed in pieces, of a stream whose writer recorded its plain size: the same checks
// and the same errors as DecodeSized over the whole stream, with memory that does not grow with it.
class TDecompressPieces {
public:
    virtual ~TDecompressPieces() = default;
    // The next piece of the stored stream; it must stay valid until NeedsInput answers true.
    virtual void Feed(const uint8_t* In, int64_t Size) = 0;
    // The piece fed is used up and the stream has not ended.
    virtual bool NeedsInput() const = 0;
    // Up to Count plain bytes into Out; answers how many (0 when it needs input, or at the end).
    // InputDone: no further piece will come. Raises when the stream is damaged.
    virtual int64_t Take(uint8_t* Out, int64_t Count, bool InputDone) = 0;
    // The stream ended with exactly its plain size.
    virtual bool Ended() const = 0;
};

class TCompressAlgo : public TDataProcessAlgo {
public:
    using TDataProcessAlgo::TDataProcessAlgo;
    // The level is fixed: every compression runs at zlib's default, whatever is asked.
    virtual void SetLevel(TNorkCompressLevel /*Value*/) {}
    virtual TNorkCompressLevel GetLevel() const { return clNormal; }
    // Decompresses all of Source into Dest when its writer recorded the plain size: output past
    // PlainSize, or short of it, is damage. Null Dest means Source. Raises the algorithm's error.
    virtual void DecodeSized(TMemoryStream* Source, TMemoryStream* Dest, int64_t PlainSize) = 0;
    // Coders fed in pieces, for blobs too large to hold whole. StoredSize and PlainSize as the
    // writer recorded them; sizes that cannot be raise as DecodeSized raises.
    // SizeHint: the plain size when known (a small blob gets small buffers), else -1.
    virtual std::unique_ptr<TCompressPieces> NewPieceEncoder(int64_t SizeHint) = 0;
    virtual std::unique_ptr<TDecompressPieces> NewPieceDecoder(int64_t StoredSize, int64_t PlainSize) = 0;
};

class TEncryptAlgo : public TDataProcessAlgo {
public:
    using TDataProcessAlgo::TDataProcessAlgo;
    // Chunks of 4096 bytes with the feedback running on, so the result equals one EncodeBuffer.
    void EncodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t DataSize) override;
    void DecodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t DataSize) override;

    virtual void SetMode(TEncryptMode /*Value*/) {}
    virtual TEncryptMode GetMode() const { return emCTS; }
    virtual void InitKey(std::string_view Key) = 0;
    virtual void Done() {}
    virtual void EncodeBuffer(const void* Source, void* Dest, int DataSize) = 0;
    virtual void DecodeBuffer(const void* Source, void* Dest, int DataSize) = 0;
    // The cipher's block length, and its feedback register read and set: all a chained run
    // needs to be carried from one piece to the next.
    virtual int BlockSize() const = 0;
    virtual const uint8_t* Feedback() const = 0;
    virtual void SetFeedback(const uint8_t* Block) = 0;
};

class TCompAlgo_Zlib final : public TCompressAlgo {
public:
    static const TDataProcessAlgoClass& ClassType();
    const TDataProcessAlgoClass& GetClass() const override { return ClassType(); }
    // DataSize is ignored: the whole of Source is (de)compressed, from its start.
    void EncodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t DataSize) override;
    void DecodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t DataSize) override;
    void DecodeSized(TMemoryStream* Source, TMemoryStream* Dest, int64_t PlainSize) override;
    std::unique_ptr<TCompressPieces> NewPieceEncoder(int64_t SizeHint) override;
    std::unique_ptr<TDecompressPieces> NewPieceDecoder(int64_t StoredSize, int64_t PlainSize) override;
};

// An encryption algorithm that wraps one cipher object of the framework.
class TEncAlgo_Base : public TEncryptAlgo {
public:
    void SetMode(TEncryptMode Value) override { FEncObject->SetMode(Value); }
    TEncryptMode GetMode() const override { return FEncObject->Mode(); }
    void InitKey(std::string_view Key) override { FEncObject->InitKey(Key, nullptr); }
    void Done() override { FEncObject->Done(); }
    void EncodeBuffer(const void* Source, void* Dest, int DataSize) override;
    void DecodeBuffer(const void* Source, void* Dest, int DataSize) override;
    int BlockSize() const override { return FEncObject->BufSize(); }
    const uint8_t* Feedback() const override { return FEncObject->Feedback(); }
    void SetFeedback(const uint8_t* Block) override { FEncObject->SetFeedback(Block); }

protected:
    explicit TEncAlgo_Base(const TEncryptClass& EncryptClass, void* AOwner = nullptr);
    std::unique_ptr<TEncrypt> FEncObject;
};

class TEncAlgo_Blowfish final : public TEncAlgo_Base {
public:
    explicit TEncAlgo_Blowfish(void* AOwner = nullptr);
    static const TEncryptClass& GetEncryptClass();
    static const TDataProcessAlgoClass& ClassType();
    const TDataProcessAlgoClass& GetClass() const override { return ClassType(); }
};
