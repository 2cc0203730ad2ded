/*
 * Holds the parts shared by every entry editor: a stay-on-top action (F6) shown on a pin button, a
 * move-to-corner action (F7), OK and Cancel, and helpers that subclasses use to lay out field
 * rows, copy buttons, the OTP panel and the comments memo. A subclass builds its layout through
 * LayOutWithComments before ShowComments or EditedComments are used, since both need the memo and
 * the panel. The comments are split on display: the OTP line goes to the panel and the rest to the
 * memo, and EditedComments joins them again. Changes are tracked with a digest of the fields, an
 * attachment flag and the panel's own flag, and reject asks before discarding them. In new mode OK
 * stores the entry and stays open for the next one.
 */
#include "ui/dialogs/ItemBaseFrm.h"

#include "app/SysDM.h"
#include "boxdata/BoxRules.h"
#include "boxdata/OtpLine.h"
#include "platform/Wipe.h"
#include "services/qt/MessageBox.h"
#include "services/qt/SecretClipboard.h"
#include "services/qt/WindowUtils.h"
#include "ui/components/FieldLimit.h"
#include "ui/components/SecretEdit.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/EditorHost.h"
#include "ui/dialogs/OtpPanel.h"

#include <QAction>
#include <QCryptographicHash>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// The corners in the order F7 visits them.
enum TScreenCorner { scBottomLeft = 0, scBottomRight = 1, scTopLeft = 2, scTopRight = 3 };

} // namespace

TItemBaseForm::TItemBaseForm(QWidget* Parent) : TBaseForm(Parent)
{
    // CustomizeWindowHint shows only the listed buttons, which adds a maximize button that a
    // dialog lacks by default.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setWindowIcon(SharedImages().Icon(QStringLiteral("Detail")));

    StayOnTopAction = new QAction(SharedImages().Icon(QStringLiteral("Pin")), QStringLiteral("窗口置顶"), this);
    StayOnTopAction->setObjectName(QStringLiteral("StayOnTopAction"));
    StayOnTopAction->setToolTip(QStringLiteral("窗口置顶"));
    StayOnTopAction->setShortcut(Qt::Key_F6);
    StayOnTopAction->setCheckable(true);
    // triggered passes the new checked state; SetStayOnTop sets the same state again, so calling
    // it from here changes nothing twice.
    connect(StayOnTopAction, &QAction::triggered, this, [this](bool Checked) { SetStayOnTop(Checked); });
    // Added to the form, the F6 and F7 shortcuts work anywhere in the window.
    addAction(StayOnTopAction);

    MoveToCornerAction = new QAction(QStringLiteral("移至角落"), this);
    MoveToCornerAction->setObjectName(QStringLiteral("MoveToCornerAction"));
    MoveToCornerAction->setToolTip(QStringLiteral("移至角落"));
    MoveToCornerAction->setShortcut(Qt::Key_F7);
    connect(MoveToCornerAction, &QAction::triggered, this, &TItemBaseForm::MoveToCornerActionExecute);
    addAction(MoveToCornerAction);

    PinButton = new QToolButton(this);
    PinButton->setObjectName(QStringLiteral("PinButton"));
    // The pin button shows the action's icon, tooltip and checked state.
    PinButton->setDefaultAction(StayOnTopAction);
    PinButton->setAutoRaise(true);
    PinButton->setToolButtonStyle(Qt::ToolButtonIconOnly);

    OkButton = NewButton(this, "OkButton", QStringLiteral("确定"));
    CancelButton = NewButton(this, "CancelButton", QStringLiteral("取消"));
    connect(OkButton, &QPushButton::clicked, this, &TItemBaseForm::OkButtonClick);
    // Cancel goes through the reject override, which asks about unsaved changes.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TItemBaseForm::~TItemBaseForm()
{
    // Wipes the copy of the comments kept for EditedComments.
    WipeString(FShownComments);
}

void TItemBaseForm::InitItemForm()
{
    TEditorHost* host = EditorHost();
    // setChecked does not emit triggered, so this does not make the window topmost; changeEvent
    // applies the state when the window becomes active.
    StayOnTopAction->setChecked(host != nullptr && host->StayOnTopChecked());
    AdjustLayout();
}

void TItemBaseForm::SetMode(bool NewMode)
{
    FNewMode = NewMode;
    setWindowTitle(NewMode ? QStringLiteral("添加条目") : QStringLiteral("修改条目"));
    OkButton->setText(NewMode ? QStringLiteral("添加(&A)") : QStringLiteral("确定"));
    CancelButton->setText(NewMode ? QStringLiteral("关闭") : QStringLiteral("取消"));
}

void TItemBaseForm::SetViewOnly()
{
    FViewOnly = true;
    setWindowTitle(QStringLiteral("查看条目"));
    // findChildren searches all descendants, so every edit built so far is covered; an edit
    // created after this call stays editable.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setReadOnly(true);
    for (QPlainTextEdit* memo : findChildren<QPlainTextEdit*>()) {
        memo->setReadOnly(true);
        // Read-only memos still allow selecting, so their text can be copied.
        memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    if (FOtpPanel != nullptr)
        FOtpPanel->SetViewOnly();
    // Enter closes rather than reaching a hidden OK.
    OkButton->setDefault(false);
    OkButton->setEnabled(false);
    OkButton->hide();
    CancelButton->setText(QStringLiteral("关闭"));
    CancelButton->setDefault(true);
    DisableChanging();
}

QHBoxLayout* TItemBaseForm::NewBottomRow(QWidget* Extra)
{
    auto* row = new QHBoxLayout;
    row->addWidget(PinButton);
    // Extra sits between the pin button and the stretch, so OK and Cancel stay at the right.
    if (Extra != nullptr)
        row->addWidget(Extra);
    row->addStretch();
    row->addWidget(OkButton);
    row->addWidget(CancelButton);
    return row;
}

QToolButton* TItemBaseForm::NewImageButton(const char* Name, const QString& Image, const QString& Hint)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(Name));
    button->setIcon(SharedImages().Icon(Image));
    button->setToolTip(Hint);
    button->setAutoRaise(true);
    // Clicking the button does not take focus from the edit, but Tab can still reach it.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void TItemBaseForm::AddFieldRow(QGridLayout* Grid, int Row, const QString& Caption, QWidget* Edit,
                                std::initializer_list<QToolButton*> Buttons)
{
    // The label is created on the edit's parent and buddied to it; the buttons fill columns 2, 3
    // and onward in the order given.
    Grid->addWidget(NewLabel(Edit->parentWidget(), Caption, Edit), Row, 0);
    Grid->addWidget(Edit, Row, 1);
    int column = 2;
    for (QToolButton* button : Buttons)
        Grid->addWidget(button, Row, column++, Qt::AlignVCenter);
}

