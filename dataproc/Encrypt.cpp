/*
 * Common machinery for block ciphers: key limits, the vector, the feedback register, scratch space
 * and the key schedule, with the rules for keying and coding. A subclass keys itself in Init,
 * between InitBegin and InitEnd. InitKey hashes a password and passes the digest to Init. All
 * buffer, stream, file and string coding goes through CodeBuffer, which refuses to run before
 * keying and chooses the mode runner by block size. Done restarts the chain from the vector, and
 * Protect forgets the key.
 */
#include "dataproc/Encrypt.h"

#include "dataproc/CipherModes.h"
#include "dataproc/FileStream.h"
#include "platform/FilePaths.h"
#include "dataproc/StreamChunks.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <cstring>

const THashClass* DefaultHashClass = &THash_SHA::ClassType();

TEncrypt::TEncrypt(int BufSize, int KeySize, int UserSize)
    : FHashClass(DefaultHashClass), FKeySize(KeySize), FBufSize(BufSize), FUserSize(UserSize),
      FBuffer(std::size_t(BufSize)), FVector(std::size_t(BufSize)), FFeedback(std::size_t(BufSize)),
      FUser(std::size_t(UserSize + 7) / 8)
{
    // The constructor calls Protect, so a new object starts unkeyed, with vector and feedback set
    // to 0xFF. The qualified call in the destructor runs the base wipe after the subclass part is
    // already gone.
    TEncrypt::Protect();
}

TEncrypt::~TEncrypt()
{
    TEncrypt::Protect();
}

THash& TEncrypt::Hash()
{
    // The hash object is created on first use. A null class falls back to DefaultHashClass.
    if (!FHash)
        FHash = (FHashClass != nullptr ? FHashClass : DefaultHashClass)->Create();
    return *FHash;
}

void TEncrypt::SetHashClass(const THashClass* Value)
{
    if (Value == nullptr)
        Value = DefaultHashClass;
    // Setting the same class keeps the existing hash object and its state.
    if (Value != FHashClass)
        FHash.reset();
    FHashClass = Value;
}

void TEncrypt::SetFlag(int Index, bool Value)
{
    // Index selects one bit of FFlags. For kFlagInitialized (9) that is the bit with value 512.
    if (Value)
        FFlags |= 1 << Index;
    else
        FFlags &= ~(1 << Index);
}

const uint8_t* TEncrypt::TestVector() const
{
    return HashTestBuffer;
}

void TEncrypt::Init(const void* /*Key*/, int /*Size*/, const void* /*IVector*/) {}

void TEncrypt::Done()
{
    std::memcpy(FFeedback.get(), FVector.get(), static_cast<std::size_t>(FBufSize));
}

void TEncrypt::SetFeedback(const uint8_t* Block)
{
    std::memcpy(FFeedback.get(), Block, static_cast<std::size_t>(FBufSize));
}

void TEncrypt::Protect()
{
    SetFlag(kFlagInitialized, false);
    std::memset(FVector.get(), 0xFF, static_cast<std::size_t>(FBufSize));
    std::memset(FFeedback.get(), 0xFF, static_cast<std::size_t>(FBufSize));
    SecureZero(FBuffer.get(), static_cast<std::size_t>(FBufSize));
    // FUser holds (FUserSize + 7) / 8 eight-byte words, so this is its whole size in bytes. For
    // example, FUserSize 20 gives 3 words, which is 24 bytes.
    SecureZero(FUser.get(), static_cast<std::size_t>((FUserSize + 7) / 8 * 8));
}

int TEncrypt::InitBegin(int Size)
{
    SetFlag(kFlagInitialized, false);
    // The old key is forgotten before the size is checked, so an empty key that raises below still
    // leaves the object unkeyed.
    Protect();
    // For example, with FKeySize 16, a size of 40 becomes 16, and a size of -3 becomes 0 and
    // raises errEncryptEmptyKey.
    if (Size < 0)
        Size = 0;
    if (Size > FKeySize)
        Size = FKeySize;
    if (Size == 0)
        throw EEncryptException(std::string(GetClass().ClassName) + " needs a key of at least one byte.",
                                errEncryptEmptyKey);
    return Size;
}

void TEncrypt::InitEnd(const void* IVector)
{
    if (IVector != nullptr) {
        std::memcpy(FVector.get(), IVector, static_cast<std::size_t>(FBufSize));
    } else {
        // Protect left 0xFF there: the vector is that block enciphered under the new key.
        Encode(FVector.get());
    }
    // A new chain always starts at the vector, and the flag is set only after that.
    std::memcpy(FFeedback.get(), FVector.get(), static_cast<std::size_t>(FBufSize));
    SetFlag(kFlagInitialized, true);
}

void TEncrypt::InitKey(std::string_view Key, const void* IVector)
{
    THash& h = Hash();
    h.Init();
    h.Calc(Key.data(), static_cast<int>(Key.size()));
    h.Done();
    // The digest may be longer than the cipher accepts, so only the first KeySize bytes become the
    // key.
    const int n = std::min(h.DigestKeySize(), FKeySize);
    Init(h.DigestKey(), n, IVector);
    // The full digest is enciphered in place in the hash object. That advances the feedback
    // register, so Done resets the chain before the first real call.
    EncodeBuffer(h.DigestKey(), h.DigestKey(), h.DigestKeySize());
    Done();
}

