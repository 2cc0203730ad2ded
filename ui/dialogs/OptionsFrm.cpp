/*
 * Builds the options dialog as six tabbed pages, fills its controls from the application's options
 * and writes them back when OK is pressed. Each NewXxxPage builder creates and connects the
 * control fields it owns, so the constructor must run every builder before LoadFromOptions touches
 * those fields. LoadFromOptions and SaveToOptions mirror each other option by option. The Update*
 * slots keep dependent controls enabled or disabled, and CheckLenRange guards both OK and the test
 * button. Removing a paired browser and installing the browser host act at once, outside the
 * OK/Cancel cycle.
 */
#include "ui/dialogs/OptionsFrm.h"

#include "app/AppObjects.h"
#include "app/Application.h"
#include "browser/host/HostManifests.h"
#include "platform/Wipe.h"
#include "services/AppOptMgr.h"
#include "services/GenPwd.h"
#include "services/LinkStore.h"
#include "services/ProjectUtils.h"
#include "services/qt/BrowseFolder.h"
#include "services/qt/FileDialogs.h"
#include "services/qt/MessageBox.h"
#include "ui/components/PwdStrengthBar.h"
#include "ui/components/SecretEdit.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/EditorHost.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Returns the same pointer it was given, so a control can be created and named in one expression.
template <typename T>
T* Named(T* Control, const char* Name)
{
    Control->setObjectName(QString::fromLatin1(Name));
    return Control;
}

QCheckBox* NewCheckBox(QWidget* Parent, const char* Name, const QString& Caption)
{
    return Named(new QCheckBox(Caption, Parent), Name);
}

QRadioButton* NewRadioButton(QWidget* Parent, const char* Name, const QString& Caption)
{
    return Named(new QRadioButton(Caption, Parent), Name);
}

// QSpinBox clamps setValue to this range, so an out-of-range stored value is shown clamped and is
// saved clamped on OK. For example, a stored MaxBackupSize of 0 appears as 1.
QSpinBox* NewSpinEdit(QWidget* Parent, const char* Name, int Min, int Max)
{
    auto* spin = Named(new QSpinBox(Parent), Name);
    spin->setRange(Min, Max);
    return spin;
}

// A disabled control shows the button-face colour instead of the window colour.
void GrayWhenDisabled(QWidget* Control)
{
    QPalette p = Control->palette();
    p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, QPalette::Button));
    Control->setPalette(p);
}

// Checks the button whose value is Value; none when no button has it.
void CheckByValue(std::initializer_list<std::pair<QRadioButton*, int>> Buttons, int Value)
{
    // Exclusivity is switched off around each setChecked, because an exclusive group refuses to
    // uncheck its checked button. With it off, a value that matches no button (say 7 against 0, 1
    // and 2) really leaves all of them unchecked.
    for (const auto& [button, value] : Buttons) {
        QButtonGroup* group = button->group();
        if (group != nullptr)
            group->setExclusive(false);
        button->setChecked(value == Value);
        if (group != nullptr)
            group->setExclusive(true);
    }
}

// The group is parented to the page, so it lives as long as the buttons and the returned pointer
// need not be kept.
QButtonGroup* GroupOf(QWidget* Parent, std::initializer_list<QRadioButton*> Buttons)
{
    auto* group = new QButtonGroup(Parent);
    for (QRadioButton* b : Buttons)
        group->addButton(b);
    return group;
}

// The kind check boxes with the option's bit values, in bit order.
struct TKindBox {
    // The check box that shows one character kind.
    QCheckBox* Box;
    // Passed through CharKindBit to get this kind's bit in the GenPwdCharKinds mask.
    TGenPwdCharKind Kind;
};

} // namespace

