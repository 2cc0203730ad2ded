/*
 * Reads an unencrypted Bitwarden JSON export into import entries in two passes. Check streams the
 * document through TJsonItems and records folders and collections into FFolders and FCollections.
 * It also converts each item with TBitwardenItems::Convert to validate it, handing the entry to
 * FPeek when one is set, then builds the login folder tree and the notices and stores the item
 * count. Replay parses again, keeping only "items", and converts each one against the maps Check
 * left behind before passing it to Take; a differing count means the file changed. Peeked tells
 * the caller whether entries converted during Check had every folder and collection, which holds
 * only when none came after an item.
 */
#include "transfer/FormatBitwardenJson.h"

#include "boxdata/BoxRules.h"
#include "transfer/JsonItems.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// The members that form the document's lists, and the rejection text that heads every Fail
// message; both passes hand this shape to TJsonItems.
const TJsonShape kShape{{"folders", "collections", "items"}, "not a Bitwarden JSON export", ""};

// Bitwarden's numeric item types as read from "type". Logins and cards get their own entry kinds;
// every other value, known or not, becomes a general entry in Convert.
enum TItemType { itLogin = 1, itNote = 2, itCard = 3, itIdentity = 4, itSshKey = 5 };

// What the check counts of the items, for the notices.
struct TItemCounts {
    // Each counter goes up once per converted item of that kind during Check and becomes one
    // notice when above zero; the counts gathered in Replay are discarded.
    std::size_t Cards = 0, Notes = 0, Identities = 0, SshKeys = 0, Unknown = 0;
    // These count items, not fields or history lines: an item with three hidden fields or a long
    // history adds one.
    std::size_t Hidden = 0, History = 0;
};

// An identity's members and SSH key's, with their labels, in the order they are kept.
const std::pair<const char*, const char*> kIdentity[] = {
    {"title", "Title"},           {"firstName", "First name"},   {"middleName", "Middle name"},
    {"lastName", "Last name"},    {"company", "Company"},        {"email", "E-mail"},
    {"phone", "Phone"},           {"address1", "Address"},       {"address2", "Address"},
    {"address3", "Address"},      {"city", "City"},              {"state", "State"},
    {"postalCode", "Postal code"}, {"country", "Country"},        {"username", "Username"},
    {"ssn", "Social security number"}, {"passportNumber", "Passport number"}, {"licenseNumber", "License number"},
};
// Used by Convert's take helper, which drops members that are missing, null or empty, so the order
// here is the order of the labelled lines.
const std::pair<const char*, const char*> kSshKey[] = {
    {"privateKey", "Private key"}, {"publicKey", "Public key"}, {"keyFingerprint", "Fingerprint"}};

// What a linked custom field stands for, by its linkedId.
const char* LinkedName(int64_t Id)
{
    // Any linkedId outside these gives null, and Fields then writes "(linked to another field)".
    switch (Id) {
    case 100: return "the user name";
    case 101: return "the password";
    case 300: return "the cardholder's name";
    case 301: return "the expiry month";
    case 302: return "the expiry year";
    case 303: return "the security code";
    case 304: return "the brand";
    case 305: return "the number";
    default: return nullptr;
    }
}

// Turns items into entries, with messages naming the item and its member.
class TBitwardenItems {
public:
    // FInput is the input's name, placed at the head of every raised error.
    explicit TBitwardenItems(const std::string& InputName) : FInput(InputName) {}

    // Joins kShape's rejection text with the element's path, such as "items[3].login.uris", so the
    // message points at the element; never returns.
    [[noreturn]] void Fail(const std::string& Where, const std::string& What) const
    {
        RaiseFileError(tfRejected, FInput, kShape.NotThis + ": " + Where + ": " + What);
    }

