// Output for people (aligned text tables) and for programs (JSON). Stored names and texts are
// printed in UTF-8 with their control characters escaped (Printable); JSON is exact, since it
// escapes them itself. Only the tool's own words are English.
#pragma once

#include "transfer/JsonValue.h"
#include "transfer/PrintableText.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// As many "*" as the password has characters (what the main window shows when masking).
std::string MaskPassword(std::string_view Password);
// Password as shown: itself when Show, else masked.
std::string ShownPassword(std::string_view Password, bool Show);

// Columns a terminal uses for Text: wide and full-width characters take two, combining marks none.
int DisplayWidth(std::string_view Text);

// A body text on one line: its first 100 characters followed by "..." when longer, line breaks
// and tabs turned into spaces, other control characters escaped as Printable does.
std::string ShortenBody(std::string_view Body);

// Rows printed with columns aligned by display width, the last column not padded.
class TTextTable {
public:
    explicit TTextTable(std::vector<std::string> Header) : FHeader(std::move(Header)) {}
    void AddRow(std::vector<std::string> Row) { FRows.push_back(std::move(Row)); }
    bool Empty() const { return FRows.empty(); }
    void Print(std::ostream& Out) const;

private:
    std::vector<std::string> FHeader;
    std::vector<std::vector<std::string>> FRows;
};

// Pretty-printed JSON with a final line break; text stays UTF-8 (not \u-escaped).
void PrintJson(std::ostream& Out, const TJson& Value);

// A tree of objects printed as PrintJson would print it nested, but without recursion, so that
// a tree of any depth prints: each node is the object Node(ID) followed by the member
// ChildrenKey, an array of the nodes of Children(ID). Roots print as an array, or as the one
// object when AsArray is false (Roots then holds one id).
struct TJsonTree {
    std::function<TJson(int32_t ID)> Node;
    std::function<const std::vector<int32_t>&(int32_t ID)> Children;
    const char* ChildrenKey = "folders";
};
void PrintJsonTree(std::ostream& Out, const TJsonTree& Tree, const std::vector<int32_t>& Roots, bool AsArray);

// Byte count for people: "12,345 bytes".
std::string FormatBytes(int64_t Size);

