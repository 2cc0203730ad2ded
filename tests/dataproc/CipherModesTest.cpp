/*
 * Checks the Blowfish cipher's chaining modes against rules rebuilt from single ECB blocks. It
 * also checks its keying, its refusals, and its string, stream and file forms. Each test keys a
 * fresh TEnc_Blowfish and codes through the Encode and Decode wrappers over EncodeBuffer and
 * DecodeBuffer. Between runs the tests call Done, and they rely on it to restart the chain from
 * the start vector. The reference coders CtsFromEcb and DecipherFromEcb read that start vector
 * from a separately keyed probe, so the cipher under test keeps its own feedback state.
 */
#include "dataproc/Blowfish.h"
#include "platform/Exception.h"
#include "platform/FilePaths.h"
#include "dataproc/MemoryStream.h"
#include "TestVectors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

const char* const kName = "TEnc_Blowfish";

// A cipher keyed as the self test keys it: the class name as raw key bytes, no vector.
void KeyByName(TEnc_Blowfish& Bf, TEncryptMode Mode)
{
    Bf.SetMode(Mode);
    // The length is strlen, so the terminating zero is not part of the key. With a null vector the
    // start register is whatever Init derives, and the reference coders read it back through
    // Vector() rather than assume it.
    Bf.Init(kName, static_cast<int>(std::strlen(kName)), nullptr);
}

std::vector<uint8_t> Encode(TEncrypt& C, const std::vector<uint8_t>& In)
{
    // Output is sized exactly to the input: the tests expect no padding in any mode, even for a
    // partial last block.
    std::vector<uint8_t> out(In.size());
    C.EncodeBuffer(In.data(), out.data(), static_cast<int>(In.size()));
    return out;
}

std::vector<uint8_t> Decode(TEncrypt& C, const std::vector<uint8_t>& In)
{
    std::vector<uint8_t> out(In.size());
    C.DecodeBuffer(In.data(), out.data(), static_cast<int>(In.size()));
    return out;
}

// The first 32 bytes of HashTestBuffer, four whole 8-byte blocks.
const std::vector<uint8_t> kTest(HashTestBuffer, HashTestBuffer + 32);

// The chaining rule worked out independently from single ECB blocks: blocks C = E(P ^ F),
// F ^= C; a tail is XORed with E(F).
std::vector<uint8_t> CtsFromEcb(const std::vector<uint8_t>& Plain)
{
    TEnc_Blowfish ecb;
    KeyByName(ecb, emECB);
    TEnc_Blowfish probe;
    KeyByName(probe, emCTS);
    // f is the feedback register, seeded from the start vector that a fresh cipher keyed the same
    // way reports.
    uint8_t f[8];
    std::memcpy(f, probe.Vector(), 8);
    std::vector<uint8_t> out(Plain.size());
    std::size_t i = 0;
    for (; i + 8 <= Plain.size(); i += 8) {
        uint8_t b[8];
        for (int k = 0; k < 8; ++k)
            b[k] = Plain[i + static_cast<std::size_t>(k)] ^ f[k];
        ecb.EncodeBuffer(b, b, 8);
        for (int k = 0; k < 8; ++k) {
            out[i + static_cast<std::size_t>(k)] = b[k];
            // CTS folds each cipher block into the register by XOR instead of replacing it. After
            // block 1 the register is V ^ C1, and after block 2 it is V ^ C1 ^ C2.
            f[k] ^= b[k];
        }
    }
    // A tail shorter than 8 bytes is not block-enciphered and does not advance F. For 13 bytes,
    // bytes 8..12 are XORed with the first 5 bytes of E(F).
    if (i < Plain.size()) {
        uint8_t t[8];
        std::memcpy(t, f, 8);
        ecb.EncodeBuffer(t, t, 8);
        for (std::size_t k = 0; i + k < Plain.size(); ++k)
            out[i + k] = Plain[i + k] ^ t[k];
    }
    return out;
}

TEST(CipherModesTest, CtsFollowsTheChainingRule)
{
    // The lengths cover a tail alone (1, 7), exactly one block (8), a block plus a tail (13),
    // whole blocks only (32) and several blocks plus a tail (35).
    for (std::size_t len : {1u, 7u, 8u, 13u, 32u, 35u}) {
        std::vector<uint8_t> plain(len);
        for (std::size_t i = 0; i < len; ++i)
            plain[i] = static_cast<uint8_t>(i * 31 + 5);
        TEnc_Blowfish bf;
        KeyByName(bf, emCTS);
        EXPECT_EQ(Encode(bf, plain), CtsFromEcb(plain)) << len;
    }
}

