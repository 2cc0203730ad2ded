// One-time settings: the published RFC 6238 and RFC 4226 vectors through our key URIs, the
// malformed URIs each answered by name, and the comments line that holds the setting.
#include "boxdata/OtpCode.h"
#include "boxdata/OtpLine.h"
#include "boxdata/OtpSetting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The RFC 6238 seeds in base32: 20, 32 and 64 bytes of "1234567890" repeated.
const char* kSeed20 = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
// kSeed32 goes only with SHA256 and kSeed64 only with SHA512 in the vector test, because each
// column of the RFC table matches only its own seed length.
const char* kSeed32 = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA";
const char* kSeed64 =
    "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA";

// Builds a minimal key URI with the fixed label "Test:alice". Extra is appended raw, so callers
// start it with "&". For example, Uri("totp", kSeed20, "SHA1", 6) ends in
// "&algorithm=SHA1&digits=6".
std::string Uri(const char* Kind, const char* Seed, const char* Algorithm, int Digits, const std::string& Extra = "")
{
    return std::string("otpauth://") + Kind + "/Test:alice?secret=" + Seed + "&algorithm=" + Algorithm +
           "&digits=" + std::to_string(Digits) + Extra;
}

// The last Digits digits: a shorter code is the same truncated value modulo a smaller power of ten.
std::string Last(const std::string& Code, int Digits)
{
    // Code must hold at least Digits characters, or the unsigned subtraction wraps. For example,
    // Last("94287082", 6) is "287082".
    return Code.substr(Code.size() - std::size_t(Digits));
}

