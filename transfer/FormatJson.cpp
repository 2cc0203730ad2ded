#include "transfer/FormatJson.h"

#include "boxdata/BoxRules.h"
#include "transfer/TransferError.h"
#include "transfer/JsonValue.h"
#include "transfer/Base64.h"
#include "transfer/JsonItems.h"
#include "transfer/SecretMemory.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>

namespace {

constexpr const char* kFormatName = "zembrix-export";
constexpr int kVersion = 1;

const TJsonShape kShape{{"folders", "web", "bank", "notes"}, "not a zembrix-cli JSON export", "notes"};

} // namespace

namespace {

// An object of numbers and texts. Each text is copied once, straight into the object: a JSON
// value built from an initializer list is copied again and its first copy freed unwiped.
TJson Members(std::initializer_list<std::pair<const char*, int64_t>> Numbers,
              std::initializer_list<std::pair<const char*, std::string_view>> Texts)
{
    TJson object = TJson::object();
    for (const auto& [name, value] : Numbers)
        object[name] = value;
    for (const auto& [name, text] : Texts)
        object[name] = std::string(text);
    return object;
}

} // namespace

void WriteJsonExport(const TBoxSnapshot& Snap, TSecretText& Out)
{
    TJson doc;
    TJsonWiper wiper(doc);
    doc["format"] = kFormatName;
    doc["version"] = kVersion;
    for (const char* key : {"folders", "web", "bank", "notes"})
        doc[key] = TJson::array();
    // References only once every member is in: adding one may move the others.
    TJson& folders = doc["folders"];
    TJson& web = doc["web"];
    TJson& bank = doc["bank"];
    TJson& notes = doc["notes"];
    for (const TSnapshotFolder& f : Snap.Folders) {
        folders.push_back(Members({{"id", f.Folder.ID}, {"parent", f.Folder.ParentID}, {"sort", f.Folder.SortCode}},
                                  {{"name", f.Folder.Name}}));
        for (const TZmbNetItem& e : f.Web)
            web.push_back(Members({{"id", e.ID}, {"folder", f.Folder.ID}, {"sort", e.SortCode}},
                                  {{"title", e.Caption},
                                   {"user", e.UserName},
                                   {"password", e.Password.str()},
                                   {"link", e.Hyperlink},
                                   {"email", e.Email},
                                   {"comments", e.Comments}}));
        for (const TZmbBankItem& e : f.Bank)
            bank.push_back(Members({{"id", e.ID}, {"folder", f.Folder.ID}, {"sort", e.SortCode}},
                                   {{"bank", e.BankName},
                                    {"type", e.AccType},
                                    {"holder", e.UserName},
                                    {"account", e.Account},
                                    {"password", e.Password.str()},
                                    {"comments", e.Comments}}));
        for (const TSnapshotNote& n : f.Notes) {
            TJson attachments = TJson::array();
            for (const TAttachData& a : n.Attachments) {
                TJson attachment = Members({{"id", a.ID}, {"size", a.Size}}, {{"name", a.Name}});
                attachment["data"] = EncodeBase64(a.Bin.str()); // moved in, not copied
                attachments.push_back(std::move(attachment));
            }
            TJson note = Members({{"id", n.Item.ID}, {"folder", f.Folder.ID}, {"sort", n.Item.SortCode}},
                                 {{"title", n.Item.Caption}, {"body", n.Item.Comments}});
            note["attachments"] = std::move(attachments);
            notes.push_back(std::move(note));
        }
    }
    std::ostream out(&Out);
    out << std::setw(1) << std::setfill('\t') << doc << '\n';
}

namespace {

// ---- reading ----

// An attachment's content as the check read it: in the spool, or why it is none.
struct TJsonContent {
    bool Base64 = true; // the text was base64
    TSpooledContent Spooled;
};

// A folder of "folders" as the check keeps it.
struct TRawFolder {
    int32_t Parent = 0;
    std::string Name;
    int32_t Sort = 0;
    std::size_t Index = 0; // in "folders"
};

// Turns the members of items into box fields, with messages naming the element.
class TJsonReader {
public:
    explicit TJsonReader(const std::string& InputName) : FInput(InputName) {}

