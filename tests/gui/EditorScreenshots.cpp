// The entry editors, empty and filled, and every page of the options dialog, for the screenshot
// program.
#include "gui/ScreenshotShoot.h"
#include "app/AppObjects.h"
#include "ui/dialogs/AttachList.h"
#include "ui/dialogs/BankItemFrm.h"
#include "ui/dialogs/CommItemFrm.h"
#include "ui/dialogs/NetItemFrm.h"
#include "ui/dialogs/OptionsFrm.h"
#include "ui/dialogs/OtpQrFrm.h"
#include "ui/dialogs/OtpSetupFrm.h"

#include "boxdata/OtpCode.h"
#include "services/AppOptMgr.h"
#include "services/LinkStore.h"
#include "services/qt/FileDialogs.h"
#include "ui/components/SecretEdit.h"

#include "services/qt/MessageBox.h"
#include "ui/dialogs/InputFrm.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace {

// Fills Bin with Size bytes of 'x' so that the size the list shows matches the data; Size is
// narrowed to int32_t for the field.
TAttachData Attachment(int32_t ID, const char* Name, std::size_t Size)
{
    TAttachData a;
    a.ID = ID;
    a.Name = Name;
    a.Size = static_cast<int32_t>(Size);
    a.Bin = TSecretString(std::string(Size, 'x'));
    return a;
}

// While it lives, every message box is shot as NAME-message.png (a real box, as the program
// shows it) and answered with Answer.
class TMessageShooter {
public:
    // The handler builds a real box from the request and shoots it without running it, then
    // returns Answer, so the code that asked goes on as if the user had clicked that button.
    TMessageShooter(const QString& Name, QMessageBox::StandardButton Answer)
    {
        FPrevious = SetMessageBoxHandler([Name, Answer](const TMessageBoxRequest& r) {
            QString text = r.Text;
            // Carriage returns in the request become newlines so that line breaks in the text show
            // as breaks in the shot box.
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            QMessageBox box(r.Icon, r.Caption, text, r.Buttons, r.Parent);
            // NoButton means the request named no default, so Qt's own choice is left in place.
            if (r.DefaultButton != QMessageBox::NoButton)
                box.setDefaultButton(r.DefaultButton);
            Shoot(&box, Name + "-message");
            return Answer;
        });
    }
    // Restoring the previous handler lets shooters be scoped to a single block, as
    // ShootFieldLimits uses them.
    ~TMessageShooter() { SetMessageBoxHandler(FPrevious); }

private:
    TMessageBoxHandler FPrevious;
};

