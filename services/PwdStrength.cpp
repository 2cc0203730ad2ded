/*
 * Turns a password into an entropy estimate and a level, and maps entropies to a score, a word and
 * an offline guessing time. All three EstimatePwdStrength overloads end in the const char* one,
 * which is the only caller of the estimator.
 */
#include "services/PwdStrength.h"

#include <zxcvbn.h>

#include <cmath>

TPwdStrengthLevel PwdStrengthLevel(double Bits, bool Empty)
{
    if (Empty)
        return psNone;
    // Each bound is exclusive from below: 27.9 bits is psVeryWeak, 28 is psWeak, 45 is psFair.
    if (Bits < 28)
        return psVeryWeak;
    if (Bits < 40)
        return psWeak;
    if (Bits < 60)
        return psFair;
    if (Bits < 80)
        return psStrong;
    return psVeryStrong;
}

TPwdStrength EstimatePwdStrength(const char* Password)
{
    TPwdStrength result;
    // An empty text gives Bits 0 and psNone without calling the estimator.
    if (*Password == '\0')
        return result;
    // The estimator works on its own stack buffers and keeps nothing after it returns.
    result.Bits = ZxcvbnMatch(Password, nullptr, nullptr);
    result.Level = PwdStrengthLevel(result.Bits, false);
    return result;
}

TPwdStrength EstimatePwdStrength(const std::string& Password)
{
    return EstimatePwdStrength(Password.c_str());
}

TPwdStrength EstimatePwdStrength(const TSecretString& Password)
{
    return EstimatePwdStrength(Password.c_str());
}

int PwdGuessScore(double Bits)
{
    // Example: 40 bits are 12.04 in log10 guesses, so score 4; 20 bits are 6.02, so score 2.
    const double log10Guesses = Bits * 0.30102999566398120; // log10(2)
    if (log10Guesses < 3)
        return 0;
    if (log10Guesses < 6)
        return 1;
    if (log10Guesses < 8)
        return 2;
    if (log10Guesses < 10)
        return 3;
    return 4;
}

const char* PwdStrengthWord(TPwdStrengthLevel Level)
{
    switch (Level) {
    case psVeryWeak:
        return "很弱";
    case psWeak:
        return "弱";
    case psFair:
        return "一般";
    case psStrong:
        return "强";
    case psVeryStrong:
        return "很强";
    case psNone:
        break;
    }
    return "";
}

double OfflineGuessSeconds(double Bits)
{
    constexpr double kGuessesPerSecond = 1e10;
    // Example: 60 bits take 2^60 / 1e10, about 1.15e8 seconds, or some three and a half years.
    return std::exp2(Bits) / kGuessesPerSecond;
}
