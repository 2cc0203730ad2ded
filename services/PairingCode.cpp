/*
 * Hashes the server key and then the client key with libsodium's incremental SHA-256 and turns the
 * digest into the six-digit code. The order of the keys is part of the hash, so both sides must
 * pass the server key first.
 */
#include "services/PairingCode.h"

#include "services/LinkCrypto.h"

#include <sodium.h>

#include <cstdint>
#include <cstdio>

std::string PairingCode(std::string_view ServerKey, std::string_view ClientKey)
{
    RequireSodium();
    crypto_hash_sha256_state state;
    ::crypto_hash_sha256_init(&state);
    ::crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(ServerKey.data()), ServerKey.size());
    ::crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(ClientKey.data()), ClientKey.size());
    unsigned char digest[crypto_hash_sha256_BYTES];
    ::crypto_hash_sha256_final(&state, digest);
    // Big-endian: bytes 00 01 86 A0 give 100000, printed as "100000"; bytes 00 00 00 2A give
    // "000042".
    const uint32_t first = (uint32_t{digest[0]} << 24) | (uint32_t{digest[1]} << 16) | (uint32_t{digest[2]} << 8) |
                           uint32_t{digest[3]};
    char code[8];
    // The modulo keeps the value below 1000000, so six digits plus the terminator fit in code[8].
    std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(first % 1000000u));
    return code;
}
