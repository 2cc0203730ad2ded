#include "services/AppOptMgr.h"

#include "services/AppFolders.h"
#include "services/CaseFold.h"
#include "services/GenPwd.h"
#include "services/IniOptAccessor.h"

#include <algorithm>

TAppOptionsMgr::TAppOptionsMgr()
{
    SetAccessorClass(&TIniOptAccessor::Create);
    SetFileName(AppOptionsFileName(ProgramFolder()));
}

void TAppOptionsMgr::InitItems()
{
    using namespace AppOpt;
    Clear();
    Add(AutoOpenMode, int32_t{aoLastFile});
    Add(AutoOpenThisFile, "");
    Add(SaveWinSize, false);
    Add(EscToMin, true);
    Add(CreateBackup, true);
    Add(BackupFolder, "");
    Add(MaxBackupSize, int32_t{10});
    Add(MinLock, true);
    Add(MaskPassword, true);
    Add(ClearClipboard, true);
    Add(AutoLock, false);
    Add(AutoLockMinutes, int32_t{15});
    // 16 to 20 characters of upper- and lower-case letters, digits and symbols: strong by the
    // program's own estimate. A file that holds values keeps them.
    Add(GenPwdCharKinds, int32_t{CharKindBit(pcUpperCase) | CharKindBit(pcLowerCase) | CharKindBit(pcNumber) |
                                 CharKindBit(pcSpecial)});
    Add(GenPwdLenMode, int32_t{1});
    Add(GenPwdLenRangeMin, int32_t{16});
    Add(GenPwdLenRangeMax, int32_t{20});
    Add(GenPwdLenFixed, int32_t{6});
    Add(LastFile, "");
    Add(ShowNotice, true);
    Add(PromptMinToTray, true);
    Add(WinLeft, int32_t{0});
    Add(WinTop, int32_t{0});
    Add(WinRight, int32_t{0});
    Add(WinBottom, int32_t{0});
    Add(ContentWidth, int32_t{0});
    Add(BreachListFile, "");
    // Off: most entries have no one-time setting, and codes on screen all the time are codes for
    // anyone looking; those who want them switch it on once.
    Add(ShowOtpColumn, false);
    // Off: a program that answers other programs does so only when asked to.
    Add(BrowserLink, false);
}

bool TAppOptionsMgr::Loads(const std::string& Name) const
{
    return FoldCase(Name) != FoldCase(AppOpt::BrowserLinkKey);
}

TGenPwdLenRange GenPwdLenRangeOf(const TOptionsManager& Options)
{
    using namespace AppOpt;
    constexpr int kMinLen = 1, kMaxLen = 100;
    const int a = std::clamp<int>(Options.ReadInteger(GenPwdLenRangeMin), kMinLen, kMaxLen);
    const int b = std::clamp<int>(Options.ReadInteger(GenPwdLenRangeMax), kMinLen, kMaxLen);
    return {std::min(a, b), std::max(a, b)};
}

void ApplyGenPwdOptions(const TOptionsManager& Options, TPwdGenerator& Generator)
{
    using namespace AppOpt;
    Generator.SetCharKinds(static_cast<TGenPwdCharKinds>(Options.ReadInteger(GenPwdCharKinds)));
    Generator.SetLenMode(Options.ReadInteger(GenPwdLenMode) == plFixed ? plFixed : plRange);
    const TGenPwdLenRange range = GenPwdLenRangeOf(Options);
    Generator.SetLenRangeMin(range.Min);
    Generator.SetLenRangeMax(range.Max);
    Generator.SetLenFixed(Options.ReadInteger(GenPwdLenFixed));
}
