/*
 * Computes one-time codes for both kinds through liboath's time-based generator, and supplies the
 * clock that codes are shown for, which tests can replace.
 */
#include "boxdata/OtpCode.h"

#include <liboath/oath.h>

#include <chrono>
#include <mutex>

namespace {

int Flags(TOtpAlgorithm Algorithm)
{
    // Flags 0 leaves liboath on its default HMAC-SHA1.
    switch (Algorithm) {
    case oaSha256: return OATH_TOTP_HMAC_SHA256;
    case oaSha512: return OATH_TOTP_HMAC_SHA512;
    case oaSha1: break;
    }
    return 0;
}

std::function<int64_t()>& Clock()
{
    static std::function<int64_t()> clock;
    return clock;
}

} // namespace

TOtpCode OtpCodeAt(const TOtpSetting& Setting, int64_t Now)
{
    static std::once_flag once;
    std::call_once(once, [] { oath_init(); });
    // liboath's counter-based generator knows only SHA1; its time-based one with steps of one second
    // from 0 counts exactly the moving factor, so both kinds go through it with every algorithm.
    const bool totp = Setting.Kind == okTotp;
    const int64_t moving = totp ? Now : int64_t(Setting.Counter);
    char code[16] = {};
    const int rc = oath_totp_generate2(Setting.Secret.data(), Setting.Secret.size(), time_t(moving),
                                       totp ? unsigned(Setting.Period) : 1u, 0, unsigned(Setting.Digits),
                                       Flags(Setting.Algorithm), code);
    if (rc != OATH_OK || moving < 0)
        throw EOtpUriError(ofSecret, oath_strerror(rc));
    TOtpCode out;
    out.Code = code;
    // This is the end of the current period: Now 100 with Period 30 gives (3 + 1) * 30 = 120.
    if (totp)
        out.ValidUntil = (Now / Setting.Period + 1) * Setting.Period;
    return out;
}

int OtpSecondsLeft(const TOtpCode& Code, int64_t Now)
{
    // A hotp code keeps ValidUntil 0, so it answers 0, as does a totp code already past its end.
    return Code.ValidUntil > Now ? int(Code.ValidUntil - Now) : 0;
}

int64_t OtpClockNow()
{
    // An empty function means no test clock is set, so the answer is whole seconds since the Unix
    // epoch from the system clock.
    if (Clock())
        return Clock()();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void SetOtpClock(std::function<int64_t()> Clock_)
{
    Clock() = std::move(Clock_);
}
