// The web-account and bank-account editors and their frame, driven through their show functions.
#include "gui/EditorFixture.h"
#include "gui/UrlRecorder.h"
#include "services/qt/SecretClipboard.h"
#include "ui/components/PwdStrengthBar.h"
#include "ui/dialogs/BankItemFrm.h"
#include "ui/dialogs/ItemBaseFrm.h"
#include "ui/dialogs/NetItemFrm.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <QUrl>

namespace {

// Fixture for the web and bank editors. Each test registers a callback with WhenModalShown and
// then calls a show function, which blocks until the callback closes the editor.
class ItemFormTest : public TEditorFixture {
protected:
    static void ClickTool(QWidget* Form, const char* Name) { Child<QToolButton>(Form, Name)->click(); }
    static QString Text(QWidget* Form, const char* Name) { return Child<QLineEdit>(Form, Name)->text(); }
    // Reads the shared system clipboard, so a test that could be misled by an old value sets it
    // first.
    static QString ClipboardText() { return QGuiApplication::clipboard()->text(); }

    // Answers every stored net item, in the order that GetNetItemList gives them.
    TZmbNetItems StoredNetItems()
    {
        TZmbNetItems items;
        DbFileMgr.GetNetItemList(ztNetItem, false, items);
        return items;
    }
};

TEST_F(ItemFormTest, AddModeStoresSeveralEntriesInARowAndClearsItself)
{
    // The caption is set only to show that add mode still opens with an empty form.
    TZmbNetItem item;
    item.Caption = "not shown in add mode";
    QStringList titles;
    QStringList okCaptions;
    WhenModalShown([&](QWidget* form) {
        titles << form->windowTitle();
        okCaptions << Child<QPushButton>(form, "OkButton")->text() << Child<QPushButton>(form, "CancelButton")->text();
        EXPECT_EQ(Text(form, "CaptionEdit"), "");
        // Three entries in one session: each OK stores one and clears the form, which stays open.
        // titles gets one entry at opening and one per OK, four in all.
        for (const char* caption : {"网易邮箱", "工商银行网银", "论坛"}) {
            Type(form, "CaptionEdit", caption);
            Type(form, "UserNameEdit", "ann");
            Type(form, "PasswordEdit", "pw-" + QString::fromUtf8(caption));
            Type(form, "HyperlinkEdit", "https://example.org/");
            Type(form, "EmailEdit", "ann@example.org");
            KeyClicks(Child<QPlainTextEdit>(form, "CommentsMemo"), "第一行");
            Click(form, "OkButton");
            EXPECT_EQ(Text(form, "CaptionEdit"), "") << caption;
            EXPECT_EQ(Text(form, "PasswordEdit"), "");
            EXPECT_EQ(Child<QPlainTextEdit>(form, "CommentsMemo")->toPlainText(), "");
            // With the password cleared, its copy button is disabled again.
            EXPECT_FALSE(Child<QToolButton>(form, "CopyPwdButton")->isEnabled());
            EXPECT_TRUE(form->isVisible());
            titles << form->windowTitle();
        }
        CancelDiscarding(form);
    });
    // Add mode answers false after closing, even though three entries were stored.
    EXPECT_FALSE(ShowNetItemForm(true, item));
    EXPECT_EQ(titles, QStringList(4, "添加条目"));
    EXPECT_EQ(okCaptions, (QStringList{"添加(&A)", "关闭"}));
    const TZmbNetItems stored = StoredNetItems();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].Caption, "网易邮箱");
    EXPECT_EQ(stored[2].Caption, "论坛");
    EXPECT_EQ(stored[2].Password.str(), "pw-论坛");
    EXPECT_EQ(stored[1].Hyperlink, "https://example.org/");
    EXPECT_EQ(stored[1].Email, "ann@example.org");
    EXPECT_EQ(stored[1].Comments, "第一行");
    // The second addition's sort code is 10 above the first's.
    EXPECT_EQ(stored[1].SortCode, stored[0].SortCode + 10);
    // No message came up during the three OKs.
    EXPECT_TRUE(FMessages.Texts().isEmpty());
}

