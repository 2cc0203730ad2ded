// Blobs written and read piece by piece: the stored bytes of one call over the whole blob, on
// sizes around every block, piece and buffer boundary; damaged blobs refused with the one-call
// reader's texts in bounded memory; no plain copy left in memory afterwards.
#include "platform/SecureMemory.h"
#include "StorageTestUtil.h"
#include "SecretScan.h"

#include "dataproc/AnsiText.h"
#include "dataproc/NorkAlgoMgr.h"
#include "dataproc/NorkZLib.h"

#include <sys/resource.h>
#include <zlib.h>

namespace {

using TBytes = std::vector<uint8_t>;
constexpr int kRecSize = 8;

TBytes Content(int64_t Size, bool Random)
{
    TBytes out(static_cast<std::size_t>(Size));
    uint32_t x = 88172645u;
    for (std::size_t i = 0; i < out.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = Random ? uint8_t(x) : uint8_t("scanned page "[i % 13] + (i % 4099 == 0 ? x % 3 : 0));
    }
    return out;
}

// The stored form by one call of each stage over the whole blob: zlib at its default level,
// then one run of the cipher from its vector.
TBytes StoredOnce(const TBytes& Plain, bool Compress, const std::string& Password)
{
    TBytes stored = Plain;
    if (Compress) {
        uLongf size = compressBound(uLong(Plain.size()));
        stored.resize(size);
        EXPECT_EQ(compress2(stored.data(), &size, Plain.data(), uLong(Plain.size()), Z_DEFAULT_COMPRESSION), Z_OK);
        stored.resize(size);
    }
    if (!Password.empty()) {
        TEncryptMgr mgr;
        mgr.SetAlgoName("Blowfish");
        mgr.SetMode(emCTS);
        mgr.InitKey(Utf8ToAnsi(Password));
        mgr.EncodeBuffer(stored.data(), stored.data(), int(stored.size()));
    }
    return stored;
}

// Hands Plain out in pieces of at most Piece bytes, whatever is asked for.
TBlobInput InputOf(const TBytes& Plain, int64_t Piece)
{
    TBlobInput input;
    input.Size = int64_t(Plain.size());
    auto at = std::make_shared<std::size_t>(0);
    input.Read = [&Plain, Piece, at](uint8_t* Buffer, int64_t Count) {
        const int64_t n = std::min<int64_t>({Count, Piece, int64_t(Plain.size() - *at)});
        std::memcpy(Buffer, Plain.data() + *at, std::size_t(n));
        *at += std::size_t(n);
        return n;
    };
    return input;
}

class BlobPieces : public TStorageTest {
protected:
    void MakeTable(bool Compress, const std::string& Password)
    {
        FTable.Close();
        FDb.Close();
        FFile = FTemp.File("pieces.zmb");
        std::remove(FFile.c_str());
        TNorkDatabase maker;
        ASSERT_TRUE(maker.CreateDatabase(FFile, Compress, "Zlib", !Password.empty(), "Blowfish", Password));
        ASSERT_TRUE(FDb.Open(FFile, Password));
        ASSERT_TRUE(FDb.CreateTable("T", kRecSize, 1, 4));
        FTable.Open("T", false);
        const auto rec = Record(kRecSize, 1);
        FTable.AppendRecord(rec.data(), kRecSize, 0);
    }
    TBlobInfo Info(int32_t Id)
    {
        return StructAt<TBlobInfo>(ReadFileBytes(FFile), FTable.GetRecordOffset(Id) + 6);
    }
    TBytes StoredInFile(int32_t Id)
    {
        const TBlobInfo info = Info(Id);
        const TBytes file = ReadFileBytes(FFile);
        return TBytes(file.begin() + info.DataOfs, file.begin() + info.DataOfs + info.StoredSize);
    }
    // The content read back through the decoder, Room bytes at a time.
    TBytes ReadPieces(int32_t Id, int64_t Room)
    {
        TBytes out;
        FTable.ReadBlobPieces(Id, 0, [&](TBlobDecoder& Content) {
            TBytes room(static_cast<std::size_t>(Room));
            for (int64_t n; (n = Content.Read(room.data(), Room)) > 0;)
                out.insert(out.end(), room.begin(), room.begin() + n);
        });
        return out;
    }

