// analyze FILE [--json] [--hibp LIST]; estimate [PASSWORD]
#include "boxdata/OtpLine.h"
#include "cli/BoxSession.h"
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "transfer/EntryRef.h"
#include "cli/EntryView.h"
#include "transfer/FolderTree.h"
#include "cli/LoginSecrets.h"
#include "cli/Output.h"
#include "cli/PasswordInput.h"
#include "platform/Wipe.h"
#include "services/PwdHealth.h"
#include "transfer/BoxPasswords.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

namespace {

struct TAnalyzeOptions {
    std::string File;
    std::string Hibp;
    bool Json = false;
};

// "about 10^12" for people; the estimator's guesses are 2^Bits.
std::string GuessesText(double Bits)
{
    // 0.30103 is log10(2), so 2^Bits guesses becomes 10 to the floor of Bits times log10(2); for
    // example, 40 bits gives 12.04, printed as "about 10^12".
    return "about 10^" + std::to_string(static_cast<int>(std::floor(Bits * 0.30102999566398120)));
}

// The login password's rating (RateLoginPassword) as the tool prints it.
struct TLoginText {
    bool Weak = false;
    TJson Json;
    std::string Text;
};

TLoginText LoginText(TBoxSession& Session)
{
    // An unencrypted box and an empty password both count as weak: each returns with Weak set to
    // true and makes the command exit with code 1.
    const TLoginRating r = RateLoginPassword(Session.Box().Encrypted(), Session.Password());
    if (r.Kind == lrNotEncrypted)
        return {true, {{"encrypted", false}}, "none: the box is not encrypted, anyone who has the file reads it"};
    if (r.Kind == lrEmpty)
        return {true, {{"encrypted", true}, {"empty", true}}, "empty: anyone who has the file opens it"};
    const TPwdStrength& s = r.Strength;
    // The JSON bits are rounded to one decimal (47.26 becomes 47.3); the text shows the same value
    // through fixed, one-decimal output.
    const double bits = std::round(s.Bits * 10) / 10;
    TJson json{{"encrypted", true},
               {"bits", bits},
               {"score", PwdGuessScore(s.Bits)},
               {"strength", StrengthWordEn(s.Level)},
               {"weak", r.Weak},
               {"offline_guess_seconds", OfflineGuessSeconds(s.Bits)}};
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << s.Bits << " bits (" << StrengthWordEn(s.Level) << ")";
    // A weak rating replaces the bits text with WeakLoginText and the passwd advice; the JSON form
    // stays the same either way.
    return {r.Weak, json,
            r.Weak ? WeakLoginText(s) + "; change it for one of 60 bits or more (zembrix-cli passwd)" : text.str()};
}

// What is wrong with each entry's password, in the order of the checks.
struct TFinding {
    TJson Json;
    std::string Text;
};

// The finding as the tool words it, in text and in JSON.
TFinding DescribeProblem(const TPwdProblem& P, const TPwdCheck& Check, const std::vector<TBoxPassword>& Entries)
{
    switch (P.Kind) {
    case ppEmpty: return {{{"check", "empty"}}, "empty password"};
    case ppWeak: {
        const double bits = Check.Strength.Bits;
        // guesses_log10 uses the same floor(Bits × log10 2) as GuessesText, so the JSON and the
        // text give the same power of ten.
        return {{{"check", "weak"}, {"score", Check.Score}, {"bits", std::round(bits * 10) / 10},
                 {"guesses_log10", std::floor(bits * 0.30102999566398120)}},
                "weak (score " + std::to_string(Check.Score) + "/4, " + GuessesText(bits) + " guesses)"};
    }
    case ppReused: {
        TJson with = TJson::array();
        std::string names;
        // P.With holds indexes into Entries, which only works because Analyze builds the health
        // views in the same order as entries.
        for (std::size_t j : P.With) {
            const std::string ref = FormatEntryRef(Entries[j].Ref.Kind, Entries[j].Ref.ID);
            with.push_back(ref);
            names += (names.empty() ? "" : ", ") + ref;
        }
        return {{{"check", "reused"}, {"with", with}}, "reused in " + names};
    }
    case ppSameAsUser: return {{{"check", "same-as-user"}}, "the same as the user name"};
    case ppSameAsTitle: return {{{"check", "same-as-title"}}, "the same as the title"};
    case ppBreached:
        return {{{"check", "breached"}, {"count", P.Count}},
                "in the breached list " + CountedText(static_cast<std::size_t>(P.Count), "time", "times")};
    }
    // A problem kind that no case handles gives an empty finding, with null JSON and empty text.
    return {};
}

// The fault of the entry's one-time setting; "" when it has none or a sound one.
std::string OtpFault(TDbFileMgr& Box, const TEntryRef& Ref)
{
    // Only the comments are copied out; the item is wiped right away, and the copy is wiped once
    // it has been parsed.
    std::string comments;
    if (Ref.Kind == ztNetItem) {
        TZmbNetItem item;
        if (Box.GetNetItem(Ref.ID, item))
            comments = item.Comments;
        WipeEntry(item);
    } else {
        TZmbBankItem item;
        if (Box.GetBankItem(Ref.ID, item))
            comments = item.Comments;
        WipeEntry(item);
    }
    const TEntryOtp otp = ReadEntryOtp(comments);
    WipeString(comments);
    // Only a malformed setting is reported, so an entry with no one-time setting gives the same
    // empty result as a sound one.
    return otp.State == osMalformed ? otp.Error : std::string();
}

int Analyze(const TAnalyzeOptions& O)
{
    std::unique_ptr<TBreachList> breaches;
    if (!O.Hibp.empty())
        breaches = std::make_unique<TBreachList>(O.Hibp); // refused before the password is asked
    TBoxSession session(O.File, opRead);
    const TFolderTree tree(session.Box());
    const std::vector<TBoxPassword> entries = ReadBoxPasswords(session.Box(), tree);
    std::vector<TPwdHealthEntry> views;
    // View i describes entry i, and health.Check(i) below relies on this.
    for (const TBoxPassword& e : entries)
        views.push_back({e.Title, e.User, e.Password.str()});
    const TPwdHealth health(std::move(views), breaches.get());

    TJson all = TJson::array();
    std::ostringstream text;
    std::size_t flagged = 0, malformed = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TBoxPassword& e = entries[i];
        const TPwdCheck check = health.Check(i);
        std::vector<TFinding> found;
        for (const TPwdProblem& p : check.Problems)
            found.push_back(DescribeProblem(p, check, entries));
        // flagged counts only entries with password findings, because it is taken before any
        // one-time fault is added; malformed counts those faults separately.
        flagged += found.empty() ? 0 : 1;
        // A one-time setting that cannot give codes is listed beside the password's findings.
        if (const std::string fault = OtpFault(session.Box(), e.Ref); !fault.empty()) {
            found.push_back({{{"check", "otp-malformed"}, {"error", fault}}, fault});
            ++malformed;
        }
        if (found.empty())
            continue;
        const std::string ref = FormatEntryRef(e.Ref.Kind, e.Ref.ID);
        // Each listed entry gives one JSON object with its reference, title, folder and the
        // problems found for it, in check order with any one-time fault last.
        TJson j{{"ref", ref}, {"title", e.Title}, {"folder", FolderRefJson(tree, e.FolderID)}, {"problems", TJson::array()}};
        text << ref << ' ' << Printable(tree.PathOf(e.FolderID) + "/" + e.Title) << ": ";
        for (std::size_t k = 0; k < found.size(); ++k) {
            j["problems"].push_back(found[k].Json);
            text << (k ? "; " : "") << Printable(found[k].Text);
        }
        text << '\n';
        all.push_back(j);
    }
    // The login password is rated after the entries, and in text it is printed after their lines
    // and before the summary.
    const TLoginText login = LoginText(session);
    if (O.Json) {
        PrintJson(std::cout, TJson{{"login", login.Json}, {"entries", all}});
    } else {
        std::cout << text.str();
        std::cout << "Login password: " << login.Text << '\n';
        std::cout << CountedText(entries.size(), "password", "passwords") << " checked, "
                  << CountedText(flagged, "entry needs", "entries need") << " a better one";
        if (malformed > 0)
            std::cout << ", " << CountedText(malformed, "one-time setting is", "one-time settings are") << " malformed";
        std::cout << '\n';
    }
    // Any flagged password, any malformed setting or a weak login password gives exit code 1.
    return flagged == 0 && malformed == 0 && !login.Weak ? ecSuccess : ecRejected;
}

