// A JSON document read item by item for an import: the members of its top object that are
// lists are handed over one element at a time, the others whole, so that no more than one entry
// is held; a list's element is bounded in text like an entry. Each format says which members are
// its lists and where its attachments' contents stand (never built as text: they go to a sink).
#pragma once

#include "transfer/ImportLimits.h"
#include "transfer/ImportSource.h"
#include "transfer/JsonStream.h"
#include "transfer/JsonValue.h"
#include "transfer/SecretMemory.h"
#include "transfer/TransferError.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The library's strings are released unwiped; every string value goes through here first.
// Without recursion: a value may nest as deep as the reader lets it.
inline void WipeJson(TJson& Value)
{
    std::vector<TJson*> pending{&Value};
    while (!pending.empty()) {
        TJson* v = pending.back();
        pending.pop_back();
        if (v->is_string())
            WipeString(v->get_ref<std::string&>());
        else if (v->is_structured())
            for (auto& child : *v)
                pending.push_back(&child);
    }
}

class TJsonWiper {
public:
    explicit TJsonWiper(TJson& Value) : FValue(Value) {}
    ~TJsonWiper() { WipeJson(FValue); }
    TJsonWiper(const TJsonWiper&) = delete;
    TJsonWiper& operator=(const TJsonWiper&) = delete;

private:
    TJson& FValue;
};


// What a format's document looks like to TJsonItems.
struct TJsonShape {
    std::vector<std::string> Lists; // members of the top object whose elements are items
    std::string NotThis;            // how messages say the document is not one: "not a ... export"
    // The list whose items hold attachments, as ITEM.attachments[k].data; empty for none.
    std::string ContentList;
};

// Hands the document over in items: each member of the top object that is no array, and each
// element of a member that is one, so that no more than one entry is held. Items that are not
// wanted are passed over without being built. An attachment's "data" is never built: its text
// goes to Content piece by piece, and the item gets a marker (a binary value, which no JSON
// text can make) holding the content's number.
class TJsonItems : public TJsonEvents {
public:
    // Index: the place in the member's array; none for a member that is no array.
    using TOnItem = std::function<void(const std::string& Member, std::optional<std::size_t> Index, TJson& Item)>;
    using TWanted = std::function<bool(const std::string& Member)>;
    // A content begins, goes on, ends (answering its number).
    struct TContentSink {
        std::function<void()> Begin;
        std::function<void(std::string_view)> Piece;
        std::function<std::size_t()> End;
    };

    TJsonItems(const TJsonShape& Shape, const std::string& InputName, std::size_t TextBytes, TWanted Wanted,
               TOnItem OnItem, TContentSink Content)
        : FShape(Shape), FInput(InputName), FTextBytes(TextBytes), FWanted(std::move(Wanted)),
          FOnItem(std::move(OnItem)), FContent(std::move(Content))
    {
    }
    ~TJsonItems() override
    {
        WipeJson(FItem);
        WipeString(FString);
    }

    // Raises ETransferError (code 1) naming the line when the text is no JSON or nests too deeply,
    // and naming the item when one holds more text than an entry may.
    void Parse(TImportSource& In)
    {
        TJsonStream stream(*this, kMaxJsonDepth);
        // A byte-order mark, which some programs write before the document, is passed over; it
        // may span pieces.
        constexpr std::string_view kBom = "\xEF\xBB\xBF";
        std::size_t bom = 0;
        try {
            for (std::string_view piece = In.Next(); !piece.empty(); piece = In.Next()) {
                while (bom < kBom.size() && !piece.empty() && piece[0] == kBom[bom]) {
                    ++bom;
                    piece.remove_prefix(1);
                }
                if (bom < kBom.size() && !piece.empty()) {
                    stream.Feed(kBom.substr(0, bom)); // not a mark after all
                    bom = kBom.size();
                }
                stream.Feed(piece);
            }
            stream.Finish();
        } catch (const EJsonSyntax& e) {
            const std::string at = "line " + std::to_string(e.Line()) + ", column " + std::to_string(e.Column());
            if (e.Limit())
                RaiseFileError(tfRejected, FInput, at + ": " + e.what());
            RaiseFileError(tfRejected, FInput, "not JSON: parse error at " + at + ": " + e.what());
        }
    }
    // Parse for a second reading of a document the first one took: what no longer parses means
    // the file changed meanwhile (ETransferError, code 3).
    void ParseAgain(TImportSource& In)
    {
        try {
            Parse(In);
        } catch (const ETransferError& e) {
            if (e.Fault() != tfRejected)
                throw;
            RaiseFileError(tfFileFault, FInput, "the file changed while it was read");
        }
    }
    bool NotObject() const { return FNotObject; }
    // The lists in the order they came.
    const std::vector<std::string>& Members() const { return FMembers; }

    void Literal(std::string_view Word) override
    {
        Scalar(Word == "null" ? TJson() : TJson(Word == "true"));
    }
    void Number(std::string_view Text) override
    {
        if (FSkip > 0)
            return;
        const std::string t(Text);
        TJson v;
        const bool whole = t.find_first_of(".eE") == std::string::npos;
        errno = 0;
        if (whole && t[0] == '-') {
            const long long n = std::strtoll(t.c_str(), nullptr, 10);
            v = errno == ERANGE ? TJson(std::strtod(t.c_str(), nullptr)) : TJson(static_cast<int64_t>(n));
        } else if (whole) {
            const unsigned long long n = std::strtoull(t.c_str(), nullptr, 10);
            v = errno == ERANGE ? TJson(std::strtod(t.c_str(), nullptr)) : TJson(static_cast<uint64_t>(n));
        } else
            v = std::strtod(t.c_str(), nullptr);
        Scalar(std::move(v));
    }
    void BeginString() override
    {
        FData = FSkip == 0 && IsContent();
        if (FData)
            FContent.Begin();
    }
    void StringPiece(std::string_view Text) override
    {
        if (FSkip > 0)
            return;
        if (FData) {
            FContent.Piece(Text);
            return;
        }
        Count(Text.size());
        AppendWiped(FString, Text);
    }
    void EndString() override
    {
        if (FData) {
            FData = false;
            Scalar(TJson::binary({}, static_cast<std::uint64_t>(FContent.End())));
            return;
        }
        TJson v = std::move(FString);
        FString.clear();
        Scalar(std::move(v));
    }