TEST(CipherModesTest, CtsTestBufferProperties)
{
    TEnc_Blowfish bf;
    KeyByName(bf, emCTS);
    const auto full = Encode(bf, kTest);
    // Done restarts the chain, so decoding begins from the same register that encoding began with.
    bf.Done();
    EXPECT_EQ(Decode(bf, full), kTest);

    // 13 bytes: one full block equal to the first block of the 32-byte result, then a 5-byte tail.
    bf.Done();
    const std::vector<uint8_t> first13(kTest.begin(), kTest.begin() + 13);
    const auto enc13 = Encode(bf, first13);
    // The first block depends only on the first 8 plaintext bytes and the start register, so it
    // matches. Bytes 8..12 differ because, as a 5-byte tail, they are XORed with E(F) instead of
    // being enciphered inside a full block.
    EXPECT_TRUE(std::equal(enc13.begin(), enc13.begin() + 8, full.begin()));
    EXPECT_NE(std::vector<uint8_t>(enc13.begin() + 8, enc13.end()), std::vector<uint8_t>(full.begin() + 8, full.begin() + 13));
    bf.Done();
    EXPECT_EQ(Decode(bf, enc13), first13);

    // 16 + 16 without Done equals one call over 32.
    bf.Done();
    // Two 16-byte calls leave no tail, so the register carried out of the first call is what the
    // single 32-byte call holds at byte 16.
    const auto a = Encode(bf, std::vector<uint8_t>(kTest.begin(), kTest.begin() + 16));
    const auto b = Encode(bf, std::vector<uint8_t>(kTest.begin() + 16, kTest.end()));
    std::vector<uint8_t> joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    EXPECT_EQ(joined, full);
}

TEST(CipherModesTest, EveryModeRoundTripsAndChainsAcrossCalls)
{
    std::vector<uint8_t> plain(45);
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(255 - i * 3);
    // ECB is included: its 45-byte run still differs from the plaintext because the five whole
    // blocks are enciphered, even though the 5-byte tail passes through unchanged.
    for (TEncryptMode mode : {emCTS, emCBC, emCFB, emOFB, emECB}) {
        TEnc_Blowfish bf;
        KeyByName(bf, mode);
        const auto whole = Encode(bf, plain);
        EXPECT_NE(whole, plain) << mode;
        bf.Done();
        EXPECT_EQ(Decode(bf, whole), plain) << mode;
        // In place.
        bf.Done();
        std::vector<uint8_t> inplace = plain;
        // Source and destination are one buffer, so the coder must not read a byte after it has
        // overwritten it.
        bf.EncodeBuffer(inplace.data(), inplace.data(), static_cast<int>(inplace.size()));
        EXPECT_EQ(inplace, whole) << mode;
        // A first part of whole blocks followed by the rest continues one chained stream
        // (the byte-wise modes for any split).
        const std::size_t split = (mode == emCFB || mode == emOFB) ? 11 : 16;
        bf.Done();
        auto part1 = Encode(bf, std::vector<uint8_t>(plain.begin(), plain.begin() + static_cast<long>(split)));
        auto part2 = Encode(bf, std::vector<uint8_t>(plain.begin() + static_cast<long>(split), plain.end()));
        part1.insert(part1.end(), part2.begin(), part2.end());
        EXPECT_EQ(part1, whole) << mode;
    }
}

// Deciphering worked out independently from single ECB blocks: CTS gives P = D(C) ^ F, F ^= C;
// CBC gives P = D(C) ^ F, F = C; a tail is XORed with E(F) in both.
std::vector<uint8_t> DecipherFromEcb(TEncryptMode Mode, const std::vector<uint8_t>& Cipher)
{
    TEnc_Blowfish ecb;
    KeyByName(ecb, emECB);
    TEnc_Blowfish probe;
    KeyByName(probe, Mode);
    uint8_t f[8];
    // The probe keyed in the tested mode supplies the start register, so CTS and CBC each start
    // from their own vector.
    std::memcpy(f, probe.Vector(), 8);
    std::vector<uint8_t> out(Cipher.size());
    std::size_t i = 0;
    for (; i + 8 <= Cipher.size(); i += 8) {
        uint8_t b[8];
        std::memcpy(b, Cipher.data() + i, 8);
        ecb.DecodeBuffer(b, b, 8);
        for (std::size_t k = 0; k < 8; ++k) {
            out[i + k] = b[k] ^ f[k];
            // CTS undoes its chaining by XORing the ciphertext block into F, while CBC replaces F
            // with it. Both read the ciphertext from Cipher, because b already holds the
            // deciphered block.
            f[k] = Mode == emCTS ? static_cast<uint8_t>(f[k] ^ Cipher[i + k]) : Cipher[i + k];
        }
    }
    if (i < Cipher.size()) {
        // The tail is XORed with E(F), not D(F): decoding a tail uses the same keystream block
        // that encoding produced, which is why the ECB cipher encrypts here.
        ecb.EncodeBuffer(f, f, 8);
        for (std::size_t k = 0; i + k < Cipher.size(); ++k)
            out[i + k] = Cipher[i + k] ^ f[k];
    }
    return out;
}