// The breach list's faults end the command with code 3, naming the list.
int RunAnalyze(const TAnalyzeOptions& O)
{
    // A breach list fault, whether it comes while the list is opened or during the checks, becomes
    // a file fault with code 3 and the list's own message.
    try {
        return Analyze(O);
    } catch (const EBreachListError& e) {
        throw ECliError(ecFileFault, e.Message());
    }
}

struct TEstimateOptions {
    std::string Password;
};

int RunEstimate(TEstimateOptions& O, bool Given)
{
    TSecretString password;
    // Given comes from whether PASSWORD appeared on the command line, so even an empty argument
    // counts as given and brings the warning.
    if (Given) {
        std::cerr << "zembrix-cli: warning: a password on the command line is visible to every user in the process "
                     "list and stays in the shell history; leave it out to be asked for it\n";
        password = TSecretString(O.Password);
    } else {
        std::optional<TSecretString> typed = ReadSecretLine("Password to estimate: ");
        if (!typed)
            RaiseUsage("no password given (standard input has ended)");
        password = std::move(*typed);
    }
    const TPwdStrength s = EstimatePwdStrength(password);
    // The level is psNone only for an empty password; this still exits with code 0.
    if (s.Level == psNone) {
        std::cout << "Strength: none (the password is empty)\n";
        return ecSuccess;
    }
    // Typical output: "Strength: WORD (WORD), score 3/4, 52.4 bits, about 10^15 guesses", with the
    // English word first and the PwdStrengthWord form in parentheses.
    std::cout << "Strength: " << StrengthWordEn(s.Level) << " (" << PwdStrengthWord(s.Level) << "), score "
              << PwdGuessScore(s.Bits) << "/4, " << std::round(s.Bits * 10) / 10 << " bits, " << GuessesText(s.Bits)
              << " guesses\n";
    return ecSuccess;
}

} // namespace

