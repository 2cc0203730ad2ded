/*
 * Managers that select a compression or encryption algorithm by registered name and pass calls on
 * to the one object they own. SetAlgoName first looks up the name, which raises on a miss, and
 * then creates the object through the class reference in that registry entry. Select keeps the
 * current object when the class is unchanged. In the encryption manager every coding call is
 * wrapped in ThenDone, so the cipher's feedback register goes back to its vector after each call.
 * CodeChained lets a caller carry its own chain position from one call to the next.
 */
#include "dataproc/DataProcessMgr.h"

#include "dataproc/AlgoRegistry.h"
#include "platform/Exception.h"

#include <cstring>

namespace {

int CheckRegistered(const TAlgoRegistry& Registry, const std::string& AlgoName, const char* Kind)
{
    // FindAlgo gives a negative index for an unknown name. The message then includes the kind, for
    // example "Compression algorithm module 'x' not found".
    const int index = FindAlgo(Registry, AlgoName);
    if (index < 0)
        throw Exception(std::string(Kind) + " algorithm module '" + AlgoName + "' not found");
    return index;
}

// Runs Call and then restarts the cipher chain, whether Call returned or raised.
template <class Fn>
void ThenDone(TEncryptAlgo& Algo, Fn Call)
{
    // Done has to run on both paths. Without it, an exception would leave the register partway
    // through a chain and the next call would start there.
    try {
        Call();
    } catch (...) {
        Algo.Done();
        throw;
    }
    Algo.Done();
}

} // namespace

TDataProcessAlgo& TDataProcessMgr::Object() const
{
    if (!FDPObject)
        throw Exception("FDPObject is nil");
    return *FDPObject;
}

void TDataProcessMgr::Select(const TDataProcessAlgoClass& AlgoClass)
{
    // A class record is a single static, so equal addresses mean the same class. The existing
    // object keeps its key, mode and level.
    if (FDPObject && &FDPObject->GetClass() == &AlgoClass)
        return;
    // The old object is destroyed before Create runs. If Create raises, FDPObject stays null and
    // HasAlgo answers false.
    FDPObject.reset();
    FDPObject = AlgoClass.Create();
}

void TDataProcessMgr::EncodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t DataSize)
{
    Object().EncodeStream(Source, Dest, DataSize);
}

void TDataProcessMgr::DecodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t DataSize)
{
    Object().DecodeStream(Source, Dest, DataSize);
}

// ---- compression ----

int TCompressMgr::CheckAlgoRegistered(const std::string& AlgoName)
{
    return CheckRegistered(CompressAlgoRegistry(), AlgoName, "Compression");
}

void TCompressMgr::SetAlgoName(const std::string& Value)
{
    const int index = CheckAlgoRegistered(Value);
    // The index has already been checked. An unknown name raises inside CheckAlgoRegistered before
    // Select is reached, so the previous algorithm stays.
    Select(*CompressAlgoRegistry()[static_cast<std::size_t>(index)].second);
}

TCompressAlgo& TCompressMgr::Algo() const
{
    // The downcast depends on FDPObject having been selected from the compression registry, which
    // SetAlgoName is the path for here.
    return static_cast<TCompressAlgo&>(Object());
}

TNorkCompressLevel TCompressMgr::Level() const
{
    return Algo().GetLevel();
}

void TCompressMgr::SetLevel(TNorkCompressLevel Value)
{
    Algo().SetLevel(Value);
}

void TCompressMgr::DecodeSized(TMemoryStream* Source, TMemoryStream* Dest, int64_t PlainSize)
{
    Algo().DecodeSized(Source, Dest, PlainSize);
}

std::unique_ptr<TCompressPieces> TCompressMgr::NewPieceEncoder(int64_t SizeHint)
{
    return Algo().NewPieceEncoder(SizeHint);
}

std::unique_ptr<TDecompressPieces> TCompressMgr::NewPieceDecoder(int64_t StoredSize, int64_t PlainSize)
{
    return Algo().NewPieceDecoder(StoredSize, PlainSize);
}

// ---- encryption ----

int TEncryptMgr::CheckAlgoRegistered(const std::string& AlgoName)
{
    return CheckRegistered(EncryptAlgoRegistry(), AlgoName, "Encryption");
}

void TEncryptMgr::SetAlgoName(const std::string& Value)
{
    const int index = CheckAlgoRegistered(Value);
    Select(*EncryptAlgoRegistry()[static_cast<std::size_t>(index)].second);
}

TEncryptAlgo& TEncryptMgr::Algo() const
{
    // As for compression, this depends on the object having come from the encryption registry.
    return static_cast<TEncryptAlgo&>(Object());
}

TEncryptMode TEncryptMgr::Mode() const
{
    return Algo().GetMode();
}

void TEncryptMgr::SetMode(TEncryptMode Value)
{
    Algo().SetMode(Value);
}

void TEncryptMgr::InitKey(std::string_view Key)
{
    Algo().InitKey(Key);
}

void TEncryptMgr::Done()
{
    Algo().Done();
}

void TEncryptMgr::EncodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t DataSize)
{
    TEncryptAlgo& algo = Algo();
    ThenDone(algo, [&] { algo.EncodeStream(Source, Dest, DataSize); });
}

void TEncryptMgr::DecodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t DataSize)
{
    TEncryptAlgo& algo = Algo();
    ThenDone(algo, [&] { algo.DecodeStream(Source, Dest, DataSize); });
}

void TEncryptMgr::EncodeBuffer(const void* Source, void* Dest, int DataSize)
{
    TEncryptAlgo& algo = Algo();
    ThenDone(algo, [&] { algo.EncodeBuffer(Source, Dest, DataSize); });
}

void TEncryptMgr::DecodeBuffer(const void* Source, void* Dest, int DataSize)
{
    TEncryptAlgo& algo = Algo();
    ThenDone(algo, [&] { algo.DecodeBuffer(Source, Dest, DataSize); });
}

void TEncryptMgr::CodeChained(const void* Source, void* Dest, int DataSize, uint8_t* Feedback, bool Encrypting)
{
    TEncryptAlgo& algo = Algo();
    // The block size is read once, outside the wrapped call, and sets how many bytes the feedback
    // copy below moves.
    const auto size = static_cast<std::size_t>(algo.BlockSize());
    ThenDone(algo, [&] {
        algo.SetFeedback(Feedback);
        if (Encrypting)
            algo.EncodeBuffer(Source, Dest, DataSize);
        else
            algo.DecodeBuffer(Source, Dest, DataSize);
        // The copy must happen inside the lambda. ThenDone calls Done afterwards, and after that
        // the register would hold only the vector again.
        std::memcpy(Feedback, algo.Feedback(), size);
    });
}

int TEncryptMgr::BlockSize() const
{
    return Algo().BlockSize();
}

void TEncryptMgr::StartOfChain(uint8_t* Feedback)
{
    TEncryptAlgo& algo = Algo();
    // After Done the register equals the vector, so copying it gives the chain's starting block.
    // With an 8-byte block, 8 bytes are copied into Feedback.
    algo.Done();
    std::memcpy(Feedback, algo.Feedback(), static_cast<std::size_t>(algo.BlockSize()));
}
