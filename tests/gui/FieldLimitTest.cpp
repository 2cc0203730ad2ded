// What the editors show is what the box stores: every edit that maps to a fixed field takes no
// more than the field holds, counted in stored bytes, and says so when more is typed or pasted;
// a long link or password may be kept whole in the comments. Driven through the real editors.
#include "gui/EditorFixture.h"
#include "ui/components/FieldLimit.h"
#include "ui/dialogs/BankItemFrm.h"
#include "ui/dialogs/CommItemFrm.h"
#include "ui/dialogs/InputFrm.h"
#include "ui/dialogs/NetItemFrm.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

// Builds N copies of Text end to end; an N of zero or less gives an empty string.
QString Repeat(const QString& Text, int N)
{
    QString out;
    for (int i = 0; i < N; ++i)
        out += Text;
    return out;
}

// A 127-character link, as the one that was cut at "…&url=htt".
const QString kLongLink = QStringLiteral("https://passport.example.com/login?service=mail&lang=zh-CN&from=portal") +
                          QStringLiteral("&url=https%3A%2F%2Fmail.example.com%2Finbox%3Fid%3D123456");

// Sets how a case's text reaches the edit: iwTyped sends it key by key, and iwPasted sends it
// whole through the clipboard with one Ctrl+V.
enum TInputWay { iwTyped, iwPasted };

// Holds one over-long entry: the text put into the named edit and how it was put there, with what
// the edit and its refusal must show afterwards.
struct TOverLong {
    // Object name of a plain QLineEdit, or of an editable combo box whose own line edit takes the
    // text.
    const char* Edit;
    QString Input;
    TInputWay Way;
    QString Shown;   // what the edit holds afterwards
    QString Message; // the start of the refusal, naming the field and its limit ("" when none)
};

class FieldLimitTest : public TEditorFixture {
protected:
    // Puts Text into Edit as a person does: key by key, or from the clipboard with Ctrl+V. The
    // refusal is reported once the edit took back what it refused.
    static void Enter(QLineEdit* Edit, const QString& Text, TInputWay Way)
    {
        // Focus comes first so that both the keys and the Ctrl+V shortcut reach this edit.
        Edit->setFocus();
        if (Way == iwTyped) {
            KeyClicks(Edit, Text);
        } else {
            // The system clipboard is shared, so each paste overwrites whatever an earlier case or
            // test left there.
            QGuiApplication::clipboard()->setText(Text);
            QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
        }
        // The short wait lets queued events run, so callers read the edit's text and the limit's
        // message only after the edit has reacted.
        QTest::qWait(20);
    }
    static QLineEdit* EditOf(QWidget* Form, const char* Name)
    {
        // In a combo box the typed text sits in the combo's line edit, which need not carry the
        // name itself, so the combo is looked up first.
        if (auto* combo = Form->findChild<QComboBox*>(QString::fromLatin1(Name)))
            return combo->lineEdit();
        return Child<QLineEdit>(Form, Name);
    }
    // Runs the cases in one editor; Required fills what OK needs first. Answers what the edits
    // show at OK.
    std::map<QString, QString> RunCases(const std::vector<TOverLong>& Cases,
                                        const std::vector<std::pair<const char*, QString>>& Required,
                                        const std::function<void()>& Show)
    {
        // Maps each line edit's name to its text at OK, filled inside the callback before the
        // editor closes.
        std::map<QString, QString> shown;
        // The callback is registered before Show opens the modal editor; it runs while the editor
        // is up, and Show returns only after the callback has closed it.
        WhenModalShown([&](QWidget* form) {
            // Required texts are typed before any case, so OK is not refused for an empty required
            // field.
            for (const auto& [name, text] : Required)
                Type(form, name, text);
            for (const TOverLong& c : Cases) {
                SCOPED_TRACE(c.Edit);
                QLineEdit* edit = EditOf(form, c.Edit);
                // Clearing makes each case start empty, so a second case on the same edit, such as
                // UserNameEdit, is not cut short by what the first left.
                edit->clear();
                Enter(edit, c.Input, c.Way);
                EXPECT_EQ(edit->text(), c.Shown);
                // Every edit named in a case must have a TFieldLimit attached, found through Of;
                // the message checks below rely on it.
                const TFieldLimit* limit = TFieldLimit::Of(edit);
                ASSERT_NE(limit, nullptr);
                // The case fixes only the start of the message; the byte count and the ending that
                // follow depend on the input and the way it came in.
                EXPECT_TRUE(limit->LastMessage().startsWith(c.Message)) << limit->LastMessage().toStdString();
                // A key at the limit loses what goes beyond; a pasted text is not taken at all.
                EXPECT_TRUE(limit->LastMessage().endsWith(c.Way == iwTyped ? "多出的内容没有输入。" : "这段文字没有输入。"))
                    << limit->LastMessage().toStdString();
                // The balloon shown at the edit must carry exactly the text of LastMessage.
                ASSERT_NE(limit->Balloon(), nullptr);
                EXPECT_EQ(limit->Balloon()->Text(), limit->LastMessage());
            }
            // A line edit without its own object name, as inside a combo box, is keyed by its
            // parent's name, which gives keys such as AccTypeComboBox.
            for (QLineEdit* edit : form->findChildren<QLineEdit*>())
                shown[edit->objectName().isEmpty() ? edit->parentWidget()->objectName() : edit->objectName()] =
                    edit->text();
            // OK stores the entry while the add-mode editor stays open, and Cancel then closes it
            // so that Show can return.
            Click(form, "OkButton");
            Click(form, "CancelButton");
        });
        Show();
        // For an edit with several cases, the map holds what the last case left.
        return shown;
    }
};

