/*
 * Lets the user pick one target folder from a tree. SetChoices builds the tree in one pass over
 * the choices, mapping each ID to its tree item so a child can find its parent. The folder ID is
 * kept in the item's UserRole data, and ChosenID reads it back. OK is enabled only while some item
 * is current. Double-clicking or activating an item accepts the dialog just like OK.
 */
#include "ui/dialogs/FolderChooseFrm.h"

#include "app/SysDM.h"
#include "ui/dialogs/DialogParts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <unordered_map>

TFolderChooseForm::TFolderChooseForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("FolderChooseForm"));
    auto* prompt = new QLabel(QStringLiteral("移动到目录(&F):"), this);
    FolderTree = new QTreeWidget(this);
    FolderTree->setObjectName(QStringLiteral("FolderTree"));
    FolderTree->setHeaderHidden(true);
    FolderTree->setMinimumSize(260, 240);
    prompt->setBuddy(FolderTree);

    QHBoxLayout* buttons = NewOkCancelRow(this, OkButton, CancelButton);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(FolderTree, &QTreeWidget::itemActivated, this, &QDialog::accept);
    connect(FolderTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* Current) { OkButton->setEnabled(Current != nullptr); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(prompt);
    layout->addWidget(FolderTree, 1);
    layout->addSpacing(4);
    layout->addLayout(buttons);

    SetTabOrder({FolderTree, OkButton, CancelButton});
    // Stays disabled until SetChoices makes an item current and currentItemChanged fires.
    OkButton->setEnabled(false);
    FolderTree->setFocus();
}

void TFolderChooseForm::SetChoices(const TFolderChoices& Choices, int32_t Current)
{
    FolderTree->clear();
    std::unordered_map<int32_t, QTreeWidgetItem*> items;
    QTreeWidgetItem* current = nullptr;
    for (const TFolderChoice& choice : Choices) {
        const auto parent = items.find(choice.ParentID);
        // A choice becomes top-level when its ParentID is not yet in the map. That covers −1 and
        // any parent listed later or not at all.
        auto* item = parent != items.end() ? new QTreeWidgetItem(parent->second) : new QTreeWidgetItem(FolderTree);
        item->setText(0, choice.Name);
        // Top-level items get the Category icon and nested ones the Folder icon, judged only by
        // whether a parent was found.
        item->setIcon(0, SharedImages().Icon(parent != items.end() ? QStringLiteral("Folder") : QStringLiteral("Category")));
        item->setData(0, Qt::UserRole, choice.ID);
        // If an ID appears twice, the later item replaces the earlier one in the map, so later
        // children hang under the last one.
        items[choice.ID] = item;
        if (choice.ID == Current)
            current = item;
    }
    FolderTree->expandAll();
    // If Current is not offered (say 7 when no choice has ID 7), the first top folder becomes
    // current. With no choices, topLevelItem(0) is null, nothing is current and OK stays disabled.
    FolderTree->setCurrentItem(current != nullptr ? current : FolderTree->topLevelItem(0));
}

int32_t TFolderChooseForm::ChosenID() const
{
    const QTreeWidgetItem* item = FolderTree->currentItem();
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : -1;
}

bool ShowFolderChooseForm(const QString& Caption, const TFolderChoices& Choices, int32_t& FolderID)
{
    TFolderChooseForm form(DialogOwner());
    form.setWindowTitle(Caption);
    form.SetChoices(Choices, FolderID);
    // A negative ChosenID means nothing is current. That counts as cancel and leaves FolderID
    // unchanged.
    if (form.exec() != QDialog::Accepted || form.ChosenID() < 0)
        return false;
    FolderID = form.ChosenID();
    return true;
}
