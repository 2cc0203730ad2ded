// The main window from the keyboard alone: one letter per menu item or a shortcut of its own,
// the entry shortcuts (copy, open, delete, move, select), Enter on a search hit, and the
// window's answer to a box it may not write.
#include "gui/MainFormFixture.h"
#include "gui/UrlRecorder.h"
#include "services/qt/SecretClipboard.h"
#include "ui/main/ItemListModel.h"

#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QTreeWidget>

#include <map>
#include <set>

namespace {

enum : int32_t { kWeb = 1, kBank = 2, kMail = 4, kQQ = 5, kCmb = 9, kDiary = 15 };

class MainKeysTest : public TMainFormFixture {
protected:
    // A box with two web entries in 电子邮件 and one bank entry, the window on it, 电子邮件 listed.
    void OpenFilled()
    {
        const std::string box = NewOpenBox();
        FFirst = AddWeb(kMail, "邮箱", "ann", "pa55");
        FSecond = AddWeb(kMail, "论坛", "bob", "s3cret");
        TZmbNetItem item;
        DbFileMgr.GetNetItem(FFirst, item);
        item.Hyperlink = "https://mail.example.org/";
        DbFileMgr.ModifyNetItem(FFirst, item);
        AddBank(kCmb, "招商银行", "信用卡", "6225", "1234");
        OpenForm(box);
        SelectFolder(kMail);
    }
    void KeyTo(QWidget* Widget, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) const
    {
        Activate();
        Widget->setFocus();
        QTest::keyClick(Widget, Key, Modifiers);
    }
    QLineEdit* SearchBox() const { return Child<QLineEdit>(FForm.get(), "SearchBox"); }
    static std::vector<std::string> StoredCaptions(int32_t Folder)
    {
        TZmbNetItems items;
        DbFileMgr.GetNetItemList(Folder, false, items);
        std::vector<std::string> captions;
        for (const auto& item : items)
            captions.push_back(item.Caption);
        return captions;
    }

