// The one-time password group of the web and bank editors, its 设置… dialog and 显示二维码, on a
// fake clock.
#include "boxdata/FieldText.h"
#include "boxdata/OtpCode.h"
#include "boxdata/OtpLine.h"
#include "gui/EditorFixture.h"
#include "services/qt/QrCode.h"
#include "ui/components/SecretEdit.h"
#include "ui/dialogs/BankItemFrm.h"
#include "ui/dialogs/NetItemFrm.h"
#include "ui/dialogs/OtpQrFrm.h"
#include "ui/dialogs/OtpSetupFrm.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTextCursor>

#include <limits>

namespace {

// RFC 6238's SHA1 key "12345678901234567890" and its SHA256 key, in base32.
const std::string kKey20 = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
// Both keys are used as they stand, only inside otpauth URIs.
const std::string kKey32 = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA";
const std::string kTotp = "otpauth://totp/GitHub:ann@example.org?secret=" + kKey20 + "&issuer=GitHub";
const std::string kHotp = "otpauth://hotp/Bank:ann?secret=" + kKey20 + "&counter=0";
// The setup and state texts report this line's secret as unusable (ofSecret).
const std::string kMalformed = "otpauth://totp/x?secret=GEZ1";

// Chooses which editor RunEditor opens: the web entry or the bank entry.
enum TKind { kWeb, kBank };

// A picture of Text's QR code as a camera or a screenshot gives it: 4 pixels a module, on grey.
QImage CodePicture(const std::string& Text)
{
    // One image pixel per module is assumed, which the 4× scaling turns into the 4 pixels of the
    // comment above.
    const QImage code = QrImage(Text);
    // Worked example: a 29-pixel code gives a 176×176 picture, since 29·4 + 60 = 176, with the
    // code drawn from pixel 30 to 145 and a 30-pixel grey margin.
    QImage picture(code.width() * 4 + 60, code.height() * 4 + 60, QImage::Format_RGB32);
    picture.fill(QColor(200, 200, 200));
    QPainter painter(&picture);
    // QImage::scaled defaults to fast transformation, so module edges stay sharp.
    painter.drawImage(30, 30, code.scaled(code.width() * 4, code.height() * 4));
    return picture;
}

class OtpEditorTest : public TEditorFixture {
protected:
    OtpEditorTest()
    {
        // The OTP code reads time from FNow through this hook, so a test can move the clock while
        // an editor is open. The destructor clears the hook.
        SetOtpClock([this] { return FNow; });
    }
    ~OtpEditorTest() override { SetOtpClock({}); }

    static QString Label(QWidget* Form, const char* Name) { return Child<QLabel>(Form, Name)->text(); }
    static QString Memo(QWidget* Form) { return Child<QPlainTextEdit>(Form, "CommentsMemo")->toPlainText(); }

    // Runs Action on the modal window named Name once it is up (above the modal editor).
    static void WhenDialogShown(const char* Name, std::function<void(QWidget*)> Action)
    {
        // singleShot(0) runs once the event loop spins again, which happens inside the modal loop
        // that opens the dialog. Callers therefore schedule this before the click that opens it.
        QTimer::singleShot(0, [Name = QString::fromLatin1(Name), Action] {
            QWidget* modal = nullptr;
            // The check is on the object name as well, because the editor itself is already the
            // active modal widget until the dialog replaces it.
            if (!QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) && modal->objectName() == Name; }, 5000))
                ADD_FAILURE() << "no " << Name.toStdString() << " came up";
            Action(modal);
        });
    }

    // Opens the entry of Kind with Comments in modify mode, runs Action in it, and answers what
    // the entry's comments are afterwards (OK or not: the editor writes them back either way).
    std::string RunEditor(TKind Kind, const std::string& Comments, const std::function<void(QWidget*)>& Action,
                          bool ViewOnly = false)
    {
        // Registered before the Show call, which blocks until the editor closes. The entry's
        // comments are read back after that.
        WhenModalShown(Action);
        if (Kind == kWeb) {
            TZmbNetItem item;
            item.Caption = "网易邮箱";
            item.UserName = "ann";
            item.Comments = Comments;
            // false opens the entry in modify mode, as the comment above RunEditor describes.
            ShowNetItemForm(false, item, ViewOnly);
            return item.Comments;
        }
        TZmbBankItem item;
        item.BankName = "招商银行";
        item.Account = "6225";
        item.UserName = "张伟";
        item.Comments = Comments;
        ShowBankItemForm(false, item, ViewOnly);
        return item.Comments;
    }

    // The clock starts at 59 s unless a test sets it.
    int64_t FNow = 59;
};

