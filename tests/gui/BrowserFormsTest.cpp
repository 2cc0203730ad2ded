// The windows that ask the user for a browser (pairing, a site's first request) and the page of
// the options dialog with 浏览器集成 and the paired browsers.
#include "gui/EditorFixture.h"
#include "services/LinkStore.h"
#include "ui/dialogs/BrowserPairFrm.h"
#include "ui/dialogs/BrowserSiteFrm.h"
#include "ui/dialogs/OptionsFrm.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

namespace {

// Builds the two browser windows with callbacks that append each answer to FAnswers. Tests can
// then count answers per way of closing a window: pairing answers are the chosen name or "-" for a
// refusal, site answers are "allow" or "deny".
class BrowserFormsTest : public TEditorFixture {
protected:
    // Answers as they come: "-" for a refusal.
    TBrowserPairForm* NewPairForm(const QString& Browser = QStringLiteral("Chromium"))
    {
        // The pairing code "012345" is expected back as "012 345". The last argument is the name
        // check, under which only "Firefox" counts as already taken, so that name draws the
        // duplicate-name warning.
        auto* form = new TBrowserPairForm(Browser, QStringLiteral("012345"),
                                          [this](std::optional<std::string> Name) { FAnswers.push_back(Name.value_or("-")); },
                                          [](const std::string& Name) { return Name == "Firefox"; });
        form->show();
        return form;
    }
    TBrowserSiteForm* NewSiteForm()
    {
        // Maps the site window's yes/no answer to the words "allow" and "deny" that the site test
        // compares against.
        auto* form = new TBrowserSiteForm(QStringLiteral("https://www.example.com:443"), QStringLiteral("Chromium"),
                                          [this](bool Allowed) { FAnswers.push_back(Allowed ? "allow" : "deny"); });
        form->show();
        return form;
    }
    std::vector<std::string> FAnswers;
};

TEST_F(BrowserFormsTest, PairingShowsTheCodeAndTakesAUsableName)
{
    // A QPointer becomes null when the form deletes itself, so the test can wait for that at the
    // end without touching a freed object.
    QPointer<TBrowserPairForm> form = NewPairForm();
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the rest of the program goes on
    EXPECT_EQ(form->CodeLabel->text(), "012 345");
    EXPECT_EQ(form->BrowserLabel->text(), "Chromium");
    EXPECT_EQ(form->NameEdit->text(), "Chromium");

    // A name made only of spaces and brackets draws the first warning, and "Firefox" draws the
    // second through the name check. Neither click answers or closes the window.
    form->NameEdit->setText(QStringLiteral(" = [ ] "));
    form->AllowButton->click();
    form->NameEdit->setText(QStringLiteral("Firefox"));
    form->AllowButton->click();
    EXPECT_EQ(FMessages.Texts(), (QStringList{QStringLiteral("请输入这个浏览器的名称，以便以后在选项中认出它。"),
                                              QStringLiteral("已有名为“Firefox”的浏览器，请换一个名称。")}));
    EXPECT_TRUE(FAnswers.empty());
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());

    // Brackets are dropped from the name and the rest is kept: "工作电脑 [Chromium]" is answered as
    // "工作电脑 Chromium". The window then closes and deletes itself, and the count check after the
    // wait shows no second answer came with it.
    form->NameEdit->setText(QStringLiteral("工作电脑 [Chromium]"));
    form->AllowButton->click();
    EXPECT_EQ(FAnswers, std::vector<std::string>{"工作电脑 Chromium"});
    EXPECT_TRUE(QTest::qWaitFor([&form] { return form.isNull(); }, 2000)); // closed and gone
    EXPECT_EQ(FAnswers.size(), 1u);
}

TEST_F(BrowserFormsTest, EveryOtherWayOutRefusesOnce)
{
    // Four ways of leaving without allowing. The last one deletes the window outright, so the
    // refusal must also come when the window is destroyed, not only from its buttons.
    const std::function<void(QDialog*)> ways[] = {
        [](QDialog* f) { static_cast<TBrowserPairForm*>(f)->DenyButton->click(); },
        [](QDialog* f) { QTest::keyClick(f, Qt::Key_Escape); },
        [](QDialog* f) { f->close(); },
        [](QDialog* f) { delete f; }, // the program closes it (a lock)
    };
    for (const auto& way : ways) {
        FAnswers.clear();
        way(NewPairForm());
        // &way - ways gives the index of the failing way, so the failure message shows which one
        // answered wrongly.
        EXPECT_EQ(FAnswers, std::vector<std::string>{"-"}) << &way - ways;
    }
}

TEST_F(BrowserFormsTest, SiteWindowAllowsOrDenies)
{
    TBrowserSiteForm* form = NewSiteForm();
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->SiteLabel->text(), "https://www.example.com:443");
    EXPECT_TRUE(form->DenyButton->isDefault());
    form->AllowButton->click();
    // Deny is the default button, so Return answers "deny". Closing and deleting also deny, which
    // makes one allow followed by three denies.
    QTest::keyClick(NewSiteForm(), Qt::Key_Return); // Enter is the careful answer
    NewSiteForm()->close();
    delete NewSiteForm();
    EXPECT_EQ(FAnswers, (std::vector<std::string>{"allow", "deny", "deny", "deny"}));
}