    int32_t FFirst = 0;
    int32_t FSecond = 0;
};

// Every menu of the window: the bar's, the pop-up menus and their submenus.
std::vector<QMenu*> AllMenus(QMainWindow* Window)
{
    std::vector<QMenu*> menus;
    std::function<void(QMenu*)> add = [&](QMenu* Menu) {
        menus.push_back(Menu);
        for (QAction* a : Menu->actions())
            if (a->menu() != nullptr)
                add(a->menu());
    };
    for (QAction* a : Window->menuBar()->actions())
        add(a->menu());
    for (const char* name : {"TreeViewPopupMenu", "ListViewPopupMenu", "SearchResultPopupMenu", "TrayPopupMenu"})
        add(Window->findChild<QMenu*>(QString::fromLatin1(name)));
    return menus;
}

TEST_F(MainKeysTest, ItemsSharingALetterEachHaveAShortcutOfTheirOwn)
{
    OpenFilled();
    SelectListRows({0});
    int checkedMenus = 0;
    for (QMenu* menu : AllMenus(FForm.get())) {
        std::map<QChar, std::vector<QAction*>> byLetter;
        for (QAction* a : menu->actions()) {
            const auto match = QRegularExpression(QStringLiteral("&(.)")).match(a->text());
            if (!a->isSeparator() && match.hasMatch())
                byLetter[match.captured(1).at(0).toUpper()].push_back(a);
        }
        for (const auto& [letter, actions] : byLetter) {
            if (actions.size() < 2)
                continue;
            std::set<QString> shortcuts;
            for (QAction* a : actions) {
                EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString() << " in " << menu->objectName().toStdString();
                shortcuts.insert(a->shortcut().toString());
            }
            EXPECT_EQ(shortcuts.size(), actions.size()) << "letter " << QString(letter).toStdString();
        }
        ++checkedMenus;
    }
    EXPECT_GE(checkedMenus, 9);
    // The captions stay as they were.
    EXPECT_EQ(Action("AddFolderAction")->text(), "添加目录(&A)");
    EXPECT_EQ(Action("SelectAllAction")->text(), "全选(&A)");

    // No key does two things in one place: window-wide shortcuts are unique, and so are those of
    // the tree and of the list.
    std::map<QString, QStringList> byPlace;
    for (QAction* a : FForm->findChildren<QAction*>()) {
        if (a->shortcut().isEmpty() || a->associatedObjects().isEmpty())
            continue;
        const QObject* owner = a->shortcutContext() == Qt::WindowShortcut ? FForm.get() : a->associatedObjects().first();
        for (const QKeySequence& key : a->shortcuts())
            byPlace[owner->objectName() + "/" + key.toString()].push_back(a->objectName());
    }
    for (const auto& [place, names] : byPlace)
        EXPECT_EQ(names.size(), 1u) << place.toStdString() << ": " << names.join(",").toStdString();
}

TEST_F(MainKeysTest, CopyKeysPutTheSecretOnTheClipboardAndSaySo)
{
    OpenFilled();
    QClipboard* clipboard = QGuiApplication::clipboard();
    SelectListRows({1});
    struct TCase {
        Qt::Key Key;
        QWidget* Focus;
        QString Clipboard;
        QString StatusStart;
    };
    const TCase cases[] = {
        {Qt::Key_C, List(), "s3cret", "已复制密码"},
        {Qt::Key_B, List(), "bob", "已复制用户名"},
        {Qt::Key_C, Tree(), "s3cret", "已复制密码"}, // anywhere in the window
    };
    for (const TCase& c : cases) {
        clipboard->setText("before");
        Child<QLabel>(FForm.get(), "StatusLabel")->clear();
        KeyTo(c.Focus, c.Key, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), c.Clipboard) << c.Clipboard.toStdString();
        EXPECT_EQ(clipboard->mimeData()->data("x-kde-passwordManagerHint"), "secret");
        EXPECT_TRUE(Status().startsWith(c.StatusStart)) << Status().toStdString();
        EXPECT_TRUE(Status().contains("20 秒")) << Status().toStdString();
    }
    // In the search box Ctrl+C copies its own text.
    SearchBox()->setText("query");
    SearchBox()->selectAll();
    KeyTo(SearchBox(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "query");
    TSecretClipboard::Shared().ClearPendingSecret();

    // Notes have no password: the key does nothing there.
    SelectFolder(kDiary);
    clipboard->setText("before");
    KeyTo(List(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "before");
}

TEST_F(MainKeysTest, LinkDeleteAndSelectionKeys)
{
    OpenFilled();
    TUrlRecorder urls;
    SelectListRows({0});
    KeyTo(List(), Qt::Key_U, Qt::ControlModifier);
    ASSERT_EQ(urls.Urls.size(), 1);
    EXPECT_EQ(urls.Urls[0].toString(), "https://mail.example.org/");

    // Ctrl+A from the tree, Home and End in the list.
    KeyTo(Tree(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ListSelectedRows(), (std::vector<int>{0, 1}));
    SearchBox()->setText("text");
    KeyTo(SearchBox(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SearchBox()->selectedText(), "text") << "the search box selects its own text";
    List()->selectionModel()->clearSelection();
    KeyTo(List(), Qt::Key_End);
    EXPECT_EQ(ListSelectedRows(), std::vector<int>{1});
    KeyTo(List(), Qt::Key_Home);
    EXPECT_EQ(ListSelectedRows(), std::vector<int>{0});
    EXPECT_EQ(List()->currentIndex().row(), 0);

    // Delete asks first; No keeps the entry, Yes deletes it.
    FMessages.Answer(QMessageBox::No);
    KeyTo(List(), Qt::Key_Delete);
    EXPECT_EQ(FMessages.Texts(), QStringList{"真的删除所选中的条目吗？"});
    EXPECT_EQ(StoredCaptions(kMail).size(), 2u);
    FMessages.Answer(QMessageBox::Yes);
    KeyTo(List(), Qt::Key_Delete);
    EXPECT_EQ(StoredCaptions(kMail), std::vector<std::string>{"论坛"});

    // In the tree Delete deletes the folder, with its own question.
    SelectFolder(kQQ);
    FMessages.Clear();
    FMessages.Answer(QMessageBox::No);
    KeyTo(Tree(), Qt::Key_Delete);
    ASSERT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts()[0].contains(Node(kQQ)->Caption)) << FMessages.Texts()[0].toStdString();
}

TEST_F(MainKeysTest, MoveToChoosesAmongTheFoldersOfTheKind)
{
    OpenFilled();
    SelectListRows({0, 1});
    QStringList offered;
    WhenModalShown([&](QWidget* form) {
        auto* tree = Child<QTreeWidget>(form, "FolderTree");
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
            offered << (*it)->text(0);
        EXPECT_EQ(tree->currentItem()->text(0), "电子邮件") << "starts at the listed folder";
        // From the keyboard: down to the next folder, Enter.
        QTest::keyClick(tree, Qt::Key_Down);
        EXPECT_EQ(tree->currentItem()->text(0), Node(kQQ)->Caption);
        QTest::keyClick(tree, Qt::Key_Return);
    });
    KeyTo(List(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(offered.first(), "<网上信息>");
    EXPECT_FALSE(offered.contains("<银行账号>")) << "only the folders of this kind";
    EXPECT_TRUE(StoredCaptions(kMail).empty());
    EXPECT_EQ(StoredCaptions(kQQ), (std::vector<std::string>{"邮箱", "论坛"}));
    EXPECT_EQ(List()->model()->rowCount(), 0);
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << "chosen in the dialog: no second question";

    // Cancelled: nothing moves.
    SelectFolder(kQQ);
    SelectListRows({0});
    WhenModalShown([](QWidget* form) { Click(form, "CancelButton"); });
    Action("MoveToFolderAction")->trigger();
    EXPECT_EQ(StoredCaptions(kQQ).size(), 2u);
}

TEST_F(MainKeysTest, EnterOnASearchHitJumpsToIt)
{
    OpenFilled();
    SearchBox()->setFocus();
    SearchBox()->setText("b");
    QTest::keyClick(SearchBox(), Qt::Key_Return);
    auto* results = Child<QTreeView>(FForm.get(), "SearchResultListView");
    ASSERT_GE(results->model()->rowCount(), 1);
    // Elsewhere first, then Enter on the hit brings the list back to it.
    SelectFolder(kQQ);
    results->setCurrentIndex(results->model()->index(0, 0));
    KeyTo(results, Qt::Key_Return);
    EXPECT_EQ(SelectedNode(), Node(kMail));
    EXPECT_EQ(ListSelectedRows(), std::vector<int>{1});
    EXPECT_EQ(QApplication::focusWidget(), List());
}

} // namespace