    void BeginObject() override { Open(TJson::object()); }
    void BeginArray() override { Open(TJson::array()); }
    void EndObject() override { Close(); }
    void EndArray() override { Close(); }

    void Key(std::string_view Key) override
    {
        if (FSkip == 0 && !FStack.empty()) {
            Count(Key.size());
            FKeys.back() = Key;
        } else if (FSkip == 0 && FLevel == 1) {
            FMember = Key;
            // Only the lists are kept: a document may have any number of other members.
            if (!IsList(FMember))
                return;
            if (std::find(FMembers.begin(), FMembers.end(), FMember) != FMembers.end())
                RaiseFileError(tfRejected, FInput,
                               FShape.NotThis + ": the document: \"" + FMember + "\" appears twice");
            FMembers.push_back(FMember);
        }
    }

private:
    bool IsList(const std::string& Member) const
    {
        return std::find(FShape.Lists.begin(), FShape.Lists.end(), Member) != FShape.Lists.end();
    }

    std::string ItemName() const
    {
        return FLevel == 2 ? FMember + "[" + std::to_string(FIndex) + "]" : FMember;
    }

    // The texts of one item are bounded together: an entry, with its custom members, holds no
    // more than a box entry takes.
    void Count(std::size_t Bytes)
    {
        FItemBytes += Bytes;
        if (FItemBytes > FTextBytes)
            RaiseFileError(tfRejected, FInput,
                           ItemName() + ": its texts and values take more than " + std::to_string(FTextBytes) +
                               " bytes, more than an entry may hold");
    }

    // Whether the string starting now is an attachment's content: LIST[i].attachments[k].data.
    bool IsContent() const
    {
        return FLevel == 2 && !FShape.ContentList.empty() && FMember == FShape.ContentList && FStack.size() == 3 &&
               FKeys[0] == "attachments" && FStack[1]->is_array() && FStack[2]->is_object() && FKeys[2] == "data";
    }

    // Where a value that starts no item goes inside the one being built.
    TJson& Place(TJson Value)
    {
        TJson& parent = *FStack.back();
        if (parent.is_object()) {
            TJson& slot = parent[FKeys.back()];
            WipeJson(slot); // a member given twice: the last counts
            slot = std::move(Value);
            return slot;
        }
        parent.push_back(std::move(Value));
        return parent.back();
    }

    bool StartsItem(bool Array)
    {
        if (FLevel == 1 && Array && IsList(FMember)) {
            FLevel = 2; // the member's elements are the items
            FIndex = 0;
            return false;
        }
        return true;
    }

    void Scalar(TJson Value)
    {
        if (FSkip > 0)
            return;
        Count(kValueBytes);
        if (!FStack.empty()) {
            Place(std::move(Value));
            return;
        }
        if (FLevel == 0) {
            FNotObject = true;
            return;
        }
        FItem = std::move(Value);
        Deliver();
    }

    void Open(TJson Container)
    {
        if (FSkip > 0) {
            ++FSkip;
            return;
        }
        if (!FStack.empty()) {
            Count(kValueBytes);
            FStack.push_back(&Place(std::move(Container)));
            FKeys.emplace_back();
            return;
        }
        if (FLevel == 0) {
            if (Container.is_object())
                FLevel = 1;
            else {
                FNotObject = true;
                FSkip = 1;
            }
            return;
        }
        if (!StartsItem(Container.is_array()))
            return;
        if (!FWanted(FMember)) {
            FSkip = 1;
            return;
        }
        FItemBytes = 0;
        FItem = std::move(Container);
        FStack.push_back(&FItem);
        FKeys.emplace_back();
    }

    void Close()
    {
        if (FSkip > 0) {
            if (--FSkip == 0 && FLevel == 2)
                ++FIndex;
            return;
        }
        if (!FStack.empty()) {
            FStack.pop_back();
            FKeys.pop_back();
            if (FStack.empty())
                Deliver();
            return;
        }
        if (FLevel > 0)
            --FLevel;
    }

    void Deliver()
    {
        if (FWanted(FMember))
            FOnItem(FMember, FLevel == 2 ? std::optional<std::size_t>(FIndex) : std::nullopt, FItem);
        if (FLevel == 2)
            ++FIndex;
        WipeJson(FItem);
        FItem = nullptr;
        FItemBytes = 0;
    }

    const TJsonShape& FShape;
    std::string FInput;
    std::size_t FTextBytes;
    TWanted FWanted;
    TOnItem FOnItem;
    TContentSink FContent;
    int FLevel = 0; // 0 outside the document, 1 in the top object, 2 in one of its arrays
    int FSkip = 0;  // depth inside a value passed over
    std::string FMember;
    std::vector<std::string> FMembers;
    std::size_t FIndex = 0;
    TJson FItem;
    std::vector<TJson*> FStack;       // the open containers of the item being built
    std::vector<std::string> FKeys;   // per open container: the member being read (objects)
    std::string FString;              // the string value being read
    bool FData = false;               // it is an attachment's content
    std::size_t FItemBytes = 0;
    bool FNotObject = false;
};