TOptionsForm::TOptionsForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("选项"));
    // Every page builder assigns its control fields as a side effect. The tabs are therefore added
    // before anything reads those fields.
    PageControl = Named(new QTabWidget(this), "PageControl");
    PageControl->addTab(NewGeneralPage(), QStringLiteral("常规"));
    PageControl->addTab(NewBackupPage(), QStringLiteral("备份"));
    PageControl->addTab(NewSecurityPage(), QStringLiteral("安全"));
    PageControl->addTab(NewGenPwdPage(), QStringLiteral("密码生成"));
    PageControl->addTab(NewOtherPage(), QStringLiteral("其它"));
    PageControl->addTab(NewBrowserPage(), QStringLiteral("浏览器"));
    // Room for a folder path and the start-up file without scrolling through them.
    PageControl->setMinimumWidth(PageControl->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60);

    // Only OK is connected here; Cancel is left to whatever NewOkCancelRow wires, and no option is
    // written on that path.
    QHBoxLayout* buttons = NewOkCancelRow(this, OkButton, CancelButton);
    connect(OkButton, &QPushButton::clicked, this, &TOptionsForm::OkButtonClick);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);
    SetFixedDialogBorder(this);

    // The dialog always opens on the general page, whichever tab was shown last time.
    PageControl->setCurrentIndex(0);
    // Loaded after every page exists, because it touches controls on all six of them.
    LoadFromOptions(AppOptionsMgr());
    // Aligned last, once the edits and buttons sit in their layouts.
    AlignButtons();
}

QWidget* TOptionsForm::NewGeneralPage()
{
    auto* page = new QWidget;
    auto* startGroup = new QGroupBox(QStringLiteral("程序启动时提示打开文件"), page);
    AutoOpenThisRadioButton = NewRadioButton(startGroup, "AutoOpenThisRadioButton", QStringLiteral("总是提示打开这个文件:"));
    AutoOpenThisEdit = Named(new QLineEdit(startGroup), "AutoOpenThisEdit");
    AutoOpenBrowseButton = NewButton(startGroup, "AutoOpenBrowseButton", QStringLiteral("..."));
    AutoOpenLastRadioButton = NewRadioButton(startGroup, "AutoOpenLastRadioButton", QStringLiteral("启动时提示打开最后用过的文件"));
    AutoOpenNoneRadioButton = NewRadioButton(startGroup, "AutoOpenNoneRadioButton", QStringLiteral("启动时不提示打开任何文件"));
    // The returned group is not kept; its exclusivity is what makes the three start-up choices
    // mutually exclusive.
    GroupOf(page, {AutoOpenThisRadioButton, AutoOpenLastRadioButton, AutoOpenNoneRadioButton});
    GrayWhenDisabled(AutoOpenThisEdit);
    auto* fileRow = new QHBoxLayout;
    // Indents the file row under its radio button to show that it belongs to the "this file"
    // choice.
    fileRow->addSpacing(20);
    fileRow->addWidget(AutoOpenThisEdit, 1);
    fileRow->addWidget(AutoOpenBrowseButton);
    auto* start = new QVBoxLayout(startGroup);
    start->addWidget(AutoOpenThisRadioButton);
    start->addLayout(fileRow);
    start->addWidget(AutoOpenLastRadioButton);
    start->addWidget(AutoOpenNoneRadioButton);

    auto* otherGroup = new QGroupBox(QStringLiteral("其它设置"), page);
    SaveWinSizeCheckBox = NewCheckBox(otherGroup, "SaveWinSizeCheckBox", QStringLiteral("记住上次使用时窗口的位置和大小"));
    EscToMinCheckBox = NewCheckBox(otherGroup, "EscToMinCheckBox", QStringLiteral("按ESC键使程序最小化"));
    auto* other = new QVBoxLayout(otherGroup);
    other->addWidget(SaveWinSizeCheckBox);
    other->addWidget(EscToMinCheckBox);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(startGroup);
    layout->addWidget(otherGroup);
    layout->addStretch();

    // All three buttons are connected, because any of them turning on can turn the first one off.
    for (QRadioButton* b : {AutoOpenThisRadioButton, AutoOpenLastRadioButton, AutoOpenNoneRadioButton})
        connect(b, &QRadioButton::toggled, this, &TOptionsForm::UpdateAutoOpenControls);
    connect(AutoOpenBrowseButton, &QPushButton::clicked, this, &TOptionsForm::AutoOpenBrowseButtonClick);
    return page;
}