// Whole blocks are deciphered several at a time; every length around those groups, in place
// and split over calls at a block that is not a group's first, gives the one-block result.
TEST(CipherModesTest, DecipheringInGroupsEqualsOneBlockAtATime)
{
    for (TEncryptMode mode : {emCTS, emCBC}) {
        // The lengths span 1 to 41 whole blocks, with and without tails; 330 is 41 blocks plus 2
        // bytes. Any grouping of blocks therefore meets leftover single blocks and tails.
        for (std::size_t len : {8u, 24u, 31u, 32u, 40u, 56u, 63u, 64u, 65u, 72u, 96u, 127u, 136u, 330u}) {
            std::vector<uint8_t> cipher(len);
            for (std::size_t i = 0; i < len; ++i)
                cipher[i] = static_cast<uint8_t>(i * 73 + 11);
            const std::vector<uint8_t> expected = DecipherFromEcb(mode, cipher);
            TEnc_Blowfish bf;
            KeyByName(bf, mode);
            EXPECT_EQ(Decode(bf, cipher), expected) << mode << " " << len;
            bf.Done();
            std::vector<uint8_t> inplace = cipher;
            bf.DecodeBuffer(inplace.data(), inplace.data(), static_cast<int>(len));
            EXPECT_EQ(inplace, expected) << mode << " " << len << " in place";
            // The split is 24 bytes (three blocks) when there is room, otherwise all the whole
            // blocks. For example, len 8 gives split 8 and an empty second part, and len 31 gives
            // 24 with a 7-byte tail in the second call.
            const std::size_t split = std::min<std::size_t>(24, len / 8 * 8);
            bf.Done();
            auto part1 = Decode(bf, std::vector<uint8_t>(cipher.begin(), cipher.begin() + static_cast<long>(split)));
            const auto part2 = Decode(bf, std::vector<uint8_t>(cipher.begin() + static_cast<long>(split), cipher.end()));
            part1.insert(part1.end(), part2.begin(), part2.end());
            EXPECT_EQ(part1, expected) << mode << " " << len << " split";
        }
    }
}

TEST(CipherModesTest, EcbLeavesTheTailUnchanged)
{
    TEnc_Blowfish bf;
    KeyByName(bf, emECB);
    const std::vector<uint8_t> first13(kTest.begin(), kTest.begin() + 13);
    const auto enc = Encode(bf, first13);
    // Only the whole first block changes; the 5 tail bytes come out equal to the plaintext.
    EXPECT_TRUE(std::equal(enc.begin() + 8, enc.end(), first13.begin() + 8));
    EXPECT_FALSE(std::equal(enc.begin(), enc.begin() + 8, first13.begin()));
}

TEST(CipherModesTest, CbcKeepsTheRegisterOnATail)
{
    TEnc_Blowfish bf;
    KeyByName(bf, emCBC);
    const std::vector<uint8_t> plain(13, 0x42);
    Encode(bf, plain);
    uint8_t afterTail[8];
    // The register after 8 bytes plus a 5-byte tail must equal the register after the 8-byte block
    // alone, because a CBC tail is coded without updating Feedback().
    std::memcpy(afterTail, bf.Feedback(), 8);
    bf.Done();
    Encode(bf, std::vector<uint8_t>(plain.begin(), plain.begin() + 8));
    EXPECT_EQ(std::memcmp(afterTail, bf.Feedback(), 8), 0);
}

TEST(CipherModesTest, UnkeyedOrEmptyKeyIsRefused)
{
    TEnc_Blowfish bf;
    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[8] = {};
    // Coding before any key is set throws before anything is written to the output buffer, which
    // the check of out[0] after the catch confirms.
    try {
        bf.EncodeBuffer(buf, out, 8);
        FAIL() << "no exception";
    } catch (const EEncryptException& e) {
        EXPECT_EQ(e.ErrorCode, 3);
        EXPECT_STREQ(e.what(), "TEnc_Blowfish is not initialized call Init() or InitKey() before.");
    }
    EXPECT_EQ(out[0], 0) << "nothing is written";
    EXPECT_THROW(bf.DecodeBuffer(buf, buf, 0), EEncryptException) << "the check runs for empty buffers too";
    // Init refuses a zero-length key and leaves the cipher unkeyed, whereas InitKey below accepts
    // an empty key because it hashes it first.
    EXPECT_THROW(bf.Init("", 0, nullptr), EEncryptException);
    EXPECT_FALSE(bf.Initialized());
    // Protect forgets the key.
    bf.Init("k", 1, nullptr);
    EXPECT_TRUE(bf.Initialized());
    // Protect drops the keyed state: Initialized turns false and Vector() reads back as eight 0xFF
    // bytes.
    bf.Protect();
    EXPECT_FALSE(bf.Initialized());
    EXPECT_EQ(ToHex(bf.Vector(), 8), "FFFFFFFFFFFFFFFF");
}

