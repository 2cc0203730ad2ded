// zmb_screenshots OUTDIR: a PNG of every window of the program, empty and filled, for people to
// look at (scripts/screenshots.sh runs it at 100% and 150% scaling). Each window is shown on the
// offscreen platform, made active so its focus and default button show, and grabbed together
// with the balloon hints it has up.
#include "app/AppObjects.h"
#include "app/Application.h"
#include "app/ImageCollection.h"
#include "app/SysDM.h"
#include "services/qt/MessageBox.h"
#include "services/qt/QtTranslations.h"
#include "boxdata/DbFileMgr.h"
#include "gui/ScreenshotShoot.h"
#include "services/AppOptMgr.h"
#include "services/TempDir.h"
#include "ui/components/BalloonHint.h"
#include "ui/dialogs/AboutFrm.h"
#include "ui/dialogs/BrowserPairFrm.h"
#include "ui/dialogs/BrowserSiteFrm.h"
#include "ui/dialogs/ChgPwdFrm.h"
#include "ui/dialogs/GetPwdFrm.h"
#include "ui/dialogs/InputFrm.h"
#include "ui/dialogs/LoginFrm.h"
#include "ui/dialogs/MinLockFrm.h"
#include "ui/dialogs/NewFileFrm.h"
#include "ui/dialogs/NoticeFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

namespace {

// Set once in main from the command line before any shot is taken; every PNG path is built from
// it. Written counts only the files that were actually saved, by both Shoot and ShootImages, and
// main prints the total at the end.
QString OutDir;
int Written = 0;

// Returns null when no descendant has that name and type, so SetText and Check silently do nothing
// for a misspelt or absent control instead of stopping the run.
template <typename T = QWidget>
T* Child(QWidget* Form, const char* Name)
{
    return Form->findChild<T*>(QString::fromLatin1(Name));
}

void SetText(QWidget* Form, const char* Name, const QString& Text)
{
    if (auto* edit = Child<QLineEdit>(Form, Name))
        edit->setText(Text);
}

// Only ever ticks the box; a box that is already checked stays checked.
void Check(QWidget* Form, const char* Name)
{
    if (auto* box = Child<QCheckBox>(Form, Name))
        box->setChecked(true);
}

// The shared pictures at 16, 24 and 32 pixels on a light and on a dark background.
void ShootImages()
{
    // Lays out one 40-pixel column per shared picture and six rows. Rows 0–2 use the light
    // background and rows 3–5 the dark one, and each row draws at 16, 24 or 32 pixels. An icon is
    // centred in its cell: the 24-pixel icon of the third picture on the light background lands at
    // x = 2·40 + 8 = 88, y = 1·40 + 8 = 48.
    const QStringList names = TImageCollection::Names();
    const int sizes[] = {16, 24, 32};
    const int cell = 40;
    QWidget probe;
    // The ratio comes from a throwaway widget, so the canvas and the icon pixmaps are made at the
    // screen's scaling (150% under the script) and stay sharp.
    const qreal dpr = probe.devicePixelRatioF();
    QPixmap canvas(QSize(names.size() * cell, 6 * cell) * dpr);
    canvas.setDevicePixelRatio(dpr);
    QPainter painter(&canvas);
    for (int bg = 0; bg < 2; ++bg) {
        painter.fillRect(QRect(0, bg * 3 * cell, names.size() * cell, 3 * cell), bg == 0 ? QColor(0xf4, 0xf4, 0xf4) : QColor(0x2b, 0x2b, 0x2b));
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < names.size(); ++i) {
                const int s = sizes[row];
                const QPoint at(i * cell + (cell - s) / 2, (bg * 3 + row) * cell + (cell - s) / 2);
                painter.drawPixmap(at, SharedImages().Icon(names[i]).pixmap(QSize(s, s), dpr));
            }
    }
    // Closes the painter before the canvas it draws on is saved.
    painter.end();
    if (canvas.save(OutDir + "/ImageCollection.png"))
        ++Written;
}