TEST_F(ItemFormTest, AddModeKeepsTheTypedEntryWhenItIsNotStored)
{
    // Refuse makes the main form decline the entry without a message; Raise makes adding throw,
    // and the error's text must be shown.
    struct {
        bool Refuse;
        bool Raise;
        QStringList Messages;
    } const cases[] = {{true, false, {}}, {false, true, {"磁盘已满"}}};
    for (const auto& c : cases) {
        FMessages.Clear();
        FMainForm.Refuse = c.Refuse;
        FMainForm.RaiseOnAdd = c.Raise;
        QString after;
        WhenModalShown([&](QWidget* form) {
            Type(form, "CaptionEdit", "留下");
            // A real click, so an error takes the program's way to the general error display.
            QTest::mouseClick(Child<QPushButton>(form, "OkButton"), Qt::LeftButton);
            // Either way, the caption typed before OK must still be in the editor.
            after = Text(form, "CaptionEdit");
            CancelDiscarding(form);
        });
        TZmbNetItem item;
        EXPECT_FALSE(ShowNetItemForm(true, item));
        EXPECT_EQ(after, "留下");
        EXPECT_EQ(FMessages.Texts(), c.Messages);
    }
    // Neither case stored anything.
    EXPECT_TRUE(StoredNetItems().empty());
}

TEST_F(ItemFormTest, ModifyModeReturnsTheEditsOnOkAndOverwritesTheItemEvenOnCancel)
{
    // The ID, folder and sort code are not edited in the form, so they must come back unchanged;
    // the empty user name starts with its copy button disabled.
    TZmbNetItem original;
    original.ID = 42;
    original.FolderID = 7;
    original.SortCode = 130;
    original.Caption = "旧标题";
    original.UserName = "";
    original.Password = TSecretString("old");
    original.Comments = "a\nb";
    // Runs once leaving with OK and once leaving with Cancel.
    for (const bool ok : {true, false}) {
        TZmbNetItem item = original;
        QString title;
        bool copyEnabledAtStart = true;
        bool copyEnabledAfterTyping = false;
        WhenModalShown([&](QWidget* form) {
            title = form->windowTitle();
            EXPECT_EQ(Text(form, "CaptionEdit"), "旧标题");
            EXPECT_EQ(Child<QPlainTextEdit>(form, "CommentsMemo")->toPlainText(), "a\nb");
            EXPECT_EQ(Child<QPushButton>(form, "OkButton")->text(), "确定");
            copyEnabledAtStart = Child<QToolButton>(form, "CopyUserNameButton")->isEnabled();
            KeyClicks(Child<QLineEdit>(form, "UserNameEdit"), "b");
            // One typed key enables the copy button, so the enabled state follows the edit's
            // content.
            copyEnabledAfterTyping = Child<QToolButton>(form, "CopyUserNameButton")->isEnabled();
            Type(form, "CaptionEdit", "新标题");
            if (ok)
                Click(form, "OkButton");
            else
                CancelDiscarding(form);
        });
        // Only OK makes the call return true.
        EXPECT_EQ(ShowNetItemForm(false, item), ok);
        EXPECT_EQ(title, "修改条目");
        EXPECT_FALSE(copyEnabledAtStart);
        EXPECT_TRUE(copyEnabledAfterTyping);
        // The caller uses the item only after true; either way it holds the editor's texts.
        EXPECT_EQ(item.Caption, "新标题");
        EXPECT_EQ(item.UserName, "b");
        // The password was not touched, so the old secret comes back.
        EXPECT_EQ(item.Password.str(), "old");
        EXPECT_EQ(item.ID, 42);
        EXPECT_EQ(item.FolderID, 7);
        EXPECT_EQ(item.SortCode, 130);
    }
}