QWidget* TOptionsForm::NewBackupPage()
{
    auto* page = new QWidget;
    AutoBackupCheckBox = NewCheckBox(page, "AutoBackupCheckBox", QStringLiteral("每次打开密码箱时自动备份"));
    BackupFolderEdit = Named(new QLineEdit(page), "BackupFolderEdit");
    BakFolderBrowseButton = NewButton(page, "BakFolderBrowseButton", QStringLiteral("..."));
    // Measured in MB, as the label beside it says, from 1 to 100000.
    MaxBakSizeSpinEdit = NewSpinEdit(page, "MaxBakSizeSpinEdit", 1, 100000);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(BackupFolderEdit, 1);
    folderRow->addWidget(BakFolderBrowseButton);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("当文件大于"), page));
    sizeRow->addWidget(MaxBakSizeSpinEdit);
    sizeRow->addWidget(new QLabel(QStringLiteral("MB 时不再自动备份"), page));
    sizeRow->addStretch();

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(AutoBackupCheckBox);
    layout->addSpacing(6);
    layout->addWidget(NewLabel(page, QStringLiteral("备份文件夹:"), BackupFolderEdit));
    layout->addLayout(folderRow);
    layout->addSpacing(6);
    layout->addLayout(sizeRow);
    layout->addStretch();

    connect(BakFolderBrowseButton, &QPushButton::clicked, this, &TOptionsForm::BakFolderBrowseButtonClick);
    return page;
}

QWidget* TOptionsForm::NewSecurityPage()
{
    auto* page = new QWidget;
    MinLockCheckBox = NewCheckBox(page, "MinLockCheckBox", QStringLiteral("程序最小化后自动加锁"));
    MaskPwdCheckBox = NewCheckBox(page, "MaskPwdCheckBox", QStringLiteral("主窗口的密码以“*”显示"));
    ClearClipboardCheckBox = NewCheckBox(page, "ClearClipboardCheckBox", QStringLiteral("程序退出时清空剪贴板"));
    AutoLockCheckBox = NewCheckBox(page, "AutoLockCheckBox", QStringLiteral("如果经过"));
    // Minutes of inactivity before the lock, from 1 to 100000. The spin edit is usable only while
    // AutoLockCheckBox is checked.
    AutoLockMinutesSpinEdit = NewSpinEdit(page, "AutoLockMinutesSpinEdit", 1, 100000);
    GrayWhenDisabled(AutoLockMinutesSpinEdit);

    auto* lockRow = new QHBoxLayout;
    lockRow->addWidget(AutoLockCheckBox);
    lockRow->addWidget(AutoLockMinutesSpinEdit);
    lockRow->addWidget(new QLabel(QStringLiteral("分钟没有任何操作则加锁"), page));
    lockRow->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(MinLockCheckBox);
    layout->addWidget(MaskPwdCheckBox);
    layout->addWidget(ClearClipboardCheckBox);
    layout->addLayout(lockRow);
    layout->addStretch();

    connect(AutoLockCheckBox, &QCheckBox::toggled, this, &TOptionsForm::UpdateAutoLockControls);
    return page;
}