// Each row gives the 8-digit codes at one Unix time. The 6- and 7-digit runs compare against the
// tails of those codes.
TEST(OtpCodeTest, Rfc6238AppendixBForEveryAlgorithmAndDigitCount)
{
    struct TRow {
        int64_t Time;
        const char* Sha1;
        const char* Sha256;
        const char* Sha512;
    };
    // Time is int64_t because the last row, 20000000000, does not fit in 32 bits.
    const TRow rows[] = {
        {59, "94287082", "46119246", "90693936"},
        {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"},
        {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"},
        {20000000000, "65353130", "77737706", "47863826"},
    };
    for (int digits = 6; digits <= 8; ++digits)
        for (const TRow& r : rows) {
            // The three expectations share one loop body, so the trace names the time and digit
            // count of any failing check.
            SCOPED_TRACE("T=" + std::to_string(r.Time) + " digits=" + std::to_string(digits));
            // A URI with no period parameter must step every 30 seconds for these RFC times to
            // match.
            EXPECT_EQ(OtpCodeAt(ParseOtpUri(Uri("totp", kSeed20, "SHA1", digits)), r.Time).Code, Last(r.Sha1, digits));
            EXPECT_EQ(OtpCodeAt(ParseOtpUri(Uri("totp", kSeed32, "SHA256", digits)), r.Time).Code, Last(r.Sha256, digits));
            EXPECT_EQ(OtpCodeAt(ParseOtpUri(Uri("totp", kSeed64, "SHA512", digits)), r.Time).Code, Last(r.Sha512, digits));
        }
}

TEST(OtpCodeTest, TimeStepsAndSecondsLeft)
{
    // With the default 30-second step, T=59 is step floor(59/30)=1, which covers 30..59 and ends
    // at (1+1)*30=60.
    const TOtpSetting s30 = ParseOtpUri(Uri("totp", kSeed20, "SHA1", 8));
    const TOtpCode at59 = OtpCodeAt(s30, 59);
    EXPECT_EQ(at59.ValidUntil, 60);
    EXPECT_EQ(OtpSecondsLeft(at59, 59), 1);
    // At T=61, past ValidUntil, the seconds left stop at 0 rather than going negative.
    EXPECT_EQ(OtpSecondsLeft(at59, 61), 0);
    // T=30 and T=59 both fall in step 1, so their codes must agree.
    EXPECT_EQ(OtpCodeAt(s30, 30).Code, at59.Code); // the same step
    EXPECT_NE(OtpCodeAt(s30, 60).Code, at59.Code);
    // A 60-second period halves the step count: T=59 with period 60 is step 0, as T=29 with 30.
    const TOtpSetting s60 = ParseOtpUri(Uri("totp", kSeed20, "SHA1", 8, "&period=60"));
    // floor(59/60)=0 and floor(29/30)=0, so both settings compute the code of step 0.
    EXPECT_EQ(OtpCodeAt(s60, 59).Code, OtpCodeAt(s30, 29).Code);
    EXPECT_EQ(OtpCodeAt(s60, 59).ValidUntil, 60);
    // The clock the window and the tool show codes for can be faked, and given back.
    SetOtpClock([] { return int64_t(59); });
    EXPECT_EQ(OtpClockNow(), 59);
    SetOtpClock({});
    EXPECT_GT(OtpClockNow(), int64_t(1700000000));
}

TEST(OtpCodeTest, Rfc4226AppendixDForEveryDigitCount)
{
    // The truncated values of counts 0 to 9 (before taking them modulo a power of ten).
    const char* values[] = {"1284755224", "1094287082", "0137359152", "1726969429", "1640338314",
                            "0868254676", "1918287922", "0082162583", "0673399871", "0645520489"};
    // A hotp setting ignores the time and codes its counter. For example, count 0 at 6 digits
    // takes "1284755224" down to "755224".
    for (int digits = 6; digits <= 8; ++digits)
        for (int count = 0; count < 10; ++count) {
            const TOtpSetting s =
                ParseOtpUri(Uri("hotp", kSeed20, "SHA1", digits, "&counter=" + std::to_string(count)));
            EXPECT_EQ(OtpCodeAt(s, 123456789).Code, Last(values[count], digits)) << count << " " << digits;
            // A counter-based code has no end time, so ValidUntil is 0.
            EXPECT_EQ(OtpCodeAt(s, 0).ValidUntil, 0);
        }
    // The other algorithms count the same way: counter N equals the time-based code of step N.
    const TOtpSetting h = ParseOtpUri(Uri("hotp", kSeed32, "SHA256", 8, "&counter=38004"));
    // With the default 30-second period, time 38004*30=1140120 is exactly step 38004. This ties
    // the hotp counter to the totp step for SHA256.
    EXPECT_EQ(OtpCodeAt(h, 0).Code, OtpCodeAt(ParseOtpUri(Uri("totp", kSeed32, "SHA256", 8)), 38004 * 30).Code);
}

TEST(OtpSettingTest, ReadsEveryPartOfAKeyUri)
{
    // Several inputs are accepted here: surrounding spaces, an upper-case scheme and kind, a
    // lower-case secret and algorithm name, a percent-encoded label with a space after the colon,
    // and the unknown parameter "image".
    const TOtpSetting s = ParseOtpUri("  OTPAUTH://TOTP/Example%20Co:%20alice%40example.com?secret=jbakq3syrdoz7pza"
                                      "&issuer=Example%20Co&algorithm=sha512&digits=7&period=45&image=x  ");
    EXPECT_EQ(s.Kind, okTotp);
    EXPECT_EQ(s.Issuer, "Example Co");
    // The encoded space after the label's colon is dropped from the account.
    EXPECT_EQ(s.Account, "alice@example.com");
    EXPECT_EQ(s.Secret.str(), "Hello!\xde\xad\xbe\xef");
    EXPECT_EQ(s.Algorithm, oaSha512);
    EXPECT_EQ(s.Digits, 7);
    EXPECT_EQ(s.Period, 45);
    // Written back and read again, nothing changes.
    const TOtpSetting again = ParseOtpUri(FormatOtpUri(s).str());
    EXPECT_EQ(again.Secret, s.Secret);
    EXPECT_EQ(again.Issuer, s.Issuer);
    EXPECT_EQ(again.Account, s.Account);
    EXPECT_EQ(again.Algorithm, s.Algorithm);
    EXPECT_EQ(again.Digits, s.Digits);
    EXPECT_EQ(again.Period, s.Period);
    // Formatting writes a canonical form. It uses a lower-case scheme, an upper-case secret and
    // algorithm name, and "%20" but a literal "@". It drops the unknown "image" parameter.
    EXPECT_EQ(FormatOtpUri(s).str(), "otpauth://totp/Example%20Co:alice@example.com?secret=JBFHX9CSUMMI2IFV"
                                     "&issuer=Example%20Co&algorithm=SHA512&digits=7&period=45");
}

TEST(OtpSettingTest, MalformedUrisAreNamed)
{
    // ok is 16 base32 characters, that is 16*5/8 = 10 bytes, long enough to pass the key-size
    // check. Each case below breaks a single rule, so exactly one fault is expected.
    const std::string ok = "secret=GEZDGNBVGY3TQOJQ";
    struct TCase {
        std::string Uri;
        TOtpFault Fault;
    };
    // A counter equal to the int64 maximum is refused even though it fits. Repeating a parameter
    // is refused even with the same value.
    const TCase cases[] = {
        {"https://totp/x?" + ok, ofNotUri},
        {"otpauth://motp/x?" + ok, ofKind},
        {"otpauth://totp/x?" + ok + "&issuer=" + std::string(3000, 'a'), ofTooLong},
        {"otpauth://totp/x%2?" + ok, ofEncoding},
        {"otpauth://totp/x%zz?" + ok, ofEncoding},
        {"otpauth://totp/x?issuer=a\tb&" + ok, ofEncoding},
        {"otpauth://totp/x", ofNoSecret},
        {"otpauth://totp/x?issuer=a", ofNoSecret},
        {"otpauth://totp/x?secret=", ofSecret},
        {"otpauth://totp/x?secret=GEZ1GNBV", ofSecret},       // 1 is not base32
        {"otpauth://totp/x?secret=GEZDGNBV", ofSecret},       // 5 bytes: too short a key
        {"otpauth://totp/x?secret=" + std::string(208, 'A'), ofSecret}, // 130 bytes
        {"otpauth://totp/x?" + ok + "&algorithm=MD5", ofAlgorithm},
        {"otpauth://totp/x?" + ok + "&digits=5", ofDigits},
        {"otpauth://totp/x?" + ok + "&digits=9", ofDigits},
        {"otpauth://totp/x?" + ok + "&digits=six", ofDigits},
        {"otpauth://totp/x?" + ok + "&period=0", ofPeriod},
        {"otpauth://totp/x?" + ok + "&period=-30", ofPeriod},
        {"otpauth://totp/x?" + ok + "&period=86401", ofPeriod},
        {"otpauth://hotp/x?" + ok, ofCounter},
        {"otpauth://hotp/x?" + ok + "&counter=", ofCounter},
        {"otpauth://hotp/x?" + ok + "&counter=99999999999999999999", ofCounter},
        {"otpauth://hotp/x?" + ok + "&counter=9223372036854775807", ofCounter},
        {"otpauth://totp/x?" + ok + "&" + ok, ofDuplicate},
        {"otpauth://totp/x?" + ok + "&digits=6&digits=8", ofDuplicate},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Uri.substr(0, 80));
        try {
            ParseOtpUri(c.Uri);
            // Reaching this line means the URI was accepted, which fails the case.
            ADD_FAILURE() << "accepted";
        } catch (const EOtpUriError& e) {
            EXPECT_EQ(e.Fault(), c.Fault) << e.Message();
            // The message must contain the English fault text, and the Chinese text must exist for
            // every fault.
            EXPECT_NE(e.Message().find(OtpFaultText(c.Fault)), std::string::npos);
            EXPECT_FALSE(OtpFaultTextZh(c.Fault).empty());
        }
    }
}

TEST(OtpSettingTest, PastedInputAndCounterStep)
{
    // A bare secret, as services show it for typing, becomes a default totp URI.
    const TSecretString uri = OtpUriFromInput(" jbsw y3dp ehpk 3pxp\n", "Bank", "bob");
    // Spaces and the newline are stripped and the secret is upper-cased. The label and issuer come
    // from the arguments; algorithm, digits and period are left to their defaults.
    EXPECT_EQ(uri.str(), "otpauth://totp/Bank:bob?secret=JBFHX9CSUMMI2IFV&issuer=Bank");
    // A URI is checked and kept as given.
    const std::string given = "otpauth://hotp/x?counter=7&secret=GEZDGNBVGY3TQOJQ&image=a%20b";
    // A URI is returned byte for byte: its parameter order, unknown parameters and encoding are
    // kept.
    EXPECT_EQ(OtpUriFromInput(given, "I", "A").str(), given);
    EXPECT_THROW(OtpUriFromInput("not a secret!", "I", "A"), EOtpUriError);
    // A URI input is parsed too, so a bad secret throws rather than being stored.
    EXPECT_THROW(OtpUriFromInput("otpauth://totp/x?secret=!!", "I", "A"), EOtpUriError);
    // Only the counter's value changes, also across a digit more.
    EXPECT_EQ(WithNextCounter(given).str(), "otpauth://hotp/x?counter=8&secret=GEZDGNBVGY3TQOJQ&image=a%20b");
    // The counter parameter is matched whatever its letter case, and its spelling is kept. 99
    // becomes 100 without touching the rest.
    EXPECT_EQ(WithNextCounter("otpauth://hotp/x?secret=GEZDGNBVGY3TQOJQ&Counter=99").str(),
              "otpauth://hotp/x?secret=GEZDGNBVGY3TQOJQ&Counter=100");
    EXPECT_THROW(WithNextCounter("otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ"), EOtpUriError);
    // 9223372036854775806 + 1 is the int64 maximum, which parsing refuses, so the step throws.
    EXPECT_THROW(WithNextCounter("otpauth://hotp/x?secret=GEZDGNBVGY3TQOJQ&counter=9223372036854775806"),
                 EOtpUriError);
}

TEST(OtpLineTest, FindsReplacesAndRemovesTheSettingLine)
{
    const std::string uri = "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ";
    struct TCase {
        std::string Comments;
        std::string Without;  // the comments without the setting line
        std::string Replaced; // with the setting line set to "otpauth://N"
    };
    const TCase cases[] = {
        {"", "", "otpauth://N"},
        {"note", "note", "otpauth://N\r\nnote"},
        {"a\nb", "a\nb", "otpauth://N\na\nb"},
        {uri, "", "otpauth://N"},
        {uri + "\r\nnote", "note", "otpauth://N\r\nnote"},
        {"note\r\n" + uri, "note", "note\r\notpauth://N"},
        {"a\n  " + uri + "\nb", "a\nb", "a\notpauth://N\nb"},
        {"a\r\nOTPAUTH://hotp/y\r\n" + uri, "a\r\n" + uri, "a\r\notpauth://N\r\n" + uri},
        {"see otpauth://totp/x inline", "see otpauth://totp/x inline", "otpauth://N\r\nsee otpauth://totp/x inline"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Comments);
        EXPECT_EQ(WithoutOtpLine(c.Comments), c.Without);
        EXPECT_EQ(WithOtpLine(c.Comments, "otpauth://N"), c.Replaced);
        // Setting an empty line is the same as removing the line.
        EXPECT_EQ(WithOtpLine(c.Comments, ""), c.Without);
        // Put first, the setting line is the one found, and taking it out gives back every byte
        // of the comments, a line there that starts like a setting included.
        const std::string first = WithOtpLineFirst(c.Comments, "otpauth://N");
        ASSERT_TRUE(FindOtpLine(first));
        EXPECT_EQ(FindOtpLine(first)->Text(first), "otpauth://N");
        EXPECT_EQ(WithoutOtpLine(first), c.Comments);
        EXPECT_EQ(WithOtpLineFirst(c.Comments, ""), c.Comments);
    }
}

TEST(OtpLineTest, MaskingHidesEveryKeyUriLineButNotItsLength)
{
    const std::string uri = std::string("otpauth://totp/x?secret=") + kSeed20;
    const std::pair<std::string, std::string> cases[] = {
        {"note", "note"},
        {uri, "otpauth://********"},
        {"a\r\n\t" + uri + "\r\nb", "a\r\n\totpauth://********\r\nb"},
        {"a\n" + uri + "&issuer=" + std::string(300, 'x') + "\nb\n" + uri,
         "a\notpauth://********\nb\notpauth://********"},
        {"see " + uri + " inline", "see " + uri + " inline"},
    };
    for (const auto& [comments, masked] : cases)
        EXPECT_EQ(MaskOtpLines(comments), masked) << comments;
}

TEST(OtpLineTest, EntryStatesAndHotpUse)
{
    EXPECT_EQ(ReadEntryOtp("just a note").State, osNone);
    // "1" is not a base32 letter, so the state is malformed with the secret fault rather than
    // none.
    const TEntryOtp bad = ReadEntryOtp("note\notpauth://totp/x?secret=GEZ1");
    EXPECT_EQ(bad.State, osMalformed);
    EXPECT_EQ(bad.Fault, ofSecret);
    EXPECT_NE(bad.Error.find("secret"), std::string::npos);
    const TEntryOtp good = ReadEntryOtp(std::string("otpauth://totp/x?secret=") + kSeed20 + "\nnote");
    ASSERT_EQ(good.State, osValid);
    EXPECT_EQ(good.Setting.Secret.str(), "12345678901234567890");

    std::string comments = std::string("first\r\notpauth://hotp/x?secret=") + kSeed20 + "&counter=0\r\nlast";
    // Each use returns the code of the current counter and then writes counter+1 back into the
    // comments. 755224 and 287082 are counts 0 and 1 of the RFC 4226 list, and the "\r\n" line
    // breaks survive.
    EXPECT_EQ(UseHotp(comments), "755224");
    EXPECT_EQ(UseHotp(comments), "287082");
    EXPECT_EQ(comments, std::string("first\r\notpauth://hotp/x?secret=") + kSeed20 + "&counter=2\r\nlast");
    std::string totp = std::string("otpauth://totp/x?secret=") + kSeed20;
    EXPECT_THROW(UseHotp(totp), EOtpUriError);
    std::string none = "nothing";
    // With no setting line the call throws and leaves the comments untouched.
    EXPECT_THROW(UseHotp(none), EOtpUriError);
    EXPECT_EQ(none, "nothing");
}

} // namespace