    [[noreturn]] void Fail(const std::string& Where, const std::string& What) const
    {
        RaiseFileError(tfRejected, FInput, "not a zembrix-cli JSON export: " + Where + ": " + What);
    }

    const TJson& Member(const TJson& Object, const std::string& Where, const char* Name, bool Required) const
    {
        static const TJson kNull;
        const auto it = Object.find(Name);
        if (it == Object.end()) {
            if (Required)
                Fail(Where, std::string("\"") + Name + "\" is missing");
            return kNull;
        }
        return *it;
    }

    // Missing text fields are empty; a box keeps no NUL in a text.
    std::string Text(const TJson& Object, const std::string& Where, const char* Name) const
    {
        const TJson& v = Member(Object, Where, Name, false);
        if (v.is_null())
            return {};
        if (!v.is_string())
            Fail(Where + "." + Name, "a string expected");
        const std::string& text = v.get_ref<const std::string&>();
        if (text.find('\0') != std::string::npos)
            RaiseFileError(tfRejected, FInput, Where + "." + Name + ": the text holds a NUL character, which a box cannot store");
        return text;
    }

    int32_t Int(const TJson& Object, const std::string& Where, const char* Name, int64_t Min) const
    {
        const TJson& v = Member(Object, Where, Name, true);
        if (!v.is_number_integer())
            Fail(Where + "." + Name, "a whole number expected");
        if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            Fail(Where + "." + Name, v.dump() + " is out of range");
        const int64_t n = v.get<int64_t>();
        if (n < Min || n > std::numeric_limits<int32_t>::max())
            Fail(Where + "." + Name, std::to_string(n) + " is out of range");
        return static_cast<int32_t>(n);
    }

    std::optional<int32_t> OptionalInt(const TJson& Object, const std::string& Where, const char* Name) const
    {
        if (Member(Object, Where, Name, false).is_null())
            return std::nullopt;
        return Int(Object, Where, Name, std::numeric_limits<int32_t>::min());
    }

    // One element of "folders"; raises for a malformed one.
    void Folder(const TJson& F, std::size_t Index)
    {
        const std::string where = "folders[" + std::to_string(Index) + "]";
        if (!F.is_object())
            Fail(where, "an object expected");
        const int32_t id = Int(F, where, "id", 1);
        if (FFolders.size() >= kMaxImportFolders)
            RaiseFileError(tfRejected, FInput, where + ": more than " + std::to_string(kMaxImportFolders) +
                                                  " folders, the most an import makes");
        if (FFolders.count(id))
            Fail(where + ".id", "folder " + std::to_string(id) + " is listed twice");
        TRawFolder raw{Int(F, where, "parent", 0), Text(F, where, "name"),
                       Int(F, where, "sort", std::numeric_limits<int32_t>::min()), Index};
        if (raw.Name.size() > kMaxNameBytes)
            RaiseFileError(tfRejected, FInput, where + ".name: longer than " + std::to_string(kMaxNameBytes) + " bytes");
        FFolders.emplace(id, std::move(raw));
    }