void AddAnalyzeCommands(CLI::App& App, TCommandTable& Table)
{
    {
        auto o = std::make_shared<TAnalyzeOptions>();
        CLI::App* c = App.add_subcommand(
            "analyze", "List entries whose passwords are weak, reused, empty or breached, or whose one-time setting is "
                       "malformed");
        c->add_option("FILE", o->File, "The box")->required();
        c->add_option("--hibp", o->Hibp,
                      "Also look every password up in this local list of SHA-1 hashes of breached passwords "
                      "(\"HASH:COUNT\" lines ordered by hash), searched in place");
        c->add_flag("--json", o->Json, "Print JSON");
        c->footer("Weak: below 40 bits by the zxcvbn estimator (score and guesses shown). Also flagged: a password\n"
                  "used by several entries, an empty one, one equal to the user name or the title (a bank entry's\n"
                  "holder or bank). The login password is rated too, and flagged below 60 bits or when the box is\n"
                  "not encrypted: the box keeps a fast digest of it, so a copy of the file can be guessed offline.\n"
                  "An entry whose one-time setting (its otpauth:// line) is malformed is listed with the fault\n"
                  "(\"otp-malformed\" in JSON).\n"
                  "--json prints {\"login\": {...}, \"entries\": [...]}. Passwords are never printed. Exit 0 when\n"
                  "nothing is found, 1 when something is.");
        // The table also gets the FILE string, which lets RunTool name the box in its error
        // messages.
        Table.Add(c, [o] { return RunAnalyze(*o); }, &o->File);
    }
    {
        auto o = std::make_shared<TEstimateOptions>();
        CLI::App* c = App.add_subcommand("estimate", "Estimate how hard a password is to guess");
        CLI::Option* p = c->add_option("PASSWORD", o->Password,
                                       "The password (better left out: it is then asked without echo, or read "
                                       "from the first line of standard input)");
        // The option pointer is captured so the run can check its count after parsing and tell a
        // left-out password from one that was given.
        Table.Add(c, [o, p] { return RunEstimate(*o, p->count() > 0); });
    }
}
