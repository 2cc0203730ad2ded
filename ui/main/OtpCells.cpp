/*
 * Builds the text and tool tip of the one-time code column, and keeps each entry's parsed setting
 * in a map keyed by entry ID. Of parses an entry's comments through ReadEntryOtp the first time
 * and answers later calls from the map. Forget and Clear overwrite the kept secret, issuer,
 * account and error before dropping them. OtpCellText derives a fresh code on every draw and wipes
 * its digits once they are formatted.
 */
#include "ui/main/OtpCells.h"

#include "boxdata/OtpCode.h"
#include "platform/Wipe.h"

namespace {

// The texts a setting leaves beside its key (the error may quote the line).
void WipeOtp(TEntryOtp& Otp)
{
    Otp.Setting.Secret.Clear();
    WipeString(Otp.Setting.Issuer);
    WipeString(Otp.Setting.Account);
    WipeString(Otp.Error);
}

} // namespace

QString GroupedOtpCode(const std::string& Code)
{
    const QString digits = QString::fromLatin1(Code.data(), qsizetype(Code.size()));
    // The first group gets the smaller half, so an odd length puts the extra digit second: 7
    // digits give first = 3, "123 4567"; 8 digits give "1234 5678".
    const qsizetype first = digits.size() / 2;
    return digits.left(first) + QLatin1Char(' ') + digits.mid(first);
}

QString OtpCellText(const TEntryOtp& Otp, int64_t Now)
{
    switch (Otp.State) {
    case osNone: return QString();
    case osMalformed: return QStringLiteral("格式错误");
    case osValid: break;
    }
    // A hotp setting gets no code here, only the shortcut that copies one.
    if (Otp.Setting.Kind == okHotp)
        return QStringLiteral("计数器型 (Ctrl+T)");
    try {
        TOtpCode code = OtpCodeAt(Otp.Setting, Now);
        const QString text = QStringLiteral("%1 · %2 秒").arg(GroupedOtpCode(code.Code)).arg(OtpSecondsLeft(code, Now));
        // The code's digits are overwritten once formatted, so only the returned text still holds
        // them.
        WipeString(code.Code);
        return text;
    } catch (const EOtpUriError&) {
        // Not for a setting the parser accepted; a cell must not throw while it is drawn.
        return QStringLiteral("格式错误");
    }
}

QString OtpCellTip(const TEntryOtp& Otp)
{
    if (Otp.State == osMalformed)
        return QStringLiteral("一次性密码设置有误：%1").arg(QString::fromStdString(OtpFaultTextZh(Otp.Fault)));
    if (Otp.State == osValid && Otp.Setting.Kind == okHotp)
        return QStringLiteral("计数器型一次性密码：每取一个密码，计数器加一，所以这里不显示密码。\n"
                              "按 Ctrl+T 复制下一个密码。");
    return QString();
}

const TEntryOtp& TOtpCellCache::Of(int32_t ID, std::string_view Comments)
{
    auto found = FEntries.find(ID);
    if (found == FEntries.end())
        found = FEntries.emplace(ID, ReadEntryOtp(Comments)).first;
    // The reference stays valid across later inserts, because unordered_map rehashing keeps
    // element references, until Forget or Clear erases this ID.
    return found->second;
}

void TOtpCellCache::Forget(int32_t ID)
{
    const auto found = FEntries.find(ID);
    if (found == FEntries.end())
        return;
    WipeOtp(found->second);
    FEntries.erase(found);
}

void TOtpCellCache::Clear()
{
    for (auto& [id, otp] : FEntries)
        WipeOtp(otp);
    FEntries.clear();
}
