// The browser link's keys and its box construction: X25519 key pairs and crypto_box_easy
// (X25519, XSalsa20, Poly1305) from libsodium. Binary values travel as standard base64 with
// padding. Secret keys and opened plaintexts live in secure memory and are wiped when released.
#pragma once

#include "platform/SecretString.h"

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kLinkKeyBytes = 32;
inline constexpr std::size_t kLinkNonceBytes = 24;

struct TLinkKeyPair {
    std::string Public;  // kLinkKeyBytes bytes
    TSecretString Secret; // kLinkKeyBytes bytes
};

// Makes libsodium ready (once per process). Raises Exception when it cannot start.
void RequireSodium();

// A fresh key pair. Raises Exception when libsodium cannot start.
TLinkKeyPair NewLinkKeyPair();
// The pair of a stored secret key. Raises Exception when Secret is not kLinkKeyBytes bytes.
TLinkKeyPair LinkKeyPairOf(std::string_view Secret);
// kLinkNonceBytes random bytes. Raises Exception when libsodium cannot start.
std::string NewLinkNonce();

// Plain sealed with OwnSecret to PeerPublic under Nonce: the ciphertext (16 bytes longer).
// Raises Exception when a key or the nonce has the wrong size.
std::string SealLinkBox(std::string_view Plain, std::string_view Nonce, std::string_view PeerPublic,
                        std::string_view OwnSecret);
// Opens Box sealed by PeerPublic to OwnSecret under Nonce into Plain. False (Plain empty) when a
// size is wrong or the box was not sealed by that pair (tampered, truncated, other keys).
bool OpenLinkBox(std::string_view Box, std::string_view Nonce, std::string_view PeerPublic,
                 std::string_view OwnSecret, TSecretString& Plain);

// Standard base64 with padding.
std::string LinkBase64(std::string_view Data);
// Decodes standard base64 with padding; false (Bytes empty) for anything else.
bool LinkFromBase64(std::string_view Text, std::string& Bytes);
