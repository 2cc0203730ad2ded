// analyze FILE [--json] [--hibp LIST]; estimate [PASSWORD]
#include "cli/BoxSession.h"
#include "cli/BreachList.h"
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "transfer/EntryRef.h"
#include "cli/EntryView.h"
#include "transfer/FolderTree.h"
#include "cli/LoginSecrets.h"
#include "cli/Output.h"
#include "cli/PasswordInput.h"
#include "services/PwdStrength.h"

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

// One entry with a password, as the checks see it.
struct TPasswordEntry {
    TEntryRef Ref;
    int32_t FolderID = 0;
    std::string Title; // a bank entry's bank
    std::string User;  // a bank entry's holder
    TSecretString Password;
};

std::vector<TPasswordEntry> PasswordEntries(TDbFileMgr& Box, const TFolderTree& Tree)
{
    std::vector<TPasswordEntry> out;
    std::vector<int32_t> folders = Tree.AllFolders();
    folders.insert(folders.begin(), TFolderTree::kRootID);
    for (int32_t folder : folders) {
        TZmbNetItems web;
        Box.GetNetItemList(folder, false, web);
        SortBySortCode(web);
        for (const TZmbNetItem& i : web)
            out.push_back({{ztNetItem, i.ID}, folder, i.Caption, i.UserName, i.Password});
        TZmbBankItems bank;
        Box.GetBankItemList(folder, false, bank);
        SortBySortCode(bank);
        for (const TZmbBankItem& i : bank)
            out.push_back({{ztBankItem, i.ID}, folder, i.BankName, i.UserName, i.Password});
    }
    return out;
}

// Whether two texts are equal with ASCII letters folded; nothing is copied, as one is a password.
bool EqualFoldingCase(std::string_view A, std::string_view B)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [&](char a, char b) {
               return lower(a) == lower(b);
           });
}

// "about 10^12" for people; the estimator's guesses are 2^Bits.
std::string GuessesText(double Bits)
{
    return "about 10^" + std::to_string(static_cast<int>(std::floor(Bits * 0.30102999566398120)));
}

// The login password, rated as a login password: what protects the whole box against a copy of
// it being guessed offline (kStrongLoginBits).
struct TLoginRating {
    bool Weak = false;
    TJson Json;
    std::string Text;
};

TLoginRating RateLoginPassword(TBoxSession& Session)
{
    if (!Session.Box().Encrypted())
        return {true, {{"encrypted", false}}, "none: the box is not encrypted, anyone who has the file reads it"};
    const TSecretString& password = Session.Password();
    if (password.empty())
        return {true, {{"encrypted", true}, {"empty", true}}, "empty: anyone who has the file opens it"};
    const TPwdStrength s = EstimatePwdStrength(password);
    const bool weak = s.Bits < kStrongLoginBits;
    const double bits = std::round(s.Bits * 10) / 10;
    TJson json{{"encrypted", true},
               {"bits", bits},
               {"score", PwdGuessScore(s.Bits)},
               {"strength", StrengthWordEn(s.Level)},
               {"weak", weak},
               {"offline_guess_seconds", OfflineGuessSeconds(s.Bits)}};
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << s.Bits << " bits (" << StrengthWordEn(s.Level) << ")";
    return {weak, json,
            weak ? WeakLoginText(s) + "; change it for one of 60 bits or more (zembrix-cli passwd)" : text.str()};
}

// What is wrong with each entry's password, in the order of the checks.
struct TFinding {
    TJson Json;
    std::string Text;
};

