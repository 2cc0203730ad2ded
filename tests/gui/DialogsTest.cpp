// Message boxes, the empty-field message, the folder picker.
#include "services/Abort.h"
#include "services/TempDir.h"
#include "services/qt/BrowseFolder.h"
#include "services/qt/EmptyFieldError.h"
#include "services/qt/MessageBox.h"
#include "gui/ModalHelpers.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(MessageBoxTest, RealBoxCarriesTheTitleAndDefaultsToNo)
{
    QString caption, text, yes, no;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool defaultIsNo = false;
    // The callback copies what it sees into locals because the box is gone once AskConfirmation
    // returns; the checks below run afterwards.
    WhenModalShown([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
        // Return presses whichever button is the default, so getting false back from
        // AskConfirmation shows that No really acts as the default, not only that defaultButton()
        // reports it.
        QTest::keyClick(box, Qt::Key_Return); // the default button
    });
    EXPECT_FALSE(AskConfirmation(nullptr, "删除吗？"));
    EXPECT_EQ(caption, "密码箱");
    EXPECT_EQ(text, "删除吗？");
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_TRUE(defaultIsNo);
    // Qt's own buttons speak the program's language.
    EXPECT_TRUE(yes.startsWith(QStringLiteral("是"))) << yes.toStdString();
    EXPECT_TRUE(no.startsWith(QStringLiteral("否"))) << no.toStdString();

    // The second round clicks Yes directly to cover the true result of the same call.
    WhenModalShown([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(AskConfirmation(nullptr, "删除吗？"));
}

TEST(MessageBoxTest, UserTextShowsAsTyped)
{
    // A password with angle brackets, a folder name that looks like markup.
    for (const QString& typed : {QStringLiteral("a<b>c"), QStringLiteral("<i>x</i> &amp;")}) {
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        WhenModalShown([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            format = box->textFormat();
            shown = box->text();
            // Clicking Ok closes the box so that ShowInformation returns and the loop can go on to
            // the next string.
            box->button(QMessageBox::Ok)->click();
        });
        ShowInformation(nullptr, QStringLiteral("您的密码是：“%1”。").arg(typed));
        EXPECT_EQ(format, Qt::PlainText) << typed.toStdString();
        EXPECT_EQ(shown, QStringLiteral("您的密码是：“%1”。").arg(typed));
    }
}

// Replaces the message box handler with one that records every request and answers Ok, so no box
// is shown; the destructor puts the previous handler back so later tests see real boxes again.
class AnsweredBoxes : public ::testing::Test {
protected:
    AnsweredBoxes()
    {
        FPrevious = SetMessageBoxHandler([this](const TMessageBoxRequest& r) {
            FRequests.push_back(r);
            return QMessageBox::Ok;
        });
    }
    ~AnsweredBoxes() override { SetMessageBoxHandler(FPrevious); }

    std::vector<TMessageBoxRequest> FRequests;
    TMessageBoxHandler FPrevious;
};

TEST_F(AnsweredBoxes, IconsOfTheStandardMessages)
{
    ShowInformation(nullptr, "a");
    ShowWarning(nullptr, "b");
    ShowError(nullptr, "c");
    // The three standard messages differ only in their icon; the caption and the single Ok button
    // are the same for each.
    ASSERT_EQ(FRequests.size(), 3u);
    EXPECT_EQ(FRequests[0].Icon, QMessageBox::Information);
    EXPECT_EQ(FRequests[1].Icon, QMessageBox::Warning);
    EXPECT_EQ(FRequests[2].Icon, QMessageBox::Critical);
    for (const auto& r : FRequests) {
        EXPECT_EQ(r.Caption, "密码箱");
        EXPECT_EQ(r.Buttons, QMessageBox::Ok);
    }
}

TEST_F(AnsweredBoxes, EmptyFieldErrorWarnsFocusesAndMayAbort)
{
    QWidget form;
    auto* other = new QLineEdit(&form);
    auto* edit = new QLineEdit(&form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(other);
    layout->addWidget(edit);
    form.show();
    // The form has to be the active window, or hasFocus() would not report the focus that
    // ShowEmptyFieldError moves.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Focus starts on the other edit so that the check below proves the call moved it to the empty
    // field.
    other->setFocus();

    ShowEmptyFieldError("用户名", edit, false);
    ASSERT_EQ(FRequests.size(), 1u);
    EXPECT_EQ(FRequests[0].Text, "\"用户名\" 为空，请输入！");
    EXPECT_EQ(FRequests[0].Icon, QMessageBox::Warning);
    // The box is parented to the form holding the edit, not to the edit itself.
    EXPECT_EQ(FRequests[0].Parent, &form);
    EXPECT_TRUE(edit->hasFocus());

    other->setFocus();
    // With the abort flag the warning is still recorded and focus still moves before EAbort is
    // thrown, which is why the count is 2 and the edit has focus.
    EXPECT_THROW(ShowEmptyFieldError("密码", edit, true), EAbort);
    EXPECT_EQ(FRequests.size(), 2u);
    EXPECT_TRUE(edit->hasFocus());
    // With no edit there is nothing to focus, and the call still returns normally.
    EXPECT_NO_THROW(ShowEmptyFieldError("x", nullptr, false));
}

// Each test gets a temporary folder with root/inner and outside in it; Path turns a relative name
// into its full path as a QString.
class BrowseFolderTest : public ::testing::Test {
protected:
    BrowseFolderTest()
    {
        std::filesystem::create_directories(FDir.Path() / "root/inner");
        std::filesystem::create_directories(FDir.Path() / "outside");
    }
    QString Path(const std::string& Name) { return QString::fromStdString(FDir / Name); }

    TTempDir FDir;
};

TEST_F(BrowseFolderTest, ChoosingAndCancelling)
{
    QString title, startDir;
    WhenModalShown([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        startDir = dialog->directory().absolutePath();
        dialog->selectFile(Path("root/inner"));
        static_cast<QDialog*>(dialog)->accept(); // as the Choose button does
    });
    QString folder = Path("root");
    // With an empty root the dialog opens at the folder passed in, and on accept folder receives
    // the chosen path.
    EXPECT_TRUE(BrowseForFolder(nullptr, "请选择备份文件夹", QString(), folder));
    EXPECT_EQ(title, "请选择备份文件夹");
    EXPECT_EQ(startDir, Path("root"));
    EXPECT_EQ(folder, Path("root/inner"));

    // Rejecting returns false and leaves folder as it was, here root/inner from the first round.
    WhenModalShown([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(BrowseForFolder(nullptr, "t", QString(), folder));
    EXPECT_EQ(folder, Path("root/inner"));
}

// With root given, the dialog starts at root even though folder points outside it, and entering
// outside sends it back to root.
TEST_F(BrowseFolderTest, StaysInsideTheRoot)
{
    QString startDir, afterLeaving;
    WhenModalShown([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        startDir = dialog->directory().absolutePath();
        dialog->setDirectory(Path("outside"));
        emit dialog->directoryEntered(Path("outside")); // as when the user walks there
        afterLeaving = dialog->directory().absolutePath();
        dialog->reject();
    });
    QString folder = Path("outside");
    EXPECT_FALSE(BrowseForFolder(nullptr, "t", Path("root"), folder));
    EXPECT_EQ(startDir, Path("root"));
    EXPECT_EQ(afterLeaving, Path("root"));
    // Cancelling leaves folder pointing outside, so the root limit does not rewrite the value
    // passed in.
    EXPECT_EQ(folder, Path("outside"));
}

} // namespace
