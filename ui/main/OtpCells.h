// The entry list's column of one-time codes: what a cell shows for an entry's setting, and the
// settings read from the listed entries' comments. The column is drawn again every second, so a
// setting is parsed once per entry and kept until the entry changes; the kept settings hold the
// keys and are wiped when they go (a lock, closing the window, another folder listed).
#pragma once

#include "boxdata/OtpLine.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// The column's caption and width (design pixels).
inline constexpr const char* kOtpColumnCaption = "一次性密码";
inline constexpr int kOtpColumnWidth = 130;

// Code's digits in two groups for reading aloud and typing: "123 456", "123 4567", "1234 5678".
QString GroupedOtpCode(const std::string& Code);
// The cell of an entry at Unix time Now: "123 456 · 17 秒" for a totp setting; for a hotp one
// only that it has one (its code would use up the counter); "格式错误" for a malformed one; empty
// for none. Never raises.
QString OtpCellText(const TEntryOtp& Otp, int64_t Now);
// The cell's tool tip: what is wrong with a malformed setting, how a hotp one is used; empty
// otherwise. Never raises.
QString OtpCellTip(const TEntryOtp& Otp);

class TOtpCellCache {
public:
    TOtpCellCache() = default;
    TOtpCellCache(const TOtpCellCache&) = delete;
    TOtpCellCache& operator=(const TOtpCellCache&) = delete;
    ~TOtpCellCache() { Clear(); }

    // The setting of the entry ID, read from its Comments the first time it is asked for and
    // answered from memory after that. Never raises but memory exhaustion.
    const TEntryOtp& Of(int32_t ID, std::string_view Comments);
    // The entry changed: its setting is read again at the next Of. Never raises.
    void Forget(int32_t ID);
    // Wipes and drops every kept setting. Never raises.
    void Clear();
    // How many entries' settings are kept. Never raises.
    std::size_t Count() const { return FEntries.size(); }

private:
    std::unordered_map<int32_t, TEntryOtp> FEntries;
};
