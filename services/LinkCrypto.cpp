/*
 * Wraps libsodium for the browser link: key pairs, random nonces, authenticated boxes and base64.
 * Each public function calls RequireSodium first, so any of them may be the first libsodium use in
 * the process. Sealing and key derivation raise Exception on a wrong key or nonce size. Opening
 * and decoding handle what a browser sent, so they report false and leave their output empty
 * instead.
 */
#include "services/LinkCrypto.h"

#include "platform/Exception.h"
#include "platform/Wipe.h"

#include <sodium.h>

#include <vector>

namespace {

const unsigned char* Bytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

void RequireSize(std::string_view Value, std::size_t Size, const char* What)
{
    if (Value.size() != Size)
        throw Exception(std::string("The browser link's ") + What + " has the wrong size");
}

} // namespace

void RequireSodium()
{
    // sodium_init returns 0 on the first start and 1 when already started, so only a negative
    // result is a failure.
    if (::sodium_init() < 0)
        throw Exception("The cryptography library could not start");
}

TLinkKeyPair NewLinkKeyPair()
{
    RequireSodium();
    unsigned char secret[kLinkKeyBytes];
    ::randombytes_buf(secret, sizeof secret);
    // The public half is derived through LinkKeyPairOf, then the stack copy is zeroed so the
    // secret remains only in the pair's secure string.
    TLinkKeyPair pair = LinkKeyPairOf(std::string_view(reinterpret_cast<const char*>(secret), sizeof secret));
    ::sodium_memzero(secret, sizeof secret);
    return pair;
}

TLinkKeyPair LinkKeyPairOf(std::string_view Secret)
{
    RequireSodium();
    RequireSize(Secret, kLinkKeyBytes, "secret key");
    TLinkKeyPair pair;
    // crypto_scalarmult_base writes the X25519 public key for the secret into these 32 bytes.
    pair.Public.resize(kLinkKeyBytes);
    ::crypto_scalarmult_base(reinterpret_cast<unsigned char*>(pair.Public.data()), Bytes(Secret));
    pair.Secret = TSecretString(Secret);
    return pair;
}

std::string NewLinkNonce()
{
    RequireSodium();
    std::string nonce(kLinkNonceBytes, '\0');
    ::randombytes_buf(nonce.data(), nonce.size());
    return nonce;
}

std::string SealLinkBox(std::string_view Plain, std::string_view Nonce, std::string_view PeerPublic,
                        std::string_view OwnSecret)
{
    RequireSodium();
    RequireSize(Nonce, kLinkNonceBytes, "nonce");
    RequireSize(PeerPublic, kLinkKeyBytes, "public key");
    RequireSize(OwnSecret, kLinkKeyBytes, "secret key");
    // The ciphertext is the plaintext plus a 16-byte authenticator: 100 bytes sealed give 116.
    std::string box(Plain.size() + crypto_box_MACBYTES, '\0');
    if (::crypto_box_easy(reinterpret_cast<unsigned char*>(box.data()), Bytes(Plain), Plain.size(), Bytes(Nonce),
                          Bytes(PeerPublic), Bytes(OwnSecret)) != 0)
        throw Exception("The browser link could not seal a message");
    return box;
}

bool OpenLinkBox(std::string_view Box, std::string_view Nonce, std::string_view PeerPublic,
                 std::string_view OwnSecret, TSecretString& Plain)
{
    // Cleared first, so every false return below leaves Plain empty.
    Plain.Clear();
    RequireSodium();
    if (Box.size() < crypto_box_MACBYTES || Nonce.size() != kLinkNonceBytes || PeerPublic.size() != kLinkKeyBytes ||
        OwnSecret.size() != kLinkKeyBytes)
        return false;
    // Opened into secure memory: the plaintext holds passwords.
    TSecretString buffer(std::string(Box.size() - crypto_box_MACBYTES, '\0'));
    auto* out = reinterpret_cast<unsigned char*>(const_cast<char*>(buffer.data()));
    if (::crypto_box_open_easy(out, Bytes(Box), Box.size(), Bytes(Nonce), Bytes(PeerPublic), Bytes(OwnSecret)) != 0)
        return false;
    // Plain receives the text only after the authenticator checked out. On failure the secure
    // buffer is released with whatever was written into it.
    Plain = std::move(buffer);
    return true;
}

std::string LinkBase64(std::string_view Data)
{
    RequireSodium();
    constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
    // The length includes the terminating zero: 32 bytes give 44 characters plus one, 45, which is
    // cut back to 44 below.
    std::string text(sodium_base64_ENCODED_LEN(Data.size(), variant), '\0');
    ::sodium_bin2base64(text.data(), text.size(), Bytes(Data), Data.size(), variant);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

bool LinkFromBase64(std::string_view Text, std::string& Out)
{
    Out.clear();
    RequireSodium();
    // At most three bytes come from four characters, and the extra three cover a length that is no
    // multiple of four. For example, 44 characters allow 36 bytes.
    std::string bytes(Text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // No characters are ignored, and end must reach the end of Text, so characters left after a
    // valid encoding fail the decode too.
    if (::sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), Text.data(), Text.size(),
                            nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != Text.data() + Text.size()) {
        WipeString(bytes);
        return false;
    }
    bytes.resize(length);
    Out = std::move(bytes);
    return true;
}