// ASCII characters go through keyClick; any other character is sent as a key event carrying its
// text, because keyClick with a char cannot express Chinese text. The short wait lets the edit
// handle the events before the shot.
void TypeText(QLineEdit* Edit, const QString& Text)
{
    Edit->setFocus();
    for (const QChar c : Text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(Edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, Edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QTest::qWait(30);
}

// Goes through the clipboard and Ctrl+V so that the editor's paste handling runs, which setText
// would bypass; the 60-digit account below relies on this.
void PasteText(QLineEdit* Edit, const QString& Text)
{
    Edit->setFocus();
    QGuiApplication::clipboard()->setText(Text);
    QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
    QTest::qWait(30);
}

// The states of the field limits and of leaving an editor with changes.
void ShootFieldLimits()
{
    // The link is long enough to raise the question about keeping it in the comments when it is
    // pasted into the link field.
    const QString longLink = QStringLiteral("https://passport.example.com/login?service=mail&lang=zh-CN&from=portal"
                                            "&url=https%3A%2F%2Fmail.example.com%2Finbox%3Fid%3D12345678");
    {
        TNetItemForm form;
        form.SetData(true, TZmbNetItem());
        Shoot(&form, "NetItemForm-title-too-long", [](QWidget* f) {
            TypeText(f->findChild<QLineEdit*>("CaptionEdit"), QStringLiteral("工商银行网上银行个人客户专区登录账号"));
        });
    }
    {
        TNetItemForm form;
        form.SetData(true, TZmbNetItem());
        // The shooter lives across the Shoot call, so the question raised by the paste is shot
        // under its own name and answered Yes.
        TMessageShooter shooter("NetItemForm-link-keep-in-comments", QMessageBox::Yes);
        Shoot(&form, "NetItemForm-link-kept-in-comments", [&](QWidget* f) {
            TypeText(f->findChild<QLineEdit*>("CaptionEdit"), QStringLiteral("邮箱"));
            f->findChild<QPlainTextEdit*>("CommentsMemo")->setPlainText(QStringLiteral("公司邮箱"));
            PasteText(f->findChild<QLineEdit*>("HyperlinkEdit"), longLink);
        });
    }
    {
        TZmbNetItem item;
        item.Caption = "网易邮箱";
        item.Password = TSecretString("Tr0ub4dor&3");
        TNetItemForm form;
        form.SetData(false, item);
        // Answering No declines discarding, so the editor stays open with the changed password
        // when it is shot.
        TMessageShooter shooter("NetItemForm-discard", QMessageBox::No);
        Shoot(&form, "NetItemForm-discard-declined", [](QWidget* f) {
            TypeText(f->findChild<QLineEdit*>("PasswordEdit"), "x");
            // Escape tries to leave while the password has been changed, and that raises the
            // discard question.
            QTest::keyClick(f, Qt::Key_Escape);
        });
    }
    {
        TBankItemForm form;
        form.SetData(true, TZmbBankItem());
        Shoot(&form, "BankItemForm-account-pasted-too-long", [](QWidget* f) {
            PasteText(f->findChild<QLineEdit*>("AccountEdit"), QString(60, '6'));
        });
    }
    {
        TInputForm form;
        form.setWindowTitle("添加目录");
        form.SetPrompt("请输入目录名：");
        // The folder name typed below is longer than the 30-character limit set here.
        form.SetFieldLimit(QStringLiteral("目录名"), 30);
        Shoot(&form, "InputForm-folder-name-too-long", [](QWidget* f) {
            TypeText(f->findChild<QLineEdit*>("ValueEdit"), QStringLiteral("二零二四年家庭开支与保险单据目录"));
        });
    }
    {
        TOptionsForm form;
        TMessageShooter shooter("OptionsForm-range", QMessageBox::Ok);
        Shoot(&form, "OptionsForm-range-refused", [](QWidget* f) {
            // Index 3 is the genpwd page, as the page list in ShootOptionsForm shows.
            static_cast<TOptionsForm*>(f)->PageControl->setCurrentIndex(3);
            // A minimum of 20 above a maximum of 8 makes OK refuse with a range message, which the
            // shooter captures as OptionsForm-range.
            f->findChild<QSpinBox*>("LenRangeMinSpinEdit")->setValue(20);
            f->findChild<QSpinBox*>("LenRangeMaxSpinEdit")->setValue(8);
            f->findChild<QPushButton*>("OkButton")->click();
        });
    }
}

// The bank account both the plain and the one-time pictures show.
TZmbBankItem FilledBankItem()
{
    TZmbBankItem item;
    item.BankName = "中国工商银行北京分行";
    item.AccType = "借记卡";
    item.UserName = "张三";
    item.Account = "6222 0200 1234 5678 901";
    item.Password = TSecretString("802461");
    return item;
}

void ShootItemForms()
{
    {
        TNetItemForm form;
        form.SetData(true, TZmbNetItem());
        Shoot(&form, "NetItemForm-empty");
    }
    {
        TZmbNetItem item;
        item.Caption = "网易邮箱";
        item.UserName = "zhang.san@163.com";
        item.Password = TSecretString("Tr0ub4dor&3");
        item.Hyperlink = "https://mail.163.com/";
        item.Email = "zhang.san@163.com";
        item.Comments = "密码每三个月更换一次。\n安全问题：我的小学名称。";
        TNetItemForm form;
        form.SetData(false, item);
        Shoot(&form, "NetItemForm-filled");
        // A second form is used for the view-only picture so that SetViewOnly does not change the
        // editable one already shot.
        TNetItemForm viewer;
        viewer.SetData(false, item);
        viewer.SetViewOnly();
        Shoot(&viewer, "NetItemForm-view-only");
    }
    {
        TBankItemForm form;
        form.SetData(true, TZmbBankItem());
        Shoot(&form, "BankItemForm-empty");
    }
    {
        TZmbBankItem item = FilledBankItem();
        item.Comments = "工资卡，网银已开通。";
        TBankItemForm form;
        form.SetData(false, item);
        Shoot(&form, "BankItemForm-filled");
        TBankItemForm viewer;
        viewer.SetData(false, item);
        viewer.SetViewOnly();
        Shoot(&viewer, "BankItemForm-view-only");
    }
}

void ShootCommItemForms()
{
    {
        TAttachList list;
        TCommItemForm form;
        form.SetData(true, TZmbCommItem(), list);
        Shoot(&form, "CommItemForm-empty");
    }
    {
        TAttachList list;
        // The four attachments mix large and tiny sizes and Chinese and plain names, and one name
        // has no extension.
        list.Add(Attachment(1, "房屋租赁合同.pdf", 120000));
        list.Add(Attachment(2, "身份证扫描件正反面.jpg", 80000));
        list.Add(Attachment(3, "notes.txt", 12));
        list.Add(Attachment(4, "备份密钥", 32));
        TZmbCommItem item;
        item.ID = 9;
        item.Caption = "租房合同";
        item.Comments = "2024 年 3 月签订，租期两年。\n房东：李四，电话 138 0000 0000。";
        TCommItemForm form;
        form.SetData(false, item, list);
        Shoot(&form, "CommItemForm-filled", [](QWidget* f) {
            // Selecting row 1 makes the picture show a highlighted attachment.
            static_cast<TCommItemForm*>(f)->AttachListView->setCurrentRow(1);
        });
        TCommItemForm viewer;
        viewer.SetData(false, item, list);
        viewer.SetViewOnly();
        Shoot(&viewer, "CommItemForm-view-only", [](QWidget* f) {
            static_cast<TCommItemForm*>(f)->AttachListView->setCurrentRow(1);
        });
    }
}

void ShootOptionsForm()
{
    // The browser page with the option on and two paired browsers.
    const TLinkStore store(AppOptionsMgr().FileName());
    store.AddClient("Chromium 工作电脑", NewLinkKeyPair().Public);
    store.AddClient("Firefox", NewLinkKeyPair().Public);
    AppOptionsMgr().SetValues(AppOpt::BrowserLink, true);
    // The names follow the order of the PageControl tabs, so index i both selects the tab and
    // names its picture.
    static const char* const pages[] = {"general", "backup", "security", "genpwd", "other", "browser"};
    for (int i = 0; i < 6; ++i) {
        TOptionsForm form;
        // A new form is built for each page so that every picture starts from a freshly opened
        // dialog.
        Shoot(&form, QStringLiteral("OptionsForm-%1").arg(pages[i]), [i](QWidget* f) {
            static_cast<TOptionsForm*>(f)->PageControl->setCurrentIndex(i);
        });
    }
}

// The one-time password group in its states, the 设置… dialog and the QR code, on a fixed clock.
void ShootOtpForms()
{
    const std::string totp = "otpauth://totp/GitHub:zhang.san%40163.com?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
                             "&issuer=GitHub";
    // A fixed clock keeps the codes in the pictures the same from run to run; it is cleared again
    // at the end of the function.
    SetOtpClock([] { return int64_t(1234567879); });
    {
        TZmbNetItem item;
        item.Caption = "GitHub";
        item.UserName = "zhang.san@163.com";
        item.Password = TSecretString("Tr0ub4dor&3");
        item.Hyperlink = "https://github.com/login";
        item.Comments = "恢复码保存在保险柜里。\n" + totp;
        TNetItemForm form;
        form.SetData(false, item);
        Shoot(&form, "NetItemForm-otp");
    }
    {
        TZmbBankItem item = FilledBankItem();
        // The one-time setup is stored in the comments with a counter; a second form then clicks
        // the use button, so the first picture keeps the state before use.
        item.Comments = "otpauth://hotp/ICBC:zhangsan?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&counter=41\n网银盾已挂失。";
        TBankItemForm form;
        form.SetData(false, item);
        Shoot(&form, "BankItemForm-otp-counter");
        TBankItemForm used;
        used.SetData(false, item);
        Shoot(&used, "BankItemForm-otp-counter-used",
              [](QWidget* f) { f->findChild<QPushButton*>("OtpUseButton")->click(); });
    }
    {
        TZmbNetItem item;
        item.Caption = "网易邮箱";
        item.UserName = "zhang.san@163.com";
        // The secret here is cut short, which gives the picture of a setup that cannot be read.
        item.Comments = "otpauth://totp/163:zhang?secret=GEZ1\n旧手机上的设置。";
        TNetItemForm form;
        form.SetData(false, item);
        Shoot(&form, "NetItemForm-otp-malformed");
    }
    {
        TOtpSetupForm form;
        form.SetLabel("GitHub", "zhang.san@163.com");
        Shoot(&form, "OtpSetupForm-empty");
    }
    {
        TOtpSetupForm form;
        form.SetLabel("GitHub", "zhang.san@163.com");
        Shoot(&form, "OtpSetupForm-secret", [](QWidget* f) {
            // A lower-case secret with spaces is entered, and the show box is ticked so that the
            // secret is visible in the picture.
            f->findChild<QLineEdit*>("InputEdit")->setText("gezd gnbv gy3t qojq gezd gnbv gy3t qojq");
            f->findChild<QCheckBox*>("ShowSecretCheckBox")->setChecked(true);
        });
    }
    {
        TOtpSetupForm form;
        Shoot(&form, "OtpSetupForm-bad-digits", [](QWidget* f) {
            // digits=9 gives the state that refuses the number of digits.
            f->findChild<QLineEdit*>("InputEdit")->setText("otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ&digits=9");
        });
    }
    {
        TOtpSetupForm form;
        // The file dialog answers with a path that does not exist, so reading the image fails; the
        // previous handler is restored right after the shot.
        const TFileDialogHandler previous = SetFileDialogHandler([](const TFileDialogRequest&, QString& FileName) {
            FileName = QStringLiteral("/nonexistent/截图.png");
            return true;
        });
        Shoot(&form, "OtpSetupForm-image-unreadable",
              [](QWidget* f) { f->findChild<QPushButton*>("FromImageButton")->click(); });
        SetFileDialogHandler(previous);
    }
    {
        TOtpQrForm form;
        form.SetData(TSecretString(totp), QStringLiteral("GitHub：zhang.san@163.com"));
        Shoot(&form, "OtpQrForm");
    }
    // Clears the fixed clock so that it does not carry over to the shots that follow.
    SetOtpClock({});
}

} // namespace

// ShootOptionsForm leaves the browser option on and the two clients stored, so the options form
// shot in ShootFieldLimits afterwards carries them as well.
void ShootEditors()
{
    ShootItemForms();
    ShootOtpForms();
    ShootCommItemForms();
    ShootOptionsForm();
    ShootFieldLimits();
}
