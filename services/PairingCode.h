// The short code both sides of a pairing show, so the user can tell that the browser asking is
// the one in front of them: six decimal digits from SHA-256(server key ‖ client key), its first
// four bytes read big-endian, modulo 1 000 000, zero-padded.
#pragma once

#include <string>
#include <string_view>

// Raises Exception when libsodium cannot start.
std::string PairingCode(std::string_view ServerKey, std::string_view ClientKey);