QWidget* TOptionsForm::NewGenPwdPage()
{
    auto* page = new QWidget;
    auto* note = new QLabel(QStringLiteral("★ 较好的密码一般由毫无规律的字符组成。密码生成工具帮助您产生不容易破解的密码。"), page);
    note->setObjectName(QStringLiteral("GenPwdNoteLabel"));
    note->setWordWrap(true);

    auto* kindGroup = new QGroupBox(QStringLiteral("字符类型"), page);
    ChrUpperCheckBox = NewCheckBox(kindGroup, "ChrUpperCheckBox", QStringLiteral("大写字母"));
    ChrLowerCheckBox = NewCheckBox(kindGroup, "ChrLowerCheckBox", QStringLiteral("小写字母"));
    ChrNumCheckBox = NewCheckBox(kindGroup, "ChrNumCheckBox", QStringLiteral("数字"));
    ChrSpaceCheckBox = NewCheckBox(kindGroup, "ChrSpaceCheckBox", QStringLiteral("空格"));
    ChrSpecialCheckBox = NewCheckBox(kindGroup, "ChrSpecialCheckBox", QStringLiteral("符号"));
    auto* kinds = new QGridLayout(kindGroup);
    kinds->addWidget(ChrUpperCheckBox, 0, 0);
    kinds->addWidget(ChrLowerCheckBox, 0, 1);
    kinds->addWidget(ChrNumCheckBox, 0, 2);
    kinds->addWidget(ChrSpaceCheckBox, 1, 0);
    kinds->addWidget(ChrSpecialCheckBox, 1, 1);

    auto* lenGroup = new QGroupBox(QStringLiteral("密码长度"), page);
    LenRangeRadioButton = NewRadioButton(lenGroup, "LenRangeRadioButton", QStringLiteral("范围:"));
    // Both range ends accept 1 to 100 independently, so min greater than max can be entered.
    // CheckLenRange catches it before a test or a save.
    LenRangeMinSpinEdit = NewSpinEdit(lenGroup, "LenRangeMinSpinEdit", 1, 100);
    LenRangeMaxSpinEdit = NewSpinEdit(lenGroup, "LenRangeMaxSpinEdit", 1, 100);
    LenFixedRadioButton = NewRadioButton(lenGroup, "LenFixedRadioButton", QStringLiteral("固定:"));
    LenFixedSpinEdit = NewSpinEdit(lenGroup, "LenFixedSpinEdit", 1, 100);
    GroupOf(page, {LenRangeRadioButton, LenFixedRadioButton});
    for (QWidget* w : {static_cast<QWidget*>(LenRangeMinSpinEdit), static_cast<QWidget*>(LenRangeMaxSpinEdit),
                       static_cast<QWidget*>(LenFixedSpinEdit)})
        GrayWhenDisabled(w);
    auto* len = new QGridLayout(lenGroup);
    len->addWidget(LenRangeRadioButton, 0, 0);
    len->addWidget(LenRangeMinSpinEdit, 0, 1);
    len->addWidget(new QLabel(QStringLiteral("-"), lenGroup), 0, 2, Qt::AlignCenter);
    len->addWidget(LenRangeMaxSpinEdit, 0, 3);
    len->addWidget(LenFixedRadioButton, 1, 0);
    len->addWidget(LenFixedSpinEdit, 1, 1);
    len->setColumnStretch(4, 1);

    // The test field is filled only by TestGenPwdButtonClick. The strength bar attached below
    // rates whatever it holds.
    TestPwdEdit = NewSecretEdit(page, "TestPwdEdit", 0, false);
    TestGenPwdButton = NewButton(page, "TestGenPwdButton", QStringLiteral("测试"));
    TestPwdStrengthBar = new TPwdStrengthBar(page);
    TestPwdStrengthBar->Attach(TestPwdEdit);
    auto* test = new QGridLayout;
    test->addWidget(NewLabel(page, QStringLiteral("测试:"), TestPwdEdit), 0, 0);
    test->addWidget(TestPwdEdit, 0, 1);
    test->addWidget(TestGenPwdButton, 0, 2);
    test->addWidget(TestPwdStrengthBar, 1, 1);
    test->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(note);
    layout->addWidget(kindGroup);
    layout->addWidget(lenGroup);
    layout->addLayout(test);
    layout->addStretch();

    // Both buttons are connected, so that whichever mode turns on updates the three spin edits.
    for (QRadioButton* b : {LenRangeRadioButton, LenFixedRadioButton})
        connect(b, &QRadioButton::toggled, this, &TOptionsForm::UpdateLenModeControls);
    connect(TestGenPwdButton, &QPushButton::clicked, this, &TOptionsForm::TestGenPwdButtonClick);
    return page;
}

QWidget* TOptionsForm::NewOtherPage()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("文件关联"), page);
    AssFileButton = NewButton(group, "AssFileButton", QStringLiteral("关联密码箱文件(*.zmb)"));
    // Widens the button to its caption plus 32 pixels, so the caption is not cut off.
    AssFileButton->setMinimumWidth(AssFileButton->fontMetrics().horizontalAdvance(AssFileButton->text()) + 32);
    auto* inGroup = new QHBoxLayout(group);
    inGroup->addWidget(AssFileButton);
    inGroup->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch();
    connect(AssFileButton, &QPushButton::clicked, this, &TOptionsForm::AssFileButtonClick);
    return page;
}

