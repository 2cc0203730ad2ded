// A JSON reader (RFC 8259) that hands over what it reads as it reads it, for inputs of any size:
// without recursion, with nesting bounded, and with string values handed over in pieces, so that
// a long one (an attachment's base64) is never held whole. Member names and numbers, which are
// short, come whole. Strings are checked to be UTF-8 without control characters, as JSON wants.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

class TJsonEvents {
public:
    virtual ~TJsonEvents() = default;
    virtual void BeginObject() = 0;
    virtual void EndObject() = 0;
    virtual void BeginArray() = 0;
    virtual void EndArray() = 0;
    // A member's name, unescaped.
    virtual void Key(std::string_view Name) = 0;
    // A string value, unescaped, in pieces between BeginString and EndString (a piece may end
    // inside a character).
    virtual void BeginString() = 0;
    virtual void StringPiece(std::string_view Text) = 0;
    virtual void EndString() = 0;
    // A number's text as it stands, checked against the grammar.
    virtual void Number(std::string_view Text) = 0;
    // true, false or null.
    virtual void Literal(std::string_view Word) = 0;
};

// Where the text stops being JSON, or goes beyond a bound (Limit), and why. The reason never
// quotes the text, which may hold a password.
class EJsonSyntax : public std::exception {
public:
    EJsonSyntax(long Line, long Column, std::string What, bool Limit)
        : FLine(Line), FColumn(Column), FWhat(std::move(What)), FLimit(Limit)
    {
    }
    const char* what() const noexcept override { return FWhat.c_str(); }
    long Line() const { return FLine; }
    long Column() const { return FColumn; }
    bool Limit() const { return FLimit; }

private:
    long FLine, FColumn;
    std::string FWhat;
    bool FLimit;
};

class TJsonStream {
public:
    // MaxDepth: objects and arrays inside each other, the outermost counting as 1.
    TJsonStream(TJsonEvents& Events, int MaxDepth);
    // Raise EJsonSyntax, and whatever the events raise.
    void Feed(std::string_view Piece);
    void Finish();

private:
    enum TMode { mValue, mAfterValue, mKey, mColon, mString, mEscape, mHex, mNumber, mLiteral, mDone };

    [[noreturn]] void Fail(const std::string& What, bool Limit = false) const;
    void Value(char C);
    void Open(bool Object);
    void Close(char C);
    void AfterValue();
    void EndNumber();
    // One byte of a string that is no quote, backslash or plain ASCII.
    void StringByte(unsigned char C);
    void Escaped(unsigned Code);
    void Emit(std::string_view Text);

    TJsonEvents& FEvents;
    std::size_t FMaxDepth;
    TMode FMode = mValue;
    bool FCloseAllowed = false; // right after "[" or "{"
    std::vector<char> FOpen;    // '{' or '[' per open container
    long FLine = 1, FColumn = 0;
    // In a string.
    bool FIsKey = false;
    std::string FKey;
    int FUtf8Need = 0;                       // continuation bytes still to come
    unsigned char FUtf8Low = 0x80, FUtf8High = 0xBF; // bounds of the next one
    unsigned FHex = 0;
    int FHexDigits = 0;
    unsigned FHighSurrogate = 0; // waiting for its low half
    // In a number or a literal.
    std::string FToken;
    std::string_view FLiteral;
};