TEST_F(OtpEditorTest, ShowsTheCodeOfTheClockAndTheSecondsLeftAndFollowsTheClock)
{
    struct {
        std::string Uri;
        int64_t Time1;
        QString Code1;
        int Left1;
        int64_t Time2;
        QString Code2;
        int Left2;
    } const cases[] = {
        {"otpauth://totp/x?secret=" + kKey20 + "&digits=8", 59, "9428 7082", 1, 1111111111, "1405 0471", 29},
        {"otpauth://totp/x?secret=" + kKey32 + "&algorithm=SHA256&digits=8", 1111111109, "6808 4774", 1, 1234567890,
         "9181 9424", 30},
        {"otpauth://totp/x?secret=" + kKey20 + "&digits=7&period=60", 59, "475 5224", 1, 1111111111, "936 0094", 29},
        {kTotp, 1234567890, "005 924", 30, 1234567919, "005 924", 1},
    };
    // Seconds left is period − (time mod period). For 30 s at 59: 59 mod 30 = 29, so 1 is left. At
    // 1111111111: mod 30 = 1, so 29. At 1234567890: mod 30 = 0, so a full 30. A period of 60 at
    // 1111111111: mod 60 = 31, so 29. Codes are split into groups: 8 digits as 4+4, 7 as 3+4, 6 as
    // 3+3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Uri);
        FNow = c.Time1;
        // The otpauth line is preceded by a note, so the memo check can show that the line is
        // taken out of the visible comments.
        RunEditor(kWeb, "note\r\n" + c.Uri, [&](QWidget* form) {
            auto* bar = Child<QProgressBar>(form, "OtpCountdownBar");
            EXPECT_EQ(Label(form, "OtpCodeLabel"), c.Code1);
            EXPECT_EQ(bar->value(), c.Left1);
            // simplified() collapses the label's spacing before the text is compared.
            EXPECT_EQ(Label(form, "OtpSecondsLabel").simplified(), QStringLiteral("还剩 %1 秒").arg(c.Left1));
            EXPECT_TRUE(bar->isVisible());
            // A time-based code needs no use button; that button is for counter codes.
            EXPECT_FALSE(Child<QPushButton>(form, "OtpUseButton")->isVisible());
            FNow = c.Time2;
            // The display catches up with the moved clock on its own, so the test waits for it
            // rather than checking at once.
            EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == c.Left2; }, 2000));
            EXPECT_EQ(Label(form, "OtpCodeLabel"), c.Code2);
            EXPECT_EQ(Label(form, "OtpSecondsLabel").simplified(), QStringLiteral("还剩 %1 秒").arg(c.Left2));
            // The memo holds only the note. The otpauth line and its CRLF are not shown.
            EXPECT_EQ(Memo(form), "note");
            CancelDiscarding(form);
        });
    }
}

