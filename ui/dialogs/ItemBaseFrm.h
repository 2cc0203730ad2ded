// The frame of the three entry editors: a sizeable window with a pin (F6) that keeps the editor
// above other windows while the main window behind it turns invisible, a key that moves the
// window to the next corner of the screen (F7), the bottom row with the pin, OK and Cancel, the
// captions of add and modify mode and the handling of OK shared by all kinds.
//
// Add mode stores each entry through the main window at once and clears the editor for the next;
// modify mode only collects the edited values and closes with OK, and the caller stores them.
#pragma once

#include "app/BaseFrm.h"
#include "boxdata/StoredRecords.h"
#include "ui/dialogs/DialogParts.h"

#include <QByteArray>

#include <initializer_list>
#include <string>

class QAction;
class QGridLayout;
class QPlainTextEdit;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class TFieldLimit;
class TOtpPanel;

class TItemBaseForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TItemBaseForm(QWidget* Parent = nullptr);
    ~TItemBaseForm() override;

    // Pins (true) or unpins the editor: the main window's stay-on-top follows Value and it turns
    // transparent while pinned; the editor keeps the focus.
    void SetStayOnTop(bool Value);
    // The next corner of the screen: bottom left, bottom right, top left, top right, and round
    // again; a window in no corner goes to the bottom left.
    void MoveToCornerActionExecute();

    bool NewMode() const { return FNewMode; }
    // Shows the entry for reading only (the box is read-only): its texts can be selected and
    // copied but not changed, OK is hidden, Cancel reads 关闭 and closes without a question.
    // Call after SetData. Raises nothing.
    void SetViewOnly();
    bool ViewOnly() const { return FViewOnly; }
    // Whether a field differs from what SetData showed (or an attachment was added, removed or
    // renamed).
    bool IsModified() const;

    QAction* StayOnTopAction;
    QAction* MoveToCornerAction;

protected:
    // Lays out what Qt's layouts cannot know (button sizes from the edits' heights); runs when
    // the editor is set up and after every change of the screen's dots per inch.
    virtual void AdjustLayout() {}
    // The kind's own controls that would change the entry, shut in view-only mode.
    virtual void DisableChanging() {}
    // Checks the required fields; on failure says which and focuses it.
    virtual bool CheckInput() = 0;
    // Hands the typed entry to the main window (add mode); true when it was stored.
    virtual bool StoreNewItem() = 0;
    // Empties the editor for the next entry (add mode).
    virtual void ResetForNextItem() = 0;

    // The end of every editor's construction: the pin takes the main window's state, then
    // AdjustLayout.
    void InitItemForm();
    // The captions of the window and of OK and Cancel for the mode, and FNewMode.
    void SetMode(bool NewMode);
    // The row at the bottom: the pin, Extra (when given), the stretch, OK and Cancel.
    QHBoxLayout* NewBottomRow(QWidget* Extra = nullptr);
    // A flat button with a shared picture and a hint.
    QToolButton* NewImageButton(const char* Name, const QString& Image, const QString& Hint);
    // One row of the upper group: the label (the edit's buddy), the edit and the buttons right of it.
    static void AddFieldRow(QGridLayout* Grid, int Row, const QString& Caption, QWidget* Edit,
                            std::initializer_list<QToolButton*> Buttons = {});
    // A multi-line edit for the comments: Tab leaves it, Enter starts a new line.
    QPlainTextEdit* NewCommentsMemo();
    // The web and bank editors' window: Group, the one-time password group (TOtpPanel), the
    // comments below them taking the free space, the bottom row; OK is the default button.
    // Answers the comments edit.
    QPlainTextEdit* LayOutWithComments(QWidget* Group);
    // The entry's title and user name, which a pasted bare one-time secret is labelled with.
    virtual void OtpLabel(std::string& Issuer, std::string& Account) const;
    // Shows Comments (web and bank editors): the one-time setting line in the one-time password
    // group, the rest in the comments edit.
    void ShowComments(const std::string& Comments);
    // The comments to store: the comments edit with the one-time setting line. While the edit
    // holds what ShowComments put there, every other byte of the comments stays as it was (line
    // breaks included) and the setting line keeps its place; an edited text gets the line first.
    std::string EditedComments() const;
    // Button copies Edit's whole text (Secret: marked secret and cleared later) and is enabled
    // exactly while Edit holds text.
    void BindCopyButton(QToolButton* Button, QLineEdit* Edit, bool Secret);
    // Button is enabled exactly while Edit holds text.
    static void EnableWithText(QToolButton* Button, QLineEdit* Edit);
    // Button becomes a square as high as Edit, so that centred in its row it sits on the edit.
    static void FitToEdit(QToolButton* Button, QLineEdit* Edit);
    // Limits Edit to the stored field (TFieldLimit); Label names it in messages. With a
    // FullTextLabel (a link, a password), text pasted beyond the field may instead be kept whole
    // in the comments as a "FullTextLabel: text" line, the field keeping what fits, when the user
    // agrees.
    TFieldLimit* LimitField(QLineEdit* Edit, const QString& Label, TStoredText Field, bool Secret = false,
                            const char* FullTextLabel = nullptr);
    // Every field's text in one digest (no copy of a password stays); compared to tell changes.
    virtual QByteArray FieldsDigest() const = 0;
    // One digest of Texts, each told apart from the next.
    static QByteArray TextsDigest(std::initializer_list<QString> Texts);
    // What the editor shows now counts as unchanged (after SetData).
    void MarkUnmodified();
    // The comments hold only text the box can store; otherwise says so and focuses them.
    bool CheckCommentsStorable(QPlainTextEdit* Memo, const QString& Label);
    // CheckInput; then add mode stores and clears, modify mode closes with OK.
    void OkButtonClick();

    // Esc, the close box and Cancel: with changes, asks before they are discarded.
    void reject() override;
    void done(int Result) override;
    void changeEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;

    bool FNewMode = false;
    bool FViewOnly = false;
    // Attachments changed since MarkUnmodified (the general editor).
    bool FAttachmentsChanged = false;
    QByteArray FSavedDigest;
    // The comments of the web and bank editors (LayOutWithComments), where full texts go.
    QPlainTextEdit* FFullTextMemo = nullptr;
    // The one-time password group of the web and bank editors (LayOutWithComments).
    TOtpPanel* FOtpPanel = nullptr;
    // The comments as ShowComments got them (a secret: wiped), and the edit's text then.
    std::string FShownComments;
    QString FShownMemoText;
    QToolButton* PinButton;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

// The run of an editor of the web or bank kind: SetData, the modal run, GetData whatever the
// result; true exactly on OK (never when ViewOnly).
template <typename TForm, typename TItem>
bool RunItemForm(bool NewMode, TItem& Item, bool ViewOnly)
{
    TForm form(DialogOwner());
    form.SetData(NewMode, Item);
    if (ViewOnly)
        form.SetViewOnly();
    const bool ok = form.exec() == QDialog::Accepted;
    form.GetData(Item);
    return ok;
}