QPlainTextEdit* TItemBaseForm::NewCommentsMemo()
{
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("CommentsMemo"));
    // An always-visible scroll bar keeps the text width from changing as lines are added.
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setTabChangesFocus(true);
    return memo;
}

QPlainTextEdit* TItemBaseForm::LayOutWithComments(QWidget* Group)
{
    QPlainTextEdit* memo = NewCommentsMemo();
    FOtpPanel = new TOtpPanel(this);
    // The panel asks the virtual OtpLabel for an issuer and an account, so each subclass can
    // supply them from its own fields.
    FOtpPanel->SetLabelSource([this](std::string& Issuer, std::string& Account) { OtpLabel(Issuer, Account); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Group);
    layout->addWidget(FOtpPanel);
    layout->addWidget(NewLabel(this, QStringLiteral("备注信息:"), memo));
    layout->addWidget(memo, 1);
    layout->addLayout(NewBottomRow());
    // Enter triggers OK.
    OkButton->setDefault(true);
    // ShowComments, EditedComments and LimitField's offer all use this memo; the offer checks it
    // for null, the others do not.
    FFullTextMemo = memo;
    return memo;
}

// The base supplies nothing and leaves both strings as they come.
void TItemBaseForm::OtpLabel(std::string&, std::string&) const {}

void TItemBaseForm::ShowComments(const std::string& Comments)
{
    // The previous copy is wiped before it is replaced.
    WipeString(FShownComments);
    FShownComments = Comments;
    const auto line = FindOtpLine(Comments);
    // With no OTP line found, an empty view clears the panel.
    FOtpPanel->SetLine(line ? line->Text(Comments) : std::string_view());
    std::string rest = WithoutOtpLine(Comments);
    FFullTextMemo->setPlainText(QString::fromStdString(rest));
    WipeString(rest);
    // The memo's text is recorded as the editor returns it, so EditedComments can tell exactly
    // whether the user changed it.
    FShownMemoText = FFullTextMemo->toPlainText();
}

std::string TItemBaseForm::EditedComments() const
{
    const std::string_view line = FOtpPanel->Line().str();
    const QString memo = FFullTextMemo->toPlainText();
    // An untouched memo keeps the original comments, with the OTP line put back in its own place;
    // an edited memo gets the line placed first.
    if (memo == FShownMemoText)
        return WithOtpLine(FShownComments, line);
    return WithOtpLineFirst(memo.toStdString(), line);
}

TFieldLimit* TItemBaseForm::LimitField(QLineEdit* Edit, const QString& Label, TStoredText Field, bool Secret,
                                       const char* FullTextLabel)
{
    // Without FullTextLabel there is only the plain limit and no offer to move the text into the
    // memo.
    TFieldLimit* limit = LimitToField(Edit, Label, Field, Secret);
    if (FullTextLabel == nullptr)
        return limit;
    const std::string lineLabel = FullTextLabel;
    limit->SetOnTooLong([this, Edit, Label, lineLabel, Secret, limit](const QString& Rejected, const TTextFit& Fit) {
        // A character typed at the limit is simply refused; a pasted text may be kept whole.
        if (FFullTextMemo == nullptr || Rejected.size() - Edit->text().size() < 2)
            return false;
        const QString question = QString::fromStdString(FitMessageZh(Label.toStdString(), Fit, Secret)) +
                                 QStringLiteral("\r\r要把完整的“%1”保存到备注信息中，“%1”只保留能容纳的部分吗？").arg(Label);
        if (ShowMessageBox(this, question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) != QMessageBox::Yes)
            return false;
        std::string full = Rejected.toStdString();
        // The field keeps what fits in MaxBytes, and the whole text is added to the memo under
        // lineLabel.
        std::string fitted = FitText(full, limit->MaxBytes());
        std::string comments = AppendFullTextLine(FFullTextMemo->toPlainText().toStdString(), lineLabel, full);
        // A secret edit runs its own Wipe before its text is replaced.
        if (auto* secret = qobject_cast<TSecretEdit*>(Edit))
            secret->Wipe();
        Edit->setText(QString::fromStdString(fitted));
        FFullTextMemo->setPlainText(QString::fromStdString(comments));
        WipeString(full);
        WipeString(fitted);
        WipeString(comments);
        Edit->setFocus();
        // True tells the limit that the text was dealt with here.
        return true;
    });
    return limit;
}

QByteArray TItemBaseForm::TextsDigest(std::initializer_list<QString> Texts)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& text : Texts) {
        // Each text's length goes in first, so ("ab", "c") and ("a", "bc") give different digests.
        const qint64 size = text.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        // The UTF-16 data is hashed in place, without conversion.
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))));
    }
    return hash.result();
}