TEST_F(OtpEditorTest, TheSettingLineSurvivesLoadAndSaveOutOfSightAndTheRestStaysByteForByte)
{
    // CRLF breaks and a trailing break, so the expected texts show which breaks survive each
    // action.
    const std::string original = "第一行\r\n" + kTotp + "\r\n第三行\r\n";
    enum TAction { aNone, aEditMemo, aClear, aSetUp };
    struct {
        TAction Action;
        std::function<std::string(TKind)> Expected;
    } const cases[] = {
        {aNone, [&](TKind) { return original; }},
        // An edited text gets the line first, in the edit's own line breaks.
        {aEditMemo, [&](TKind) { return kTotp + "\n第一行\n第三行\n加"; }},
        {aClear, [&](TKind) { return std::string("第一行\r\n第三行\r\n"); }},
        // A bare secret is labelled with the entry's title and user name; the line keeps its place.
        {aSetUp, [&](TKind Kind) {
             return "第一行\r\n" +
                    std::string(OtpUriFromInput(kKey32, Kind == kWeb ? "网易邮箱" : "招商银行", Kind == kWeb ? "ann" : "张伟").str()) +
                    "\r\n第三行\r\n";
         }},
    };
    for (const TKind kind : {kWeb, kBank}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " action " << c.Action);
            bool modifiedBeforeOk = false;
            const std::string saved = RunEditor(kind, original, [&](QWidget* form) {
                // The memo never shows the setting line, and shows "\n" breaks.
                EXPECT_EQ(Memo(form), "第一行\n第三行\n");
                EXPECT_FALSE(Memo(form).contains("otpauth"));
                auto* memo = Child<QPlainTextEdit>(form, "CommentsMemo");
                switch (c.Action) {
                case aNone:
                    // The password is changed so the editor is modified and OK really saves,
                    // without touching the comments.
                    Type(form, "PasswordEdit", "changed");
                    break;
                case aEditMemo:
                    memo->moveCursor(QTextCursor::End);
                    KeyClicks(memo, "加");
                    break;
                case aClear:
                    // Pre-answers the confirmation that clearing asks for.
                    FMessages.Answer(QMessageBox::Yes);
                    Click(form, "OtpClearButton");
                    EXPECT_EQ(Label(form, "OtpStateLabel").left(3), "未设置");
                    break;
                case aSetUp:
                    WhenDialogShown("OtpSetupForm", [&](QWidget* setup) {
                        Child<TSecretEdit>(setup, "InputEdit")->setText(QString::fromStdString(kKey32));
                        Click(setup, "OkButton");
                    });
                    Click(form, "OtpSetupButton");
                    break;
                }
                // Every action, the password edit included, must mark the editor modified before
                // OK.
                modifiedBeforeOk = qobject_cast<TItemBaseForm*>(form)->IsModified();
                Click(form, "OkButton");
            });
            EXPECT_EQ(saved, c.Expected(kind));
            EXPECT_TRUE(modifiedBeforeOk);
        }
    }
    // The clearing asked first, each time.
    EXPECT_EQ(FMessages.Requests().size(), 2u);
}

