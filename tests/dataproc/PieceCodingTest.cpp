// Compression and the cipher chain fed in pieces: the bytes of one call over the whole, and the
// same refusals for damaged input.
#include "dataproc/CipherChain.h"
#include "dataproc/NorkAlgoMgr.h"
#include "dataproc/NorkZLib.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// Incompressible bytes (a fixed xorshift sequence), or text that deflate shrinks a lot.
TBytes Content(std::size_t Size, bool Random, uint32_t Seed = 1)
{
    TBytes out(Size);
    uint32_t x = 2463534242u + Seed;
    const std::string text = "Attachment line with a counter ";
    for (std::size_t i = 0; i < Size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = Random ? uint8_t(x) : uint8_t(i % 97 == 0 ? '0' + (x % 10) : text[i % text.size()]);
    }
    return out;
}

// zlib's one call at its default level: the stored form of a compressed blob.
TBytes DeflateOnce(const TBytes& Plain)
{
    uLongf size = compressBound(uLong(Plain.size()));
    TBytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, Plain.data(), uLong(Plain.size()), Z_DEFAULT_COMPRESSION), Z_OK);
    out.resize(size);
    return out;
}

// Plain cut into pieces of the given lengths in turn (the last one repeating).
template <class Fn>
void InPieces(const TBytes& Plain, const std::vector<std::size_t>& Lengths, Fn Take)
{
    std::size_t done = 0;
    for (std::size_t k = 0; done < Plain.size(); ++k) {
        const std::size_t n = std::min(Lengths[std::min(k, Lengths.size() - 1)], Plain.size() - done);
        Take(Plain.data() + done, n);
        done += n;
    }
}

TEST(PieceCoding, DeflateInPiecesGivesTheBytesOfOneCall)
{
    struct TCase {
        std::size_t Size;
        bool Random;
        std::vector<std::size_t> Pieces;
        std::size_t OutBuffer; // the deflater's output buffer
    };
    const TCase cases[] = {
        {0, true, {1}, 256 * 1024},
        {1, true, {1}, 64},
        {5000, false, {1}, 64},                       // a byte at a time, output in tiny pieces
        {100000, true, {7, 4096}, 256 * 1024},
        {300000, true, {65537}, 256 * 1024},          // output crosses the 256 KiB buffer
        {262144, true, {262144}, 256 * 1024},
        {(1 << 20) + 5, false, {1 << 20}, 256 * 1024},
        {(1 << 20) + 5, true, {3, 1 << 16, 999999}, 1000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Size) + (c.Random ? " random" : " text"));
        const TBytes plain = Content(c.Size, c.Random);
        TBytes pieces;
        TZDeflater deflater(c.OutBuffer);
        const auto out = [&](uint8_t* Data, int64_t Size) {
            ASSERT_LE(std::size_t(Size), std::max<std::size_t>(c.OutBuffer, 64));
            pieces.insert(pieces.end(), Data, Data + Size);
        };
        InPieces(plain, c.Pieces, [&](const uint8_t* At, std::size_t N) { deflater.Put(At, int64_t(N), false, out); });
        deflater.Put(nullptr, 0, true, out);
        EXPECT_EQ(pieces, DeflateOnce(plain));
    }
}

class CipherChain : public ::testing::Test {
protected:
    CipherChain()
    {
        for (TEncryptMgr* mgr : {&FOne, &FOther}) {
            mgr->SetAlgoName("Blowfish");
            mgr->SetMode(emCTS);
            mgr->InitKey("chain key");
        }
    }
    // Codes Plain in pieces; every other piece goes through the other manager, so nothing but
    // the chain's own feedback block and held bytes can carry the run from piece to piece.
    TBytes Chained(TBytes Data, const std::vector<std::size_t>& Lengths, bool Encrypting)
    {
        uint8_t start[8];
        FOther.StartOfChain(start);
        int turn = 0;
        TCipherChain chain(FOne.BlockSize(), start, [&](uint8_t* D, int N, uint8_t* Feedback) {
            (turn++ % 2 == 0 ? FOne : FOther).CodeChained(D, D, N, Feedback, Encrypting);
        });
        TBytes out;
        const auto take = [&](uint8_t* D, int64_t N) { out.insert(out.end(), D, D + N); };
        std::size_t done = 0;
        for (std::size_t k = 0; done < Data.size(); ++k) {
            const std::size_t n = std::min(Lengths[std::min(k, Lengths.size() - 1)], Data.size() - done);
            chain.Put(Data.data() + done, int64_t(n), take);
            done += n;
        }
        chain.Finish(take);
        return out;
    }
    TEncryptMgr FOne;
    TEncryptMgr FOther;
};