    // A member that is an object, or null when missing or null.
    const TJson& Object(const TJson& Of, const std::string& Where, const char* Name) const
    {
        // A function-local static lets a reference be returned in the missing case; callers test
        // is_null() on the result before reading members.
        static const TJson kNull;
        const auto it = Of.find(Name);
        if (it == Of.end() || it->is_null())
            return kNull;
        if (!it->is_object())
            Fail(Where + "." + Name, "an object expected");
        return *it;
    }

    const TJson& Array(const TJson& Of, const std::string& Where, const char* Name) const
    {
        // A missing or null member gives this shared empty array, so loops over the result do
        // nothing.
        static const TJson kEmpty = TJson::array();
        const auto it = Of.find(Name);
        if (it == Of.end() || it->is_null())
            return kEmpty;
        if (!it->is_array())
            Fail(Where + "." + Name, "an array expected");
        return *it;
    }

    // A text member: missing or null is empty; numbers and true/false stand as written (the
    // program writes some numbers as either).
    std::string Text(const TJson& Of, const std::string& Where, const char* Name) const
    {
        const auto it = Of.find(Name);
        if (it == Of.end() || it->is_null())
            return {};
        // dump() writes the JSON spelling, so 12 gives "12" and true gives "true"; arrays and
        // objects fail below.
        if (it->is_number() || it->is_boolean())
            return it->dump();
        if (!it->is_string())
            Fail(Where + "." + Name, "a string expected");
        const std::string& text = it->get_ref<const std::string&>();
        // Raised through RaiseFileError directly, so unlike Fail the message carries no kShape
        // rejection text.
        if (text.find('\0') != std::string::npos)
            RaiseFileError(tfRejected, FInput,
                           Where + "." + Name + ": the text holds a NUL character, which a box cannot store");
        return text;
    }

    bool Flag(const TJson& Of, const char* Name) const
    {
        const auto it = Of.find(Name);
        // Only a JSON true counts; the string "true", the number 1, a missing member and null all
        // read as false.
        return it != Of.end() && it->is_boolean() && it->get<bool>();
    }

    // A folder's or collection's id, a string or a number.
    std::string Id(const TJson& Of, const std::string& Where, const char* Name) const
    {
        const auto it = Of.find(Name);
        if (it == Of.end() || it->is_null())
            return {};
        // An integer id is dumped to text, so 7 and "7" become the same key in FFolders,
        // FCollections and the collectionIds lookup.
        if (it->is_number_integer())
            return it->dump();
        if (!it->is_string())
            Fail(Where + "." + Name, "a string expected");
        // Only string ids are length-checked here.
        if (it->get_ref<const std::string&>().size() > kMaxNameBytes)
            Fail(Where + "." + Name, "longer than " + std::to_string(kMaxNameBytes) + " bytes");
        return it->get<std::string>();
    }