TEST(CipherModesTest, InitKeyIsDeterministicAndAcceptsTheEmptyKey)
{
    TEnc_Blowfish a, b, c;
    a.InitKey("password", nullptr);
    b.InitKey("password", nullptr);
    c.InitKey("Password", nullptr);
    // The same password gives the same vector and ciphertext, and changing only the letter case
    // changes the ciphertext.
    EXPECT_EQ(ToHex(a.Vector(), 8), ToHex(b.Vector(), 8));
    EXPECT_EQ(Encode(a, kTest), Encode(b, kTest));
    EXPECT_NE(Encode(a, kTest), Encode(c, kTest));
    TEnc_Blowfish empty;
    empty.InitKey("", nullptr);
    EXPECT_TRUE(empty.Initialized());
    // The key is the 20-byte SHA-0 digest of the key bytes.
    uint8_t digest[20];
    THash_SHA::CalcString(digest, "password");
    TEnc_Blowfish raw;
    raw.Init(digest, 20, nullptr);
    // a has coded kTest twice above, so Done restarts its chain before it is compared with the
    // freshly keyed raw cipher.
    a.Done();
    EXPECT_EQ(Encode(a, kTest), Encode(raw, kTest));
}

TEST(CipherModesTest, StringStreamAndFileForms)
{
    TEnc_Blowfish bf;
    bf.InitKey("key", nullptr);
    // Strings keep their length: 7 bytes in give 7 bytes out, with no padding block.
    const std::string enc = bf.EncodeString("7 bytes");
    EXPECT_EQ(enc.size(), 7u);
    bf.Done();
    EXPECT_EQ(bf.DecodeString(enc), "7 bytes");

    // A stream longer than one 4096-byte chunk coded in place equals one buffer call.
    std::vector<uint8_t> plain(10000);
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i);
    bf.Done();
    const auto expected = Encode(bf, plain);
    TMemoryStream stream;
    stream.Write(plain.data(), static_cast<int64_t>(plain.size()));
    bf.Done();
    // A null second stream and size -1 code the whole stream in place. The 10000 bytes cross two
    // 4096-byte chunk edges (2 × 4096 + 1808), and matching one buffer call shows the chain
    // carries over between chunks.
    bf.EncodeStream(&stream, nullptr, -1);
    EXPECT_EQ(std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size()), expected);

    // Files: to another file (cut to what was written) and back in place.
    const std::string src = CreateTempFile(TempFolder(), "bfsrc");
    const std::string dst = CreateTempFile(TempFolder(), "bfdst");
    {
        std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char*>(plain.data()), 10000);
        // dst starts at 20000 bytes, twice the plaintext, so an equal read-back below proves that
        // EncodeFile cuts it to the 10000 bytes written.
        std::ofstream(dst, std::ios::binary) << std::string(20000, 'x');
    }
    bf.Done();
    bf.EncodeFile(src, dst);
    std::ifstream in(dst, std::ios::binary);
    std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, expected);
    bf.Done();
    bf.DecodeFile(dst, "  ");
    std::ifstream back(dst, std::ios::binary);
    std::vector<uint8_t> decoded((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
    EXPECT_EQ(decoded, plain);

    // Names that differ in letter case are two files: "a" is read, "A" is written.
    const std::string lower = src + "-a";
    const std::string upper = src + "-A";
    // The check that lower is unchanged and upper holds the ciphertext needs the two names to be
    // distinct files, so letter case must matter to the file system.
    std::ofstream(lower, std::ios::binary).write(reinterpret_cast<const char*>(plain.data()), 10000);
    bf.Done();
    bf.EncodeFile(lower, upper);
    std::ifstream lowerIn(lower, std::ios::binary), upperIn(upper, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(lowerIn)), std::istreambuf_iterator<char>()), plain);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(upperIn)), std::istreambuf_iterator<char>()),
              expected);
    std::remove(lower.c_str());
    std::remove(upper.c_str());

    std::remove(src.c_str());
    std::remove(dst.c_str());
    // Both files were removed just above, so opening the source fails with EFileError.
    EXPECT_THROW(bf.EncodeFile(src, dst), EFileError);
}

} // namespace
