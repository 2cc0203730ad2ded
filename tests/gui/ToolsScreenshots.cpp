// The pictures of the tools: the password health report with rows of every kind (weak, reused,
// empty, breached), and the reports of the check and of the repair of a damaged box.
#include "app/AppObjects.h"
#include "boxdata/DamageFixture.h"
#include "boxdata/DbFileMgr.h"
#include "dataproc/Hash.h"
#include "gui/BoxEntries.h"
#include "gui/ScreenshotShoot.h"
#include "services/AppOptMgr.h"
#include "services/qt/MessageBox.h"
#include "ui/dialogs/HealthFrm.h"
#include "ui/main/MainFrm.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

template <typename T = QWidget>
T* Child(QWidget* Form, const char* Name)
{
    return Form->findChild<T*>(QString::fromLatin1(Name));
}

// A breach list in the published form holding Passwords, sorted by digest.
void WriteBreachList(const std::string& File, const std::vector<std::pair<std::string, int>>& Passwords)
{
    std::vector<std::string> lines;
    for (const auto& [password, count] : Passwords) {
        THash_SHA1 h;
        h.Init();
        h.Calc(password.data(), static_cast<int>(password.size()));
        h.Done();
        lines.push_back(h.DigestBase16() + ":" + std::to_string(count));
    }
    std::sort(lines.begin(), lines.end());
    std::ofstream out(File, std::ios::binary);
    for (const std::string& l : lines)
        out << l << "\r\n";
}

} // namespace

void ShootTools()
{
    // The health report on the pictures' box with an entry of each kind of problem added.
    const std::string box = DbFileMgr.FileName();
    AddWeb(5, "QQ 小号", "20086123", "hunter22");
    AddWeb(5, "旧论坛", "zw1988", "");
    AddWeb(6, "开发者论坛", "zhangwei", "Tq9$wL4#xN7!bR2@");
    const std::string list = (std::filesystem::path(box).parent_path() / "breached.txt").string();
    WriteBreachList(list, {{"hunter22", 1523}, {"123456", 37359195}, {"Tq9$wL4#xN7!bR2@", 2}});
    AppOptionsMgr().SetValues(AppOpt::BreachListFile, list);
    {
        TMainForm form;
        form.show();
        Child<QAction>(&form, "HealthAction")->trigger();
        THealthForm* health = form.HealthForm();
        QTest::qWaitFor([health] { return !health->Running(); }, 10000);
        Shoot(health, "HealthForm");
        health->close();
    }
    AppOptionsMgr().SetValues(AppOpt::BreachListFile, std::string());
    DbFileMgr.CloseDatabase();

    // A damaged box, damaged as the damage table does it: a web entry's comments that cannot be
    // decoded. The repair's question is answered yes.
    DamageFixture::TDamageBox damaged;
    damaged.Build();
    damaged.EditBytes([](DamageFixture::TBytes& B, const DamageFixture::TFileMap& M) {
        B[std::size_t(M.Blob(DamageFixture::tnNetItem, DamageFixture::kWebForum).DataOfs + 9)] ^= 0x40;
    });
    DbFileMgr.OpenDatabase(damaged.File(), DamageFixture::kPassword);
    {
        TMainForm form;
        form.show();
        ShootModal("BoxReportForm-check", [&form] { Child<QAction>(&form, "CheckBoxAction")->trigger(); });
        const TMessageBoxHandler previous =
            SetMessageBoxHandler([](const TMessageBoxRequest&) { return QMessageBox::Yes; });
        ShootModal("BoxReportForm-repair", [&form] { Child<QAction>(&form, "RepairBoxAction")->trigger(); });
        SetMessageBoxHandler(previous);
    }
    DbFileMgr.CloseDatabase();
    DbFileMgr.OpenDatabase(box, "secret");
}