    int64_t Type(const TJson& Item, const std::string& Where) const
    {
        const auto it = Item.find("type");
        if (it == Item.end())
            Fail(Where, "\"type\" is missing");
        if (!it->is_number_integer())
            Fail(Where + ".type", "a whole number expected");
        // Unsigned values are clamped to 1000 before the cast so a huge number cannot wrap
        // negative; every such value at or above 1000 reads as 1000, an unknown type. A fraction
        // or a missing "type" fails above.
        return it->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), 1000))
                                        : it->get<int64_t>();
    }

    // The folder's names below the category; Folders maps a folder's id to them (an unknown id
    // gives the category itself).
    TImportEntry Convert(const TJson& Item, const std::string& Where,
                         const std::map<std::string, std::vector<std::string>>& Folders,
                         const std::map<std::string, std::string>& Collections, TItemCounts& Counts) const
    {
        // Called once per item in each pass. In Check the folder and collection maps hold only
        // what came before the item, which is why Peeked depends on FLate.
        if (!Item.is_object())
            Fail(Where, "an object expected");
        TImportEntry e;
        e.Source = Where;
        const int64_t type = Type(Item, Where);
        const std::string name = Text(Item, Where, "name");
        const std::string notes = Text(Item, Where, "notes");
        std::vector<TLabelledLine> extra;
        // Category 1 for logins, 2 for cards, 3 for everything else; it becomes the first part of
        // e.Folder at the end.
        int32_t category = 1;
        switch (type) {
        case itLogin: {
            const std::string where = Where + ".login";
            const TJson& login = Object(Item, Where, "login");
            e.Kind = ztNetItem;
            e.Web.Caption = name;
            e.Web.Comments = notes;
            if (!login.is_null()) {
                e.Web.UserName = Text(login, where, "username");
                e.Web.Password = Text(login, where, "password");
                const TJson& uris = Array(login, where, "uris");
                // The first uri fills Hyperlink even when empty, so a later non-empty one still
                // takes its place: ["", "a", "b"] gives Hyperlink "a" and one extra URL line
                // holding "b".
                for (std::size_t i = 0; i < uris.size(); ++i) {
                    const std::string at = where + ".uris[" + std::to_string(i) + "]";
                    if (!uris[i].is_object())
                        Fail(at, "an object expected");
                    std::string uri = Text(uris[i], at, "uri");
                    if (e.Web.Hyperlink.empty())
                        e.Web.Hyperlink = std::move(uri);
                    else if (!uri.empty())
                        extra.emplace_back("URL", std::move(uri));
                }
                // The totp text is passed on as written; a key URI or a bare secret is left for
                // the OTP handling to read.
                if (std::string totp = Text(login, where, "totp"); !totp.empty())
                    e.Otp = TImportOtp{"TOTP", std::move(totp), true};
                if (std::string changed = Text(login, where, "passwordRevisionDate"); !changed.empty())
                    extra.emplace_back("Password changed", std::move(changed));
            }
            break;
        }
        case itCard: {
            const std::string where = Where + ".card";
            const TJson& card = Object(Item, Where, "card");
            e.Kind = ztBankItem;
            category = 2;
            e.Bank.BankName = name;
            e.Bank.Comments = notes;
            e.How = "card: a bank entry, the security code as its password";
            ++Counts.Cards;
            if (!card.is_null()) {
                e.Bank.AccType = Text(card, where, "brand");
                e.Bank.UserName = Text(card, where, "cardholderName");
                e.Bank.Account = Text(card, where, "number");
                e.Bank.Password = Text(card, where, "code");
                // Month "3" with an empty year gives "Expires: 3/"; when both are empty nothing is
                // added.
                const std::string month = Text(card, where, "expMonth"), year = Text(card, where, "expYear");
                if (!month.empty() || !year.empty())
                    extra.emplace_back("Expires", month + "/" + year);
            }
            break;
        }
        default: {
            e.Kind = ztCommItem;
            category = 3;
            e.Note.Caption = name;
            std::vector<TLabelledLine> members;
            if (type == itIdentity || type == itSshKey) {
                const bool identity = type == itIdentity;
                const std::string where = Where + (identity ? ".identity" : ".sshKey");
                const TJson& of = Object(Item, Where, identity ? "identity" : "sshKey");
                // Counted even when the identity or sshKey object is missing, so the notice counts
                // the item itself.
                ++(identity ? Counts.Identities : Counts.SshKeys);
                e.How = identity ? "identity: a general entry" : "SSH key: a general entry";
                // Walks one of the label tables and skips members whose text is empty, so only
                // filled members become lines, in table order.
                const auto take = [&](const auto& Members) {
                    for (const auto& [member, label] : Members)
                        if (std::string v = Text(of, where, member); !v.empty())
                            members.emplace_back(label, std::move(v));
                };
                if (!of.is_null() && identity)
                    take(kIdentity);
                else if (!of.is_null())
                    take(kSshKey);
            } else if (type == itNote)
                ++Counts.Notes;
            else {
                ++Counts.Unknown;
                e.How = "an item of type " + std::to_string(type) + ", unknown here: a general entry";
            }
            // The members first, as the body's own text; the notes after them.
            e.Note.Comments = AppendLabelled(std::string(), members);
            // With no members the notes stand alone, with no leading newline.
            if (!notes.empty())
                e.Note.Comments += (e.Note.Comments.empty() ? "" : "\n") + notes;
        }
        }
        // Every kind then gets its custom fields, password history, favourite flag, collections
        // and dates appended in this order, after the kind's own extra lines.
        Fields(Item, Where, extra, Counts);
        const TJson& history = Array(Item, Where, "passwordHistory");
        for (std::size_t i = 0; i < history.size(); ++i) {
            const std::string at = Where + ".passwordHistory[" + std::to_string(i) + "]";
            if (!history[i].is_object())
                Fail(at, "an object expected");
            const std::string used = Text(history[i], at, "lastUsedDate");
            // Each history element adds a line even when its password is empty.
            extra.emplace_back(used.empty() ? "Old password" : "Old password (last used " + used + ")",
                               Text(history[i], at, "password"));
        }
        // Adds at most one per item, whatever the history's length.
        Counts.History += !history.empty();
        if (Flag(Item, "favorite"))
            extra.emplace_back("Favorite", "yes");
        std::string collections;
        // Ids not among the file's collections are skipped silently; the names found are joined
        // with ", " in the item's order.
        for (const TJson& id : Array(Item, Where, "collectionIds")) {
            const auto it = Collections.find(id.is_string() ? id.get<std::string>() : id.dump());
            if (it != Collections.end())
                collections += (collections.empty() ? "" : ", ") + it->second;
        }
        if (!collections.empty())
            extra.emplace_back("Collections", collections);
        for (const auto& [member, label] : {std::pair("creationDate", "Created"), std::pair("revisionDate", "Modified"),
                                            std::pair("deletedDate", "Deleted")})
            if (std::string v = Text(Item, Where, member); !v.empty())
                extra.emplace_back(label, std::move(v));
        e.Extra = std::move(extra);
        // An empty or unknown folder id leaves the path empty, which puts the entry directly in
        // its category; Check reports unknown ids in a notice.
        const std::string folder = Id(Item, Where, "folderId");
        const auto it = folder.empty() ? Folders.end() : Folders.find(folder);
        if (it != Folders.end())
            e.Folder = {category, -1, it->second};
        else
            e.Folder = {category, -1, {}};
        return e;
    }

