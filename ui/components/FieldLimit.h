// Holds a one-line edit to the width of a box field, counted as the box stores text (code page
// 936: a Chinese character takes 2 bytes), so that what the edit shows is what the box keeps.
// Typing, pasting or dropping text that would not fit, or that holds a character the box cannot
// store, changes nothing, and a balloon at the edit names the field and its limit. An owner may
// take over text that is too long (OnTooLong), as the editors do for a link or a password.
#pragma once

#include "boxdata/FieldText.h"
#include "ui/components/BalloonHint.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QValidator>

#include <functional>

class QLineEdit;

// Refuses text that does not fit MaxBytes; remembers the last text it refused.
class TFieldLimitValidator : public QValidator {
    Q_OBJECT
public:
    TFieldLimitValidator(std::size_t MaxBytes, QObject* Parent);
    State validate(QString& Input, int& Pos) const override;
    std::size_t MaxBytes() const { return FMaxBytes; }
    // The text refused last and its measure; taking it wipes the validator's copy.
    QString TakeRejected();
    const TTextFit& RejectedFit() const { return FRejectedFit; }

private:
    std::size_t FMaxBytes;
    mutable QString FRejected;
    mutable TTextFit FRejectedFit;
};

class TFieldLimit : public QObject {
    Q_OBJECT
public:
    // Called with the whole text that was refused for being too long, after the edit went back to
    // what it held; true when it dealt with the text (no balloon then).
    using TTooLongHandler = std::function<bool(const QString& Rejected, const TTextFit& Fit)>;

    // Limits Edit to MaxBytes; Field is the field's name in messages (its label without ":").
    // Secret: the refused character of a password is not shown. Owned by Edit.
    TFieldLimit(QLineEdit* Edit, const QString& Field, std::size_t MaxBytes, bool Secret = false);

    void SetOnTooLong(TTooLongHandler Handler) { FOnTooLong = std::move(Handler); }
    const QString& Field() const { return FField; }
    std::size_t MaxBytes() const { return FValidator->MaxBytes(); }
    // The balloon of the last refusal (nullptr before any).
    TYarroBalloonHint* Balloon() const { return FBalloon; }
    // The message of the last refusal (empty before any).
    const QString& LastMessage() const { return FLastMessage; }

    // The limit of an edit, or nullptr when it has none.
    static TFieldLimit* Of(const QLineEdit* Edit);
    // The tool tip that states a limit: "最多 N 个字节（一个汉字占 2 个字节）".
    static QString LimitHint(std::size_t MaxBytes);

private:
    void InputRejected();

    QLineEdit* FEdit;
    TFieldLimitValidator* FValidator;
    QString FField;
    bool FSecret;
    TTooLongHandler FOnTooLong;
    QPointer<TYarroBalloonHint> FBalloon;
    QString FLastMessage;
};

// Shorthand: limits Edit to the width of a stored field.
TFieldLimit* LimitToField(QLineEdit* Edit, const QString& Field, TStoredText Stored, bool Secret = false);

// An item delegate whose in-place editor is held to a stored field's width, for renaming a
// folder or an attachment where it is listed.
class TFieldLimitDelegate : public QStyledItemDelegate {
public:
    TFieldLimitDelegate(const QString& Field, TStoredText Stored, QObject* Parent);
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    QString FField;
    TStoredText FStored;
};
