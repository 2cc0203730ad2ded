// One-time codes in the main window: the entry list's optional column with each entry's current
// code and the seconds it has left, drawn again every second while it can be seen, and Ctrl+T,
// which copies the selected entry's code. The codes come from the key URI line of the comments.
#include "ui/main/MainFrm.h"

#include "app/AppObjects.h"
#include "boxdata/DbFileMgr.h"
#include "boxdata/OtpCode.h"
#include "boxdata/SearchCache.h"
#include "dataproc/UpdateBracket.h"
#include "platform/Wipe.h"
#include "services/AppOptMgr.h"
#include "services/qt/MessageBox.h"
#include "services/qt/SecretClipboard.h"
#include "ui/components/SecretEdit.h"
#include "ui/main/EntryKindOps.h"
#include "ui/main/ItemList.h"
#include "ui/main/ItemListModel.h"

#include <QAction>
#include <QDateTime>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

namespace {

// Until just after the next second of the wall clock, so the column turns with the codes.
int MsToNextSecond()
{
    constexpr int kAfterTurn = 20;
    return 1000 - static_cast<int>(QDateTime::currentMSecsSinceEpoch() % 1000) + kAfterTurn;
}

} // namespace

void TMainForm::ShowOtpColumnActionExecute()
{
    const bool shown = ShowOtpColumnAction->isChecked();
    AppOptionsMgr().SetValues(AppOpt::ShowOtpColumn, shown);
    AppOptionsMgr().Save(AppOpt::ShowOtpColumn);
    ShowOtpColumn(shown);
}

void TMainForm::ShowOtpColumn(bool Shown)
{
    ShowOtpColumnAction->setChecked(Shown);
    FListModel->SetOtpColumnShown(Shown);
    const int column = FListModel->OtpColumn();
    if (column >= 0)
        ListView->header()->resizeSection(column, ScaleValue(FListModel->Columns()[column].Width));
    UpdateOtpTimer();
}

void TMainForm::UpdateOtpTimer()
{
    if (OtpTimer == nullptr)
        return;
    const bool seen = FListModel->OtpColumn() >= 0 && FListModel->rowCount() > 0 && isVisible() && !isMinimized() &&
                      !FAppMinimized && !FSecretsForgotten;
    if (!seen)
        OtpTimer->stop();
    else if (!OtpTimer->isActive())
        OtpTimer->start(MsToNextSecond());
}

void TMainForm::OtpTimerTimer()
{
    if (!FSecretsForgotten && FListModel->OtpColumn() >= 0 && FListModel->rowCount() > 0) {
        // Only the rows on screen: the view asks for nothing else, and a folder may hold thousands.
        const QRect area = ListView->viewport()->rect();
        const int first = ListView->indexAt(QPoint(0, area.top())).row();
        const int last = ListView->indexAt(QPoint(0, area.bottom())).row();
        if (first >= 0)
            FListModel->RefreshOtpCells(first, last >= 0 ? last : FListModel->rowCount() - 1);
    }
    UpdateOtpTimer(); // the next second, while the column can still be seen
}

template <class TItem>
std::string TMainForm::UseHotpOf(int Row)
{
    auto& list = static_cast<typename TEntryKind<TItem>::TList&>(*FItemList);
    TItem item = list.GetItems(Row);
    std::string code;
    try {
        code = UseHotp(item.Comments);
        // The next counter is stored before the code is given out, so no code is used twice.
        TUpdateBracket<TDbFileMgr> update(DbFileMgr);
        TEntryKind<TItem>::Modify(item.ID, item);
    } catch (...) {
        WipeEntry(item);
        WipeString(code);
        throw;
    }
    list.SetItems(Row, item);
    FSearchCache->Refresh(TEntryKind<TItem>::Kind, {item.ID});
    FListModel->ForgetOtp(item.ID);
    WipeEntry(item);
    return code;
}

std::string TMainForm::UseHotpAt(int Row)
{
    switch (CurZembraType()) {
    case ztNetItem: return UseHotpOf<TZmbNetItem>(Row);
    case ztBankItem: return UseHotpOf<TZmbBankItem>(Row);
    case ztCommItem: return UseHotpOf<TZmbCommItem>(Row);
    default: return std::string();
    }
}

void TMainForm::CopyOtpActionExecute()
{
    const int row = FirstSelectedRow();
    if (row < 0)
        return;
    TEntryOtp otp = ReadEntryOtp(FItemList->GetComments(row));
    if (otp.State == osNone) {
        ShowInformation(this, QStringLiteral("这个条目没有一次性密码。"));
        return;
    }
    if (otp.State == osMalformed) {
        WipeString(otp.Error);
        ShowWarning(this, QStringLiteral("这个条目的一次性密码设置有误：%1")
                              .arg(QString::fromStdString(OtpFaultTextZh(otp.Fault))));
        return;
    }
    std::string code;
    int clearAfterMs = TSecretClipboard::Shared().ClearDelay();
    if (otp.Setting.Kind == okTotp) {
        const int64_t now = OtpClockNow();
        const TOtpCode current = OtpCodeAt(otp.Setting, now);
        code = current.Code;
        clearAfterMs = OtpSecondsLeft(current, now) * 1000;
    } else {
        if (FReadOnly) {
            ShowWarning(this, ReadOnlyBoxText() + QStringLiteral("\r计数器型一次性密码每用一次都要在密码箱中增加计数器，"
                                                                 "所以现在不能使用。"));
            return;
        }
        try {
            code = UseHotpAt(row); // raises, copying nothing, when the entry cannot be stored
        } catch (const EOtpUriError& e) {
            // The counter cannot go on (at its largest): the setting, not the box, is at fault.
            ShowWarning(this, QStringLiteral("这个条目的一次性密码设置有误：%1")
                                  .arg(QString::fromStdString(OtpFaultTextZh(e.Fault()))));
            return;
        }
        FListModel->Repaint();
    }
    QString text = QString::fromLatin1(code.data(), qsizetype(code.size()));
    WipeString(code);
    TSecretClipboard::Shared().CopySecret(text, clearAfterMs);
    WipeQString(text);
    ShowCopiedStatus(QStringLiteral("一次性密码"), clearAfterMs);
}