private:
    // Custom fields as "Name: value": type 0 text, 1 hidden, 2 true/false, 3 linked to a member.
    void Fields(const TJson& Item, const std::string& Where, std::vector<TLabelledLine>& Extra,
                TItemCounts& Counts) const
    {
        // Each field becomes one labelled line whatever its type; a type that is missing or not an
        // integer counts as text (0).
        const TJson& fields = Array(Item, Where, "fields");
        bool hidden = false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string at = Where + ".fields[" + std::to_string(i) + "]";
            const TJson& f = fields[i];
            if (!f.is_object())
                Fail(at, "an object expected");
            std::string label = Text(f, at, "name");
            if (label.empty())
                label = "Field";
            std::string value = Text(f, at, "value");
            const auto type = f.find("type");
            const int64_t t = type != f.end() && type->is_number_integer() ? type->get<int64_t>() : 0;
            // Only whether any field was hidden is kept, so Counts.Hidden gains at most one per
            // item.
            hidden = hidden || t == 1;
            // A linked field's own value is replaced by what it links to; for example, linkedId
            // 101 gives "(linked to the password)".
            if (t == 3) {
                const auto linked = f.find("linkedId");
                const char* what =
                    linked != f.end() && linked->is_number_integer() ? LinkedName(linked->get<int64_t>()) : nullptr;
                value = std::string("(linked to ") + (what ? what : "another field") + ")";
            }
            Extra.emplace_back(std::move(label), std::move(value));
        }
        Counts.Hidden += hidden;
    }

    std::string FInput;
};