TEST_F(ItemFormTest, EmptyRequiredFieldsAreRefusedWithTheirMessages)
{
    // OK on an empty web editor gives one information message and puts focus back on the caption.
    WhenModalShown([&](QWidget* form) {
        Click(form, "OkButton");
        EXPECT_EQ(FocusIn(form), "CaptionEdit");
        CancelDiscarding(form);
    });
    TZmbNetItem net;
    EXPECT_FALSE(ShowNetItemForm(true, net));
    ASSERT_EQ(FMessages.Requests().size(), 1u);
    EXPECT_EQ(FMessages.Requests()[0].Text, "请输入标题，方便以后查找。");
    EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Information);

    FMessages.Clear();
    QStringList focus;
    // The bank editor checks the bank name first and the account second; each refusal moves focus
    // to the empty field, and filling one gets to the next.
    WhenModalShown([&](QWidget* form) {
        Click(form, "OkButton");
        focus << FocusIn(form);
        Type(form, "BankNameEdit", "招商银行");
        Click(form, "OkButton");
        focus << FocusIn(form);
        CancelDiscarding(form);
    });
    TZmbBankItem bank;
    EXPECT_FALSE(ShowBankItemForm(true, bank));
    EXPECT_EQ(FMessages.Texts(), (QStringList{"\"开户行\" 为空，请输入！", "\"账号/卡号\" 为空，请输入！"}));
    EXPECT_EQ(focus, (QStringList{"BankNameEdit", "AccountEdit"}));
}

TEST_F(ItemFormTest, CopyButtonsFollowTheirEditsAndCopyTheWholeText)
{
    // The spaces in user name and password check that the whole text is copied as it stands; the
    // hyperlink is left empty.
    TZmbNetItem item;
    item.Caption = "c";
    item.UserName = "ann lee";
    item.Password = TSecretString(" p w ");
    item.Email = "ann@example.org";
    std::vector<QString> copied;
    std::vector<bool> secret;
    std::map<std::string, bool> enabled;
    WhenModalShown([&](QWidget* form) {
        // Enabled states are recorded before any click: with no link, its copy and go buttons are
        // off, while a filled email turns its buttons on.
        for (const char* b : {"CopyUserNameButton", "CopyPwdButton", "CopyHyperlinkButton", "GotoHyperlinkButton",
                              "CopyEmailButton", "GotoEmailButton", "GenPwdButton"})
            enabled[b] = Child<QToolButton>(form, b)->isEnabled();
        for (const char* b : {"CopyUserNameButton", "CopyPwdButton", "CopyEmailButton"}) {
            ClickTool(form, b);
            copied.push_back(ClipboardText());
            // HasPendingSecret tells whether the copied text is marked to be cleared from the
            // clipboard later.
            secret.push_back(TSecretClipboard::Shared().HasPendingSecret());
        }
        // Typing a link turns on its go button as well as its copy button.
        Type(form, "HyperlinkEdit", "example.org");
        EXPECT_TRUE(Child<QToolButton>(form, "GotoHyperlinkButton")->isEnabled());
        ClickTool(form, "CopyHyperlinkButton");
        copied.push_back(ClipboardText());
        CancelDiscarding(form);
    });
    // Modify mode; the result is not needed because nothing is saved.
    ShowNetItemForm(false, item);
    EXPECT_EQ(enabled, (std::map<std::string, bool>{{"CopyUserNameButton", true},
                                                    {"CopyPwdButton", true},
                                                    {"CopyHyperlinkButton", false},
                                                    {"GotoHyperlinkButton", false},
                                                    {"CopyEmailButton", true},
                                                    {"GotoEmailButton", true},
                                                    {"GenPwdButton", true}}));
    EXPECT_EQ(copied, (std::vector<QString>{"ann lee", " p w ", "ann@example.org", "example.org"}));
    // User names and passwords are secrets, cleared from the clipboard later; addresses are not.
    EXPECT_EQ(secret, (std::vector<bool>{true, true, false}));
}

