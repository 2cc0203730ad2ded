// One-time codes of a key URI: time-based (RFC 6238) and counter-based (RFC 4226), computed by
// liboath with HMAC-SHA1, SHA256 or SHA512. The clock is the caller's, so tests can fake it.
#pragma once

#include "boxdata/OtpSetting.h"

#include <cstdint>
#include <functional>
#include <string>

struct TOtpCode {
    std::string Code;       // Digits decimal digits
    int64_t ValidUntil = 0; // totp: the Unix second the next code starts; hotp: 0 (valid until used)
};

// The code of Setting at Unix time Now (totp) or at its counter (hotp). Raises EOtpUriError when the
// library refuses the setting (it does not for what ParseOtpUri accepts).
TOtpCode OtpCodeAt(const TOtpSetting& Setting, int64_t Now);
// Seconds from Now until Code stops being valid (0 for hotp). Never raises.
int OtpSecondsLeft(const TOtpCode& Code, int64_t Now);

// The Unix time codes are shown for: the system clock, or the one tests set. Never raises.
int64_t OtpClockNow();
// Makes OtpClockNow answer Clock (an empty one brings back the system clock). For tests.
void SetOtpClock(std::function<int64_t()> Clock);