// Check must run before Replay: it fills FFolders, FCollections and FCount, which Replay reads
// without resetting.
class TBitwardenImporter : public TImportReader {
public:
    TBitwardenImporter(const std::string& InputName, const TImportLimits& Limits, const std::string& SpoolBeside)
        : TImportReader(InputName, Limits, SpoolBeside), FItems(InputName)
    {
    }

    void Check(TImportSource& In, TImportData& Data, std::size_t& Count) override
    {
        // Cleared so that a repeated Check starts from empty maps.
        FFolders.clear();
        FCollections.clear();
        FLate = false;
        // Held until the whole document has been read so the encryption test below runs first; an
        // encrypted export then gets its own message rather than whatever fault its items caused.
        std::optional<TJson> encrypted, protectedByPassword;
        std::set<std::string> present;
        // Keeps only the first error raised while handling elements; it is thrown after parsing.
        std::optional<std::string> fault;
        std::vector<std::pair<std::string, std::size_t>> folderOrder; // id, index in "folders"
        std::map<std::string, std::size_t> named;                     // folder ids items name -> first item
        std::set<std::string> withLogins, withOthers;
        TItemCounts counts;
        std::size_t items = 0;
        TJsonItems reader(
            kShape, FInput, FLimits.EntryTextBytes,
            [](const std::string& Member) {
                return Member == "encrypted" || Member == "passwordProtected" || Member == "folders" ||
                       Member == "collections" || Member == "items";
            },
            [&](const std::string& Member, std::optional<std::size_t> Index, TJson& Item) {
                present.insert(Member);
                // Without an index the callback holds a member's value as a whole. For a list
                // member, anything there other than null is recorded as the "an array expected"
                // fault.
                if (!Index) {
                    if (Member == "encrypted")
                        encrypted = std::move(Item);
                    else if (Member == "passwordProtected")
                        protectedByPassword = std::move(Item);
                    else if (!Item.is_null() && !fault)
                        fault = FInput + ": " + kShape.NotThis + ": " + Member + ": an array expected";
                    return;
                }
                // Once a fault is set, the remaining elements are neither converted nor counted.
                if (fault)
                    return;
                const std::string where = Member + "[" + std::to_string(*Index) + "]";
                std::optional<TImportEntry> peeked;
                // Errors from converting or listing are caught into fault rather than thrown, so
                // parsing runs to the end and the encryption flags are still read.
                try {
                    if (Member == "items") {
                        ++items;
                        TImportEntry e = FItems.Convert(Item, where, FFolders, FCollections, counts);
                        const std::string folder = FItems.Id(Item, where, "folderId");
                        if (!folder.empty()) {
                            // named keeps each distinct folder id with the index of the first item
                            // naming it; the first new id past kMaxImportFolders raises.
                            if (named.emplace(folder, *Index).second && named.size() > kMaxImportFolders)
                                RaiseFileError(tfRejected, FInput, where + ".folderId: the items name more than " +
                                                                       std::to_string(kMaxImportFolders) +
                                                                       " folders, the most an import makes");
                            (e.Kind == ztNetItem ? withLogins : withOthers).insert(folder);
                        }
                        // An entry is kept for peeking only when a peek callback is set.
                        if (FPeek)
                            peeked = std::move(e);
                    } else {
                        Listed(Member, Item, where, *Index, folderOrder);
                        // A folder or collection arriving after any item marks the pass as late,
                        // because earlier items were converted without it.
                        FLate = FLate || items > 0;
                    }
                } catch (const ETransferError& x) {
                    fault = x.Message();
                }
                // Called outside the try, so an exception from the peek callback propagates
                // instead of becoming fault.
                if (peeked)
                    FPeek(*peeked);
            },
            TJsonItems::TContentSink{[] {}, [](std::string_view) {}, [] { return std::size_t(0); }});
        reader.Parse(In);
        // Checked after parsing, so a document that is not a JSON object is rejected ahead of any
        // other message.
        if (reader.NotObject())
            FItems.Fail("the document", "an object expected");
        const auto isTrue = [](const std::optional<TJson>& V) { return V && V->is_boolean() && V->get<bool>(); };
        if (isTrue(encrypted) || isTrue(protectedByPassword))
            RaiseFileError(tfRejected, FInput,
                           "an encrypted Bitwarden export, which cannot be read here: export the vault again in the "
                           "unencrypted JSON format");
        const std::vector<std::string>& lists = reader.Members();
        // "items" is accepted if either the reader reports it or the callback saw it; the other
        // lists may be absent.
        if (std::find(lists.begin(), lists.end(), "items") == lists.end() && !present.count("items"))
            FItems.Fail("the document", "\"items\" is missing");
        if (fault)
            throw ETransferError(tfRejected, *fault); // the message names the input

        // Data is rebuilt from scratch, so only this pass's folders and notices remain.
        Data = TImportData();
        Data.Format = "bitwarden-json";
        // The folders of logins, and those of nothing, below <网上信息> in the file's order; the
        // entries of other kinds make theirs below their categories as they are stored.
        // By parent and name: keyed by whole paths, deep folders would cost the square of their depth.
        std::map<std::pair<int32_t, std::string>, int32_t> made;
        for (const auto& [id, index] : folderOrder) {
            // A folder named by both a login and another item is still made here.
            if (withOthers.count(id) && !withLogins.count(id))
                continue;
            int32_t parent = -1;
            // made maps a (parent index, name) pair to the folder's index in Data.Folders, so
            // shared prefixes are made once. For example, "A/B" then "A/C" give A at 0 with parent
            // -1, and B at 1 and C at 2, both with parent 0.
            for (const std::string& n : FFolders.at(id)) {
                const auto [it, fresh] =
                    made.emplace(std::make_pair(parent, n), static_cast<int32_t>(Data.Folders.size()));
                if (fresh)
                    Data.Folders.push_back({1, parent, n, std::nullopt});
                parent = it->second;
            }
        }
        // Counts the distinct folder ids that items name but no folder element defines.
        std::size_t unknown = 0;
        for (const auto& [id, index] : named)
            unknown += !FFolders.count(id);
        if (unknown > 0)
            Data.Notices.push_back(CountedText(unknown, "folder id that items name is", "folder ids that items name are") +
                                   " not in the file's folders: their items went to their categories themselves");
        // One row per counter, holding singular and plural wording and a tail; each nonzero
        // counter yields one notice, in this order.
        const struct {
            std::size_t N;
            const char *One, *Many, *Then;
        } notices[] = {
            {counts.Cards, "card became a bank entry", "cards became bank entries",
             " below <银行账号> (the security code as the password, the expiry in the comments)"},
            {counts.Notes, "secure note became a general entry", "secure notes became general entries", " below <通用数据>"},
            {counts.Identities, "identity became a general entry", "identities became general entries",
             " below <通用数据>, the members as labelled lines"},
            {counts.SshKeys, "SSH key became a general entry", "SSH keys became general entries", " below <通用数据>"},
            {counts.Unknown, "item of a type unknown here became a general entry",
             "items of types unknown here became general entries", ""},
            {counts.Hidden, "entry's hidden custom fields were", "entries' hidden custom fields were",
             " kept in the comments, where they show"},
            {counts.History, "entry's password history was", "entries' password histories were",
             " kept in the comments (\"Old password ...\")"},
        };
        for (const auto& n : notices)
            if (n.N > 0)
                Data.Notices.push_back(CountedText(n.N, n.One, n.Many) + n.Then);
        // Replay compares its own count against FCount.
        FCount = Count = items;
    }

