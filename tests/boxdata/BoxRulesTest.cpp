/*
 * Tests how box text is measured against field limits in stored bytes, where an ASCII character
 * takes one byte and a Chinese one two. It also covers the refusal messages in English and
 * Chinese, the folder kind and depth rules, and the labelled lines added to comments with their
 * password masking. Each fit case is measured, cut to its limit and checked to fit once cut. The
 * cases with a limit of 30 are also written into a folder record's name field and read back.
 */
#include "boxdata/BoxRules.h"
#include "boxdata/FieldText.h"
#include "boxdata/StoredRecords.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

std::string Repeat(const std::string& Text, int N)
{
    std::string out;
    for (int i = 0; i < N; ++i)
        out += Text;
    return out;
}

// State and Bytes are what MeasureText must answer. Bytes is the stored size even when it exceeds
// MaxBytes.
struct TFitCase {
    const char* Name;
    std::string Text;
    std::size_t MaxBytes;
    TTextFitState State;
    std::size_t Bytes;
    std::string Fitted; // what a field of MaxBytes keeps when cut between characters
};

TEST(BoxRulesTest, TextIsMeasuredAndCutInStoredBytes)
{
    // Worked cases: 18 Chinese characters take 36 bytes and are cut to 15 (30 bytes). "a" plus 15
    // takes 31 bytes, and cutting at 30 would split the last character, so 14 remain (29 bytes).
    // An emoji or the byte 0xFF becomes "?", counted as one byte, and the state is unstorable.
    const TFitCase cases[] = {
        {"ASCII at the limit", std::string(30, 'a'), 30, tfFits, 30, std::string(30, 'a')},
        {"ASCII one over", std::string(31, 'a'), 30, tfTooLong, 31, std::string(30, 'a')},
        {"Chinese counts double", Repeat("银", 15), 30, tfFits, 30, Repeat("银", 15)},
        {"Chinese over", Repeat("银", 18), 30, tfTooLong, 36, Repeat("银", 15)},
        // An odd limit falls inside a character: the whole character goes.
        {"half a character", "a" + Repeat("银", 15), 30, tfTooLong, 31, "a" + Repeat("银", 14)},
        {"full-width letters", "ＱＱ号码", 8, tfFits, 8, "ＱＱ号码"},
        {"emoji", "ok\xF0\x9F\x98\x80", 30, tfUnstorable, 3, "ok?"},
        {"not UTF-8", std::string("a\xFF", 2), 30, tfUnstorable, 2, "a?"},
    };
    for (const TFitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTextFit fit = MeasureText(c.Text, c.MaxBytes);
        EXPECT_EQ(fit.State, c.State);
        EXPECT_EQ(fit.Bytes, c.Bytes);
        const std::string fitted = FitText(c.Text, c.MaxBytes);
        EXPECT_EQ(fitted, c.Fitted);
        // Text cut by FitText must itself always measure as fitting.
        EXPECT_EQ(MeasureText(fitted, c.MaxBytes).State, tfFits);
        // What the field keeps of the fitted text is that text: nothing more is cut on the way in.
        if (c.MaxBytes == 30) {
            uint8_t rec[FolderRec::kSize] = {};
            PutText(rec, FolderRec::kName, fitted);
            EXPECT_EQ(GetText(rec, FolderRec::kName), fitted);
        }
    }
}

TEST(BoxRulesTest, RefusalsNameTheFieldAndItsLimitInBothLanguages)
{
    // 18 characters measure 36 bytes against 30, the two numbers both messages carry.
    const TTextFit tooLong = MeasureText(Repeat("银", 18), 30);
    EXPECT_EQ(FitMessage("--title", tooLong),
              "--title is too long: it takes 36 bytes in the box, at most 30 fit (a Chinese character takes 2)");
    EXPECT_EQ(FitMessageZh("标题", tooLong), "“标题”最多只能保存 30 个字节（一个汉字占 2 个字节），这段文字需要 36 个字节。");

    const TTextFit emoji = MeasureText("x\xF0\x9F\x98\x80", 30);
    EXPECT_EQ(FitMessage("--user", emoji),
              "--user holds the character U+1F600 (\xF0\x9F\x98\x80), which a password box cannot store (its text is "
              "code page 936)");
    // With the third argument true, the message names neither the character nor its code point.
    EXPECT_EQ(FitMessage("--password", emoji, true),
              "--password holds characters, which a password box cannot store (its text is code page 936)");
    EXPECT_EQ(FitMessageZh("用户", emoji), "“用户”含有密码箱无法保存的字符“\xF0\x9F\x98\x80”（U+1F600）。");
    EXPECT_EQ(FitMessageZh("密码", emoji, true), "“密码”含有密码箱无法保存的字符。");
    // Text that fits gives an empty message in both languages.
    EXPECT_EQ(FitMessage("x", MeasureText("fine", 30)), "");
    EXPECT_EQ(FitMessageZh("x", MeasureText("fine", 30)), "");
}

TEST(BoxRulesTest, FolderKindAndDepthRules)
{
    EXPECT_EQ(KindOfCategory(1), ztNetItem);
    EXPECT_EQ(KindOfCategory(2), ztBankItem);
    EXPECT_EQ(KindOfCategory(3), ztCommItem);
    // Category 0, the root, maps to web entries.
    EXPECT_EQ(KindOfCategory(0), ztNetItem) << "the root shows web entries";
    EXPECT_EQ(WrongFolderKindMessage("<银行账号>/招商银行", ztBankItem, ztNetItem),
              "the folder \"<银行账号>/招商银行\" holds bank entries, not web entries");
    EXPECT_EQ(FolderLevelRule(), "folders nest at most 64 levels, a category being level 1");
    EXPECT_EQ(FolderLevelMessageZh("深"), "目录最多只能有 64 层（分类为第 1 层），“深”下面不能再添加目录。");
}

TEST(BoxRulesTest, FullTextLinesAndTheirMasking)
{
    // Each call adds "Label: value" on a new line. There is no leading newline on empty comments,
    // and none is doubled after a trailing one.
    std::string comments = AppendFullTextLine("note", "Link", "https://a");
    comments = AppendFullTextLine(comments, kCutPasswordLabel, "密码pw");
    EXPECT_EQ(comments, "note\nLink: https://a\nPassword: 密码pw");
    EXPECT_EQ(AppendFullTextLine("", "Link", "x"), "Link: x");
    EXPECT_EQ(AppendFullTextLine("a\n", "Link", "x"), "a\nLink: x");
    // One star per character; a line that only mentions a password stays; CR LF kept.
    EXPECT_EQ(MaskCutPasswords("note\r\nPassword: 密码pw\r\nmy Password: x"), "note\r\nPassword: ****\r\nmy Password: x");
    // The whole line goes, with its newline.
    EXPECT_EQ(WithoutCutPasswords("a\nPassword: secret\nb"), "a\nb");
}

} // namespace