bool TItemBaseForm::IsModified() const
{
    // Any of three signs counts: changed attachments, a field digest that differs from the saved
    // one, or a changed OTP panel.
    return FAttachmentsChanged || FieldsDigest() != FSavedDigest || (FOtpPanel != nullptr && FOtpPanel->IsChanged());
}

void TItemBaseForm::MarkUnmodified()
{
    FAttachmentsChanged = false;
    // Must run after the fields are loaded, or the first comparison sees the loaded values as
    // edits.
    FSavedDigest = FieldsDigest();
    if (FOtpPanel != nullptr)
        FOtpPanel->MarkUnchanged();
}

bool TItemBaseForm::CheckCommentsStorable(QPlainTextEdit* Memo, const QString& Label)
{
    std::string text = Memo->toPlainText().toStdString();
    // With the largest possible limit the length can never fail, so only characters the box cannot
    // store make the text unfit.
    const TTextFit fit = MeasureText(text, std::numeric_limits<std::size_t>::max());
    // The copy is wiped as soon as it has been measured.
    WipeString(text);
    if (fit.State == tfFits)
        return true;
    ShowWarning(this, QString::fromStdString(FitMessageZh(Label.toStdString(), fit)) +
                          QStringLiteral("请删除或替换这个字符。"));
    Memo->setFocus();
    return false;
}

void TItemBaseForm::BindCopyButton(QToolButton* Button, QLineEdit* Edit, bool Secret)
{
    EnableWithText(Button, Edit);
    connect(Button, &QToolButton::clicked, this, [Edit, Secret] {
        // The text is read at click time; a secret goes through CopySecret and anything else
        // through CopyPlain.
        if (Secret)
            TSecretClipboard::Shared().CopySecret(Edit->text());
        else
            TSecretClipboard::Shared().CopyPlain(Edit->text());
    });
}