TEST_F(FieldLimitTest, WebEditorTakesNoMoreThanEachFieldHoldsAndStoresWhatItShows)
{
    // Each 网 takes 2 bytes, so these 18 need 36: typed into the 30-byte title they stop at 15.
    const QString title18 = Repeat(QStringLiteral("网"), 18);
    // A paste of "ok" plus 18 网 needs 2 + 36 = 38 bytes and is refused whole, which leaves the
    // edit empty. The 127-byte link against 80 bytes is refused the same way.
    const std::vector<TOverLong> cases = {
        {"CaptionEdit", title18, iwTyped, Repeat(QStringLiteral("网"), 15), "“标题”最多只能保存 30 个字节"},
        {"UserNameEdit", QString(35, 'u'), iwTyped, QString(30, 'u'), "“用户”最多只能保存 30 个字节"},
        {"UserNameEdit", "ok" + title18, iwPasted, "", "“用户”最多只能保存 30 个字节（一个汉字占 2 个字节），这段文字需要 38 个字节。"},
        {"EmailEdit", QString(60, 'e'), iwPasted, "", "“邮件”最多只能保存 50 个字节"},
        {"EmailEdit", QStringLiteral("a😀"), iwPasted, "", "“邮件”含有密码箱无法保存的字符“😀”（U+1F600）"},
        {"PasswordEdit", QString(31, 'p'), iwTyped, QString(30, 'p'), "“密码”最多只能保存 30 个字节"},
        // Declined: the pasted link is not taken at all.
        {"HyperlinkEdit", kLongLink, iwPasted, "", "“链接”最多只能保存 80 个字节（一个汉字占 2 个字节），这段文字需要 127 个字节。"},
    };
    // The answer is queued before the editor opens, because the question comes up while the link
    // is pasted during the cases.
    FMessages.Answer(QMessageBox::No); // keep the long link in the comments? no
    TZmbNetItem item;
    const auto shown = RunCases(cases, {}, [&] {
        // Add mode returns false even though OK stored an entry, since the editor was closed with
        // Cancel.
        EXPECT_FALSE(ShowNetItemForm(true, item));
    });
    // Exactly one entry exists, from the single OK in RunCases.
    TZmbNetItems stored;
    DbFileMgr.GetNetItemList(ztNetItem, false, stored);
    ASSERT_EQ(stored.size(), 1u);
    // Each stored field must equal the edit's text at OK. Where the last case was a refused paste,
    // as for user name, email and link, both sides are empty.
    EXPECT_EQ(Q(stored[0].Caption), shown.at("CaptionEdit"));
    EXPECT_EQ(Q(stored[0].UserName), shown.at("UserNameEdit"));
    EXPECT_EQ(Q(stored[0].Password.str()), shown.at("PasswordEdit"));
    EXPECT_EQ(Q(stored[0].Hyperlink), shown.at("HyperlinkEdit"));
    EXPECT_EQ(Q(stored[0].Email), shown.at("EmailEdit"));
    // Pins the stored caption to the cut value itself, not only to whatever the edit happened to
    // show.
    EXPECT_EQ(Q(stored[0].Caption), Repeat(QStringLiteral("网"), 15));
}