    // After every folder is read: each chain of parents ends at a category within the depth a
    // box allows, and the folders go to Data parents first. Levels are found once per folder, so
    // a long chain costs no more than its length.
    void Folders(TImportData& Data)
    {
        std::map<int32_t, int> level; // 0 while its chain is being followed
        const auto where = [&](int32_t ID) { return "folders[" + std::to_string(FFolders.at(ID).Index) + "]"; };
        // In the file's order, a parent listed later pulled ahead of its children.
        std::vector<int32_t> order;
        for (const auto& [id, raw] : FFolders)
            order.push_back(id);
        std::sort(order.begin(), order.end(),
                  [&](int32_t A, int32_t B) { return FFolders.at(A).Index < FFolders.at(B).Index; });
        for (const int32_t first : order) {
            std::vector<int32_t> chain; // from first up to a folder whose level is known
            int base = 0;
            for (int32_t id = first;;) {
                if (const auto known = level.find(id); known != level.end()) {
                    if (known->second == 0)
                        Fail(where(first), "its parents form a loop");
                    base = known->second;
                    break;
                }
                const auto it = FFolders.find(id);
                if (it == FFolders.end()) {
                    if (id >= 1 && id <= 3) {
                        base = 1; // a category the file does not list
                        break;
                    }
                    Fail(where(chain.empty() ? first : chain.back()),
                         "its parent folder " + std::to_string(id) + " is not in the file");
                }
                level[id] = 0;
                chain.push_back(id);
                if (it->second.Parent == 0) {
                    if (id < 1 || id > 3)
                        Fail(where(id), "folder " + std::to_string(id) +
                                            " has no parent but is none of the three categories (ids 1, 2, 3)");
                    base = -1; // the category itself is level 1
                    break;
                }
                id = it->second.Parent;
            }
            // Down the chain again, parents first.
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                const TRawFolder& raw = FFolders.at(*it);
                const int l = base < 0 ? 1 : base + 1;
                base = l;
                level[*it] = l;
                if (raw.Parent == 0)
                    continue; // a category
                const auto parent = FIndexOf.find(raw.Parent);
                TImportFolder f;
                f.Parent = parent == FIndexOf.end() ? -1 : parent->second;
                f.Category = f.Parent < 0 ? raw.Parent : Data.Folders[static_cast<std::size_t>(f.Parent)].Category;
                f.Name = raw.Name;
                f.SortCode = raw.Sort;
                if (l > kMaxFolderLevel)
                    RaiseFileError(tfRejected, FInput,
                                   where(*it) + ": the folder " +
                                       QuotedText(ImportFolderPath(Data.Folders, f.Parent) + "/" + raw.Name) +
                                       " would be at level " + std::to_string(l) + ": " + FolderLevelRule());
                FIndexOf[*it] = static_cast<int32_t>(Data.Folders.size());
                FCategories.push_back(f.Category);
                Data.Folders.push_back(std::move(f));
            }
        }
        for (auto& [id, raw] : FFolders)
            WipeString(raw.Name);
        FFolders.clear();
    }

    TImportFolderRef EntryFolder(const TJson& Entry, const std::string& Where) const
    {
        const int32_t id = Int(Entry, Where, "folder", 1);
        const auto it = FIndexOf.find(id);
        if (it != FIndexOf.end())
            return {FCategories[static_cast<std::size_t>(it->second)], it->second, {}};
        if (id <= 3)
            return {id, -1, {}};
        Fail(Where + ".folder", "folder " + std::to_string(id) + " is not in the file");
    }

    // One element of "web", "bank" or "notes". Without Folders known yet (the check reads the
    // entries before it has every folder), the folder is checked to be a number only. Contents
    // maps the attachments' "data" to what the check made of them.
    TImportEntry Entry(const TJson& E, TZembraType Kind, const std::string& Where, bool FoldersKnown,
                       const std::vector<TJsonContent>& Contents) const
    {
        if (!E.is_object())
            Fail(Where, "an object expected");
        TImportEntry entry;
        entry.Kind = Kind;
        entry.Source = Where;
        if (FoldersKnown)
            entry.Folder = EntryFolder(E, Where);
        else
            entry.Folder.Category = Int(E, Where, "folder", 1);
        entry.SortCode = OptionalInt(E, Where, "sort");
        switch (Kind) {
        case ztNetItem:
            entry.Web.Caption = Text(E, Where, "title");
            entry.Web.UserName = Text(E, Where, "user");
            entry.Web.Password = Text(E, Where, "password");
            entry.Web.Hyperlink = Text(E, Where, "link");
            entry.Web.Email = Text(E, Where, "email");
            entry.Web.Comments = Text(E, Where, "comments");
            break;
        case ztBankItem:
            entry.Bank.BankName = Text(E, Where, "bank");
            entry.Bank.AccType = Text(E, Where, "type");
            entry.Bank.UserName = Text(E, Where, "holder");
            entry.Bank.Account = Text(E, Where, "account");
            entry.Bank.Password = Text(E, Where, "password");
            entry.Bank.Comments = Text(E, Where, "comments");
            break;
        default:
            entry.Note.Caption = Text(E, Where, "title");
            entry.Note.Comments = Text(E, Where, "body");
            Attachments(E, Where, entry, Contents);
            break;
        }
        return entry;
    }