    std::string FFile;
    TNorkDatabase FDb;
    TNorkTable FTable{&FDb};
};

TEST_F(BlobPieces, StoredBytesAreThoseOfOneCallAtEveryBoundary)
{
    const int64_t piece = kBlobPiece;
    struct TSize {
        int64_t Size;
        bool Random;
    };
    // Cipher blocks and 64-byte capacities; the deflater's 256 KiB output; the 1 MiB pieces; and
    // compressible content around the 4 MiB up to which a small stored blob is inflated at once.
    const TSize sizes[] = {{0, true},          {1, true},          {7, true},
                           {8, true},          {9, true},          {63, true},
                           {64, true},         {65, true},         {262143, true},
                           {262144, true},     {262145, true},     {piece - 1, true},
                           {piece, true},      {piece + 1, true},  {2 * piece + 7, true},
                           {4 * piece - 1, false}, {4 * piece, false}, {4 * piece + 1, false}};
    struct TMode {
        bool Compress;
        const char* Password;
    };
    const TMode modes[] = {{false, ""}, {true, ""}, {false, "片段 pw"}, {true, "片段 pw"}};
    for (const TMode& mode : modes) {
        MakeTable(mode.Compress, mode.Password);
        for (const TSize& s : sizes) {
            if (!s.Random && !mode.Compress)
                continue; // the inflate-at-once bound is a matter of compressed blobs
            SCOPED_TRACE(std::to_string(s.Size) + " bytes, compress " + std::to_string(mode.Compress) +
                         ", encrypt " + std::to_string(*mode.Password != 0));
            const TBytes plain = Content(s.Size, s.Random);
            const TBytes once = StoredOnce(plain, mode.Compress, mode.Password);
            const int32_t stored = FTable.WriteBlobPieces(1, 0, InputOf(plain, 65521));
            EXPECT_EQ(stored, int32_t(once.size()));
            if (stored > 0)
                EXPECT_EQ(StoredInFile(1), once);
            EXPECT_EQ(ReadPieces(1, 4093), plain);
            TMemoryStream whole;
            FTable.ReadBlob(1, 0, whole);
            EXPECT_EQ(TBytes(whole.Memory(), whole.Memory() + whole.Size()), plain);
            // A record appended with the blob (as an attachment goes in) stores the same bytes.
            const auto rec = Record(kRecSize, 2);
            const int32_t id = FTable.AppendRecord(rec.data(), kRecSize, 0, std::vector<TBlobInput>{InputOf(plain, 4096)});
            if (stored > 0)
                EXPECT_EQ(StoredInFile(id), once);
            FTable.DeleteRecord(id);
        }
    }
}

TEST_F(BlobPieces, ASourceThatEndsEarlyChangesNothing)
{
    MakeTable(true, "pw");
    const TBytes plain = Content(3 * kBlobPiece, true);
    FTable.WriteBlobPieces(1, 0, InputOf(plain, kBlobPiece));
    FTable.Close();
    FDb.Close();
    const TBytes before = ReadFileBytes(FFile);
    ASSERT_TRUE(FDb.Open(FFile, "pw"));
    FTable.Open("T", false);
    TBlobInput input = InputOf(plain, kBlobPiece);
    input.Size += 10; // claims more than it gives
    EXPECT_RAISES(FTable.WriteBlobPieces(1, 0, input), ENorkError, "Blob source ended early");
    const auto rec = Record(kRecSize, 3);
    EXPECT_RAISES(FTable.AppendRecord(rec.data(), kRecSize, 0, std::vector<TBlobInput>{input}), ENorkError,
                  "Blob source ended early");
    FTable.Close();
    FDb.Close();
    EXPECT_EQ(ReadFileBytes(FFile), before);
}

TEST_F(BlobPieces, DamagedLargeBlobsAreRefusedAsOneCallRefusesThem)
{
    MakeTable(true, "pw");
    const TBytes plain = Content(3 * kBlobPiece, true); // read in pieces, never inflated at once
    FTable.WriteBlobPieces(1, 0, InputOf(plain, kBlobPiece));
    const TBlobInfo good = Info(1);
    const int64_t at = FTable.GetRecordOffset(1) + 6;
    FTable.Close();
    FDb.Close();
    const TBytes original = ReadFileBytes(FFile);

    // What the one-call reader says of the deciphered stored bytes the descriptor points at.
    const auto oneCall = [&](const TBytes& File, const TBlobInfo& Info) -> std::string {
        TBytes stored(File.begin() + Info.DataOfs, File.begin() + Info.DataOfs + Info.StoredSize);
        TEncryptMgr mgr;
        mgr.SetAlgoName("Blowfish");
        mgr.SetMode(emCTS);
        mgr.InitKey("pw");
        mgr.DecodeBuffer(stored.data(), stored.data(), int(stored.size()));
        TMemoryStream out;
        try {
            ZDecompressBufExact(stored.data(), int(stored.size()), Info.DataSize, out);
        } catch (const Exception& e) {
            return e.what();
        }
        return "";
    };
    struct TCase {
        const char* Name;
        int64_t FlipAt;  // a byte of the stored bytes changed; -1: none
        int32_t Stored;  // the descriptor's stored size
        int32_t Claim;   // its plain size
    };
    const TCase cases[] = {
        {"a byte changed in the middle", good.StoredSize / 2, good.StoredSize, good.DataSize},
        {"a byte changed near the end", good.StoredSize - 3, good.StoredSize, good.DataSize},
        {"stored bytes cut short", -1, good.StoredSize - 100000, good.DataSize},
        {"plain size one too large", -1, good.StoredSize, good.DataSize + 1},
        {"plain size one too small", -1, good.StoredSize, good.DataSize - 1},
        {"plain size beyond reach", -1, good.StoredSize, 0x7FFFFFFF},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBytes file = original;
        if (c.FlipAt >= 0)
            file[std::size_t(good.DataOfs + c.FlipAt)] ^= 0x20;
        TBlobInfo info = good;
        info.StoredSize = c.Stored;
        info.DataSize = c.Claim;
        std::memcpy(file.data() + at, &info, sizeof(info));
        const std::string expected = oneCall(file, info);
        ASSERT_FALSE(expected.empty());
        WriteFileBytes(FFile, file);
        ASSERT_TRUE(FDb.Open(FFile, "pw"));
        FTable.Open("T", false);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        int64_t read = 0;
        EXPECT_RAISES(FTable.ReadBlobPieces(1, 0,
                                            [&](TBlobDecoder& Content) {
                                                uint8_t room[65536];
                                                for (int64_t n; (n = Content.Read(room, sizeof(room))) > 0;)
                                                    read += n;
                                            }),
                      Exception, expected);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 8 * 1024) << "kilobytes of peak memory the read took";
        FTable.Close();
        FDb.Close();
    }
}

