/*
 * Checks the password health report over a list of entries. The problems of each entry come in the
 * order the cases list them, reuse names the other entries by index, and breaches are looked up in
 * a sorted SHA-1 HASH:COUNT file built here. It also checks the rating of a login password and
 * that a refused breach list leaves no file descriptor open.
 */
#include "services/PwdHealth.h"

#include "dataproc/Hash.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

const std::string kStrong = "Vq7#pL2!zR9@wK4$";
// Differs from kStrong by one trailing character. Only this one is put in the list, and since
// reuse needs equal passwords, the two are not reuses of each other.
const std::string kStrongBreached = kStrong + "x";

std::string Sha1Hex(const std::string& Text)
{
    THash_SHA1 h;
    h.Init();
    h.Calc(Text.data(), static_cast<int>(Text.size()));
    h.Done();
    return h.DigestBase16();
}

std::vector<TPwdProblemKind> Kinds(const TPwdCheck& Check)
{
    std::vector<TPwdProblemKind> kinds;
    for (const TPwdProblem& p : Check.Problems)
        kinds.push_back(p.Kind);
    return kinds;
}

TEST(PwdHealthTest, EachCheckFindsItsProblemInOrder)
{
    TTempDir dir;
    // "hunter2" is in the list, 9 times; the rest of the list only pads it out, sorted.
    std::vector<std::string> lines{Sha1Hex("hunter2") + ":9", Sha1Hex(kStrongBreached) + ":1"};
    // Forty loops give only sixteen distinct lines: i = 0, 16 and 32 all give forty '0's, so the
    // unique step below drops the repeats.
    for (int i = 0; i < 40; ++i)
        lines.push_back(std::string(40, "0123456789ABCDEF"[i % 16]) + ":1");
    std::sort(lines.begin(), lines.end());
    // After the sort, adjacent lines with the same 40 hex digits before the colon collapse to one,
    // so the file holds each hash once and in order.
    lines.erase(std::unique(lines.begin(), lines.end(),
                            [](const std::string& a, const std::string& b) { return a.substr(0, 40) == b.substr(0, 40); }),
                lines.end());
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    WriteAll(dir / "list.txt", text);
    const TBreachList list(dir / "list.txt");

    struct TCase {
        TPwdHealthEntry Entry;
        std::vector<TPwdProblemKind> Expected;
    };
    const std::vector<TCase> cases = {
        {{"good", "ann", kStrong}, {}},
        {{"empty", "ann", ""}, {ppEmpty}},
        {{"a", "bob", "bob"}, {ppWeak, ppReused, ppSameAsUser}},
        {{"Bob", "carl", "bob"}, {ppWeak, ppReused, ppSameAsTitle}},
        {{"mail", "BOB", "bob"}, {ppWeak, ppReused, ppSameAsUser}}, // ASCII letter case aside
        {{"site", "dan", "hunter2"}, {ppWeak, ppBreached}},
        {{"second", "", kStrongBreached}, {ppBreached}},
        {{"", "", "qwerty"}, {ppWeak}}, // no title and no user: nothing to equal
    };
    std::vector<TPwdHealthEntry> entries;
    for (const TCase& c : cases)
        entries.push_back(c.Entry);
    // Check(i) follows the order of entries, so a case's index is also its entry's index.
    const TPwdHealth health(entries, &list);
    ASSERT_EQ(health.Count(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Kinds(health.Check(i)), cases[i].Expected) << i;

    // The reuse names the others by index, the breach its count; an empty password has no estimate.
    EXPECT_EQ(health.Check(2).Problems[1].With, (std::vector<std::size_t>{3, 4}));
    // The count is the 9 after the colon on the hunter2 line.
    EXPECT_EQ(health.Check(5).Problems[1].Count, 9);
    EXPECT_EQ(health.Check(1).Strength.Level, psNone);
    // kStrong reaches score 4. A weak entry's score is the guess score of its bit estimate.
    EXPECT_EQ(health.Check(0).Score, 4);
    EXPECT_EQ(health.Check(2).Score, PwdGuessScore(health.Check(2).Strength.Bits));

    // Without a list nothing is breached.
    const TPwdHealth noList(entries, nullptr);
    // With no list the breach check is skipped, and entry 5 keeps only its weak finding.
    EXPECT_EQ(Kinds(noList.Check(5)), (std::vector<TPwdProblemKind>{ppWeak}));
}

TEST(PwdHealthTest, LoginRating)
{
    // An unencrypted database is rated weak whatever the password.
    EXPECT_EQ(RateLoginPassword(false, kStrong).Kind, lrNotEncrypted);
    EXPECT_TRUE(RateLoginPassword(false, kStrong).Weak);
    EXPECT_EQ(RateLoginPassword(true, "").Kind, lrEmpty);
    EXPECT_TRUE(RateLoginPassword(true, "").Weak);
    const TLoginRating weak = RateLoginPassword(true, "Tr0ub4dor&3");
    EXPECT_EQ(weak.Kind, lrRated);
    EXPECT_TRUE(weak.Weak);
    // In the rated case, weak means fewer bits than kStrongLoginBits; this check and the one at
    // the end bound that from both sides.
    EXPECT_LT(weak.Strength.Bits, kStrongLoginBits);
    const TLoginRating strong = RateLoginPassword(true, "correct horse battery staple 7#Qz!");
    EXPECT_FALSE(strong.Weak);
    EXPECT_GE(strong.Strength.Bits, kStrongLoginBits);
}

// The window may be given one refused file after another: none of them stays open.
TEST(PwdHealthTest, ARefusedBreachListLeavesNoFileOpen)
{
    TTempDir dir;
    WriteAll(dir / "bad.txt", "not a list\n");
    const auto openFiles = [] {
        // Counts the entries under /proc/self/fd. The iterator's own descriptor is counted alike
        // in every call, so it cancels out.
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    const auto before = openFiles();
    // Twenty refused opens, so a single descriptor leaked per attempt would show as a difference
    // of 20.
    for (int i = 0; i < 20; ++i) {
        try {
            TBreachList list(dir / "bad.txt");
            ADD_FAILURE() << "taken";
        } catch (const EBreachListError& e) {
            // The message names the file and the byte offset of the first bad line, here the start
            // of the file.
            EXPECT_EQ(e.Message(), dir / "bad.txt" + ": the line at byte 0 is no HASH:COUNT line (40 hex digits of SHA-1, a colon, the count)");
        }
    }
    EXPECT_EQ(openFiles(), before);
    // A directory is refused with the same error type and leaves no descriptor behind either.
    EXPECT_THROW(TBreachList(dir.Path().string()), EBreachListError) << "a folder is no list";
    EXPECT_EQ(openFiles(), before);
}

} // namespace