class BrowserOptionsTest : public BrowserFormsTest {
protected:
    // Points the options manager at a fresh ini file in the test folder and loads it, so every
    // test starts from defaults. FOldOptionsFile is a member initialiser, so it takes the old file
    // name before this body changes it, and the destructor puts that name back.
    BrowserOptionsTest()
    {
        AppOptionsMgr().SetFileName(FDir / "Zembrix.ini");
        AppOptionsMgr().Load();
    }
    ~BrowserOptionsTest() override { AppOptionsMgr().SetFileName(FOldOptionsFile); }

    // The browser page is expected to be the last tab; it is made current so its widgets are the
    // ones the test clicks.
    QWidget* BrowserPage(QWidget* Form)
    {
        auto* tabs = Child<QTabWidget>(Form, "PageControl");
        EXPECT_EQ(tabs->tabText(tabs->count() - 1), "浏览器");
        tabs->setCurrentIndex(tabs->count() - 1);
        return tabs->currentWidget();
    }
    std::string FOldOptionsFile = AppOptionsMgr().FileName();
};

TEST_F(BrowserOptionsTest, OptionIsOffAtFirstAndKeptOnOk)
{
    EXPECT_FALSE(AppOptionsMgr().ReadBoolean(AppOpt::BrowserLink));
    WhenModalShown([this](QWidget* form) {
        auto* box = Child<QCheckBox>(BrowserPage(form), "BrowserLinkCheckBox");
        EXPECT_EQ(box->text(), "浏览器集成");
        EXPECT_FALSE(box->isChecked());
        box->click();
        Click(form, "OkButton");
    });
    EXPECT_TRUE(ShowOptionsForm());
    EXPECT_TRUE(AppOptionsMgr().ReadBoolean(AppOpt::BrowserLink));
    EXPECT_NE(ReadAll(FDir / "Zembrix.ini").find("BrowserLink=True"), std::string::npos);

    // Second round: the box starts checked and is unchecked, but Cancel discards that.
    // ShowOptionsForm answers false and the saved option stays on.
    WhenModalShown([this](QWidget* form) {
        EXPECT_TRUE(Child<QCheckBox>(BrowserPage(form), "BrowserLinkCheckBox")->isChecked());
        Child<QCheckBox>(form, "BrowserLinkCheckBox")->click();
        Click(form, "CancelButton");
    });
    EXPECT_FALSE(ShowOptionsForm());
    EXPECT_TRUE(AppOptionsMgr().ReadBoolean(AppOpt::BrowserLink));
}

TEST_F(BrowserOptionsTest, InstallButtonWritesTheHostManifestsForThisUser)
{
    // HOME and XDG_CONFIG_HOME are moved into the test folder so the manifests the install button
    // writes land there. Both are put back after the dialog closes and before the files are read.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(FDir / "home"));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FDir / "home/.config"));
    WhenModalShown([this](QWidget* form) {
        BrowserPage(form);
        Click(form, "InstallHostButton");
        Click(form, "CancelButton");
    });
    ShowOptionsForm();
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    ASSERT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts().front().startsWith(QStringLiteral("已为 Chromium"))) << FMessages.Texts().front().toStdString();
    const std::string manifest = ReadAll(FDir / "home/.config/chromium/NativeMessagingHosts/zembrix.browser_host.json");
    EXPECT_NE(manifest.find("zembrix-browser-host"), std::string::npos) << manifest;
    EXPECT_TRUE(std::filesystem::exists(FDir / "home/.mozilla/native-messaging-hosts/zembrix.browser_host.json"));
}

TEST_F(BrowserOptionsTest, PairedBrowsersAreListedAndRemovedAfterAQuestion)
{
    // The link store shares the options file, so the two clients added here are what the dialog
    // lists, in the order they were added.
    const TLinkStore store(AppOptionsMgr().FileName());
    store.AddClient("Firefox", NewLinkKeyPair().Public);
    store.AddClient("工作电脑", NewLinkKeyPair().Public);
    QStringList shown, after;
    WhenModalShown([&](QWidget* form) {
        BrowserPage(form);
        auto* list = Child<QListWidget>(form, "BrowserClientsList");
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        EXPECT_FALSE(Child<QPushButton>(form, "RemoveBrowserButton")->isEnabled());
        list->setCurrentRow(0);
        // Answering No to the question keeps both rows. Answering Yes removes the selected first
        // row, "Firefox", and the store already lacks it even though the dialog ends with Cancel.
        FMessages.Answer(QMessageBox::No);
        Click(form, "RemoveBrowserButton");
        EXPECT_EQ(list->count(), 2);
        FMessages.Answer(QMessageBox::Yes);
        Click(form, "RemoveBrowserButton");
        for (int i = 0; i < list->count(); ++i)
            after << list->item(i)->text();
        Click(form, "CancelButton"); // removing does not wait for OK
    });
    ShowOptionsForm();
    EXPECT_EQ(shown, (QStringList{"Firefox", "工作电脑"}));
    EXPECT_EQ(after, QStringList{"工作电脑"});
    ASSERT_EQ(FMessages.Texts().size(), 2);
    EXPECT_EQ(FMessages.Texts()[0], "移除浏览器“Firefox”吗？移除后它不能再使用密码箱，除非重新配对。");
    ASSERT_EQ(store.Clients().size(), 1u);
    EXPECT_EQ(store.Clients()[0].Name, "工作电脑");
}

} // namespace