QWidget* TOptionsForm::NewBrowserPage()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("填写和保存登录"), page);
    BrowserLinkCheckBox = NewCheckBox(group, "BrowserLinkCheckBox", QStringLiteral("浏览器集成"));
    auto* about = new QLabel(QStringLiteral("开启后，在密码箱打开且没有加锁时，已配对的浏览器扩展可以在您允许的网站上"
                                            "填写登录信息，并提出保存新的登录。"),
                             group);
    about->setWordWrap(true);
    InstallHostButton = NewButton(group, "InstallHostButton", QStringLiteral("为浏览器安装连接程序(&I)"));
    auto* inGroup = new QVBoxLayout(group);
    inGroup->addWidget(BrowserLinkCheckBox);
    inGroup->addWidget(about);
    auto* installRow = new QHBoxLayout;
    installRow->addWidget(InstallHostButton);
    installRow->addStretch();
    inGroup->addLayout(installRow);

    auto* clientsGroup = new QGroupBox(QStringLiteral("已配对的浏览器"), page);
    BrowserClientsList = Named(new QListWidget(clientsGroup), "BrowserClientsList");
    // Room for a few browsers; more scroll.
    BrowserClientsList->setFixedHeight(BrowserClientsList->fontMetrics().lineSpacing() * 6 +
                                       2 * BrowserClientsList->frameWidth());
    RemoveBrowserButton = NewButton(clientsGroup, "RemoveBrowserButton", QStringLiteral("移除(&R)"));
    auto* clientsLayout = new QHBoxLayout(clientsGroup);
    clientsLayout->addWidget(BrowserClientsList, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(RemoveBrowserButton);
    side->addStretch();
    clientsLayout->addLayout(side);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(clientsGroup);
    layout->addStretch();
    connect(RemoveBrowserButton, &QPushButton::clicked, this, &TOptionsForm::RemoveBrowserButtonClick);
    connect(InstallHostButton, &QPushButton::clicked, this, &TOptionsForm::InstallHostButtonClick);
    // Remove is usable only while a row is current; -1 means no selection, for example right after
    // the list is cleared.
    connect(BrowserClientsList, &QListWidget::currentRowChanged, this,
            [this](int Row) { RemoveBrowserButton->setEnabled(Row >= 0); });
    // Runs while the page is being built, so the list reflects the link store as it is when the
    // dialog opens.
    LoadBrowserClients();
    return page;
}

void TOptionsForm::LoadBrowserClients()
{
    // Rebuilt from scratch each time, so after a removal the list shows exactly what the store now
    // holds.
    BrowserClientsList->clear();
    // The store is reached through the options file's name. The client list therefore belongs to
    // that options file.
    for (const TLinkClient& client : TLinkStore(AppOptionsMgr().FileName()).Clients())
        BrowserClientsList->addItem(QString::fromStdString(client.Name));
    // After clear() no row is current, so this disables Remove until the user picks a client.
    RemoveBrowserButton->setEnabled(BrowserClientsList->currentRow() >= 0);
}

void TOptionsForm::RemoveBrowserButtonClick()
{
    const QListWidgetItem* item = BrowserClientsList->currentItem();
    if (item == nullptr)
        return;
    // The shown name is also the key handed to RemoveClient.
    const QString name = item->text();
    if (!AskConfirmation(this, QStringLiteral("移除浏览器“%1”吗？移除后它不能再使用密码箱，除非重新配对。").arg(name)))
        return;
    // The removal is written at once. Pressing Cancel afterwards does not bring the browser back.
    TLinkStore(AppOptionsMgr().FileName()).RemoveClient(name.toStdString());
    LoadBrowserClients();
}

void TOptionsForm::InstallHostButtonClick()
{
    // Browsers start the host only when they find its manifest; installed for this user, so no
    // administrator is needed. Writing them again is harmless, so the button always writes.
    try {
        InstallUserHostManifests(DefaultBrowserHostPath());
        ShowInformation(this, QStringLiteral("已为 Chromium、Google Chrome 和 Firefox 安装连接程序。"
                                             "请在浏览器中装入 Zembrix 扩展，然后在扩展中配对。"));
    } catch (const std::exception& e) {
        // The exception's own text follows the message, so the user sees why writing the manifests
        // failed.
        ShowError(this, QStringLiteral("没有能安装连接程序：%1").arg(QString::fromStdString(e.what())));
    }
}