TEST_F(ItemFormTest, BankAccountCopiesAsTypedOrWithoutSpaces)
{
    struct {
        QString Account;
        const char* Item;
        QString Expected;
    } const cases[] = {
        {"6222 0200 1234 5678", "AccCopyItem", "6222 0200 1234 5678"},
        {"6222 0200 1234 5678", "AccCopyNoSpaceItem", "6222020012345678"},
        {"62\t22\u3000 0", "AccCopyNoSpaceItem", "62\t22\u30000"},
        {"   ", "AccCopyNoSpaceItem", ""},
    };
    // The no-space item removes plain spaces only: in the third case the tab and the ideographic
    // space stay, and an account of spaces alone copies as empty.
    for (const auto& c : cases) {
        TZmbBankItem item;
        item.BankName = "b";
        item.Account = c.Account.toStdString();
        // With "before" in the clipboard, an empty result proves the copy replaced it.
        QGuiApplication::clipboard()->setText("before");
        QPoint menuAt;
        QPoint buttonBottomLeft;
        WhenModalShown([&](QWidget* form) {
            auto* button = Child<QToolButton>(form, "CopyAccountButton");
            // Clicking the button pops up the menu asynchronously, so the test waits until the
            // menu is visible.
            button->click();
            auto* menu = Child<QMenu>(form, "AccCopyPopupMenu");
            EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
            menuAt = menu->pos();
            // The menu must open at the button's bottom-left corner in global coordinates: x
            // exactly, y within 2 pixels.
            buttonBottomLeft = button->mapToGlobal(button->rect().bottomLeft());
            // Triggering the action does the copy; the menu is hidden by hand because no mouse
            // click closes it.
            menu->findChild<QAction*>(c.Item)->trigger();
            menu->hide();
            CancelDiscarding(form);
        });
        ShowBankItemForm(false, item);
        EXPECT_EQ(ClipboardText(), c.Expected) << c.Account.toStdString();
        EXPECT_EQ(menuAt.x(), buttonBottomLeft.x());
        EXPECT_LE(std::abs(menuAt.y() - buttonBottomLeft.y()), 2);
    }
}

TEST_F(ItemFormTest, BankEditorEditsEveryField)
{
    TZmbBankItem item;
    item.ID = 3;
    item.BankName = "中国银行";
    item.AccType = "存折";
    item.Account = "1";
    QStringList types;
    int rows = 0;
    WhenModalShown([&](QWidget* form) {
        auto* combo = Child<QComboBox>(form, "AccTypeComboBox");
        for (int i = 0; i < combo->count(); ++i)
            types << combo->itemText(i);
        // The type list holds the 9 types from AccountTypes and shows 10 rows, so all of them fit
        // without scrolling.
        rows = combo->maxVisibleItems();
        EXPECT_EQ(combo->currentText(), "存折");
        // The bank editor has no generate-password button.
        EXPECT_EQ(form->findChild<QToolButton*>("GenPwdButton"), nullptr);
        // The type is free text; setEditText puts in one that is not in the list.
        combo->setEditText("工资卡");
        Type(form, "UserNameEdit", "李四");
        Type(form, "AccountEdit", "9558 8000");
        Type(form, "PasswordEdit", "123456");
        KeyClicks(Child<QPlainTextEdit>(form, "CommentsMemo"), "备注");
        Click(form, "OkButton");
    });
    EXPECT_TRUE(ShowBankItemForm(false, item));
    EXPECT_EQ(types, TBankItemForm::AccountTypes());
    EXPECT_EQ(types.size(), 9);
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(item.AccType, "工资卡");
    EXPECT_EQ(item.UserName, "李四");
    EXPECT_EQ(item.Account, "9558 8000");
    EXPECT_EQ(item.Password.str(), "123456");
    EXPECT_EQ(item.Comments, "备注");
    EXPECT_EQ(item.ID, 3);
}

TEST_F(ItemFormTest, GenerateUsesTheConfiguredGenerator)
{
    // The generator is global, so the test changes it here and restores its character kinds and
    // length mode after the editor closes.
    TPwdGenerator& generator = PwdGenerator();
    const TGenPwdCharKinds kinds = generator.CharKinds();
    const TGenPwdLenMode mode = generator.LenMode();
    // Digits only, fixed length 12: each result must be exactly 12 digits.
    generator.SetCharKinds(CharKindBit(pcNumber));
    generator.SetLenMode(plFixed);
    generator.SetLenFixed(12);
    QStringList generated;
    WhenModalShown([&](QWidget* form) {
        for (int i = 0; i < 2; ++i) {
            ClickTool(form, "GenPwdButton");
            generated << Text(form, "PasswordEdit");
        }
        CancelDiscarding(form);
    });
    TZmbNetItem item;
    ShowNetItemForm(true, item);
    generator.SetCharKinds(kinds);
    generator.SetLenMode(mode);
    ASSERT_EQ(generated.size(), 2);
    for (const QString& p : generated)
        EXPECT_TRUE(QRegularExpression("^[0-9]{12}$").match(p).hasMatch()) << p.toStdString();
    // Two clicks must give two different passwords.
    EXPECT_NE(generated[0], generated[1]);
}

