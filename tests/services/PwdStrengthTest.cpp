/*
 * Checks the password strength estimate. It covers the levels given to known passwords, the bit
 * thresholds between levels with the word for each level, and the offline guessing time used to
 * judge a login password.
 */
#include "services/PwdStrength.h"

#include <gtest/gtest.h>

namespace {

TEST(PwdStrengthTest, KnownPasswordsGetTheirLevels)
{
    struct {
        const char* Password;
        TPwdStrengthLevel Level;
    } const cases[] = {
        {"", psNone},
        {"password", psVeryWeak},    // a common password
        {"aaaaaaaaaaaa", psVeryWeak}, // a repeat
        {"Summer2019", psVeryWeak},  // a word and a year
        {"k8Fqz2", psWeak},
        {"Tr0ub4dor&3", psFair},
        {"correct horse battery staple", psStrong},
        {"xK9#mQ2$vL7@pR4!", psVeryStrong},
    };
    for (const auto& c : cases) {
        const TPwdStrength s = EstimatePwdStrength(c.Password);
        // Prints the bits on failure, so a changed level shows how far the estimate moved.
        EXPECT_EQ(s.Level, c.Level) << c.Password << " " << s.Bits;
    }
    EXPECT_EQ(EstimatePwdStrength("").Bits, 0);
    // Longer random text never rates lower.
    EXPECT_LT(EstimatePwdStrength("xK9#mQ2$").Bits, EstimatePwdStrength("xK9#mQ2$vL7@pR4!").Bits);
}

TEST(PwdStrengthTest, LevelBoundariesAndWords)
{
    struct {
        double Bits;
        TPwdStrengthLevel Level;
        const char* Word;
    } const cases[] = {
        {0, psVeryWeak, "很弱"}, {27.9, psVeryWeak, "很弱"}, {28, psWeak, "弱"},        {39.9, psWeak, "弱"},
        {40, psFair, "一般"},    {59.9, psFair, "一般"},     {60, psStrong, "强"},      {79.9, psStrong, "强"},
        {80, psVeryStrong, "很强"}, {300, psVeryStrong, "很强"},
    };
    // The thresholds are 28, 40, 60 and 80 bits, and each is checked on both sides. Below 28 is
    // very weak and 80 or more is very strong.
    for (const auto& c : cases) {
        EXPECT_EQ(PwdStrengthLevel(c.Bits, false), c.Level) << c.Bits;
        EXPECT_STREQ(PwdStrengthWord(c.Level), c.Word);
    }
    // With the second argument true, the level is psNone whatever the bits, and its word is empty.
    EXPECT_EQ(PwdStrengthLevel(100, true), psNone);
    EXPECT_STREQ(PwdStrengthWord(psNone), "");
}

TEST(PwdStrengthTest, OfflineGuessingTimeForALoginPassword)
{
    // Ten billion guesses a second: 40 bits fall in under two minutes, the 60 asked of a login
    // password hold for years.
    EXPECT_NEAR(OfflineGuessSeconds(40), 109.95, 0.01);
    // At 1e10 guesses a second, 2^60 takes about 1.153e8 seconds, or 3.65 years of 31,557,600
    // seconds. Likewise 2^40 gives the 109.95 seconds above, so the whole key space is counted.
    EXPECT_NEAR(OfflineGuessSeconds(60) / (365.25 * 86400), 3.65, 0.01);
    // Ties the estimate to kStrongLoginBits: the fair example falls short and the passphrase
    // reaches it.
    EXPECT_LT(EstimatePwdStrength("Tr0ub4dor&3").Bits, kStrongLoginBits);
    EXPECT_GE(EstimatePwdStrength("correct horse battery staple").Bits, kStrongLoginBits);
}

} // namespace