// Each button is matched to the edit beside it; this depends on their current metrics.
void TOptionsForm::AlignButtons()
{
    AlignBrowseButton(AutoOpenBrowseButton, AutoOpenThisEdit);
    AlignBrowseButton(BakFolderBrowseButton, BackupFolderEdit);
    AlignBrowseButton(TestGenPwdButton, TestPwdEdit);
}

bool TOptionsForm::event(QEvent* Event)
{
    // The base class handles the event first, so the alignment sees the state after the screen
    // change.
    const bool result = TBaseForm::event(Event);
    // Moving to another screen can change the metrics, so the buttons are re-aligned then.
    if (Event->type() == QEvent::ScreenChangeInternal)
        AlignButtons();
    return result;
}

void TOptionsForm::LoadFromOptions(const TOptionsManager& Options)
{
    using namespace AppOpt;
    // A stored mode that matches none of the three constants leaves all three buttons unchecked.
    CheckByValue({{AutoOpenThisRadioButton, aoThisFile}, {AutoOpenLastRadioButton, aoLastFile},
                  {AutoOpenNoneRadioButton, aoNone}},
                 Options.ReadInteger(AutoOpenMode));
    AutoOpenThisEdit->setText(QString::fromStdString(Options.ReadText(AutoOpenThisFile)));
    SaveWinSizeCheckBox->setChecked(Options.ReadBoolean(SaveWinSize));
    EscToMinCheckBox->setChecked(Options.ReadBoolean(EscToMin));

    AutoBackupCheckBox->setChecked(Options.ReadBoolean(CreateBackup));
    const std::string folder = Options.ReadText(BackupFolder);
    // An empty stored folder stands for the default and is shown as the default path.
    // SaveToOptions turns that path back into an empty value.
    BackupFolderEdit->setText(QString::fromStdString(folder.empty() ? GetDefaultBackupFolder() : folder));
    MaxBakSizeSpinEdit->setValue(Options.ReadInteger(MaxBackupSize));

    MinLockCheckBox->setChecked(Options.ReadBoolean(MinLock));
    MaskPwdCheckBox->setChecked(Options.ReadBoolean(MaskPassword));
    ClearClipboardCheckBox->setChecked(Options.ReadBoolean(ClearClipboard));
    AutoLockCheckBox->setChecked(Options.ReadBoolean(AutoLock));
    AutoLockMinutesSpinEdit->setValue(Options.ReadInteger(AutoLockMinutes));

    const int kinds = Options.ReadInteger(GenPwdCharKinds);
    for (const TKindBox& k : {TKindBox{ChrUpperCheckBox, pcUpperCase}, TKindBox{ChrLowerCheckBox, pcLowerCase},
                              TKindBox{ChrNumCheckBox, pcNumber}, TKindBox{ChrSpaceCheckBox, pcSpace},
                              TKindBox{ChrSpecialCheckBox, pcSpecial}})
        k.Box->setChecked((kinds & CharKindBit(k.Kind)) != 0);
    // An unknown stored mode checks neither button. SaveToOptions would then write plFixed.
    CheckByValue({{LenRangeRadioButton, plRange}, {LenFixedRadioButton, plFixed}}, Options.ReadInteger(GenPwdLenMode));
    // A range stored the wrong way round (by hand) is shown the right way round.
    const TGenPwdLenRange range = GenPwdLenRangeOf(Options);
    LenRangeMinSpinEdit->setValue(range.Min);
    LenRangeMaxSpinEdit->setValue(range.Max);
    LenFixedSpinEdit->setValue(Options.ReadInteger(GenPwdLenFixed));
    BrowserLinkCheckBox->setChecked(Options.ReadBoolean(BrowserLink));

    // Called directly because setChecked emits toggled only on a change. An option that stays
    // unchecked would otherwise leave its dependent controls enabled.
    UpdateAutoOpenControls();
    UpdateAutoLockControls();
    UpdateLenModeControls();
}