    // An item's folder and collections are known to the check once they come before it.
    bool Peeked() const override { return !FLate; }

    // Only "items" elements are handed on. Folders and collections come from the maps Check
    // filled, so every entry sees all of them whatever their order in the file.
    void Replay(TImportSource& In, const TImportTake& Take) override
    {
        std::size_t stored = 0;
        TItemCounts counts;
        TJsonItems reader(
            kShape, FInput, FLimits.EntryTextBytes, [](const std::string& Member) { return Member == "items"; },
            [&](const std::string&, std::optional<std::size_t> Index, TJson& Item) {
                // A whole member value, such as a null "items", yields no entry.
                if (!Index)
                    return;
                const std::string where = "items[" + std::to_string(*Index) + "]";
                // Errors raised by Convert here are not caught; they leave Replay directly.
                TImportEntry e = FItems.Convert(Item, where, FFolders, FCollections, counts);
                ++stored;
                Take(e);
            },
            TJsonItems::TContentSink{[] {}, [](std::string_view) {}, [] { return std::size_t(0); }});
        reader.ParseAgain(In);
        // Compares against the count Check stored; for example, 10 items checked and 9 replayed
        // raise a file fault instead of yielding an import with an entry missing.
        if (stored != FCount)
            RaiseFileError(tfFileFault, FInput, "the file changed while it was read");
    }

private:
    // An element of "folders" or "collections"; raises for a malformed one or one too many.
    void Listed(const std::string& Member, const TJson& Item, const std::string& Where, std::size_t Index,
                std::vector<std::pair<std::string, std::size_t>>& FolderOrder)
    {
        if (!Item.is_object())
            FItems.Fail(Where, "an object expected");
        // Goes through Id, so integer and string ids are compared as the same text when duplicates
        // are looked for.
        const std::string id = FItems.Id(Item, Where, "id");
        if (id.empty())
            FItems.Fail(Where, "\"id\" is missing");
        std::string name = FItems.Text(Item, Where, "name");
        if (name.size() > kMaxNameBytes)
            RaiseFileError(tfRejected, FInput,
                           Where + ".name: longer than " + std::to_string(kMaxNameBytes) + " bytes");
        // Folders and collections share one limit, tested before this element is stored, so at
        // most kMaxImportFolders of them are kept.
        if (FFolders.size() + FCollections.size() >= kMaxImportFolders)
            RaiseFileError(tfRejected, FInput, Where + ": more than " + std::to_string(kMaxImportFolders) +
                                                   " folders and collections, the most an import makes");
        if (Member == "collections") {
            // A repeated collection id overwrites the earlier name, while folders below reject
            // duplicates.
            FCollections[id] = std::move(name);
            return;
        }
        // The "/"-separated name becomes one name per level below the category.
        std::vector<std::string> names = SplitFolderPath(name);
        // The category is level 1, so "A/B/C" splits into three names and ends at level 4.
        if (static_cast<int>(names.size()) + 1 > kMaxFolderLevel)
            RaiseFileError(tfRejected, FInput,
                           Where + ": the folder " + QuotedText(name) + " would be at level " +
                               std::to_string(names.size() + 1) + ": " + FolderLevelRule());
        if (!FFolders.emplace(id, std::move(names)).second)
            FItems.Fail(Where + ".id", "folder " + QuotedText(id) + " is listed twice");
        // Records the element's index so Check can build the folder tree in file order.
        FolderOrder.emplace_back(id, Index);
    }

    TBitwardenItems FItems;
    std::map<std::string, std::vector<std::string>> FFolders; // id -> names below the category
    std::map<std::string, std::string> FCollections;          // id -> name
    // Set by Check and compared against in Replay.
    std::size_t FCount = 0;
    bool FLate = false; // a folder or collection came after an item
};

} // namespace

// Returns the importer through the generic reader interface; nothing is read until Check is called
// on it.
std::unique_ptr<TImportReader> NewBitwardenJsonReader(const std::string& InputName, const TImportLimits& Limits,
                                                      const std::string& SpoolBeside)
{
    return std::make_unique<TBitwardenImporter>(InputName, Limits, SpoolBeside);
}