TEST_F(FieldLimitTest, BankEditorTakesNoMoreThanEachFieldHoldsAndStoresWhatItShows)
{
    // A 30-byte budget per 15 characters here: 30 银 typed fill the 50 bytes at 25, 16 户 pasted
    // need 32 of 30 and are refused, and a 60-digit account pasted is refused before 55 typed
    // digits stop at 50.
    const std::vector<TOverLong> cases = {
        {"BankNameEdit", Repeat(QStringLiteral("银"), 30), iwTyped, Repeat(QStringLiteral("银"), 25), "“开户行”最多只能保存 50 个字节"},
        {"AccTypeComboBox", QString(51, 't'), iwTyped, QString(50, 't'), "“类别”最多只能保存 50 个字节"},
        {"UserNameEdit", Repeat(QStringLiteral("户"), 16), iwPasted, "", "“户名”最多只能保存 30 个字节"},
        // A shortened account number is a wrong one: a pasted one too long is not taken.
        {"AccountEdit", QString(60, '6'), iwPasted, "", "“账号/卡号”最多只能保存 50 个字节"},
        {"AccountEdit", QString(55, '6'), iwTyped, QString(50, '6'), "“账号/卡号”最多只能保存 50 个字节"},
    };
    TZmbBankItem item;
    // The required bank name is typed before the cases; the bank-name case then clears and
    // replaces it.
    const auto shown = RunCases(cases, {{"BankNameEdit", "招商"}}, [&] { ShowBankItemForm(true, item); });
    TZmbBankItems stored;
    DbFileMgr.GetBankItemList(ztBankItem, false, stored);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(Q(stored[0].BankName), shown.at("BankNameEdit"));
    EXPECT_EQ(Q(stored[0].AccType), shown.at("AccTypeComboBox"));
    EXPECT_EQ(Q(stored[0].UserName), shown.at("UserNameEdit"));
    // The typed account case runs after the refused paste, so the stored account is the 50 digits
    // that typing left.
    EXPECT_EQ(Q(stored[0].Account), QString(50, '6'));
    EXPECT_EQ(Q(stored[0].Account), shown.at("AccountEdit"));
}