TEST_F(CipherChain, PiecesGiveTheBytesOfOneCall)
{
    const std::size_t sizes[] = {0, 1, 7, 8, 9, 15, 16, 17, 4095, 4096, 4097, 100003};
    const std::vector<std::vector<std::size_t>> cuts = {{1}, {3, 5}, {8}, {13, 4096}, {4096}, {5, 11, 2, 64, 1}};
    for (const std::size_t size : sizes) {
        const TBytes plain = Content(size, true, uint32_t(size));
        TBytes once(size);
        FOne.EncodeBuffer(plain.data(), once.data(), int(size)); // one call, from the vector
        for (const auto& cut : cuts) {
            SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " + std::to_string(cut[0]) + "...");
            EXPECT_EQ(Chained(plain, cut, true), once);
            EXPECT_EQ(Chained(once, cut, false), plain);
        }
    }
    // The managers themselves are back at the start of the chain: one call still equals it.
    const TBytes plain = Content(4097, true, 4097);
    TBytes again(plain.size());
    FOther.EncodeBuffer(plain.data(), again.data(), int(plain.size()));
    EXPECT_EQ(again, Chained(plain, {4097}, true));
}

// What the one-call reader says of Stored claiming PlainSize ("" when it reads it).
std::string WholeVerdict(const TBytes& Stored, int64_t PlainSize, TBytes* Plain = nullptr)
{
    TMemoryStream out;
    try {
        ZDecompressBufExact(Stored.data(), int(Stored.size()), PlainSize, out);
    } catch (const Exception& e) {
        return e.what();
    }
    if (Plain != nullptr)
        Plain->assign(out.Memory(), out.Memory() + out.Size());
    return "";
}

// The same of the piece reader, fed Piece stored bytes at a time and read Room bytes at a time.
std::string PieceVerdict(const TBytes& Stored, int64_t PlainSize, std::size_t Piece, std::size_t Room,
                         TBytes* Plain = nullptr)
{
    TBytes out;
    try {
        TZInflater inflater(int64_t(Stored.size()), PlainSize);
        std::size_t fed = 0;
        TBytes room(Room);
        for (;;) {
            if (inflater.NeedsInput() && fed < Stored.size()) {
                const std::size_t n = std::min(Piece, Stored.size() - fed);
                inflater.Feed(Stored.data() + fed, int64_t(n));
                fed += n;
            }
            const int64_t got = inflater.Take(room.data(), int64_t(Room), fed == Stored.size());
            out.insert(out.end(), room.begin(), room.begin() + got);
            if (inflater.Ended())
                break;
        }
    } catch (const Exception& e) {
        return e.what();
    }
    if (Plain != nullptr)
        *Plain = out;
    return "";
}

TEST(PieceCoding, InflateInPiecesRefusesWhatOneCallRefuses)
{
    const TBytes plain = Content(300000, false);
    const TBytes good = DeflateOnce(plain);
    const int64_t size = int64_t(plain.size());
    // A header that asks for a preset dictionary (FDICT set, check bits right), then its id.
    TBytes dict = {0x78, 0x00, 1, 2, 3, 4, 0, 0};
    dict[1] = uint8_t(0x20 | (31 - (0x7820 % 31)) % 31);
    struct TCase {
        const char* Name;
        TBytes Stored;
        int64_t PlainSize;
        const char* Expected; // "" for a stream that reads
    };
    const auto flipped = [&](std::size_t At) {
        TBytes b = good;
        b[At] ^= 0x55;
        return b;
    };
    const auto cut = [&](std::size_t Keep) { return TBytes(good.begin(), good.begin() + Keep); };
    TBytes trailing = good;
    trailing.insert(trailing.end(), {1, 2, 3});
    const TCase cases[] = {
        {"intact", good, size, ""},
        {"bytes after the stream", trailing, size, ""},
        {"one byte more claimed", good, size + 1, "Decompression error: data error"},
        {"one byte less claimed", good, size - 1, "Decompression error: data error"},
        {"negative claim", good, -1, "Decompression error: data error"},
        {"claim past deflate's reach", good, 1032 * int64_t(good.size()) + 1033, "Decompression error: data error"},
        {"cut in half", cut(good.size() / 2), size, "Decompression error: buffer error"},
        {"checksum cut off", cut(good.size() - 4), size, "Decompression error: buffer error"},
        {"damaged header", flipped(0), size, "Decompression error: data error"},
        {"damaged checksum", flipped(good.size() - 1), size, "Decompression error: data error"},
        {"empty", {}, 0, "Decompression error: stream error"},
        {"preset dictionary", dict, 10, "Decompression error: need dictionary"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBytes whole, pieces;
        const std::string expected = WholeVerdict(c.Stored, c.PlainSize, &whole);
        EXPECT_EQ(expected, c.Expected);
        for (const std::size_t piece : {std::size_t(1), std::size_t(4096), c.Stored.size() + 1}) {
            EXPECT_EQ(PieceVerdict(c.Stored, c.PlainSize, piece, 1000, &pieces), expected) << piece;
            if (expected.empty())
                EXPECT_EQ(pieces, plain);
        }
    }
    // Damage inside the data: whatever zlib makes of it, the two readers agree.
    for (const std::size_t at : {good.size() / 3, good.size() / 2, good.size() - 10}) {
        SCOPED_TRACE(at);
        const TBytes damaged = flipped(at);
        EXPECT_EQ(PieceVerdict(damaged, size, 4096, 65536), WholeVerdict(damaged, size));
    }
}

} // namespace
