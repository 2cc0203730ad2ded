/*
 * Builds the merge dialog, which keeps a list of box copies and one optional common older version,
 * without reading any of them. Every change to the list, its selection or the base edit ends in
 * UpdateButtons, so Remove, Clear and 下一步 (OK) follow the current contents. ShowMergeForm fills
 * the dialog from its arguments, runs it modally and copies the lists back only on acceptance.
 */
#include "ui/dialogs/MergeFrm.h"

#include "services/qt/FileDialogs.h"
#include "ui/dialogs/DialogParts.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

QString BoxFileFilter()
{
    // The box files first, then every file, as Qt's file dialogs read a filter string separated by
    // ";;".
    return QStringLiteral("密码箱文件 (*.zmb);;所有文件 (*)");
}

TMergeForm::TMergeForm(const QString& BoxFolder, QWidget* Parent) : TBaseForm(Parent), FBoxFolder(BoxFolder)
{
    setObjectName(QStringLiteral("MergeForm"));
    setWindowTitle(QStringLiteral("合并"));
    CopyList = new QListWidget(this);
    CopyList->setObjectName(QStringLiteral("CopyList"));
    CopyList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CopyList->setMinimumSize(520, 110);
    // Paths are long and their ends tell copies apart: cut in the middle, whole in the tip.
    CopyList->setTextElideMode(Qt::ElideMiddle);
    CopyList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AddButton = NewButton(this, "AddButton", QStringLiteral("添加(&A)..."));
    RemoveButton = NewButton(this, "RemoveButton", QStringLiteral("移除(&R)"));
    BaseEdit = new QLineEdit(this);
    BaseEdit->setObjectName(QStringLiteral("BaseEdit"));
    // Read-only, so the base is set only by browsing or cleared with its own button.
    BaseEdit->setReadOnly(true);
    BaseEdit->setPlaceholderText(QStringLiteral("（无：两方合并）"));
    BaseBrowseButton = NewButton(this, "BaseBrowseButton", QStringLiteral("..."));
    BaseBrowseButton->setFixedWidth(28);
    BaseClearButton = NewButton(this, "BaseClearButton", QStringLiteral("清除(&L)"));
    auto* note = new QLabel(QStringLiteral("副本只会被读取，不会被修改。合并前会先列出将要发生的变化，由您确认。"
                                           "两边都改过的条目会保留两个版本，副本中的版本标题带“(冲突)”。"),
                            this);
    note->setObjectName(QStringLiteral("NoteLabel"));
    note->setWordWrap(true);

    auto* side = new QVBoxLayout;
    side->addWidget(AddButton);
    side->addWidget(RemoveButton);
    side->addStretch(1);
    auto* copies = new QHBoxLayout;
    copies->addWidget(CopyList, 1);
    copies->addLayout(side);
    auto* base = new QHBoxLayout;
    base->addWidget(BaseEdit, 1);
    base->addWidget(BaseBrowseButton);
    base->addWidget(BaseClearButton);

    QHBoxLayout* buttons = NewOkCancelRow(this, OkButton, CancelButton);
    OkButton->setText(QStringLiteral("下一步(&N)"));
    // 下一步 only accepts; the caller reads Copies and Base afterwards.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(AddButton, &QPushButton::clicked, this, &TMergeForm::AddButtonClick);
    connect(RemoveButton, &QPushButton::clicked, this, &TMergeForm::RemoveButtonClick);
    connect(BaseBrowseButton, &QPushButton::clicked, this, &TMergeForm::BaseBrowseButtonClick);
    connect(BaseClearButton, &QPushButton::clicked, this, &TMergeForm::BaseClearButtonClick);
    connect(CopyList, &QListWidget::itemSelectionChanged, this, &TMergeForm::UpdateButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NewLabel(this, QStringLiteral("要合并到当前密码箱的副本(&C):"), CopyList));
    layout->addLayout(copies, 1);
    layout->addSpacing(4);
    layout->addWidget(NewLabel(this, QStringLiteral("共同的旧版本，例如备份文件（可选）(&B):"), BaseEdit));
    layout->addLayout(base);
    layout->addSpacing(4);
    layout->addWidget(note);
    layout->addLayout(buttons);
    SetTabOrder({CopyList, AddButton, RemoveButton, BaseEdit, BaseBrowseButton, BaseClearButton, OkButton, CancelButton});
    UpdateButtons();
    AddButton->setFocus();
}

void TMergeForm::SetFiles(const QStringList& Copies, const QString& Base)
{
    CopyList->clear();
    for (const QString& c : Copies) {
        CopyList->addItem(c);
        // Each item's tooltip holds the whole path, because the list shows it cut in the middle.
        CopyList->item(CopyList->count() - 1)->setToolTip(c);
    }
    BaseEdit->setText(Base);
    UpdateButtons();
}

QStringList TMergeForm::Copies() const
{
    QStringList copies;
    for (int i = 0; i < CopyList->count(); ++i)
        copies << CopyList->item(i)->text();
    return copies;
}

QString TMergeForm::Base() const
{
    return BaseEdit->text();
}

void TMergeForm::AddButtonClick()
{
    QStringList files;
    if (!ChooseOpenFiles(this, QStringLiteral("选择要合并的副本"), BoxFileFilter(), files))
        return;
    const QStringList present = Copies();
    for (const QString& f : files) {
        // Paths are made absolute before the check, so two names of the same file compare equal; a
        // path already in the list before this choice is skipped.
        const QString path = QFileInfo(f).absoluteFilePath();
        if (!present.contains(path)) {
            CopyList->addItem(path);
            CopyList->item(CopyList->count() - 1)->setToolTip(path);
        }
    }
    UpdateButtons();
}

void TMergeForm::RemoveButtonClick()
{
    // Deleting a QListWidgetItem also takes it out of its list, so this removes every selected
    // copy.
    qDeleteAll(CopyList->selectedItems());
    UpdateButtons();
}

void TMergeForm::BaseBrowseButtonClick()
{
    // The dialog starts at the current base when one is set, otherwise in the box's folder. A
    // cancelled choice leaves the base as it was.
    QString file = Base().isEmpty() ? FBoxFolder : Base();
    if (ChooseOpenFile(this, QStringLiteral("选择共同的旧版本"), BoxFileFilter(), file))
        BaseEdit->setText(QFileInfo(file).absoluteFilePath());
    UpdateButtons();
}

void TMergeForm::BaseClearButtonClick()
{
    BaseEdit->clear();
    UpdateButtons();
}

void TMergeForm::UpdateButtons()
{
    RemoveButton->setEnabled(!CopyList->selectedItems().isEmpty());
    BaseClearButton->setEnabled(!BaseEdit->text().isEmpty());
    // 下一步 needs at least one copy; the base stays optional.
    OkButton->setEnabled(CopyList->count() > 0);
}

bool ShowMergeForm(const QString& BoxFolder, QStringList& Copies, QString& Base)
{
    TMergeForm form(BoxFolder, DialogOwner());
    form.SetFiles(Copies, Base);
    // On cancel the caller's Copies and Base are left untouched.
    if (form.exec() != QDialog::Accepted)
        return false;
    Copies = form.Copies();
    Base = form.Base();
    return true;
}