TEST_F(BlobPieces, AHugeClaimIsReadInBoundedMemory)
{
    // 300 MB of zeros stores in a few hundred kilobytes: reading it back must not hold it.
    MakeTable(true, "");
    const int64_t size = int64_t(300) << 20;
    TBlobInput zeros;
    zeros.Size = size;
    zeros.Read = [](uint8_t* Buffer, int64_t Count) {
        std::memset(Buffer, 0, std::size_t(Count));
        return Count;
    };
    FTable.WriteBlobPieces(1, 0, zeros);
    EXPECT_LT(Info(1).StoredSize, 1 << 20);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    int64_t read = 0;
    bool allZero = true;
    FTable.ReadBlobPieces(1, 0, [&](TBlobDecoder& Content) {
        EXPECT_EQ(Content.PlainSize(), size);
        std::vector<uint8_t> room(1 << 16);
        for (int64_t n; (n = Content.Read(room.data(), int64_t(room.size()))) > 0;) {
            read += n;
            allZero = allZero && std::all_of(room.begin(), room.begin() + n, [](uint8_t b) { return b == 0; });
        }
    });
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(read, size);
    EXPECT_TRUE(allZero);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "kilobytes of peak memory the read took";
}

TEST_F(BlobPieces, NoPlainCopyStaysInMemory)
{
    // The address sanitizer keeps freed blocks in its own quarantine and maps terabytes of shadow,
    // which a scan of the process's memory can neither trust nor finish.
    if (!SecureHeapInUse())
        GTEST_SKIP() << "the address sanitizer's build keeps secrets in its own heap";
    // The content is made in the engine's own piece buffer from the shifted secret and checked
    // without being kept, so any copy found afterwards is one the engine left unwiped.
    const std::string shifted = "Nbslfs!pg!bo!buubdinfou!uibu!nvtu!opu!tubz!jo!nfnpsz!bgufs!vtf"; // shifted by one
    for (const bool compress : {true, false}) {
        SCOPED_TRACE(compress);
        MakeTable(compress, "pw");
        TBlobInput input;
        input.Size = 3 * kBlobPiece + 11;
        int64_t at = 0;
        input.Read = [&](uint8_t* Buffer, int64_t Count) {
            for (int64_t i = 0; i < Count; ++i, ++at)
                Buffer[i] = uint8_t(shifted[std::size_t(at % int64_t(shifted.size()))] - 1);
            return Count;
        };
        FTable.WriteBlobPieces(1, 0, input);
        int64_t same = 0;
        FTable.ReadBlobPieces(1, 0, [&](TBlobDecoder& Content) {
            TSecureArray<uint8_t> room(65536);
            for (int64_t n, pos = 0; (n = Content.Read(room.get(), 65536)) > 0; pos += n)
                for (int64_t i = 0; i < n; ++i)
                    same += room.get()[i] == uint8_t(shifted[std::size_t((pos + i) % int64_t(shifted.size()))] - 1);
        });
        EXPECT_EQ(same, input.Size);
        FTable.Close();
        FDb.Close();
        for (const TSecretCopy& copy : FindSecretCopies(0, shifted.substr(20)))
            ADD_FAILURE() << "a copy at " << std::hex << copy.Address << " in " << copy.Mapping;
    }
}

} // namespace