// Each form lives in its own block, so it is destroyed before the next one is built. Options and
// start arguments are set before the form that should see them is constructed. The later shots run
// on the box main opened.
void ShootAll(const std::string& Box)
{
    ShootImages();
    SetStartArguments({});
    {
        AppOptionsMgr().SetValues(AppOpt::AutoOpenMode, int32_t{aoNone});
        TLoginForm form;
        Shoot(&form, "LoginForm-empty");
    }
    {
        // These options stay set for the next block too, so the missing-file shot starts like the
        // filled one and then overrides the file name field.
        AppOptionsMgr().SetValues(AppOpt::AutoOpenMode, int32_t{aoLastFile});
        AppOptionsMgr().SetValues(AppOpt::LastFile, Box);
        TLoginForm form;
        Shoot(&form, "LoginForm-filled", [](QWidget* f) { SetText(f, "PasswordEdit", "secret"); });
    }
    {
        TLoginForm form;
        Shoot(&form, "LoginForm-missing-file", [](QWidget* f) { SetText(f, "FileNameEdit", "/home/user/不存在的文件.zmb"); });
    }
    {
        // Three wrong passwords in a row: OK waits and the form says how long.
        const TMessageBoxHandler previous =
            SetMessageBoxHandler([](const TMessageBoxRequest&) { return QMessageBox::Ok; });
        // A copy: the box itself is open here, and an open box is refused before its password.
        const std::string copy = Box + ".copy.zmb";
        // Overwriting keeps a rerun from failing when the copy is already there.
        std::filesystem::copy_file(Box, copy, std::filesystem::copy_options::overwrite_existing);
        TLoginForm form;
        Shoot(&form, "LoginForm-delay", [&copy](QWidget* f) {
            SetText(f, "FileNameEdit", QString::fromStdString(copy));
            for (int i = 0; i < 3; ++i) {
                SetText(f, "PasswordEdit", "wrong");
                f->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
            }
        });
        SetMessageBoxHandler(previous);
    }
    {
        TNewFileForm form;
        Shoot(&form, "NewFileForm-empty");
    }
    {
        TNewFileForm form;
        Shoot(&form, "NewFileForm-filled", [](QWidget* f) {
            SetText(f, "FileNameEdit", "/home/user/我的密码箱.zmb");
            SetText(f, "PasswordEdit", "secret");
            SetText(f, "ConfirmPwdEdit", "secret");
            Check(f, "UsePwdQuesCheckBox");
            Child<QComboBox>(f, "QuestionComboBox")->setCurrentIndex(5);
            SetText(f, "AnswerEdit", "小白");
        });
    }
    {
        TNewFileForm form;
        Shoot(&form, "NewFileForm-strong", [](QWidget* f) {
            SetText(f, "FileNameEdit", "/home/user/我的密码箱.zmb");
            SetText(f, "PasswordEdit", "correct horse battery staple");
            SetText(f, "ConfirmPwdEdit", "correct horse battery staple");
        });
    }
    {
        TChgPwdForm form;
        Shoot(&form, "ChgPwdForm-empty");
    }
    {
        TChgPwdForm form;
        Shoot(&form, "ChgPwdForm-fair", [](QWidget* f) {
            SetText(f, "OldPwdEdit", "secret");
            SetText(f, "PasswordEdit", "Tr0ub4dor&3");
            SetText(f, "ConfirmPwdEdit", "Tr0ub4dor&3");
        });
    }
    {
        TChgPwdForm form;
        Shoot(&form, "ChgPwdForm-filled", [](QWidget* f) {
            SetText(f, "OldPwdEdit", "secret");
            SetText(f, "PasswordEdit", "new secret");
            SetText(f, "ConfirmPwdEdit", "new secret");
            Check(f, "ChgPwdQuesCheckBox");
            Check(f, "UsePwdQuesCheckBox");
            Child<QComboBox>(f, "QuestionComboBox")->setCurrentIndex(1);
            SetText(f, "AnswerEdit", "李白");
        });
    }
    {
        TGetPwdForm form;
        Shoot(&form, "GetPwdForm-empty");
    }
    {
        TGetPwdForm form;
        // The question is set before Shoot, so it is already on the form when it is shown and
        // grabbed.
        form.SetData("你的高中数学老师叫什么名字？");
        Shoot(&form, "GetPwdForm-filled", [](QWidget* f) { SetText(f, "AnswerEdit", "王老师"); });
    }
    {
        TMinLockForm form;
        Shoot(&form, "MinLockForm-empty");
    }
    {
        TMinLockForm form;
        Shoot(&form, "MinLockForm-filled", [](QWidget* f) { SetText(f, "PasswordEdit", "secret"); });
    }
    {
        TNoticeForm form;
        form.LoadNoticeText();
        form.InitNotShowAgain(false);
        Shoot(&form, "NoticeForm-startup");
    }
    {
        TNoticeForm form;
        form.LoadNoticeText();
        form.InitNotShowAgain(true);
        Shoot(&form, "NoticeForm-forced");
    }
    {
        TAboutForm form;
        Shoot(&form, "AboutForm");
    }
    {
        TInputForm form;
        form.setWindowTitle("新建目录");
        form.SetPrompt("请输入目录名称:");
        Shoot(&form, "InputForm-empty");
    }
    {
        TInputForm form;
        form.setWindowTitle("新建目录");
        form.SetPrompt("请输入目录名称:");
        form.SetData("重要纪事");
        Shoot(&form, "InputForm-filled");
    }
    {
        TInputForm form;
        form.setWindowTitle("密码");
        form.SetPrompt("请输入密码:");
        form.SetPasswordMode(true);
        form.SetData("secret");
        Shoot(&form, "InputForm-password");
    }
    {
        TBrowserPairForm form(QStringLiteral("Chromium (Linux)"), QStringLiteral("048213"), {}, {});
        Shoot(&form, "BrowserPairForm");
    }
    {
        TBrowserSiteForm form(QStringLiteral("https://accounts.example.com:443"), QStringLiteral("Chromium 工作电脑"), {});
        Shoot(&form, "BrowserSiteForm");
    }
    ShootMainForm();
    ShootReadOnlyMainForm();
    ShootEditors();
    ShootTools();
    ShootMerge();
}

} // namespace