    // Whether the folder id an entry names is in the file (or a category).
    bool KnowsFolder(int32_t ID) const { return FIndexOf.count(ID) || ID <= 3; }

    void Attachments(const TJson& Note, const std::string& Where, TImportEntry& Entry,
                     const std::vector<TJsonContent>& Contents) const
    {
        const TJson& list = Member(Note, Where, "attachments", false);
        if (list.is_null())
            return;
        if (!list.is_array())
            Fail(Where + ".attachments", "an array expected");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string where = Where + ".attachments[" + std::to_string(i) + "]";
            const TJson& a = list[i];
            if (!a.is_object())
                Fail(where, "an object expected");
            TImportAttachment data;
            data.Name = Text(a, where, "name");
            const TJson& encoded = Member(a, where, "data", true);
            // The reader replaced a "data" string by the number of its content in Contents.
            if (!encoded.is_binary() || !encoded.get_binary().has_subtype() ||
                encoded.get_binary().subtype() >= Contents.size())
                Fail(where + ".data", "a base64 string expected");
            const TJsonContent& content = Contents[static_cast<std::size_t>(encoded.get_binary().subtype())];
            if (!content.Base64)
                Fail(where + ".data", "not base64");
            if (content.Spooled.Size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
                Fail(where + ".data", "larger than a box can hold (2 GiB)");
            const int32_t size = static_cast<int32_t>(content.Spooled.Size);
            if (!Member(a, where, "size", false).is_null()) {
                const int32_t claimed = Int(a, where, "size", 0);
                // What an export of an unfinished attachment once wrote: a size and no content.
                if (size == 0 && claimed > 0)
                    Fail(where + ".data", "empty, but the size is " + std::to_string(claimed) +
                                              " bytes: the attachment's content is not in the file");
                if (claimed != size)
                    Fail(where + ".size", std::to_string(claimed) + " bytes, but the data holds " +
                                              std::to_string(size));
            }
            data.Size = size;
            data.Content = content.Spooled;
            Entry.Attachments.push_back(std::move(data));
        }
    }

private:
    std::string FInput;
    std::map<int32_t, TRawFolder> FFolders;
    std::map<int32_t, int32_t> FIndexOf; // folder id -> index in TImportData::Folders
    std::vector<int32_t> FCategories;    // of each folder in TImportData::Folders
};

struct TJsonKind {
    const char* Name;
    TZembraType Kind;
};
constexpr TJsonKind kKinds[] = {{"web", ztNetItem}, {"bank", ztBankItem}, {"notes", ztCommItem}};

// The check reads every item and keeps the folders and, per list, its first fault; the folders
// entries name are checked once all folders are known. It decodes every attachment's content
// into the spool; the replay passes the contents over and takes them from there.
class TJsonImporter : public TImportReader {
public:
    TJsonImporter(const std::string& InputName, const TImportLimits& Limits, const std::string& SpoolBeside)
        : TImportReader(InputName, Limits, SpoolBeside), FReader(InputName)
    {
    }