int RunAnalyze(const TAnalyzeOptions& O)
{
    std::unique_ptr<TBreachList> breaches;
    if (!O.Hibp.empty())
        breaches = std::make_unique<TBreachList>(O.Hibp); // refused before the password is asked
    TBoxSession session(O.File, opRead);
    const TFolderTree tree(session.Box());
    const std::vector<TPasswordEntry> entries = PasswordEntries(session.Box(), tree);

    std::map<std::string_view, std::vector<std::size_t>> byPassword; // views of the entries' passwords
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].Password.str().empty())
            byPassword[entries[i].Password.str()].push_back(i);

    TJson all = TJson::array();
    std::ostringstream text;
    std::size_t flagged = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TPasswordEntry& e = entries[i];
        const std::string_view pwd = e.Password.str();
        std::vector<TFinding> found;
        if (pwd.empty()) {
            found.push_back({{{"check", "empty"}}, "empty password"});
        } else {
            const TPwdStrength s = EstimatePwdStrength(pwd);
            if (s.Level <= psWeak) {
                const int score = PwdGuessScore(s.Bits);
                found.push_back({{{"check", "weak"}, {"score", score}, {"bits", std::round(s.Bits * 10) / 10},
                                  {"guesses_log10", std::floor(s.Bits * 0.30102999566398120)}},
                                 "weak (score " + std::to_string(score) + "/4, " + GuessesText(s.Bits) + " guesses)"});
            }
            const std::vector<std::size_t>& same = byPassword[pwd];
            if (same.size() > 1) {
                TJson with = TJson::array();
                std::string names;
                for (std::size_t j : same)
                    if (j != i) {
                        const std::string ref = FormatEntryRef(entries[j].Ref.Kind, entries[j].Ref.ID);
                        with.push_back(ref);
                        names += (names.empty() ? "" : ", ") + ref;
                    }
                found.push_back({{{"check", "reused"}, {"with", with}}, "reused in " + names});
            }
            if (!e.User.empty() && EqualFoldingCase(pwd, e.User))
                found.push_back({{{"check", "same-as-user"}}, "the same as the user name"});
            if (!e.Title.empty() && EqualFoldingCase(pwd, e.Title))
                found.push_back({{{"check", "same-as-title"}}, "the same as the title"});
            if (breaches) {
                if (const std::optional<int64_t> count = breaches->Count(pwd))
                    found.push_back({{{"check", "breached"}, {"count", *count}},
                                     "in the breached list " + Counted(static_cast<std::size_t>(*count), "time", "times")});
            }
        }
        if (found.empty())
            continue;
        ++flagged;
        const std::string ref = FormatEntryRef(e.Ref.Kind, e.Ref.ID);
        TJson j{{"ref", ref}, {"title", e.Title}, {"folder", FolderRefJson(tree, e.FolderID)}, {"problems", TJson::array()}};
        text << ref << ' ' << Printable(tree.PathOf(e.FolderID) + "/" + e.Title) << ": ";
        for (std::size_t k = 0; k < found.size(); ++k) {
            j["problems"].push_back(found[k].Json);
            text << (k ? "; " : "") << found[k].Text;
        }
        text << '\n';
        all.push_back(j);
    }
    const TLoginRating login = RateLoginPassword(session);
    if (O.Json) {
        PrintJson(std::cout, TJson{{"login", login.Json}, {"entries", all}});
    } else {
        std::cout << text.str();
        std::cout << "Login password: " << login.Text << '\n';
        std::cout << Counted(entries.size(), "password", "passwords") << " checked, "
                  << Counted(flagged, "entry needs", "entries need") << " a better one\n";
    }
    return flagged == 0 && !login.Weak ? ecSuccess : ecRejected;
}

struct TEstimateOptions {
    std::string Password;
};

int RunEstimate(TEstimateOptions& O, bool Given)
{
    TSecretString password;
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
    if (s.Level == psNone) {
        std::cout << "Strength: none (the password is empty)\n";
        return ecSuccess;
    }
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
        CLI::App* c = App.add_subcommand("analyze", "List entries whose passwords are weak, reused, empty or breached");
        c->add_option("FILE", o->File, "The box")->required();
        c->add_option("--hibp", o->Hibp,
                      "Also look every password up in this local list of SHA-1 hashes of breached passwords "
                      "(\"HASH:COUNT\" lines ordered by hash), searched in place");
        c->add_flag("--json", o->Json, "Print JSON");
        c->footer("Weak: below 40 bits by the zxcvbn estimator (score and guesses shown). Also flagged: a password\n"
                  "used by several entries, an empty one, one equal to the user name or the title (a bank entry's\n"
                  "holder or bank). The login password is rated too, and flagged below 60 bits or when the box is\n"
                  "not encrypted: the box keeps a fast digest of it, so a copy of the file can be guessed offline.\n"
                  "--json prints {\"login\": {...}, \"entries\": [...]}. Passwords are never printed. Exit 0 when\n"
                  "nothing is found, 1 when something is.");
        Table.Add(c, [o] { return RunAnalyze(*o); }, &o->File);
    }
    {
        auto o = std::make_shared<TEstimateOptions>();
        CLI::App* c = App.add_subcommand("estimate", "Estimate how hard a password is to guess");
        CLI::Option* p = c->add_option("PASSWORD", o->Password,
                                       "The password (better left out: it is then asked without echo, or read "
                                       "from the first line of standard input)");
        Table.Add(c, [o, p] { return RunEstimate(*o, p->count() > 0); });
    }
}
