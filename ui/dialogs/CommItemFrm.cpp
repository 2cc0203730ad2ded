/*
 * Edits a general item (a title, free text and attachments) on the shared TItemBaseForm. The form
 * keeps a pointer to the caller's TAttachList and changes it and AttachListView together, so that
 * row i of the view is always entry i of the list. Opening an attachment writes a private
 * temporary copy registered with OpenedAttachmentCopies, which the destructor and ResetForNextItem
 * empty. Actions that touch files run through Guarded, which shows any std::exception instead of
 * letting it leave the slot.
 */
#include "ui/dialogs/CommItemFrm.h"

#include "app/AppObjects.h"
#include "app/Application.h"
#include "boxdata/FieldText.h"
#include "dataproc/MemoryStream.h"
#include "services/PathUtils.h"
#include "services/PrivateFiles.h"
#include "services/qt/EmptyFieldError.h"
#include "services/qt/FileDialogs.h"
#include "services/qt/MessageBox.h"
#include "services/qt/ShellLaunch.h"
#include "services/qt/SysImgList.h"
#include "ui/components/FieldLimit.h"
#include "ui/dialogs/AttachList.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/EditorHost.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kAllFilesFilter = QStringLiteral("所有文件(*)");
// Used both as the rename delegate's field label and in the message about a name that had to be
// shortened.
const QString kAttachNameLabel = QStringLiteral("附件名称");

// The object names let DisableChanging find these actions again with findChild.
QAction* NewMenuItem(QMenu* Menu, const char* Name, const QString& Caption)
{
    QAction* item = Menu->addAction(Caption);
    item->setObjectName(QString::fromLatin1(Name));
    return item;
}

} // namespace

