/*
 * Tests the link's public-key boxes, key pairs, base64 and pairing codes. Each test gets fresh
 * server and client key pairs and a nonce. A box sealed with the server's public key and the
 * client's secret key must open with the client's public key and the server's secret key, and must
 * fail for any other key, any other nonce or any altered byte.
 */
#include "services/LinkCrypto.h"
#include "services/PairingCode.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

// Returns 32 consecutive byte values starting at From; for example, From 32 gives 32 through 63.
// These serve as fixed keys so the pairing codes are reproducible.
std::string Bytes(int From)
{
    std::string s(32, '\0');
    for (int i = 0; i < 32; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>(From + i);
    return s;
}

class LinkCryptoTest : public ::testing::Test {
protected:
    TLinkKeyPair FServer = NewLinkKeyPair();
    TLinkKeyPair FClient = NewLinkKeyPair();
    std::string FNonce = NewLinkNonce();
};

TEST_F(LinkCryptoTest, SealedBoxOpensOnlyForTheRightPairAndIntact)
{
    const std::string plain = R"({"action":"logins","url":"https://example.com/"})";
    const std::string box = SealLinkBox(plain, FNonce, FServer.Public, FClient.Secret);
    // The box is exactly 16 bytes longer than the plaintext, which is its authentication tag. The
    // plaintext itself is not visible in it.
    EXPECT_EQ(box.size(), plain.size() + 16);
    EXPECT_EQ(box.find("logins"), std::string::npos);

    TSecretString opened;
    ASSERT_TRUE(OpenLinkBox(box, FNonce, FClient.Public, FServer.Secret, opened));
    EXPECT_EQ(opened.str(), plain);

    const TLinkKeyPair stranger = NewLinkKeyPair();
    std::string tampered = box;
    // Flipping a single bit inside the box must be enough to make opening fail.
    tampered[5] ^= 1;
    std::string otherNonce = FNonce;
    otherNonce[0] ^= 1;
    struct TCase {
        const char* What;
        std::string Box, Nonce, Peer;
    } cases[] = {
        {"wrong sender key", box, FNonce, stranger.Public},
        {"tampered", tampered, FNonce, FClient.Public},
        {"truncated", box.substr(0, box.size() - 1), FNonce, FClient.Public},
        {"shorter than its tag", box.substr(0, 10), FNonce, FClient.Public},
        {"other nonce", box, otherNonce, FClient.Public},
        {"short nonce", box, FNonce.substr(1), FClient.Public},
    };
    for (const TCase& c : cases) {
        // The output starts non-empty so the test also checks that a failed open clears it.
        TSecretString out("left over");
        EXPECT_FALSE(OpenLinkBox(c.Box, c.Nonce, c.Peer, FServer.Secret, out)) << c.What;
        EXPECT_TRUE(out.empty()) << c.What;
    }
    // Not for a third party's secret key either.
    TSecretString out;
    EXPECT_FALSE(OpenLinkBox(box, FNonce, FClient.Public, stranger.Secret, out));
}

TEST_F(LinkCryptoTest, StoredSecretGivesTheSamePublicKey)
{
    // Rebuilding the pair from a stored secret alone yields the same public key.
    const TLinkKeyPair again = LinkKeyPairOf(FServer.Secret);
    EXPECT_EQ(again.Public, FServer.Public);
    // A secret of the wrong length throws instead of yielding a key.
    EXPECT_THROW(LinkKeyPairOf("short"), Exception);
}

TEST(LinkBase64Test, StandardAlphabetWithPaddingOnly)
{
    EXPECT_EQ(LinkBase64(std::string("\xfb\xff", 2)), "+/8=");
    std::string bytes;
    ASSERT_TRUE(LinkFromBase64("+/8=", bytes));
    EXPECT_EQ(bytes, std::string("\xfb\xff", 2));
    // The rejected inputs are the URL-safe alphabet, missing padding, trailing data, an embedded
    // space and padding alone. Each failure leaves the output empty.
    for (const char* bad : {"-_8=", "+/8", "+/8=x", "a b=", "===="}) {
        EXPECT_FALSE(LinkFromBase64(bad, bytes)) << bad;
        EXPECT_TRUE(bytes.empty());
    }
}

// Codes computed with another SHA-256 implementation.
TEST(PairingCodeTest, SixDigitsFromTheDigestOfBothKeys)
{
    EXPECT_EQ(PairingCode(Bytes(0), Bytes(32)), "018604");
    EXPECT_EQ(PairingCode(Bytes(32), Bytes(0)), "583212"); // the order matters
    EXPECT_EQ(PairingCode(std::string(32, '\0'), std::string(32, '\0')), "296194");
    std::string small(32, '\0');
    small[31] = 44;
    EXPECT_EQ(PairingCode(Bytes(0), small), "006307"); // zero-padded
}

} // namespace