TEST_F(FieldLimitTest, GeneralEditorTitleAndFolderNameAreHeldToTheirFields)
{
    // "a" plus 15 记 needs 1 + 30 = 31 bytes; the key for the 15th 记 would pass 30, so 14 remain,
    // using 29 bytes.
    const std::vector<TOverLong> cases = {
        {"CaptionEdit", "a" + Repeat(QStringLiteral("记"), 15), iwTyped, "a" + Repeat(QStringLiteral("记"), 14), "“标题”最多只能保存 30 个字节"},
    };
    TZmbCommItem item;
    TAttachList list;
    // Add mode; the caption entry is stored by the OK inside RunCases.
    const auto shown = RunCases(cases, {}, [&] { ShowCommItemForm(true, item, list); });

    // Renaming an attachment in place: the editor holds the name to its 120 bytes.
    TAttachData file;
    // One attachment gives the modify editor's list view a row 0 to rename.
    file.Name = "a.txt";
    list.Add(file);
    QString renamed;
    WhenModalShown([&](QWidget* form) {
        auto* view = Child<QListWidget>(form, "AttachListView");
        view->setCurrentRow(0);
        // editItem opens the list's inline editor, a QLineEdit child of the view, which must carry
        // its own field limit.
        view->editItem(view->item(0));
        auto* editor = view->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(TFieldLimit::Of(editor), nullptr);
        editor->clear();
        // 125 typed bytes stop at 120.
        Enter(editor, QString(125, 'n'), iwTyped);
        renamed = editor->text();
        EXPECT_TRUE(TFieldLimit::Of(editor)->LastMessage().startsWith("“附件名称”最多只能保存 120 个字节"));
        // Return commits the new name into the list. The Yes is queued before Cancel so that any
        // question Cancel raises gets an answer.
        QTest::keyClick(editor, Qt::Key_Return);
        FMessages.Answer(QMessageBox::Yes);
        Click(form, "CancelButton");
    });
    TZmbCommItem entry;
    entry.ID = 5;
    // Modify mode closed with Cancel returns false, yet the renamed attachment stays in list.
    EXPECT_FALSE(ShowCommItemForm(false, entry, list));
    EXPECT_EQ(renamed, QString(120, 'n'));
    EXPECT_EQ(Q(list.GetItemPtr(0)->Name), renamed);
    TZmbCommItems stored;
    DbFileMgr.GetCommItemList(ztCommItem, false, stored);
    // Still one stored entry, because the modify editor added none.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(Q(stored[0].Caption), shown.at("CaptionEdit"));

    // The folder-name input: 19 Chinese characters pasted are refused, typed ones stop at 15.
    QString typed, pasted, message;
    WhenModalShown([&](QWidget* form) {
        auto* edit = Child<QLineEdit>(form, "ValueEdit");
        // 19 夹 need 38 bytes, so the paste is refused and the edit stays empty; the typing that
        // follows starts from nothing and stops at 15 characters, 30 bytes.
        Enter(edit, Repeat(QStringLiteral("夹"), 19), iwPasted);
        pasted = edit->text();
        Enter(edit, Repeat(QStringLiteral("夹"), 19), iwTyped);
        typed = edit->text();
        // The message read here is the one left by typing, the later of the two refusals.
        message = TFieldLimit::Of(edit)->LastMessage();
        Click(form, "OkButton");
    });
    QString name;
    // The folder-name form returns true on OK and hands back the edit's text through name.
    EXPECT_TRUE(ShowFolderNameForm(QStringLiteral("添加目录"), QStringLiteral("请输入目录名："), name));
    EXPECT_EQ(pasted, "");
    EXPECT_EQ(typed, Repeat(QStringLiteral("夹"), 15));
    EXPECT_EQ(name, typed);
    EXPECT_TRUE(message.startsWith("“目录名”最多只能保存 30 个字节")) << message.toStdString();
}

