// An entry's one-time setting: the standard key URI (otpauth://totp/… or otpauth://hotp/…) kept as
// a line of the entry's comments, so the box's records need no field of their own. The secret is
// a password in all but name: it lives in secure memory and the URI text is wiped after use.
#pragma once

#include "platform/Exception.h"
#include "platform/SecretString.h"

#include <cstdint>
#include <string>
#include <string_view>

enum TOtpKind { okTotp, okHotp };
enum TOtpAlgorithm { oaSha1, oaSha256, oaSha512 };

// What is wrong with a key URI; each has an English and a Chinese text.
enum TOtpFault {
    ofNotUri,       // does not start with otpauth://
    ofKind,         // neither totp nor hotp
    ofTooLong,      // longer than kMaxOtpUri
    ofEncoding,     // a broken %-escape or a character a URI cannot hold
    ofNoSecret,     // no secret parameter
    ofSecret,       // the secret is not base32, or is too short or too long
    ofAlgorithm,    // not SHA1, SHA256 or SHA512
    ofDigits,       // not 6, 7 or 8
    ofPeriod,       // not a whole number of seconds from 1 to 86400
    ofCounter,      // missing (hotp) or not a whole number that fits
    ofDuplicate,    // a parameter given twice
};

// The English text, for the tool; the Chinese, for the window. Never raises.
std::string OtpFaultText(TOtpFault Fault);
std::string OtpFaultTextZh(TOtpFault Fault);

// A key URI that cannot be used; Message() is the English text with the fault's detail.
class EOtpUriError : public Exception {
public:
    EOtpUriError(TOtpFault Fault, const std::string& Detail);
    TOtpFault Fault() const { return FFault; }

private:
    TOtpFault FFault;
};

// Longest key URI read: generous for any real secret and label, small enough to bound the work.
constexpr std::size_t kMaxOtpUri = 2048;
// Secret bytes accepted (RFC 4226 asks for at least 128 bits; older services give 80).
constexpr std::size_t kMinOtpSecret = 10;
constexpr std::size_t kMaxOtpSecret = 128;

struct TOtpSetting {
    TOtpKind Kind = okTotp;
    TSecretString Secret; // the key's bytes (decoded from base32)
    std::string Issuer;   // from the issuer parameter, else the label's prefix
    std::string Account;  // the label without its issuer prefix
    TOtpAlgorithm Algorithm = oaSha1;
    int Digits = 6;
    int Period = 30;      // seconds, totp only
    uint64_t Counter = 0; // the next counter value, hotp only
};

// Reads a key URI (letter case of the scheme, kind and algorithm does not matter; white space
// around it is ignored). Raises EOtpUriError naming what is wrong.
TOtpSetting ParseOtpUri(std::string_view Uri);
// The key URI of Setting: label "Issuer:Account", the secret in base32 without padding, and only
// the parameters that differ from the defaults. Never raises but memory exhaustion.
TSecretString FormatOtpUri(const TOtpSetting& Setting);
// What a person pastes: a key URI (checked and kept as given) or a bare base32 secret (spaces and
// letter case do not matter), which becomes a SHA1, 6-digit, 30-second totp URI labelled with
// Issuer and Account. Raises EOtpUriError for anything else.
TSecretString OtpUriFromInput(std::string_view Input, const std::string& Issuer, const std::string& Account);
// Uri with its counter parameter one higher (hotp, after a code was used). Every other byte stays
// as it was. Raises EOtpUriError when Uri is not a valid hotp URI or the counter would overflow.
TSecretString WithNextCounter(std::string_view Uri);