TEST_F(OtpEditorTest, AMalformedLineIsNamedAndKeptUntilReplacedOrCleared)
{
    const std::string original = "备注\n" + kMalformed + "\n尾";
    // The state label must name the same secret error that the setup dialog gives for this line.
    const QString fault = QString::fromStdString(OtpFaultTextZh(ofSecret));
    struct {
        const char* Name;
        std::function<void(QWidget*)> Act;
        std::function<void(const std::string&)> Check;
    } const cases[] = {
        {"ok unchanged", [](QWidget*) {}, [&](const std::string& Saved) { EXPECT_EQ(Saved, original); }},
        {"memo edited",
         [](QWidget* Form) {
             auto* memo = Child<QPlainTextEdit>(Form, "CommentsMemo");
             memo->moveCursor(QTextCursor::End);
             KeyClicks(memo, "!");
         },
         [&](const std::string& Saved) { EXPECT_EQ(Saved, kMalformed + "\n备注\n尾!"); }},
        {"replaced",
         [&](QWidget* Form) {
             WhenDialogShown("OtpSetupForm", [&](QWidget* setup) {
                 Child<TSecretEdit>(setup, "InputEdit")->setText(QString::fromStdString(kTotp));
                 Click(setup, "OkButton");
             });
             Click(Form, "OtpSetupButton");
             // The default clock of 59 s gives this code for the new setting.
             EXPECT_EQ(Label(Form, "OtpCodeLabel"), "287 082");
         },
         [&](const std::string& Saved) { EXPECT_EQ(Saved, "备注\n" + kTotp + "\n尾"); }},
        {"cleared",
         [&](QWidget* Form) {
             FMessages.Answer(QMessageBox::Yes);
             Click(Form, "OtpClearButton");
         },
         [&](const std::string& Saved) { EXPECT_EQ(Saved, "备注\n尾"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string saved = RunEditor(kBank, original, [&](QWidget* form) {
            // A malformed line shows its error instead of a code. It offers no QR code, but it can
            // still be cleared.
            EXPECT_TRUE(Label(form, "OtpStateLabel").contains(fault)) << Label(form, "OtpStateLabel").toStdString();
            EXPECT_FALSE(Child<QLabel>(form, "OtpCodeLabel")->isVisible());
            EXPECT_FALSE(Child<QPushButton>(form, "OtpQrButton")->isEnabled());
            EXPECT_TRUE(Child<QPushButton>(form, "OtpClearButton")->isEnabled());
            EXPECT_EQ(Memo(form), "备注\n尾");
            c.Act(form);
            Click(form, "OkButton");
        });
        c.Check(saved);
    }
}

TEST_F(OtpEditorTest, ACounterCodeIsShownOnlyWhenUsedAndTheNextCounterIsStoredWithTheEntry)
{
    bool used = false;
    const std::string saved = RunEditor(kBank, kHotp, [&](QWidget* form) {
        // A counter code is not shown until used, has no countdown, and opening the editor does
        // not mark it modified.
        EXPECT_FALSE(Label(form, "OtpCodeLabel").contains(QRegularExpression("[0-9]")));
        EXPECT_FALSE(Child<QProgressBar>(form, "OtpCountdownBar")->isVisible());
        EXPECT_FALSE(qobject_cast<TItemBaseForm*>(form)->IsModified());
        Click(form, "OtpUseButton");
        // The first use shows the code for counter 0 and reports the next counter, 1.
        EXPECT_EQ(Label(form, "OtpCodeLabel"), "755 224");
        EXPECT_TRUE(Label(form, "OtpStateLabel").contains("计数器 1"));
        Click(form, "OtpUseButton");
        EXPECT_EQ(Label(form, "OtpCodeLabel"), "287 082");
        // Using a code advances the stored counter, so it must mark the entry modified.
        used = qobject_cast<TItemBaseForm*>(form)->IsModified();
        Click(form, "OkButton");
    });
    EXPECT_TRUE(used);
    // Two uses leave counter=2 in the saved line.
    EXPECT_EQ(saved, "otpauth://hotp/Bank:ann?secret=" + kKey20 + "&counter=2");

    // Read-only: nothing that would change the setting, the QR code still there.
    RunEditor(kWeb, kHotp, [&](QWidget* form) {
        for (const char* name : {"OtpUseButton", "OtpSetupButton", "OtpClearButton"})
            EXPECT_FALSE(Child<QPushButton>(form, name)->isEnabled()) << name;
        EXPECT_TRUE(Child<QPushButton>(form, "OtpQrButton")->isEnabled());
        Click(form, "CancelButton");
    }, true);
}

TEST_F(OtpEditorTest, TheQrCodeDialogShowsTheSettingReadablyAndWarns)
{
    FNow = 1234567890;
    RunEditor(kWeb, "x\n" + kTotp, [&](QWidget* form) {
        WhenDialogShown("OtpQrForm", [&](QWidget* qr) {
            auto* view = qr->findChild<TQrView*>();
            ASSERT_NE(view, nullptr);
            EXPECT_GE(view->ModulePixels(), 3);
            // The view is grabbed and decoded as a scanner would read it, so the test checks what
            // is drawn, not what was handed to the view.
            QImage shown = view->grab().toImage();
            std::vector<TSecretString> texts = DecodeQr(shown);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].str(), kTotp);
            // The grabbed pixels hold the secret, so they are wiped once decoded.
            WipeImage(shown);
            EXPECT_EQ(Label(qr, "CaptionLabel"), "GitHub：ann@example.org");
            EXPECT_TRUE(Label(qr, "WarningLabel").contains("都能复制您的第二重验证"));
            Click(qr, "CloseButton");
        });
        Click(form, "OtpQrButton");
        // Showing the QR code must not mark the entry modified.
        EXPECT_FALSE(qobject_cast<TItemBaseForm*>(form)->IsModified());
        Click(form, "CancelButton");
    });
    EXPECT_TRUE(FMessages.Texts().isEmpty());
}

TEST_F(OtpEditorTest, SetupTakesAUriOrABareSecretAndNamesWhatIsWrong)
{
    struct {
        QString Input;
        bool Usable;
        QString Status; // the status line starts with it
        std::string Uri; // "" for usable input: checked through Check
        std::function<void(const TSecretString&)> Check;
    } const cases[] = {
        {"", false, "也可以读取图片文件或屏幕上的二维码", "", {}},
        {"  gezd gnbv gy3t qojq gezd gnbv gy3t qojq ", true,
         "基于时间，SHA1，6 位，每 30 秒更换；网易邮箱：ann@example.org", "",
         [](const TSecretString& Uri) {
             // A bare secret is turned into a URI labelled with SetLabel's issuer and account.
             // Spaces and lower case in the input are accepted.
             const TOtpSetting s = ParseOtpUri(Uri.str());
             EXPECT_EQ(s.Issuer, "网易邮箱");
             EXPECT_EQ(s.Account, "ann@example.org");
             EXPECT_EQ(s.Secret.str(), "12345678901234567890");
         }},
        {QString::fromStdString(kHotp), true, "基于计数器，SHA1，6 位，计数器 0；Bank：ann", kHotp, {}},
        // Kept as given, parameters of other programs included.
        {"otpauth://totp/X:y?secret=GEZDGNBVGY3TQOJQ&period=60&image=a", true, "基于时间，SHA1，6 位，每 60 秒更换",
         "otpauth://totp/X:y?secret=GEZDGNBVGY3TQOJQ&period=60&image=a", {}},
        // A character the box cannot store would break the line: written anew, same setting.
        {"otpauth://totp/\U0001F600:y?secret=GEZDGNBVGY3TQOJQ", true, "基于时间", "",
         [](const TSecretString& Uri) {
             EXPECT_EQ(MeasureText(Uri.str(), std::numeric_limits<std::size_t>::max()).State, tfFits);
             EXPECT_EQ(ParseOtpUri(Uri.str()).Issuer, "\U0001F600");
         }},
        {QString::fromStdString(kMalformed), false, "不能使用：密钥不是 10 至 128 字节的 base32 文本。", "", {}},
        {"otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ&digits=9", false, "不能使用：位数不是 6、7 或 8。", "", {}},
        {"otpauth://sms/x?secret=GEZDGNBVGY3TQOJQ", false, "不能使用：类型既不是 totp 也不是 hotp。", "", {}},
        {"https://example.com/", false, "不能使用：密钥不是", "", {}},
    };
    // The dialog is shown on its own, without an editor, so each input is checked straight away.
    TOtpSetupForm form;
    form.SetLabel("网易邮箱", "ann@example.org");
    form.show();
    auto* input = Child<TSecretEdit>(&form, "InputEdit");
    // The secret is masked by default, and the checkbox toggles the mask both ways.
    EXPECT_TRUE(input->Masked());
    Child<QCheckBox>(&form, "ShowSecretCheckBox")->click();
    EXPECT_FALSE(input->Masked());
    Child<QCheckBox>(&form, "ShowSecretCheckBox")->click();
    EXPECT_TRUE(input->Masked());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input.toStdString());
        input->setText(c.Input);
        EXPECT_EQ(Child<QPushButton>(&form, "OkButton")->isEnabled(), c.Usable);
        EXPECT_TRUE(Label(&form, "StatusLabel").startsWith(c.Status)) << Label(&form, "StatusLabel").toStdString();
        // Uri() is empty exactly when OK is disabled.
        EXPECT_EQ(form.Uri().empty(), !c.Usable);
        if (!c.Uri.empty()) {
            EXPECT_EQ(form.Uri().str(), c.Uri);
        }
        if (c.Check)
            c.Check(form.Uri());
    }
}