TEST_F(FieldLimitTest, ALongLinkOrPasswordCanBeKeptWholeInTheComments)
{
    // 40 ASCII characters, 10 more than a password field holds.
    const QString longPassword = QStringLiteral("Tr0ub4dor&3-correct-horse-battery-staple");
    struct {
        const char* Edit;
        QString Input;
        const char* Label;
    } const cases[] = {{"HyperlinkEdit", kLongLink, "Link"}, {"PasswordEdit", longPassword, "Password"}};
    // Each case gets a fresh modify editor, with the message log cleared and a Yes queued for the
    // question the long paste raises.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Edit);
        FMessages.Clear();
        FMessages.Answer(QMessageBox::Yes);
        QString shown, comments;
        WhenModalShown([&](QWidget* form) {
            Type(form, "CaptionEdit", "长链接");
            KeyClicks(Child<QPlainTextEdit>(form, "CommentsMemo"), "note");
            // The paste comes after "note" is typed, so the kept text must be appended on a new
            // line below it.
            Enter(Child<QLineEdit>(form, c.Edit), c.Input, iwPasted);
            shown = Child<QLineEdit>(form, c.Edit)->text();
            comments = Child<QPlainTextEdit>(form, "CommentsMemo")->toPlainText();
            Click(form, "OkButton");
        });
        // In modify mode ShowNetItemForm writes the edits into item and returns true on OK; the
        // test then stores item itself.
        TZmbNetItem item;
        item.ID = 1;
        item.Caption = "x";
        EXPECT_TRUE(ShowNetItemForm(false, item));
        // Exactly one question must come up, the keep-in-comments one, with No as its default
        // button.
        ASSERT_EQ(FMessages.Requests().size(), 1u);
        EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Question);
        EXPECT_EQ(FMessages.Requests()[0].DefaultButton, QMessageBox::No);
        EXPECT_TRUE(FMessages.Texts()[0].contains(QStringLiteral("保存到备注信息中"))) << FMessages.Texts()[0].toStdString();
        // The inputs are ASCII, so characters equal bytes: the edit keeps the first 80 or 30
        // characters, and the comments get the whole input after its label.
        const std::size_t max = std::string_view(c.Edit) == "HyperlinkEdit" ? 80 : 30;
        EXPECT_EQ(shown, c.Input.left(static_cast<int>(max)));
        EXPECT_EQ(comments, "note\n" + QString::fromLatin1(c.Label) + ": " + c.Input);

        // What the caller stores reads back as shown.
        int32_t id = 0;
        // AddNetItem sets id to the new entry's id, which is then read back.
        DbFileMgr.AddNetItem(item, id);
        TZmbNetItem back;
        ASSERT_TRUE(DbFileMgr.GetNetItem(id, back));
        // Only the pasted field holds text; the other one was never filled and must read back
        // empty.
        EXPECT_EQ(Q(back.Hyperlink), std::string_view(c.Edit) == "HyperlinkEdit" ? shown : QString());
        EXPECT_EQ(Q(back.Password.str()), std::string_view(c.Edit) == "PasswordEdit" ? shown : QString());
        EXPECT_EQ(Q(back.Comments), comments);
    }
}

TEST_F(FieldLimitTest, CommentsWithCharactersTheBoxCannotStoreAreRefusedAtOk)
{
    // Ok answers the warning that the first OK raises.
    FMessages.Answer(QMessageBox::Ok);
    QString focus;
    WhenModalShown([&](QWidget* form) {
        Type(form, "CaptionEdit", "t");
        // setPlainText puts the text in without keys, so the unstorable character is caught only
        // when OK checks the memo.
        Child<QPlainTextEdit>(form, "CommentsMemo")->setPlainText(QStringLiteral("笑😀"));
        Click(form, "OkButton");
        // After the refusal, focus must move to the memo while the editor stays open.
        focus = FocusIn(form);
        EXPECT_TRUE(form->isVisible());
        // Once the character is gone, the second OK closes the editor without any message.
        Child<QPlainTextEdit>(form, "CommentsMemo")->setPlainText(QStringLiteral("笑"));
        Click(form, "OkButton");
    });
    TZmbNetItem item;
    EXPECT_TRUE(ShowNetItemForm(false, item));
    // Only one message, which shows that the second OK raised none.
    ASSERT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts()[0].startsWith("“备注信息”含有密码箱无法保存的字符“😀”")) << FMessages.Texts()[0].toStdString();
    EXPECT_EQ(FMessages.Requests()[0].Icon, QMessageBox::Warning);
    EXPECT_EQ(focus, "CommentsMemo");
    EXPECT_EQ(item.Comments, "笑");
}

} // namespace