TCommItemForm::TCommItemForm(QWidget* Parent) : TItemBaseForm(Parent)
{
    setObjectName(QStringLiteral("CommItemForm"));
    CaptionEdit = new QLineEdit(this);
    CaptionEdit->setObjectName(QStringLiteral("CaptionEdit"));
    CommentsMemo = NewCommentsMemo();

    AttachListView = new QListWidget(this);
    AttachListView->setObjectName(QStringLiteral("AttachListView"));
    AttachListView->setViewMode(QListView::IconMode);
    AttachListView->setIconSize(QSize(TSysImageList::LargeIconSize, TSysImageList::LargeIconSize));
    AttachListView->setMovement(QListView::Static);
    AttachListView->setResizeMode(QListView::Adjust);
    AttachListView->setWrapping(true);
    AttachListView->setWordWrap(true);
    AttachListView->setTextElideMode(Qt::ElideMiddle);
    // A cell fits a six-character sample name plus 8 pixels; longer names wrap onto a second line
    // or are elided in the middle.
    const int cell = AttachListView->fontMetrics().horizontalAdvance(QStringLiteral("附件名称附件")) + 8;
    // The cell height is the large icon, two text lines and 8 pixels of padding.
    AttachListView->setGridSize(QSize(cell, TSysImageList::LargeIconSize + 2 * AttachListView->fontMetrics().height() + 8));
    AttachListView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Renaming starts only through editItem, from the menu or F2, never from a click.
    AttachListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AttachListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The delegate is given the attachment name's field limit and label for in-place renames.
    AttachListView->setItemDelegate(new TFieldLimitDelegate(kAttachNameLabel, AttachRec::kName, AttachListView));
    // The selection stays visible while another control has the focus.
    QPalette p = AttachListView->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    AttachListView->setPalette(p);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    Splitter->setOpaqueResize(true);
    Splitter->addWidget(CommentsMemo);
    Splitter->addWidget(AttachListView);
    // Extra height goes to the text, not to the attachments.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    // At first the view shows one row of attachments with two lines of name, without a scroll bar.
    Splitter->setSizes({300, AttachListView->gridSize().height() + 2 * AttachListView->frameWidth() + 4});

    AttachPopupMenu = new QMenu(this);
    AttachPopupMenu->setObjectName(QStringLiteral("AttachPopupMenu"));
    QAction* openItem = NewMenuItem(AttachPopupMenu, "OpenAttachItem", QStringLiteral("打开附件(&O)..."));
    // The default action is the same open that activating an item triggers.
    AttachPopupMenu->setDefaultAction(openItem);
    QAction* saveItem = NewMenuItem(AttachPopupMenu, "SaveAttachItem", QStringLiteral("另存为(&S)..."));
    AttachPopupMenu->addSeparator();
    QAction* addItem = NewMenuItem(AttachPopupMenu, "AddAttachItem", QStringLiteral("添加附件(&A)..."));
    QAction* deleteItem = NewMenuItem(AttachPopupMenu, "DeleteAttachItem", QStringLiteral("删除附件(&D)"));
    QAction* renameItem = NewMenuItem(AttachPopupMenu, "RenameAttachItem", QStringLiteral("附件改名(&R)"));
    // Del and F2 act on attachments only while the view has the focus: Del in the title deletes text.
    deleteItem->setShortcut(QKeySequence::Delete);
    renameItem->setShortcut(Qt::Key_F2);
    // Added to the view so that their shortcuts work only there; the menu still lists them.
    for (QAction* item : {deleteItem, renameItem}) {
        item->setShortcutContext(Qt::WidgetShortcut);
        AttachListView->addAction(item);
    }
    // Open, save and add touch files and may throw, so they go through Guarded; delete and rename
    // change only the list.
    connect(openItem, &QAction::triggered, this, [this] { Guarded([this] { OpenAttachItemClick(); }); });
    connect(saveItem, &QAction::triggered, this, [this] { Guarded([this] { SaveAttachItemClick(); }); });
    connect(addItem, &QAction::triggered, this, [this] { Guarded([this] { AddAttachButtonClick(); }); });
    connect(deleteItem, &QAction::triggered, this, &TCommItemForm::DeleteAttachItemClick);
    connect(renameItem, &QAction::triggered, this, &TCommItemForm::RenameAttachItemClick);
    connect(AttachListView, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { AttachPopupMenu->popup(AttachListView->viewport()->mapToGlobal(At)); });
    connect(AttachListView, &QListWidget::itemActivated, this,
            [this] { Guarded([this] { OpenAttachItemClick(); }); });
    // itemChanged after an in-place rename. Code that adds or updates rows blocks the view's
    // signals, so those changes are not taken for a rename.
    connect(AttachListView, &QListWidget::itemChanged, this, &TCommItemForm::AttachListViewEdited);

    AddAttachButton = NewButton(this, "AddAttachButton", QStringLiteral("添加附件..."));
    connect(AddAttachButton, &QPushButton::clicked, this, [this] { Guarded([this] { AddAttachButtonClick(); }); });
    LimitField(CaptionEdit, QStringLiteral("标题"), CommItemRec::kCaption);
    // Enter in the text starts a new line, so OK is no default button here.
    OkButton->setDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(NewLabel(this, QStringLiteral("标题:"), CaptionEdit));
    top->addWidget(CaptionEdit, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(Splitter, 1);
    layout->addLayout(NewBottomRow(AddAttachButton));

    SetTabOrder({CaptionEdit, CommentsMemo, AttachListView, PinButton, AddAttachButton, OkButton, CancelButton});
    resize(460, 420);
    InitItemForm();
}

// Runs Action and shows any std::exception to the user; exceptions of other types pass through.
template <typename TAction>
void TCommItemForm::Guarded(TAction Action)
{
    try {
        Action();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

// Keeps the caller's list as it is, in both modes. In modify mode Item's id becomes the owner of
// files added later; in add mode the owner is 0.
void TCommItemForm::SetData(bool NewMode, const TZmbCommItem& Item, TAttachList& AttachList)
{
    SetMode(NewMode);
    FAttachList = &AttachList;
    FOwnerID = NewMode ? 0 : Item.ID;
    CaptionEdit->setText(NewMode ? QString() : QString::fromStdString(Item.Caption));
    CommentsMemo->setPlainText(NewMode ? QString() : QString::fromStdString(Item.Comments));
    FillAttachListView();
    // The view is hidden when the list is empty.
    ShowAttachList(AttachListView->count() > 0);
    CaptionEdit->setFocus();
    // Last, so the texts just set count as the starting state.
    MarkUnmodified();
}

QByteArray TCommItemForm::FieldsDigest() const
{
    // Attachments are not part of the digest; attachment edits set FAttachmentsChanged instead.
    return TextsDigest({CaptionEdit->text(), CommentsMemo->toPlainText()});
}

void TCommItemForm::GetData(TZmbCommItem& Item) const
{
    Item.Caption = CaptionEdit->text().toStdString();
    Item.Comments = CommentsMemo->toPlainText().toStdString();
}

// Only the title is required, and a title of spaces alone counts as filled. The text is then
// checked under the label 内容.
bool TCommItemForm::CheckInput()
{
    if (CaptionEdit->text().isEmpty()) {
        ShowEmptyFieldError(QStringLiteral("标题"), CaptionEdit, false);
        return false;
    }
    return CheckCommentsStorable(CommentsMemo, QStringLiteral("内容"));
}

bool TCommItemForm::StoreNewItem()
{
    TZmbCommItem item;
    GetData(item);
    TEditorHost* host = EditorHost();
    // The host receives the item together with the attachment list.
    return host != nullptr && host->AddCommItem(item, *FAttachList);
}

TCommItemForm::~TCommItemForm()
{
    // Any temporary copies still registered are removed when the form goes.
    OpenedAttachmentCopies().RemoveAll();
}

// The copies, the list and then the view are cleared in that order. SetData then rebuilds the view
// from the empty list, which hides it.
void TCommItemForm::ResetForNextItem()
{
    OpenedAttachmentCopies().RemoveAll();
    FAttachList->Clear();
    SetData(true, TZmbCommItem(), *FAttachList);
}

void TCommItemForm::FillAttachListView()
{
    // Rows follow the list's order, so a row index equals a list index.
    AttachListView->clear();
    for (int i = 0; i < FAttachList->GetCount(); ++i) {
        const TAttachData* a = FAttachList->GetItemPtr(i);
        AddAttachListItem(a->ID, QString::fromStdString(a->Name));
    }
}

void TCommItemForm::AddAttachListItem(int32_t ID, const QString& Name)
{
    // Signals are blocked while the row is built and added, so adding it is not taken for a
    // rename.
    const QSignalBlocker quiet(AttachListView);
    auto* row = new QListWidgetItem(SysImageList().Icon(SysImageList().GetIconIndexFromExt(Name)), Name);
    // The attachment's ID is kept in UserRole; files just added carry 0.
    row->setData(Qt::UserRole, ID);
    row->setToolTip(Name);
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    AttachListView->addItem(row);
}

void TCommItemForm::DisableChanging()
{
    // Attachments are opened and saved, not added, removed or renamed.
    AddAttachButton->setEnabled(false);
    // These names must match those given in the constructor, or findChild returns null.
    for (const char* name : {"AddAttachItem", "DeleteAttachItem", "RenameAttachItem"})
        AttachPopupMenu->findChild<QAction*>(QString::fromLatin1(name))->setEnabled(false);
    const QSignalBlocker quiet(AttachListView); // not a rename
    for (int i = 0; i < AttachListView->count(); ++i) {
        QListWidgetItem* row = AttachListView->item(i);
        // Clearing the editable flag stops in-place renames even if editItem is called.
        row->setFlags(row->flags() & ~Qt::ItemIsEditable);
    }
}

void TCommItemForm::ShowAttachList(bool Value)
{
    // Hiding the view hides the splitter's handle with it.
    AttachListView->setVisible(Value);
}

// Returns -1 when nothing is selected. With single selection, the first selected item is the only
// one.
int TCommItemForm::SelectedRow() const
{
    const QList<QListWidgetItem*> selected = AttachListView->selectedItems();
    return selected.isEmpty() ? -1 : AttachListView->row(selected.first());
}

void TCommItemForm::AddAttachButtonClick()
{
    QStringList fileNames;
    // Nothing happens when the dialog is cancelled.
    if (!ChooseOpenFiles(this, QStringLiteral("选择文件"), kAllFilesFilter, fileNames))
        return;
    // In the order chosen; a file that cannot be read stops there, the ones before it stay.
    for (const QString& fileName : fileNames)
        AddAttachFile(fileName);
}

void TCommItemForm::AddAttachFile(const QString& FileName)
{
    const std::string path = FileName.toStdString();
    TAttachData item;
    const std::string name = QFileInfo(FileName).fileName().toStdString();
    // Only the file's own name, cut to fit the attachment name field; the full path is kept as the
    // file reference.
    item.Name = FitText(name, FieldMaxBytes(AttachRec::kName));
    // Only a reference to the file goes into the list: its content is read at OK, straight into
    // the box, and the file must then still be as it is now.
    const TFileMark mark = TChosenFile(path, nullptr).Mark();
    // The stored size field holds the low 32 bits.
    item.Size = static_cast<int32_t>(static_cast<uint32_t>(mark.Size));
    // The open item's id, or 0 for a new item.
    item.OwnerID = FOwnerID;
    FAttachList->AddFile(item, path, mark);
    FAttachmentsChanged = true;
    // Added with ID 0 because the attachment has no stored id yet; the new row is taken to be the
    // view's last one.
    AddAttachListItem(0, QString::fromStdString(item.Name));
    QListWidgetItem* row = AttachListView->item(AttachListView->count() - 1);
    ShowAttachList(true);
    AttachListView->scrollToItem(row);
    AttachListView->setCurrentItem(row);
    AttachListView->setFocus();
    // Only when FitText shortened the name: the message gives the limit and the name that will be
    // stored.
    if (item.Name != name) {
        const TTextFit fit = MeasureText(name, FieldMaxBytes(AttachRec::kName));
        ShowInformation(this, QString::fromStdString(FitMessageZh(kAttachNameLabel.toStdString(), fit)) +
                                  QStringLiteral("\r附件以“%1”的名称保存。").arg(QString::fromStdString(item.Name)));
    }
}

// The result is used as a file name in the temporary folder and in the save dialog. Everything up
// to the last '/' is dropped, and an empty, "." or ".." result becomes a fixed name. For example,
// "a/b.txt" gives "b.txt" and "x/.." gives the fixed name.
QString TCommItemForm::SafeAttachName(int Index)
{
    QString name = QString::fromStdString(FAttachList->GetItemPtr(Index)->Name);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("附件");
    return name;
}

void TCommItemForm::SaveAttachToFile(int Index, const QString& FileName, bool Private)
{
    // WriteFileContent hands in a Write function, and each block ReadContent delivers is passed to
    // it as it arrives. Private is passed through unchanged.
    WriteFileContent(FileName.toStdString(), Private,
                     [&](const std::function<void(const void* Data, std::size_t Size)>& Write) {
                         FAttachList->ReadContent(Index, [&](const uint8_t* Data, int64_t Size) {
                             Write(Data, static_cast<std::size_t>(Size));
                         });
                     });
}

void TCommItemForm::OpenAttachItemClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The copy goes into the private temporary folder under the attachment's name and is written
    // with Private set.
    const QString path = QString::fromStdString(PrivateTempFolder()) + SafeAttachName(row);
    const std::string file = path.toStdString();
    SaveAttachToFile(row, path, true);
    // The user says when the program is done with the copy; a lock, the editor's end and the
    // program's end remove it as well, should that come first.
    OpenedAttachmentCopies().Add(file);
    // The information box blocks until the user confirms; only then is the copy dropped from
    // OpenedAttachmentCopies.
    RunProgram(path);
    ShowInformation(this, QStringLiteral("附件已另存到临时目录，运行完毕后，请点击确定删除附件。"));
    OpenedAttachmentCopies().Remove(file);
}

void TCommItemForm::SaveAttachItemClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    QString fileName = SafeAttachName(row);
    // The dialog starts from the attachment's name; nothing is written when it is cancelled.
    if (ChooseSaveFile(this, QStringLiteral("另存为"), kAllFilesFilter, fileName))
        SaveAttachToFile(row, fileName, false);
}

void TCommItemForm::DeleteAttachItemClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The list and the view lose the same row, which keeps their rows aligned.
    FAttachList->Delete(row);
    FAttachmentsChanged = true;
    delete AttachListView->takeItem(row);
}