TEST_F(OtpEditorTest, SetupReadsTheCodeOfAPictureAndSaysWhatItFoundInstead)
{
    const std::string dir = FDir.Path().string();
    // Three readable codes, one without a code and one file that is not an image cover each status
    // the button can give.
    CodePicture(kTotp).save(QString::fromStdString(dir + "/code.png"));
    CodePicture("https://example.com/").save(QString::fromStdString(dir + "/link.png"));
    CodePicture("otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ&digits=9").save(QString::fromStdString(dir + "/nine.png"));
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    blank.save(QString::fromStdString(dir + "/blank.png"));
    {
        QFile text(QString::fromStdString(dir + "/text.png"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
    }
    struct {
        const char* File;
        QString Status;
        std::string Input; // what the edit holds afterwards
    } const cases[] = {
        {"code.png", "基于时间，SHA1，6 位，每 30 秒更换；GitHub：ann@example.org", kTotp},
        {"blank.png", "图片“blank.png”中没有找到二维码。", ""},
        {"link.png", "图片“link.png”中的二维码不是一次性密码的设置。", ""},
        {"nine.png", "图片“nine.png”中的二维码不能使用：位数不是 6、7 或 8。", ""},
        {"text.png", "无法读取图片“text.png”：", ""},
    };
    TOtpSetupForm form;
    form.show();
    auto* input = Child<TSecretEdit>(&form, "InputEdit");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        // Filled before each read, so the check shows that the edit is replaced or emptied, never
        // kept.
        input->setText(QString::fromStdString(kHotp)); // what was there goes
        FFileDialogs.Answer(dir + "/" + c.File);
        Click(&form, "FromImageButton");
        EXPECT_TRUE(Label(&form, "StatusLabel").startsWith(c.Status)) << Label(&form, "StatusLabel").toStdString();
        EXPECT_EQ(input->text().toStdString(), c.Input);
        // OK follows the edit: enabled only when a usable setting was read.
        EXPECT_EQ(Child<QPushButton>(&form, "OkButton")->isEnabled(), !c.Input.empty());
    }
    // Cancelling the file dialog changes nothing.
    FFileDialogs.Answer("");
    Click(&form, "FromImageButton");
    // The edit stays empty from the text.png case, and the status still starts as it did.
    EXPECT_EQ(input->text(), "");
    EXPECT_TRUE(Label(&form, "StatusLabel").startsWith("无法读取图片"));
}

TEST_F(OtpEditorTest, SetupReadsTheScreenWithItsWindowsOutOfTheWay)
{
    QWidget editor; // stands in for the editor the dialog belongs to
    editor.resize(300, 200);
    editor.show();
    TOtpSetupForm form(&editor);
    form.show();
    QLabel shown;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Records where both windows were, then asks for a screen read. Right after the click, both
    // must be off the screen and the dialog transparent, without being minimized. Once the button
    // is enabled again, they must be back where they were.
    const auto readScreen = [&] {
        const QPoint editorAt = editor.pos();
        const QPoint formAt = form.pos();
        Click(&form, "FromScreenButton");
        // Out of the way without a change of window state (a minimized editor would take the
        // main window, and its lock, along).
        EXPECT_FALSE(screen.intersects(form.frameGeometry()));
        EXPECT_FALSE(screen.intersects(editor.frameGeometry()));
        EXPECT_EQ(form.windowOpacity(), 0.0);
        EXPECT_FALSE(form.isMinimized() || editor.isMinimized());
        EXPECT_TRUE(QTest::qWaitFor([&] { return Child<QPushButton>(&form, "FromScreenButton")->isEnabled(); }, 5000));
        EXPECT_EQ(form.pos(), formAt);
        EXPECT_EQ(editor.pos(), editorAt);
        EXPECT_EQ(editor.windowOpacity(), 1.0);
    };

    // Nothing on the screen carries a code yet.
    readScreen();
    EXPECT_EQ(Label(&form, "StatusLabel"), "屏幕中没有找到二维码。");

    // A full-screen window shows the code, and the read waits until it is exposed so the screen
    // holds it.
    shown.setPixmap(QPixmap::fromImage(CodePicture(kTotp)));
    shown.setAlignment(Qt::AlignCenter);
    shown.setStyleSheet("background: white;");
    shown.setGeometry(screen);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    readScreen();
    // The code read from the screen fills the edit and makes OK usable.
    EXPECT_EQ(Child<TSecretEdit>(&form, "InputEdit")->text().toStdString(), kTotp);
    EXPECT_TRUE(Child<QPushButton>(&form, "OkButton")->isEnabled());
}

} // namespace
