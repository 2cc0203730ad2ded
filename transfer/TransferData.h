// What moves between a box and an export file. Export reads the whole box into a TBoxSnapshot
// and each format writes it. Import reads a file twice (ImportReader.h): a check of all of it
// before the box is opened gives the TImportData without its entries (and keeps the attachments'
// contents in a spool), then TImportWriter stores the entries one by one as the second reading
// hands them over.
#pragma once

#include "boxdata/BoxRules.h"
#include "boxdata/ZembraTypes.h"
#include "transfer/AttachmentSpool.h"
#include "transfer/PrintableText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---- export ----

struct TSnapshotNote {
    TZmbCommItem Item;
    std::vector<TAttachData> Attachments; // content included, in the order of adding
};

struct TSnapshotFolder {
    static constexpr std::size_t kNoParent = std::size_t(-1);
    TZembraFolder Folder;
    std::size_t Parent = kNoParent;    // index into TBoxSnapshot::Folders; none for a category
    std::vector<std::size_t> Children; // indexes into TBoxSnapshot::Folders, sibling order
    // Entries filed here, in the default order (sort code, then id).
    TZmbNetItems Web;
    TZmbBankItems Bank;
    std::vector<TSnapshotNote> Notes;
};

struct TBoxSnapshot {
    std::string Name;                    // the box file's name without folder and extension
    std::vector<TSnapshotFolder> Folders; // depth first in sibling order, categories first of all
    std::vector<std::size_t> Categories;  // indexes of the three category folders
    std::size_t WebCount = 0, BankCount = 0, NoteCount = 0, AttachmentCount = 0;

    // Names from the category down, joined by "/". Made when asked: a box may nest deeply, and
    // every folder's path kept at once would grow with the square of the depth.
    std::string PathOf(std::size_t Index) const;
};

// ---- import ----

// Where an entry goes: a folder the reader listed (Index into TImportData::Folders), or the
// category itself, and below that the names in Names (CSV, whose rows name their groups). Every
// folder is found by its path from the category and made when missing.
struct TImportFolderRef {
    int32_t Category = 1;           // 1 web, 2 bank, 3 general (the category folders' ids)
    int32_t Index = -1;             // of a TImportFolder; -1 for the category
    std::vector<std::string> Names; // below that
};

// A folder below a category; its parent comes before it in TImportData::Folders.
struct TImportFolder {
    int32_t Category = 1;
    int32_t Parent = -1; // index of the parent folder; -1 for the category
    std::string Name;
    std::optional<int32_t> SortCode; // for a folder the import creates; else it goes last
};

// A field the entry has no place for, or the full text of one the box cuts: kept in the
// comments (the body of a general entry) as a line "Label: value".
using TLabelledLine = std::pair<std::string, std::string>;

struct TImportAttachment {
    std::string Name;
    int32_t Size = 0;        // the length of the content, as read
    TSpooledContent Content; // where the content waits in the entry's spool
    TSecretString Bin;       // the content, only where entries are read into memory (ReadImportText)
};

// A one-time setting a format keeps in a field of its own (a KeePass "otp" string, a "totp" member,
// an OTP column). Storing makes it the first line of the comments when it is a key URI, or, where
// Bare, a base32 secret; anything else stays in the comments as the line "Label: value"
// (ImportOtp.h, which also leaves here the key URI it chose).
struct TImportOtp {
    std::string Label; // the field's name in the format
    TSecretString Value;
    bool Bare = false; // a bare base32 secret counts too (as a totp URI for the entry's title and user)
};

struct TImportEntry {
    TZembraType Kind = ztNetItem;
    TImportFolderRef Folder;
    std::optional<int32_t> SortCode; // relative to the folder's entries before the import
    std::string Source;              // where it was read, for messages ("line 12", "notes[3]")
    std::string How;                 // how it was mapped when that is not plain
    TZmbNetItem Web;
    TZmbBankItem Bank;
    TZmbCommItem Note;
    std::vector<TImportAttachment> Attachments;
    const TAttachmentSpool* Spool = nullptr; // holds the attachments' contents
    std::vector<TLabelledLine> Extra;
    std::optional<TImportOtp> Otp; // the format's own one-time field, when it holds text

    const std::string& Caption() const;
};

struct TImportData {
    std::string Format;                 // a name of TransferFormats(): "json", "csv", "bitwarden-json", ...
    std::vector<TImportFolder> Folders; // created when missing, in this order (parents first)
    std::vector<TImportEntry> Entries;  // only when read into memory whole (ReadImportText)
    std::vector<std::string> Notices;   // what the reader skipped or decided, for the report
};

// The names of Folders[Index] from its category down, joined by "/".
std::string ImportFolderPath(const std::vector<TImportFolder>& Folders, int32_t Index);

// Text for a message: in quotes, at most about 100 bytes of it (cut at a character, "..." in
// the middle), so that a message stays one short line whatever an input holds.
std::string QuotedText(std::string_view Text);

// ---- labelled lines ----

// The labels the formats use for fields that a format has no column or string for.
inline constexpr std::string_view kLabelEmail = "E-mail";
inline constexpr std::string_view kLabelAccType = "Account type";
inline constexpr std::string_view kLabelAccount = "Account number";
inline constexpr std::string_view kLabelComments = "Comments";
// The line an import adds to the comments when it cuts a password to the field.
inline constexpr std::string_view kLabelPassword = kCutPasswordLabel;

// Text followed by one "Label: value" line per element (a line break first when Text does not
// end with one).
std::string AppendLabelled(std::string Text, const std::vector<TLabelledLine>& Lines);

// Notes written as labelled lines: single-line fields first, then "Comments: " and the rest of
// the text. Notes that do not start with one of the single-line labels or "Comments: " are all
// comments.
struct TLabelledNotes {
    std::vector<TLabelledLine> Fields; // in the order found
    std::string Comments;
    bool Labelled = false;
};
TLabelledNotes ParseLabelledNotes(std::string_view Notes, const std::vector<std::string_view>& Labels);
// The inverse: Fields with non-empty values, then "Comments: " and the comments. Plain comments
// when there are no such fields and the comments could not be taken for labelled notes.
std::string FormatLabelledNotes(const std::vector<TLabelledLine>& Fields, const std::string& Comments,
                                const std::vector<std::string_view>& Labels);

// The three category folders' names by id (1..3), and the id of a name (0 when none).
std::string_view CategoryName(int32_t Category);
int32_t CategoryOfName(std::string_view Name);


// A folder path of another program ("a/b", "/a//b/") as its names, empty ones left out.
std::vector<std::string> SplitFolderPath(const std::string& Path);


// Whether Text is valid UTF-8.
bool IsUtf8(std::string_view Text);
