/*
 * Finds the problems of each password in a set and rates a login password. The constructor indexes
 * every non-empty password by its text, so Check can list the other entries sharing it without a
 * scan. Check then adds its findings in the order of the problem kinds, drawing on the strength
 * estimate, that index, the entry's own user and title, and the breach list if one was given.
 * RateLoginPassword stands alone and uses only the strength estimate.
 */
#include "services/PwdHealth.h"

#include <algorithm>

namespace {

// Whether two texts are equal with ASCII letters folded; nothing is copied, as one is a password.
bool EqualFoldingCase(std::string_view A, std::string_view B)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [&](char a, char b) {
               return lower(a) == lower(b);
           });
}

} // namespace

// The estimator takes a terminated text: the copies made for it are secret strings, wiped.
TPwdHealth::TPwdHealth(std::vector<TPwdHealthEntry> Entries, const TBreachList* Breaches)
    : FEntries(std::move(Entries)), FBreaches(Breaches)
{
    // Indices go in ascending, so each list, and each With taken from it, is in entry order.
    for (std::size_t i = 0; i < FEntries.size(); ++i)
        if (!FEntries[i].Password.empty())
            FByPassword[FEntries[i].Password].push_back(i);
}

TPwdCheck TPwdHealth::Check(std::size_t I) const
{
    const TPwdHealthEntry& e = FEntries.at(I);
    TPwdCheck out;
    if (e.Password.empty()) {
        out.Problems.push_back({ppEmpty, {}, 0});
        return out;
    }
    out.Strength = EstimatePwdStrength(TSecretString(e.Password));
    out.Score = PwdGuessScore(out.Strength.Bits);
    // psVeryWeak counts as well as psWeak, so any estimate under 40 bits is reported.
    if (out.Strength.Level <= psWeak)
        out.Problems.push_back({ppWeak, {}, 0});
    // at() always finds the text, because the constructor indexed every non-empty password.
    // Example: entries 0, 3 and 5 share a password, so Check(3) reports With = {0, 5}.
    const std::vector<std::size_t>& same = FByPassword.at(e.Password);
    if (same.size() > 1) {
        TPwdProblem reused{ppReused, {}, 0};
        std::copy_if(same.begin(), same.end(), std::back_inserter(reused.With), [I](std::size_t J) { return J != I; });
        out.Problems.push_back(std::move(reused));
    }
    if (!e.User.empty() && EqualFoldingCase(e.Password, e.User))
        out.Problems.push_back({ppSameAsUser, {}, 0});
    if (!e.Title.empty() && EqualFoldingCase(e.Password, e.Title))
        out.Problems.push_back({ppSameAsTitle, {}, 0});
    // Reported whenever the list answers a count, zero included; an empty optional means the
    // password is not listed.
    if (FBreaches != nullptr)
        if (const std::optional<int64_t> count = FBreaches->Count(e.Password))
            out.Problems.push_back({ppBreached, {}, *count});
    return out;
}

TLoginRating RateLoginPassword(bool Encrypted, std::string_view Password)
{
    // An unencrypted file is reported first, whether or not a password is set.
    if (!Encrypted)
        return {lrNotEncrypted, {}, true};
    if (Password.empty())
        return {lrEmpty, {}, true};
    TLoginRating out;
    out.Kind = lrRated;
    out.Strength = EstimatePwdStrength(TSecretString(Password));
    // Judged by bits rather than by level: the login mark is 60 bits, above the 40 under which an
    // entry's password counts as weak.
    out.Weak = out.Strength.Bits < kStrongLoginBits;
    return out;
}
