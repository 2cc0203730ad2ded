// Password health: which of a set of passwords are empty, weak, shared by several entries, equal
// to their entry's user name or title, or found in a local list of breached passwords; and how
// the login password rates. The tool's `analyze` and the window's health report both read their
// findings here. Nothing is sent anywhere; the only copies of a password made here (for the
// estimator, which needs a terminated text) are wiped secret strings.
#pragma once

#include "services/BreachList.h"
#include "services/PwdStrength.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

// One entry as the checks see it. The views stay the caller's and must outlive the TPwdHealth.
struct TPwdHealthEntry {
    std::string_view Title; // a bank entry's bank
    std::string_view User;  // a bank entry's holder
    std::string_view Password;
};

enum TPwdProblemKind {
    ppEmpty,       // no password
    ppWeak,        // the estimate is psWeak or below
    ppReused,      // other entries have the same password (With)
    ppSameAsUser,  // equal to the user name, ASCII letter case aside
    ppSameAsTitle, // equal to the title, ASCII letter case aside
    ppBreached     // in the breach list (Count times)
};

struct TPwdProblem {
    TPwdProblemKind Kind = ppEmpty;
    std::vector<std::size_t> With; // ppReused: the other entries, by index, in entry order
    int64_t Count = 0;              // ppBreached: how often the list has it
};

// What the checks found for one entry. An empty password has only ppEmpty.
struct TPwdCheck {
    TPwdStrength Strength;
    int Score = 0; // the estimator's 0..4 (PwdGuessScore)
    std::vector<TPwdProblem> Problems; // in the order of TPwdProblemKind
};

class TPwdHealth {
public:
    // Breaches may be null (no list chosen); it must outlive the object. Keeps views only.
    TPwdHealth(std::vector<TPwdHealthEntry> Entries, const TBreachList* Breaches);

    std::size_t Count() const { return FEntries.size(); }
    // The findings for entry I, so that a caller can go through the entries a few at a time.
    // Raises EBreachListError when the breach list cannot be read.
    TPwdCheck Check(std::size_t I) const;

private:
    std::vector<TPwdHealthEntry> FEntries;
    std::map<std::string_view, std::vector<std::size_t>> FByPassword; // non-empty passwords
    const TBreachList* FBreaches;
};

// The login password, rated as a login password: what protects the whole box against a copy of
// it being guessed offline (kStrongLoginBits).
enum TLoginRatingKind {
    lrNotEncrypted, // anyone who has the file reads it
    lrEmpty,        // anyone who has the file opens it
    lrRated         // Strength says how strong
};

struct TLoginRating {
    TLoginRatingKind Kind = lrRated;
    TPwdStrength Strength;
    bool Weak = true; // a finding: not encrypted, empty or below kStrongLoginBits
};

// Answers the rating; raises nothing.
TLoginRating RateLoginPassword(bool Encrypted, std::string_view Password);
