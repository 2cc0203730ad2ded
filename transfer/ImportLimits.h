// How much an import takes from its input. Every input may be hostile: these bounds keep what a
// reading holds, and how long it takes, in proportion to what a box can hold.
#pragma once

#include <cstddef>
#include <cstdint>

struct TImportLimits {
    // What a gzip-packed input may unpack to, and a plain input may hold.
    int64_t InputBytes = int64_t(1) << 31;
    // The contents of all attachments an import stores, together (a pooled KeePass binary counts
    // once for each entry that refers to it).
    int64_t AttachmentBytes = int64_t(1) << 31;
    // The texts of one entry (fields, comments, custom strings, attachment names) together.
    std::size_t EntryTextBytes = std::size_t(4) << 20;
};

// A folder's (group's) name; the box keeps 29 bytes of it.
inline constexpr std::size_t kMaxNameBytes = 1024;
// Folders (groups) one import reads or makes; each costs memory while the import runs.
inline constexpr std::size_t kMaxImportFolders = 50000;
// Attachments one import stores, and contents it reads (each costs a little memory meanwhile).
inline constexpr std::size_t kMaxImportAttachments = 200000;
// What each value, string or attachment of an entry counts beside its text towards the entry's
// bound, so that many empty ones are bounded too.
inline constexpr std::size_t kValueBytes = 32;
// A KeePass binary's ID, and a reference to one.
inline constexpr std::size_t kMaxXmlIdBytes = 256;
// Nesting of JSON values, counting the document's own object.
inline constexpr int kMaxJsonDepth = 64;
// Nesting of XML elements (a KeePass file needs its groups' depth and ten more).
inline constexpr int kMaxXmlDepth = 256;
// One XML tag, comment or instruction: the parser holds each whole until it ends, and the names
// of all open elements at once.
inline constexpr std::size_t kMaxXmlMarkupBytes = std::size_t(1) << 16;
// The fields of one CSV row.
inline constexpr std::size_t kMaxCsvFields = 1024;