    void Check(TImportSource& In, TImportData& Data, std::size_t& Count) override
    {
        std::optional<TJson> format, version;
        std::optional<std::string> foldersFault, folderFault;
        std::size_t folderCount = 0;
        struct TList {
            std::size_t Count = 0;
            std::optional<std::string> NotArray;
            std::optional<std::pair<std::size_t, std::string>> Fault;
            std::map<int32_t, std::size_t> Folders; // folder id -> first entry naming it
        };
        std::map<std::string, TList> lists;
        FContents.clear();
        uint64_t attachmentBytes = 0;
        // The content being decoded.
        TBase64Decoder decoder;
        std::string plain;
        plain.reserve(std::size_t(1) << 19); // more than a piece decodes to: the bytes do not move
        bool base64 = true;
        TJsonItems::TContentSink sink{
            [&] {
                decoder = TBase64Decoder();
                base64 = true;
                FSpool->Begin();
            },
            [&](std::string_view Text) {
                if (!base64)
                    return;
                // Base64 is longer than what it holds: the input's bound bounds the contents.
                base64 = decoder.Feed(Text, plain);
                FSpool->Append(plain);
                ClearWiped(plain);
            },
            [&] {
                if (FContents.size() >= kMaxImportAttachments)
                    RaiseFileError(tfRejected, FInput,
                                   "more than " + std::to_string(kMaxImportAttachments) +
                                       " attachments, the most an import stores");
                FContents.push_back({base64 && decoder.Complete(), FSpool->End()});
                return FContents.size() - 1;
            }};
        // Other members of the document are passed over unread.
        TJsonItems items(kShape, FInput, FLimits.EntryTextBytes,
                         [](const std::string& Member) {
                             return Member == "format" || Member == "version" || Member == "folders" || IsKind(Member);
                         },
                         [&](const std::string& Member, std::optional<std::size_t> Index, TJson& Item) {
                             if (!Index) {
                                 if (Member == "format")
                                     format = std::move(Item);
                                 else if (Member == "version")
                                     version = std::move(Item);
                                 else if (!Item.is_null())
                                     (Member == "folders" ? foldersFault : lists[Member].NotArray) = Member;
                                 return;
                             }
                             if (Member == "folders") {
                                 ++folderCount;
                                 if (!folderFault) {
                                     try {
                                         FReader.Folder(Item, *Index);
                                     } catch (const ETransferError& x) {
                                         folderFault = x.Message();
                                     }
                                 }
                                 return;
                             }
                             TList& list = lists[Member];
                             ++list.Count;
                             if (list.Fault)
                                 return;
                             const std::string where = Member + "[" + std::to_string(*Index) + "]";
                             std::optional<TImportEntry> peeked;
                             try {
                                 TImportEntry e = FReader.Entry(Item, KindOf(Member), where, false, FContents);
                                 // Entries name no more folders than a file may hold.
                                 if (list.Folders.emplace(e.Folder.Category, *Index).second &&
                                     list.Folders.size() > kMaxImportFolders + 3)
                                     RaiseFileError(tfRejected, FInput,
                                                    where + ".folder: the entries name more than " +
                                                        std::to_string(kMaxImportFolders) +
                                                        " folders, the most an import makes");
                                 for (const TImportAttachment& a : e.Attachments)
                                     attachmentBytes += static_cast<uint64_t>(a.Size);
                                 if (attachmentBytes > static_cast<uint64_t>(FLimits.AttachmentBytes))
                                     RaiseFileError(tfRejected, FInput,
                                                    where + ": the attachments take more than " +
                                                        std::to_string(FLimits.AttachmentBytes) +
                                                        " bytes together, the most an import stores");
                                 if (FPeek) {
                                     e.Folder = TImportFolderRef(); // its folder may be listed later
                                     peeked = std::move(e);
                                 }
                             } catch (const ETransferError& x) {
                                 list.Fault.emplace(*Index, x.Message());
                             }
                             if (peeked)
                                 FPeek(*peeked);
                         },
                         sink);
        items.Parse(In);
        WipeString(plain);
        if (items.NotObject())
            FReader.Fail("the document", "an object expected");
        if (!format)
            FReader.Fail("the document", "\"format\" is missing");
        if (*format != kFormatName)
            FReader.Fail("format", "\"zembrix-export\" expected");
        if (!version)
            FReader.Fail("the document", "\"version\" is missing");
        if (*version != kVersion)
            FReader.Fail("version", "version " + version->dump() + " is not known (this is version 1)");
        if (foldersFault)
            FReader.Fail("folders", "an array expected");
        if (folderFault)
            throw ETransferError(tfRejected, *folderFault);
        Data = TImportData();
        Data.Format = "json";
        FReader.Folders(Data);
        Count = 0;
        for (const TJsonKind& k : kKinds) {
            TList& list = lists[k.Name];
            if (list.NotArray)
                FReader.Fail(k.Name, "an array expected");
            for (const auto& [id, index] : list.Folders)
                if (!FReader.KnowsFolder(id) && (!list.Fault || index <= list.Fault->first))
                    list.Fault.emplace(index, FInput + ": not a zembrix-cli JSON export: " + std::string(k.Name) + "[" +
                                                  std::to_string(index) + "].folder: folder " + std::to_string(id) +
                                                  " is not in the file");
            // The messages kept name the input already.
            if (list.Fault)
                throw ETransferError(tfRejected, list.Fault->second);
            Count += list.Count;
        }
        FCount = Count;
        // One more reading stores the lists when they come in the order they are stored in.
        std::vector<std::string> order;
        for (const std::string& m : items.Members())
            if (IsKind(m) && lists[m].Count > 0 && std::find(order.begin(), order.end(), m) == order.end())
                order.push_back(m);
        FPasses.clear();
        std::vector<std::string> stored;
        for (const TJsonKind& k : kKinds)
            if (lists[k.Name].Count > 0)
                stored.push_back(k.Name);
        if (order == stored)
            FPasses.push_back(std::set<std::string>(stored.begin(), stored.end()));
        else
            for (const std::string& m : stored)
                FPasses.push_back({m});
    }