// Fill runs only after the window is exposed and active, so it acts on a live window. The 50 ms
// wait gives it time to lay out and repaint. A window that never gets exposed is only reported,
// and it is still shot.
void Shoot(QWidget* Form, const QString& Name, const std::function<void(QWidget*)>& Fill)
{
    Form->show();
    QApplication::setActiveWindow(Form);
    if (!QTest::qWaitForWindowExposed(Form))
        std::cerr << "not shown: " << Name.toStdString() << '\n';
    if (Fill)
        Fill(Form);
    QTest::qWait(50);

    // What stands above the window: its balloons and the menus open at the moment.
    QList<QWidget*> above;
    // Only the form's own visible balloons and the visible top-level menus are added; any other
    // window is left out of the picture.
    for (TYarroBalloonHint* b : Form->findChildren<TYarroBalloonHint*>())
        if (b->isVisible())
            above << b;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(w) != nullptr && w->isVisible())
            above << w;
    // The area is the bounding rectangle of everything grabbed. Frame (100,100, 400×300) plus a
    // menu at (450,350, 150×120) gives (100,100) to (599,469), which is 500×370. At ratio 1.5 the
    // canvas becomes 750×555 pixels, and any gaps stay grey.
    QRect area = Form->frameGeometry();
    for (QWidget* w : above)
        area |= w->geometry();
    const qreal dpr = Form->devicePixelRatioF();
    QPixmap canvas(area.size() * dpr);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(QColor(0x80, 0x80, 0x80));
    {
        QPainter painter(&canvas);
        // Each grab is placed at its own position relative to the area's corner, so the menus and
        // balloons sit where they appeared on screen.
        painter.drawPixmap(Form->geometry().topLeft() - area.topLeft(), Form->grab());
        for (QWidget* w : above)
            painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    }
    const QString file = OutDir + "/" + Name + ".png";
    if (canvas.save(file))
        ++Written;
    else
        std::cerr << "cannot write " << file.toStdString() << '\n';
    // Open menus are hidden after the shot, so they do not turn up again in the next form's
    // picture.
    for (QWidget* w : above)
        if (qobject_cast<QMenu*>(w) != nullptr)
            w->hide();
    Form->hide();
}

// The timer polls every 50 ms while Trigger runs its event loop, or during the wait after it. It
// shoots the first active modal widget it sees and closes it, which lets Trigger return. The shot
// flag stops a second shot, and the wait gives up with a warning after 5 seconds.
void ShootModal(const QString& Name, const std::function<void()>& Trigger)
{
    QTimer poll;
    bool shot = false;
    QObject::connect(&poll, &QTimer::timeout, [&shot, &Name] {
        QWidget* modal = QApplication::activeModalWidget();
        if (shot || modal == nullptr)
            return;
        shot = true;
        Shoot(modal, Name);
        modal->close();
    });
    poll.start(50);
    Trigger();
    if (!QTest::qWaitFor([&shot] { return shot; }, 5000))
        qWarning("%s did not come up", qPrintable(Name));
}

// QApplication is built before the argument count is checked, because it takes the arguments meant
// for Qt out of argc and argv. Exit status is 2 for bad usage and 1 when the box cannot be
// created.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    LoadQtTranslations();
    if (argc != 2) {
        std::cerr << "usage: zmb_screenshots OUTDIR\n";
        return 2;
    }
    OutDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(OutDir);
    // The temporary folder holds the options file and the box. It is declared first, so it is
    // destroyed after the objects that use it. The options file is named before the data module is
    // built.
    TTempDir work;
    TProcessObjects objects;
    AppOptionsMgr().SetFileName(work / "Zembrix.ini");
    TSysDataModule dataModule;
    const std::string box = work / "我的密码箱.zmb";
    // Created with "secret" as password and no recovery question (false and two empty strings).
    // The result of opening it is not checked.
    if (!DbFileMgr.CreateDatabase(box, "secret", true, false, "", ""))
        return 1;
    DbFileMgr.OpenDatabase(box, "secret");
    ShootAll(box);
    DbFileMgr.CloseDatabase();
    std::cout << Written << " pictures in " << OutDir.toStdString() << '\n';
    return 0;
}