void TItemBaseForm::EnableWithText(QToolButton* Button, QLineEdit* Edit)
{
    Button->setEnabled(!Edit->text().isEmpty());
    // Connected with Button as context, so the link ends when the button is destroyed.
    connect(Edit, &QLineEdit::textChanged, Button, [Button](const QString& Text) { Button->setEnabled(!Text.isEmpty()); });
}

void TItemBaseForm::FitToEdit(QToolButton* Button, QLineEdit* Edit)
{
    // Square and as tall as the edit, with the icon inset 4 pixels on each side; for example, a
    // 24-pixel edit gives a 24×24 button with a 16×16 icon.
    const int side = Edit->sizeHint().height();
    Button->setFixedSize(side, side);
    Button->setIconSize(QSize(side - 8, side - 8));
}

void TItemBaseForm::SetStayOnTop(bool Value)
{
    // Keeps the action's check in step when this is called from elsewhere.
    StayOnTopAction->setChecked(Value);
    if (TEditorHost* host = EditorHost()) {
        host->SetStayOnTop(Value);
        // The host turns transparent together with the topmost state.
        host->SetTransparent(Value);
    }
    SetWindowTopmost(this, Value);
    // Brings the window forward at once.
    activateWindow();
    raise();
}

void TItemBaseForm::MoveToCornerActionExecute()
{
    const QScreen* where = screen();
    if (where == nullptr)
        return;
    // Left and top are the screen's own edges; right and bottom those of its work area, so the
    // window does not slide under a panel there.
    const QRect work = where->availableGeometry();
    const int left = where->geometry().left();
    const int top = where->geometry().top();
    // left plus width is one past the last column, so right − w puts the frame flush with the
    // edge; for example, a work area at x 0 and 1920 wide places a 400-wide window at x 1520.
    const int right = work.left() + work.width();
    const int bottom = work.top() + work.height();
    const QRect frame = frameGeometry();
    const int w = frame.width();
    const int h = frame.height();

    // A window that is not exactly at one of the first three corners counts as top right, so F7
    // from anywhere else goes to bottom left.
    TScreenCorner corner = scTopRight;
    if (frame.left() == left && frame.top() == bottom - h)
        corner = scBottomLeft;
    else if (frame.left() == right - w && frame.top() == bottom - h)
        corner = scBottomRight;
    else if (frame.left() == left && frame.top() == top)
        corner = scTopLeft;

    // The cycle runs bottom left, bottom right, top left, top right, then bottom left again.
    switch (static_cast<TScreenCorner>((corner + 1) % 4)) {
    case scBottomLeft:
        move(left, bottom - h);
        break;
    case scBottomRight:
        move(right - w, bottom - h);
        break;
    case scTopLeft:
        move(left, top);
        break;
    case scTopRight:
        move(right - w, top);
        break;
    }
}

void TItemBaseForm::OkButtonClick()
{
    // When CheckInput fails the dialog stays open.
    if (FViewOnly || !CheckInput())
        return;
    if (!FNewMode) {
        accept();
        return;
    }
    // In new mode the dialog stays open and is reset only after the entry has been stored.
    if (StoreNewItem())
        ResetForNextItem();
}

void TItemBaseForm::reject()
{
    // Esc and the close button also reach reject; answering No keeps the dialog and its edits.
    if (!FViewOnly && IsModified() &&
        ShowMessageBox(this,
                       FNewMode ? QStringLiteral("输入的条目还没有添加，放弃它吗？") : QStringLiteral("条目已经修改，放弃所做的修改吗？"),
                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    TBaseForm::reject();
}

void TItemBaseForm::done(int Result)
{
    // Every close passes through done, so the host's transparency is always turned off.
    if (TEditorHost* host = EditorHost())
        host->SetTransparent(false);
    TBaseForm::done(Result);
}

void TItemBaseForm::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::ActivationChange && isActiveWindow()) {
        TEditorHost* host = EditorHost();
        // Each activation applies the topmost state again, taken from the host when there is one
        // and from the form's own action otherwise.
        SetWindowTopmost(this, host != nullptr ? host->StayOnTopChecked() : StayOnTopAction->isChecked());
    }
    TBaseForm::changeEvent(Event);
}

bool TItemBaseForm::event(QEvent* Event)
{
    // The base handles the event first; the layout is adjusted after the window moves to another
    // screen.
    const bool result = TBaseForm::event(Event);
    if (Event->type() == QEvent::ScreenChangeInternal)
        AdjustLayout();
    return result;
}