    // The check reads the lists in the file's order, which is the replay's when it reads once.
    bool Peeked() const override { return FPasses.size() <= 1; }

    void Replay(TImportSource& In, const TImportTake& Take) override
    {
        std::size_t stored = 0;
        for (std::size_t pass = 0; pass < FPasses.size(); ++pass) {
            if (pass > 0)
                In.Rewind();
            const std::set<std::string>& wanted = FPasses[pass];
            // The contents come in the order the check read them; items passed over hold none
            // (the contents are counted only in "notes", which a pass reads whole or not at all).
            std::size_t next = 0;
            if (!wanted.count("notes"))
                next = FContents.size();
            TJsonItems::TContentSink sink{[] {}, [](std::string_view) {}, [&] { return next++; }};
            TJsonItems items(kShape, FInput, FLimits.EntryTextBytes,
                             [&](const std::string& Member) { return wanted.count(Member) > 0; },
                             [&](const std::string& Member, std::optional<std::size_t> Index, TJson& Item) {
                                 if (!Index)
                                     return;
                                 const std::string where = Member + "[" + std::to_string(*Index) + "]";
                                 TImportEntry e = FReader.Entry(Item, KindOf(Member), where, true, FContents);
                                 e.Spool = FSpool.get();
                                 ++stored;
                                 Take(e);
                             },
                             sink);
            items.ParseAgain(In);
        }
        if (stored != FCount)
            RaiseFileError(tfFileFault, FInput, "the file changed while it was read");
    }

private:
    static bool IsKind(const std::string& Member)
    {
        return Member == "web" || Member == "bank" || Member == "notes";
    }
    static TZembraType KindOf(const std::string& Member)
    {
        return Member == "web" ? ztNetItem : Member == "bank" ? ztBankItem : ztCommItem;
    }

    TJsonReader FReader;
    std::vector<TJsonContent> FContents; // every attachment's content, in the order of the file
    std::size_t FCount = 0;
    std::vector<std::set<std::string>> FPasses; // the lists each reading of the replay stores
};

} // namespace

std::unique_ptr<TImportReader> NewJsonReader(const std::string& InputName, const TImportLimits& Limits,
                                             const std::string& SpoolBeside)
{
    return std::make_unique<TJsonImporter>(InputName, Limits, SpoolBeside);
}

TImportData ReadJsonImport(std::string& Text, const std::string& InputName)
{
    return ReadImportText("json", Text, InputName);
}