TEST_F(ItemFormTest, GoToButtonsOpenTheLinkAndWriteAMail)
{
    // desktop records the URLs that the editor asks to open while it exists.
    TUrlRecorder desktop;
    TZmbNetItem item;
    item.Caption = "c";
    // The spaces around link and email are trimmed before opening, and the email is opened with a
    // mailto: prefix.
    item.Hyperlink = "  https://example.org/login  ";
    item.Email = " ann@example.org ";
    WhenModalShown([&](QWidget* form) {
        ClickTool(form, "GotoHyperlinkButton");
        ClickTool(form, "GotoEmailButton");
        CancelDiscarding(form);
    });
    ShowNetItemForm(false, item);
    ASSERT_EQ(desktop.Urls.size(), 2);
    EXPECT_EQ(desktop.Urls[0].toString(), "https://example.org/login");
    EXPECT_EQ(desktop.Urls[1].toString(), "mailto:ann@example.org");
}

TEST_F(ItemFormTest, PinMakesTheMainWindowTransparentAndTheNextEditorOpensPinned)
{
    bool pinnedMain = false;
    double opacityWhilePinned = 1;
    bool editorOnTop = false;
    WhenModalShown([&](QWidget* form) {
        // The editor starts unpinned when the main window is not on top.
        EXPECT_FALSE(form->findChild<QAction*>("StayOnTopAction")->isChecked());
        // The editor is made active so that F6 reaches its shortcut.
        MakeActive(form);
        // F6 pins: the main window goes on top and fully transparent, and the editor gets the
        // stay-on-top flag.
        QTest::keyClick(form, Qt::Key_F6);
        pinnedMain = FMainForm.FStayOnTop;
        opacityWhilePinned = FMainForm.windowOpacity();
        editorOnTop = form->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(form->isVisible());
        CancelDiscarding(form);
    });
    TZmbNetItem item;
    ShowNetItemForm(true, item);
    EXPECT_TRUE(pinnedMain);
    EXPECT_EQ(opacityWhilePinned, 0.0);
    EXPECT_TRUE(editorOnTop);
    // Closed: the main window shows again and stays on top.
    EXPECT_EQ(FMainForm.windowOpacity(), 1.0);
    EXPECT_TRUE(FMainForm.FStayOnTop);
    EXPECT_TRUE(FMainForm.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    bool startedPinned = false;
    // With the main window still pinned, the next editor opens pinned; clicking PinButton unpins
    // both, and the main window stays opaque.
    WhenModalShown([&](QWidget* form) {
        startedPinned = form->findChild<QAction*>("StayOnTopAction")->isChecked();
        Child<QToolButton>(form, "PinButton")->click();
        CancelDiscarding(form);
    });
    TZmbBankItem bank;
    ShowBankItemForm(true, bank);
    EXPECT_TRUE(startedPinned);
    EXPECT_FALSE(FMainForm.FStayOnTop);
    EXPECT_EQ(FMainForm.windowOpacity(), 1.0);
}

TEST_F(ItemFormTest, F7CyclesThroughTheCornersOfTheScreen)
{
    std::vector<QPoint> places;
    QRect work;
    QRect screenRect;
    QSize size;
    WhenModalShown([&](QWidget* form) {
        work = form->screen()->availableGeometry();
        screenRect = form->screen()->geometry();
        size = form->frameGeometry().size();
        // Centring the editor first means the cycle starts from a place that is not a corner.
        form->move(work.center() - QPoint(size.width() / 2, size.height() / 2));
        MakeActive(form);
        // Five presses: bottom-left, bottom-right, top-left, top-right, then bottom-left again.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(form, Qt::Key_F7);
            places.push_back(form->frameGeometry().topLeft());
        }
        CancelDiscarding(form);
    });
    TZmbNetItem item;
    ShowNetItemForm(true, item);
    // Right and bottom come from the available area, left and top from the full screen. Work area
    // 0,0 at 1920×1040 with a 400×300 editor gives right 1520 and bottom 740.
    const int right = work.left() + work.width() - size.width();
    const int bottom = work.top() + work.height() - size.height();
    EXPECT_EQ(places, (std::vector<QPoint>{{screenRect.left(), bottom},
                                           {right, bottom},
                                           {screenRect.left(), screenRect.top()},
                                           {right, screenRect.top()},
                                           {screenRect.left(), bottom}}));
}