void TCommItemForm::RenameAttachItemClick()
{
    const int row = SelectedRow();
    // editItem works even though the view has no edit triggers.
    if (row >= 0)
        AttachListView->editItem(AttachListView->item(row));
}

void TCommItemForm::AttachListViewEdited(QListWidgetItem* Row)
{
    const int index = AttachListView->row(Row);
    // Ignores a row that has no list entry behind it.
    if (index < 0 || index >= FAttachList->GetCount())
        return;
    const QString name = Row->text();
    FAttachList->GetItemPtr(index)->Name = name.toStdString();
    FAttachmentsChanged = true;
    // Blocked so that updating the icon and tooltip does not fire itemChanged and come back here.
    // The icon follows the new extension: renaming a.txt to a.pdf changes its icon.
    const QSignalBlocker quiet(AttachListView);
    Row->setIcon(SysImageList().Icon(SysImageList().GetIconIndexFromExt(name)));
    Row->setToolTip(name);
}

bool ShowCommItemForm(bool NewMode, TZmbCommItem& Item, TAttachList& AttachList, bool ViewOnly)
{
    TCommItemForm form(DialogOwner());
    form.SetData(NewMode, Item, AttachList);
    // Applied after SetData, so the rows it locks already exist.
    if (ViewOnly)
        form.SetViewOnly();
    const bool ok = form.exec() == QDialog::Accepted;
    // Item receives the edited caption and text whatever the outcome; the return value tells OK
    // from cancel.
    form.GetData(Item);
    return ok;
}