void TOptionsForm::SaveToOptions(TOptionsManager& Options) const
{
    using namespace AppOpt;
    // When no start-up button is checked, AutoOpenMode is left untouched rather than overwritten.
    if (AutoOpenThisRadioButton->isChecked())
        Options.SetValues(AutoOpenMode, int32_t{aoThisFile});
    else if (AutoOpenLastRadioButton->isChecked())
        Options.SetValues(AutoOpenMode, int32_t{aoLastFile});
    else if (AutoOpenNoneRadioButton->isChecked())
        Options.SetValues(AutoOpenMode, int32_t{aoNone});
    // The path is saved even when another start-up mode is chosen, so it is still there if "this
    // file" is picked again later.
    Options.SetValues(AutoOpenThisFile, AutoOpenThisEdit->text().toStdString());
    Options.SetValues(SaveWinSize, SaveWinSizeCheckBox->isChecked());
    Options.SetValues(EscToMin, EscToMinCheckBox->isChecked());

    Options.SetValues(CreateBackup, AutoBackupCheckBox->isChecked());
    // The default folder is kept as an empty value, so it follows the program when it moves.
    const std::string folder = BackupFolderEdit->text().toStdString();
    Options.SetValues(BackupFolder, folder == GetDefaultBackupFolder() ? std::string() : folder);
    Options.SetValues(MaxBackupSize, int32_t{MaxBakSizeSpinEdit->value()});

    Options.SetValues(MinLock, MinLockCheckBox->isChecked());
    Options.SetValues(MaskPassword, MaskPwdCheckBox->isChecked());
    Options.SetValues(ClearClipboard, ClearClipboardCheckBox->isChecked());
    Options.SetValues(AutoLock, AutoLockCheckBox->isChecked());
    Options.SetValues(AutoLockMinutes, int32_t{AutoLockMinutesSpinEdit->value()});

    // Starts at zero and ORs in one bit per checked box. With only upper case and digits checked,
    // the result is CharKindBit(pcUpperCase) | CharKindBit(pcNumber).
    int32_t kinds = 0;
    for (const TKindBox& k : {TKindBox{ChrUpperCheckBox, pcUpperCase}, TKindBox{ChrLowerCheckBox, pcLowerCase},
                              TKindBox{ChrNumCheckBox, pcNumber}, TKindBox{ChrSpaceCheckBox, pcSpace},
                              TKindBox{ChrSpecialCheckBox, pcSpecial}})
        if (k.Box->isChecked())
            kinds |= CharKindBit(k.Kind);
    Options.SetValues(GenPwdCharKinds, kinds);
    // Only the range button is tested; a state with neither button checked therefore saves as
    // plFixed.
    Options.SetValues(GenPwdLenMode, int32_t{LenRangeRadioButton->isChecked() ? plRange : plFixed});
    // Both range ends are written as shown. The callers check the order first through
    // CheckLenRange.
    Options.SetValues(GenPwdLenRangeMin, int32_t{LenRangeMinSpinEdit->value()});
    Options.SetValues(GenPwdLenRangeMax, int32_t{LenRangeMaxSpinEdit->value()});
    Options.SetValues(GenPwdLenFixed, int32_t{LenFixedSpinEdit->value()});
    Options.SetValues(BrowserLink, BrowserLinkCheckBox->isChecked());
}

void TOptionsForm::UpdateAutoOpenControls()
{
    const bool thisFile = AutoOpenThisRadioButton->isChecked();
    // The path and its browse button are usable only for the "this file" choice.
    AutoOpenThisEdit->setEnabled(thisFile);
    AutoOpenBrowseButton->setEnabled(thisFile);
}

void TOptionsForm::UpdateAutoLockControls()
{
    AutoLockMinutesSpinEdit->setEnabled(AutoLockCheckBox->isChecked());
}

void TOptionsForm::UpdateLenModeControls()
{
    // Exactly one side is enabled: the two range ends or the fixed length.
    const bool range = LenRangeRadioButton->isChecked();
    LenRangeMinSpinEdit->setEnabled(range);
    LenRangeMaxSpinEdit->setEnabled(range);
    LenFixedSpinEdit->setEnabled(!range);
}