TEST_F(ItemFormTest, CopyButtonsSitOnTheMiddleOfTheirEdits)
{
    WhenModalShown([&](QWidget* form) {
        // Each button's vertical centre must lie within 1 pixel of its edit's, measured in form
        // coordinates.
        for (const auto& [button, edit] : {std::pair{"CopyUserNameButton", "UserNameEdit"},
                                           std::pair{"GenPwdButton", "PasswordEdit"},
                                           std::pair{"GotoEmailButton", "EmailEdit"}}) {
            QWidget* b = Child<QWidget>(form, button);
            QWidget* e = Child<QWidget>(form, edit);
            const int bMiddle = b->mapTo(form, b->rect().center()).y();
            const int eMiddle = e->mapTo(form, e->rect().center()).y();
            EXPECT_LE(std::abs(bMiddle - eMiddle), 1) << button;
        }
        CancelDiscarding(form);
    });
    TZmbNetItem item;
    ShowNetItemForm(true, item);
}

TEST_F(ItemFormTest, StrengthBarFollowsThePasswordAsItIsTyped)
{
    struct {
        QString Password;
        QString Word;
    } const cases[] = {
        {"", ""},
        {"password", "很弱"},
        {"k8Fqz2", "弱"},
        {"Tr0ub4dor&3", "一般"},
        {"correct horse battery staple", "强"},
        {"xK9#mQ2$vL7@pR4!", "很强"},
    };
    QStringList words;
    QStringList tips;
    WhenModalShown([&](QWidget* form) {
        auto* bar = Child<TPwdStrengthBar>(form, "PwdStrengthBar");
        // Type replaces the password each time, and the bar's word is read right after each
        // change.
        for (const auto& c : cases) {
            Type(form, "PasswordEdit", c.Password);
            words << Child<QLabel>(bar, "StrengthWordLabel")->text();
            tips << bar->toolTip();
        }
        CancelDiscarding(form);
    });
    TZmbBankItem item;
    ShowBankItemForm(true, item);
    ASSERT_EQ(words.size(), 6);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(words[static_cast<int>(i)], cases[i].Word) << cases[i].Password.toStdString();
    // An empty password leaves the tooltip empty; the strongest one shows an estimated entropy
    // with one decimal.
    EXPECT_EQ(tips[0], "");
    EXPECT_TRUE(QRegularExpression("^估计熵：[0-9]+\\.[0-9] 位$").match(tips[5]).hasMatch()) << tips[5].toStdString();
}

