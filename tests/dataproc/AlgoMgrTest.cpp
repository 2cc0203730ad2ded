/*
 * Exercises the name registries of encryption and compression modules and the two managers that
 * pick a module by name and code streams and buffers through it. A manager with no module picked
 * raises "FDPObject is nil" on every call tried here, and a failed pick leaves the earlier module
 * in place. The compression tests pin the output to zlib's own compress2 at its default level,
 * then decode empty, damaged, cut and trailing input. The encryption tests check that each call
 * restarts the cipher chain, even after a call that raised.
 */
#include "platform/Exception.h"
#include "dataproc/NorkAlgoMgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

namespace {

// Clears the stream first, so it holds only Text. Returns S so a call can pass it inline.
TMemoryStream& Fill(TMemoryStream& S, const std::string& Text)
{
    S.Clear();
    S.Write(Text.data(), static_cast<int64_t>(Text.size()));
    return S;
}

// Copies every byte from the start of memory, whatever the position is.
std::string Content(const TMemoryStream& S)
{
    return std::string(reinterpret_cast<const char*>(S.Memory()), static_cast<std::size_t>(S.Size()));
}

// Only Exception is caught. "(no exception)" makes a missing throw show up in the compared string.
std::string MessageOf(const std::function<void()>& Fn)
{
    try {
        Fn();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

TEST(AlgoMgrTest, StandardAlgorithmsAreRegistered)
{
    // Lookup ignores case, so "zlib" finds the module listed as "Zlib". The two registries are
    // separate, so "Zlib" is no encryption module.
    EXPECT_TRUE(IsEncryptAlgoRegistered("Blowfish"));
    EXPECT_TRUE(IsCompressAlgoRegistered("zlib"));
    EXPECT_FALSE(IsCompressAlgoRegistered("Deflate"));
    EXPECT_FALSE(IsEncryptAlgoRegistered("Zlib"));
    ASSERT_EQ(EncryptAlgoRegistry().size(), 1u);
    EXPECT_EQ(EncryptAlgoRegistry()[0].first, "Blowfish");
    EXPECT_EQ(CompressAlgoRegistry()[0].first, "Zlib");
}

TEST(AlgoMgrTest, SelectionByNameAndItsErrors)
{
    TCompressMgr comp;
    // No module has been picked yet, so even reading the level raises.
    EXPECT_EQ(MessageOf([&] { comp.Level(); }), "FDPObject is nil");
    TMemoryStream s;
    EXPECT_EQ(MessageOf([&] { comp.EncodeStream(&s, &s, -1); }), "FDPObject is nil");
    comp.SetAlgoName("zlib");
    EXPECT_EQ(MessageOf([&] { comp.SetAlgoName("Deflate"); }), "Compression algorithm module 'Deflate' not found");
    // The failed pick keeps the earlier Zlib selection, so Level still answers.
    EXPECT_EQ(comp.Level(), clNormal) << "the previous selection stays";
    comp.SetLevel(clMaximum);
    EXPECT_EQ(comp.Level(), clNormal) << "the level is fixed";

    TEncryptMgr enc;
    for (auto call : std::vector<std::function<void()>>{[&] { enc.Mode(); }, [&] { enc.InitKey("k"); },
                                                         [&] { enc.Done(); },
                                                         [&] { enc.EncodeBuffer(nullptr, nullptr, 0); }})
        EXPECT_EQ(MessageOf(call), "FDPObject is nil");
    EXPECT_EQ(MessageOf([&] { enc.SetAlgoName("Twofish"); }), "Encryption algorithm module 'Twofish' not found");
    EXPECT_THROW(TEncryptMgr::CheckAlgoRegistered("Zlib"), Exception);
    // Returns the registry index, 0 for the only encryption module, whatever the case of the name.
    EXPECT_EQ(TEncryptMgr::CheckAlgoRegistered("BLOWFISH"), 0);
}

TEST(AlgoMgrTest, CompressedBytesAreOnePlainZlibStreamAtTheDefaultLevel)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "entry " + std::to_string(i) + " ";
    TMemoryStream s;
    TCompressMgr comp;
    comp.SetAlgoName("Zlib");
    // A null destination codes in place, so s then holds the compressed bytes.
    comp.EncodeStream(&Fill(s, text), nullptr, -1);

    // What zlib itself makes of the bytes at its default level.
    uLongf bound = compressBound(text.size());
    std::vector<Bytef> ref(bound);
    ASSERT_EQ(compress2(ref.data(), &bound, reinterpret_cast<const Bytef*>(text.data()), text.size(),
                        Z_DEFAULT_COMPRESSION),
              Z_OK);
    EXPECT_EQ(Content(s), std::string(reinterpret_cast<const char*>(ref.data()), bound));
    EXPECT_EQ(s.GetPosition(), s.GetSize()) << "left positioned at its end";

    comp.SetLevel(clSuperFast);
    TMemoryStream again;
    comp.EncodeStream(&Fill(again, text), nullptr, -1);
    // The level cannot change, so clSuperFast gives the same bytes.
    EXPECT_EQ(Content(again), Content(s)) << "every level compresses the same";

    TMemoryStream out;
    comp.DecodeStream(&s, &out, -1);
    EXPECT_EQ(Content(out), text);
    // Bytes after the end of the stream are ignored.
    s.Seek(0, soEnd);
    s.Write("trailing", 8);
    // out is overwritten, not appended to: the second decode still holds text once.
    comp.DecodeStream(&s, &out, -1);
    EXPECT_EQ(Content(out), text);
}

TEST(AlgoMgrTest, EmptyAndDamagedStreams)
{
    TCompressMgr comp;
    comp.SetAlgoName("Zlib");
    TMemoryStream s;
    // Source and destination may be the same stream.
    comp.EncodeStream(&s, &s, -1);
    EXPECT_GT(s.Size(), 0) << "an empty input still gives a complete stream";
    comp.DecodeStream(&s, &s, -1);
    EXPECT_EQ(s.Size(), 0);

    TMemoryStream empty;
    // Zero bytes do not make a valid stream, so decoding raises.
    EXPECT_EQ(MessageOf([&] { comp.DecodeStream(&empty, &empty, -1); }), "Decompression error: stream error");

    TMemoryStream garbage, dest;
    Fill(garbage, "this is not a zlib stream at all");
    Fill(dest, "old content");
    EXPECT_EQ(MessageOf([&] { comp.DecodeStream(&garbage, &dest, -1); }).rfind("Decompression error: ", 0), 0u);
    // dest held "old content" before the failed decode.
    EXPECT_EQ(dest.Size(), 0) << "a failure leaves the destination empty";

    // A stream cut short raises too instead of returning part of the data.
    TMemoryStream whole;
    comp.EncodeStream(&Fill(whole, std::string(5000, 'z') + "tail"), nullptr, -1);
    // Dropping 3 bytes cuts into the stream's trailing checksum.
    whole.SetSize(whole.Size() - 3);
    EXPECT_EQ(MessageOf([&] { comp.DecodeStream(&whole, &dest, -1); }).rfind("Decompression error: ", 0), 0u);
}

TEST(AlgoMgrTest, EncryptionManagerRestartsTheChainAfterEveryCall)
{
    TEncryptMgr enc;
    enc.SetAlgoName("Blowfish");
    enc.SetMode(emCTS);
    enc.InitKey("secret");
    const std::string plain = "the same plaintext, twice over";
    std::string a = plain, b = plain;
    enc.EncodeBuffer(a.data(), a.data(), static_cast<int>(a.size()));
    enc.EncodeBuffer(b.data(), b.data(), static_cast<int>(b.size()));
    // Both calls start from the initial vector, so the same plaintext gives the same ciphertext.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, plain);
    enc.DecodeBuffer(b.data(), b.data(), static_cast<int>(b.size()));
    EXPECT_EQ(b, plain);

    // Selecting the same class again keeps mode and key.
    enc.SetAlgoName("blowfish");
    std::string c = plain;
    enc.EncodeBuffer(c.data(), c.data(), static_cast<int>(c.size()));
    EXPECT_EQ(c, a);

    // A stream equals one buffer call over the same bytes.
    std::string big(10000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 13);
    TMemoryStream s;
    Fill(s, big);
    // The position is set mid-stream to show that it is ignored.
    s.SetPosition(5000); // the whole stream is coded, from its start
    enc.EncodeStream(&s, nullptr, -1);
    // The same bytes coded by one buffer call must equal the stream result.
    enc.EncodeBuffer(big.data(), big.data(), static_cast<int>(big.size()));
    EXPECT_EQ(Content(s), big);
}

TEST(AlgoMgrTest, FailedCallStillRestartsTheChain)
{
    // A fresh manager on a new algorithm object is not keyed: the call raises, and the next
    // keyed call still starts from the vector.
    TEncryptMgr enc;
    enc.SetAlgoName("Blowfish");
    std::string buf = "12345678";
    EXPECT_THROW(enc.EncodeBuffer(buf.data(), buf.data(), 8), EEncryptException);
    enc.InitKey("k");
    std::string x = "abcdefghijk", y = x;
    enc.EncodeBuffer(x.data(), x.data(), static_cast<int>(x.size()));
    TEncryptMgr fresh;
    fresh.SetAlgoName("Blowfish");
    // Only fresh sets emCTS. Equal output shows that enc, with no mode set, codes these bytes the
    // same way.
    fresh.SetMode(emCTS);
    fresh.InitKey("k");
    fresh.EncodeBuffer(y.data(), y.data(), static_cast<int>(y.size()));
    EXPECT_EQ(x, y);
}

} // namespace