void TOptionsForm::AutoOpenBrowseButtonClick()
{
    // The current text is passed as the starting file and is replaced only when the user confirms
    // a choice.
    QString fileName = AutoOpenThisEdit->text();
    // The first empty argument is passed as is; the filter limits the dialog to box files.
    if (ChooseOpenFile(this, QString(), QStringLiteral("密码箱文件(*.zmb)"), fileName))
        AutoOpenThisEdit->setText(fileName);
}

void TOptionsForm::BakFolderBrowseButtonClick()
{
    QString folder = BackupFolderEdit->text();
    // A cancelled folder browse leaves the edit as it was.
    if (BrowseForFolder(this, QStringLiteral("请选择备份文件夹"), QString(), folder))
        BackupFolderEdit->setText(folder);
}

void TOptionsForm::TestGenPwdButtonClick()
{
    // The dialog's settings travel through options of their own to a generator of its own, so
    // the shared generator and the application's options stay as they are until OK.
    if (!CheckLenRange())
        return;
    TAppOptionsMgr options;
    // Collects all of the dialog's current settings into the temporary options, not only the
    // generator ones.
    SaveToOptions(options);
    TPwdGenerator generator;
    ApplyGenPwdOptions(options, generator);
    std::string password = generator.Generate();
    // Wipe is called on the field before the new password is put into it.
    TestPwdEdit->Wipe();
    TestPwdEdit->setText(QString::fromStdString(password));
    // The std::string copy is wiped as soon as the field holds the text.
    WipeString(password);
}

void TOptionsForm::AssFileButtonClick()
{
    // A false result shows the administrator hint. The association is attempted again each time
    // the button is pressed.
    if (AssociateFileType(true))
        ShowInformation(this, QStringLiteral("密码箱文件(.zmb)已成功关联。"));
    else
        ShowInformation(this, QStringLiteral("无法进行文件关联，您需要以管理员身份运行该程序。"));
}

bool TOptionsForm::CheckLenRange()
{
    // Equal ends pass: min 8 and max 8 is a valid range.
    if (LenRangeMinSpinEdit->value() <= LenRangeMaxSpinEdit->value())
        return true;
    // Brings forward whichever page holds the min spin edit, so the warning and the focus land
    // where the error can be seen.
    for (int i = 0; i < PageControl->count(); ++i)
        if (PageControl->widget(i)->isAncestorOf(LenRangeMinSpinEdit))
            PageControl->setCurrentIndex(i);
    // With min 12 and max 8 the message names 12 and 8, and the function returns false.
    ShowWarning(this, QStringLiteral("密码长度范围的最小值（%1）不能大于最大值（%2）。")
                          .arg(LenRangeMinSpinEdit->value())
                          .arg(LenRangeMaxSpinEdit->value()));
    LenRangeMinSpinEdit->setFocus();
    LenRangeMinSpinEdit->selectAll();
    return false;
}

void TOptionsForm::OkButtonClick()
{
    if (!CheckLenRange())
        return;
    TAppOptionsMgr& options = AppOptionsMgr();
    // The snapshot is taken before anything is written, so Restore can undo a partial write as
    // well as a failed Save.
    const TOptionsManager::TSnapshot before = options.Snapshot();
    try {
        // The values are written into the shared options object first; Save then writes them to
        // the options file.
        SaveToOptions(options);
        options.Save();
    } catch (const std::exception& e) {
        // An OK that could not save changes nothing: Cancel then leaves the options as they were,
        // and the program's end does not save the edits either. The dialog still shows them.
        options.Restore(before);
        ShowException(e);
        return;
    }
    // The editor applies the new options only after they have been saved. Without an editor host
    // the options are only stored.
    if (TEditorHost* host = EditorHost())
        host->ApplyOptions();
    // Reached only after a successful save, so ShowOptionsForm answers true only when the options
    // file holds the new values.
    accept();
}

bool ShowOptionsForm()
{
    // A local, modal dialog owned by DialogOwner; it is destroyed when exec returns.
    TOptionsForm form(DialogOwner());
    return form.exec() == QDialog::Accepted;
}