void TEncrypt::CheckInitialized() const
{
    if (!Initialized())
        throw EEncryptException(std::string(GetClass().ClassName) +
                                    " is not initialized call Init() or InitKey() before.",
                                errEncryptNotInitialized);
}

void TEncrypt::CodeBuffer(const uint8_t* Source, uint8_t* Dest, int DataSize, bool Encrypting)
{
    CheckInitialized();
    // Only 8- and 16-byte blocks have a mode runner. Any other size raises with error code 0.
    switch (FBufSize) {
    case 8:
        CipherModes::Run(CipherModes::TVirtualBlockPolicy<8>{*this}, FMode, Encrypting, Source, Dest, DataSize,
                         FFeedback.get(), FBuffer.get());
        break;
    case 16:
        CipherModes::Run(CipherModes::TVirtualBlockPolicy<16>{*this}, FMode, Encrypting, Source, Dest, DataSize,
                         FFeedback.get(), FBuffer.get());
        break;
    default:
        throw EEncryptException(std::string(GetClass().ClassName) + " has an unsupported block size.", 0);
    }
}

void TEncrypt::EncodeBuffer(const void* Source, void* Dest, int DataSize)
{
    CodeBuffer(static_cast<const uint8_t*>(Source), static_cast<uint8_t*>(Dest), DataSize, true);
}

void TEncrypt::DecodeBuffer(const void* Source, void* Dest, int DataSize)
{
    CodeBuffer(static_cast<const uint8_t*>(Source), static_cast<uint8_t*>(Dest), DataSize, false);
}

void TEncrypt::CodeStream(TStream* Source, TStream* Dest, int64_t DataSize, bool Encrypting)
{
    // The stream is coded chunk by chunk in place. Feedback runs on between chunks, so the result
    // equals one call over the whole data.
    CodeStreamInChunks(Source, Dest, DataSize,
                       [&](uint8_t* Chunk, int Size) { CodeBuffer(Chunk, Chunk, Size, Encrypting); });
}

void TEncrypt::EncodeStream(TStream* Source, TStream* Dest, int64_t DataSize)
{
    CodeStream(Source, Dest, DataSize, true);
}

void TEncrypt::DecodeStream(TStream* Source, TStream* Dest, int64_t DataSize)
{
    CodeStream(Source, Dest, DataSize, false);
}

void TEncrypt::CodeFile(const std::string& Source, const std::string& Dest, bool Encrypting)
{
    std::string destName = Dest;
    // Only leading whitespace is removed, so a Dest of only blanks counts as blank and the file is
    // coded in place.
    destName.erase(0, destName.find_first_not_of(" \t\r\n"));
    // Names compare exactly: file names differ by letter case, so "A" is not "a" to be coded in place.
    const bool separate = !destName.empty() && Source != Dest;
    if (!separate) {
        TFileStream file(Source, fmOpenReadWrite, shDenyNone);
        // The same file stream serves as input and output, and -1 means the whole file from its
        // start.
        CodeStream(&file, &file, -1, Encrypting);
        return;
    }
    TFileStream in(Source, fmOpenRead, shDenyNone);
    // An existing Dest is opened rather than recreated. The truncation below cuts any old tail:
    // for example, an old 100-byte Dest given 60 bytes is cut to 60.
    TFileStream out(Dest, FileExists(Dest) ? fmOpenReadWrite : fmCreate, shDenyNone);
    CodeStream(&in, &out, -1, Encrypting);
    out.SetSize(out.GetPosition());
}

void TEncrypt::EncodeFile(const std::string& Source, const std::string& Dest)
{
    CodeFile(Source, Dest, true);
}

void TEncrypt::DecodeFile(const std::string& Source, const std::string& Dest)
{
    CodeFile(Source, Dest, false);
}

std::string TEncrypt::EncodeString(const std::string& Source)
{
    // The output is the same length as the input, with no padding added.
    std::string out(Source.size(), '\0');
    EncodeBuffer(Source.data(), out.data(), static_cast<int>(Source.size()));
    return out;
}

std::string TEncrypt::DecodeString(const std::string& Source)
{
    std::string out(Source.size(), '\0');
    DecodeBuffer(Source.data(), out.data(), static_cast<int>(Source.size()));
    return out;
}

bool EncryptSelfTest(TEncrypt& Cipher)
{
    const char* name = Cipher.GetClass().ClassName;
    // The test forces emCTS and keys the object with the bytes of its class name and no vector.
    // The object is left keyed and in that mode afterwards.
    Cipher.SetMode(emCTS);
    Cipher.Init(name, static_cast<int>(std::strlen(name)), nullptr);
    uint8_t block[sizeof(HashTestBuffer)];
    Cipher.EncodeBuffer(HashTestBuffer, block, sizeof(block));
    bool ok = std::memcmp(block, Cipher.TestVector(), sizeof(block)) == 0;
    // Done resets the chain, so decoding starts from the same feedback the encoding did.
    Cipher.Done();
    Cipher.DecodeBuffer(block, block, sizeof(block));
    ok = ok && std::memcmp(block, HashTestBuffer, sizeof(block)) == 0;
    // The test block is wiped before return.
    SecureZero(block, sizeof(block));
    return ok;
}