TEST_F(ItemFormTest, AViewOnlyEditorShowsTheEntryAndChangesNothing)
{
    // Each kind: its first edit, a text in it, and the kind's button that would change the entry.
    struct {
        const char* Edit;
        const char* Changer; // nullptr: none
    } const cases[] = {{"CaptionEdit", "GenPwdButton"}, {"BankNameEdit", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Edit);
        FMessages.Clear();
        QString title, cancel, after;
        // Each flag starts opposite to what the test expects, so a check passes only when the
        // callback really set it.
        bool okShown = true, readOnly = false, changerEnabled = false, copyEnabled = false, closed = false;
        WhenModalShown([&](QWidget* form) {
            title = form->windowTitle();
            auto* edit = Child<QLineEdit>(form, c.Edit);
            readOnly = edit->isReadOnly();
            edit->setFocus();
            // In a read-only edit, typing and Backspace leave the text unchanged.
            KeyClicks(edit, "xy");
            QTest::keyClick(edit, Qt::Key_Backspace);
            after = edit->text();
            okShown = Child<QPushButton>(form, "OkButton")->isVisible();
            cancel = Child<QPushButton>(form, "CancelButton")->text();
            if (c.Changer != nullptr)
                changerEnabled = Child<QToolButton>(form, c.Changer)->isEnabled();
            copyEnabled = Child<QToolButton>(form, "CopyPwdButton")->isEnabled();
            // Esc should close a view-only editor at once; if it does not, Cancel closes it so
            // that the show call returns.
            QTest::keyClick(form, Qt::Key_Escape);
            closed = !form->isVisible();
            if (!closed)
                Click(form, "CancelButton");
        });
        bool ok = true;
        if (c.Changer != nullptr) {
            TZmbNetItem item;
            item.Caption = "原标题";
            item.Password = TSecretString("pw");
            // The third argument opens the editor view-only.
            ok = ShowNetItemForm(false, item, true);
            EXPECT_EQ(after, "原标题");
        } else {
            TZmbBankItem item;
            item.BankName = "原标题";
            item.AccType = "信用卡";
            item.Password = TSecretString("pw");
            ok = ShowBankItemForm(false, item, true);
            EXPECT_EQ(after, "原标题");
            // The account type shown in the combo must come back unchanged.
            EXPECT_EQ(item.AccType, "信用卡");
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(title, "查看条目");
        EXPECT_TRUE(readOnly);
        EXPECT_FALSE(okShown);
        EXPECT_EQ(cancel, "关闭");
        EXPECT_FALSE(changerEnabled);
        EXPECT_TRUE(copyEnabled) << "copying still works";
        EXPECT_TRUE(closed) << "Esc closes at once";
        EXPECT_TRUE(FMessages.Texts().isEmpty()) << "no question about discarding";
    }
}

TEST_F(ItemFormTest, LeavingAnEditorWithChangesAsksBeforeDiscardingThem)
{
    enum TWay { wyEsc, wyCloseBox, wyCancel };
    struct {
        bool Changed;
        TWay Way;
        QMessageBox::StandardButton Answer;
        bool Closed;
    } const cases[] = {
        {false, wyEsc, QMessageBox::NoButton, true}, // without changes: at once, no question
        {true, wyEsc, QMessageBox::No, false},
        {true, wyEsc, QMessageBox::Yes, true},
        {true, wyCloseBox, QMessageBox::No, false},
        {true, wyCloseBox, QMessageBox::Yes, true},
        {true, wyCancel, QMessageBox::Yes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Way << " " << c.Changed << " " << c.Answer);
        FMessages.Clear();
        // An answer is queued only when a question is expected.
        if (c.Answer != QMessageBox::NoButton)
            FMessages.Answer(c.Answer);
        bool closed = false;
        QString typed;
        WhenModalShown([&](QWidget* form) {
            if (c.Changed)
                Type(form, "PasswordEdit", "new");
            switch (c.Way) {
            case wyEsc: QTest::keyClick(form, Qt::Key_Escape); break;
            case wyCloseBox: form->close(); break;
            case wyCancel: Click(form, "CancelButton"); break;
            }
            // The editor counts as closed if that way of leaving was accepted.
            closed = !form->isVisible();
            // After No the editor stays open with the typed text; Yes is queued and Cancel closes
            // it so the show call returns.
            if (!closed) {
                typed = Text(form, "PasswordEdit");
                FMessages.Answer(QMessageBox::Yes);
                Click(form, "CancelButton");
            }
        });
        TZmbNetItem item;
        item.Caption = "旧";
        item.Password = TSecretString("old");
        EXPECT_FALSE(ShowNetItemForm(false, item));
        EXPECT_EQ(closed, c.Closed);
        if (!c.Closed) {
            EXPECT_EQ(typed, "new") << "No returns to the editor with what was typed";
        }
        // A question comes up exactly when something was changed; it has fixed wording, and No is
        // its default.
        ASSERT_EQ(FMessages.Requests().empty(), !c.Changed);
        if (c.Changed) {
            EXPECT_EQ(FMessages.Texts()[0], "条目已经修改，放弃所做的修改吗？");
            EXPECT_EQ(FMessages.Requests()[0].DefaultButton, QMessageBox::No);
        }
    }
}

} // namespace
