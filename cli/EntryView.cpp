/*
 * Turns web, bank and note entries into JSON objects and into labelled text for people. Both forms
 * start from shared pieces: Header gives every JSON object its ref, kind, id, folder and sort
 * keys, and Heading gives every printout its first line with the folder path and id. Passwords and
 * comments go through ShownPassword and ShownComments, so ShowPassword alone decides whether
 * secrets appear. The note kind has neither and carries its body and attachments instead.
 */
#include "cli/EntryView.h"

#include "cli/CutPasswords.h"
#include "cli/EntryCodes.h"
#include "transfer/EntryRef.h"

#include <algorithm>
#include <ostream>

namespace {

// Keys common to every entry object. The folder becomes an object holding its id and its path from
// Tree, so a reader need not look the folder up.
TJson Header(TZembraType Kind, int32_t ID, int32_t FolderID, int32_t SortCode, const TFolderTree& Tree)
{
    TJson j;
    j["ref"] = FormatEntryRef(Kind, ID);
    j["kind"] = KindName(Kind);
    j["id"] = ID;
    j["folder"] = FolderRefJson(Tree, FolderID);
    j["sort"] = SortCode;
    return j;
}

void Line(std::ostream& Out, const char* Label, const std::string& Value)
{
    // Every stored text goes through Printable, so control characters in a field never reach the
    // terminal raw.
    Out << Label << Printable(Value) << '\n';
}

// A multi-line text under its label, each line indented by two spaces.
void Block(std::ostream& Out, const char* Label, const std::string& Text)
{
    Out << Label;
    if (Text.empty()) {
        Out << '\n';
        return;
    }
    Out << '\n';
    // Splits on "\n" and strips a trailing "\r" from each piece, so CRLF texts print like LF ones.
    // The loop runs while pos is at most the size, so a text ending in a line break gets a final
    // empty indented line: "a\n" prints "  a" and then "  ".
    std::size_t pos = 0;
    while (pos <= Text.size()) {
        std::size_t end = Text.find('\n', pos);
        if (end == std::string::npos)
            end = Text.size();
        std::string line = Text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Out << "  " << Printable(line, true) << '\n';
        pos = end + 1;
    }
}

// The one-time setting, when the entry has one (a malformed one by its fault).
void OtpLine(std::ostream& Out, const std::string& Comments)
{
    const std::string text = OtpText(Comments);
    // An empty result from OtpText means no line at all, so an entry without a one-time setting
    // prints nothing here.
    if (!text.empty())
        Out << "One-time:  " << Printable(text) << '\n';
}

void Heading(std::ostream& Out, TZembraType Kind, int32_t ID, int32_t FolderID, const TFolderTree& Tree)
{
    // The first line of every printout: the entry's ref, the folder's path and, in brackets, the
    // folder id.
    Out << FormatEntryRef(Kind, ID) << " in " << Printable(Tree.PathOf(FolderID)) << " [" << FolderID << "]\n";
}

} // namespace

TJson FolderRefJson(const TFolderTree& Tree, int32_t FolderID)
{
    return {{"id", FolderID}, {"path", Tree.PathOf(FolderID)}};
}

TJson EntryJson(const TZmbNetItem& Item, const TFolderTree& Tree, bool ShowPassword)
{
    TJson j = Header(ztNetItem, Item.ID, Item.FolderID, Item.SortCode, Tree);
    j["title"] = Item.Caption;
    j["user"] = Item.UserName;
    // With ShowPassword false the password becomes one "*" per character, so its length still
    // shows. The comments follow the same flag through ShownComments.
    j["password"] = ShownPassword(Item.Password.str(), ShowPassword);
    j["link"] = Item.Hyperlink;
    j["email"] = Item.Email;
    j["comments"] = ShownComments(Item.Comments, ShowPassword);
    // "otp" is computed from the stored comments as they are, not from the masked text, whatever
    // ShowPassword is.
    j["otp"] = OtpJson(Item.Comments);
    return j;
}

TJson EntryJson(const TZmbBankItem& Item, const TFolderTree& Tree, bool ShowPassword)
{
    TJson j = Header(ztBankItem, Item.ID, Item.FolderID, Item.SortCode, Tree);
    j["bank"] = Item.BankName;
    j["type"] = Item.AccType;
    j["holder"] = Item.UserName;
    j["account"] = Item.Account;
    j["password"] = ShownPassword(Item.Password.str(), ShowPassword);
    j["comments"] = ShownComments(Item.Comments, ShowPassword);
    j["otp"] = OtpJson(Item.Comments);
    return j;
}

// Note entries take no ShowPassword: they have no password field, and their body is written as
// stored.
TJson EntryJson(const TZmbCommItem& Item, const TFolderTree& Tree)
{
    TJson j = Header(ztCommItem, Item.ID, Item.FolderID, Item.SortCode, Tree);
    j["title"] = Item.Caption;
    j["body"] = Item.Comments;
    return j;
}

// One object per attachment header, with its id, name and size, in List's order. An empty list
// gives an empty JSON array, not null.
TJson AttachmentsJson(const TAttachDataHeaderAry& List)
{
    TJson all = TJson::array();
    for (const TAttachDataHeader& a : List)
        all.push_back({{"id", a.ID}, {"name", a.Name}, {"size", a.Size}});
    return all;
}

void PrintEntry(std::ostream& Out, const TZmbNetItem& Item, const TFolderTree& Tree, bool ShowPassword)
{
    Heading(Out, ztNetItem, Item.ID, Item.FolderID, Tree);
    Line(Out, "Title:     ", Item.Caption);
    Line(Out, "User:      ", Item.UserName);
    Line(Out, "Password:  ", ShownPassword(Item.Password.str(), ShowPassword));
    Line(Out, "Link:      ", Item.Hyperlink);
    Line(Out, "E-mail:    ", Item.Email);
    OtpLine(Out, Item.Comments);
    Block(Out, "Comments:", ShownComments(Item.Comments, ShowPassword));
}

void PrintEntry(std::ostream& Out, const TZmbBankItem& Item, const TFolderTree& Tree, bool ShowPassword)
{
    Heading(Out, ztBankItem, Item.ID, Item.FolderID, Tree);
    Line(Out, "Bank:      ", Item.BankName);
    Line(Out, "Type:      ", Item.AccType);
    Line(Out, "Holder:    ", Item.UserName);
    Line(Out, "Account:   ", Item.Account);
    Line(Out, "Password:  ", ShownPassword(Item.Password.str(), ShowPassword));
    OtpLine(Out, Item.Comments);
    Block(Out, "Comments:", ShownComments(Item.Comments, ShowPassword));
}

void PrintEntry(std::ostream& Out, const TZmbCommItem& Item, const TFolderTree& Tree,
                const TAttachDataHeaderAry& Attachments)
{
    Heading(Out, ztCommItem, Item.ID, Item.FolderID, Tree);
    Line(Out, "Title:     ", Item.Caption);
    Block(Out, "Body:", Item.Comments);
    // The count line always prints, even as "Attachments: 0", while the table prints only when
    // there is a row. The "  ID" header and each ID cell share a two-space prefix, so the table
    // sits indented under the count.
    Out << "Attachments: " << Attachments.size() << '\n';
    if (!Attachments.empty()) {
        TTextTable table({"  ID", "SIZE", "NAME"});
        for (const TAttachDataHeader& a : Attachments)
            table.AddRow({"  " + std::to_string(a.ID), std::to_string(a.Size), Printable(a.Name)});
        table.Print(Out);
    }
}
