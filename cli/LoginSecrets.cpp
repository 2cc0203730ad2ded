/*
 * Reads and vets the secrets that guard a whole box. A new login password is read and limited to
 * 64 bytes. An empty one is refused or only warned about, and any other is rated, with a weak
 * rating explained through WeakLoginText and GuessTimeText. TRecoveryOptions registers the
 * recovery options with CLI11, and Check validates them before anything is read. Answer then
 * produces the secret, either from --answer or by prompting, so AddOptions must run before parsing
 * and Check before Answer.
 */
#include "cli/LoginSecrets.h"

#include "cli/CliError.h"
#include "cli/FieldCheck.h"
#include "cli/PasswordInput.h"
#include "platform/Wipe.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>

TSecretString ReadNewLoginPassword(const std::string& Prompt, const std::string& FileName, bool AllowEmpty)
{
    TSecretString password = ReadNewPassword(Prompt);
    // The byte limit is checked before the empty test and the strength estimate, and with Secret
    // set, so a too-long password is refused without its text in the message.
    CheckTextBytes("the password", password.str(), kMaxLoginTextBytes, true);
    if (password.str().empty()) {
        if (!AllowEmpty)
            RaiseUsage(FileName + ": the password is empty; an empty password gives the box no real protection "
                                  "(give --allow-empty-password to use it anyway)");
        std::cerr << "zembrix-cli: warning: " << FileName
                  << ": the box has the empty password: anybody who has the file can open it; it has no real "
                     "protection\n";
        return password;
    }
    const TPwdStrength strength = EstimatePwdStrength(password);
    // A weak password is still accepted; the only effect is a warning on stderr.
    if (strength.Bits < kStrongLoginBits)
        std::cerr << "zembrix-cli: warning: " << FileName << ": the new password is weak for a login password: "
                  << WeakLoginText(strength) << "; 60 bits or more are advised (zembrix-cli estimate rates one)\n";
    return password;
}

const char* StrengthWordEn(TPwdStrengthLevel Level)
{
    static const char* const kWords[] = {"none", "very weak", "weak", "fair", "strong", "very strong"};
    return kWords[Level];
}

std::string GuessTimeText(double Bits)
{
    const double seconds = OfflineGuessSeconds(Bits);
    if (seconds < 1)
        return "less than a second";
    static const struct {
        double Seconds;
        const char* One;
        const char* Many;
    } kUnits[] = {{1, "second", "seconds"},
                  {60, "minute", "minutes"},
                  {3600, "hour", "hours"},
                  {86400, "day", "days"},
                  {365.25 * 86400, "year", "years"}};
    // Times of a thousand years of 365.25 days or more stop here with a fixed text instead of a
    // count.
    if (seconds >= 1000 * kUnits[4].Seconds)
        return "more than a thousand years";
    std::size_t unit = 0;
    while (unit + 1 < std::size(kUnits) && seconds >= kUnits[unit + 1].Seconds)
        ++unit;
    const long long amount = std::llround(seconds / kUnits[unit].Seconds);
    return "about " + std::to_string(amount) + " " + (amount == 1 ? kUnits[unit].One : kUnits[unit].Many);
}

std::string WeakLoginText(const TPwdStrength& Strength)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << Strength.Bits << " bits (" << StrengthWordEn(Strength.Level)
         << "): the box keeps a fast digest of it, so whoever has a copy of the file can guess it offline in "
         << GuessTimeText(Strength.Bits) << " at ten billion guesses a second";
    return text.str();
}

void TRecoveryOptions::AddOptions(CLI::App* App)
{
    FQuestionOpt = App->add_option("--question", FQuestion, "Recovery question (at most 64 bytes)");
    FPromptOpt = App->add_flag("--answer-prompt", FPrompt,
                               "Read the answer to the recovery question: twice without echo on a terminal, else "
                               "the next line of standard input (after the passwords); at most 64 bytes");
    FAnswerOpt = App->add_option("--answer", FAnswer,
                                 "The answer as text (others can see it in the process list: use --answer-prompt)");
    // CLI11 enforces these at parse time: --answer-prompt cannot go with --answer, and both need
    // --question. What this leaves open, such as a question with no answer or empty or long texts,
    // is caught by Check.
    FPromptOpt->excludes(FAnswerOpt);
    FPromptOpt->needs(FQuestionOpt);
    FAnswerOpt->needs(FQuestionOpt);
}

void TRecoveryOptions::Check()
{
    // Without --question there is nothing to check, since the parser has already refused --answer
    // or --answer-prompt given alone.
    if (FQuestionOpt->count() == 0)
        return;
    if (FQuestion.empty())
        RaiseUsage("--question must not be empty");
    if (FAnswerOpt->count() == 0 && !FPrompt)
        RaiseUsage("--question needs its answer: give --answer-prompt");
    // The question is checked without Secret, so an unstorable or over-long question may be quoted
    // in the error; the answer below is checked with Secret set.
    CheckTextBytes("--question", FQuestion, kMaxLoginTextBytes);
    if (FAnswerOpt->count() > 0) {
        std::cerr << "zembrix-cli: warning: --answer shows the recovery answer, which gives back the password, to "
                     "every user in the process list; use --answer-prompt\n";
        if (FAnswer.empty())
            RaiseUsage("--answer must not be empty");
        CheckTextBytes("--answer", FAnswer, kMaxLoginTextBytes, true);
    }
}

TSecretString TRecoveryOptions::Answer()
{
    // An answer from --answer is copied into a TSecretString and the plain option string is wiped,
    // so only the secret copy is kept.
    if (!FPrompt) {
        TSecretString answer(FAnswer);
        WipeString(FAnswer);
        return answer;
    }
    std::optional<TSecretString> first = ReadSecretLine("Answer to the recovery question: ");
    if (!first)
        RaiseUsage("no recovery answer given (standard input has ended)");
    // On a terminal the answer is typed twice and must match. From a pipe one line is read, which
    // is why scripts feed the passwords first and then this line.
    if (StdinIsTerminal()) {
        std::optional<TSecretString> again = ReadSecretLine("Repeat it: ");
        if (!again || !(*again == *first))
            RaiseUsage("the two answers differ");
    }
    // Emptiness and length are checked only after the repeat matched, so a mistyped pair reports
    // the mismatch first.
    if (first->str().empty())
        RaiseUsage("the recovery answer must not be empty");
    CheckTextBytes("the recovery answer", first->str(), kMaxLoginTextBytes, true);
    return std::move(*first);
}
