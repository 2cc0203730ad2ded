// How hard a password is to guess: the entropy in bits that the zxcvbn estimator gives it (it
// knows common passwords, words, keyboard runs, repeats, sequences and dates), and one of five
// levels for people to read. The desktop program shows it under password fields; the
// command-line tool uses the same judgement. A login password is held to a higher mark than an
// entry's, because a copy of the box can be attacked offline.
#pragma once

#include "platform/SecretString.h"

#include <string>

enum TPwdStrengthLevel {
    psNone,       // no password
    psVeryWeak,   // below 28 bits: guessed online in little time
    psWeak,       // below 40 bits
    psFair,       // below 60 bits
    psStrong,     // below 80 bits
    psVeryStrong  // 80 bits and more
};

struct TPwdStrength {
    double Bits = 0;
    TPwdStrengthLevel Level = psNone;
};

// The estimate for a UTF-8 password; the estimator keeps nothing of it. Raises nothing.
TPwdStrength EstimatePwdStrength(const char* Password);
TPwdStrength EstimatePwdStrength(const std::string& Password);
TPwdStrength EstimatePwdStrength(const TSecretString& Password);

// The level for an entropy: psNone only for an empty password.
TPwdStrengthLevel PwdStrengthLevel(double Bits, bool Empty);

// The estimator's score 0 to 4 by the guesses an entropy stands for (2^Bits): below 10^3, 10^6,
// 10^8, 10^10 guesses, and above.
int PwdGuessScore(double Bits);

// The level's word: "很弱", "弱", "一般", "强", "很强"; "" for psNone.
const char* PwdStrengthWord(TPwdStrengthLevel Level);

// A login password below this estimate is weak: the check a box stores of it is a fast digest
// without salt, so whoever has a copy of the file can try guesses offline as fast as the hardware
// goes, with no limit on attempts.
inline constexpr double kStrongLoginBits = 60;

// How long such offline guessing takes to reach a password of Bits (2^Bits guesses) at ten
// billion guesses a second, what one graphics card does against a fast digest. Seconds.
double OfflineGuessSeconds(double Bits);
