#include "transfer/FormatKeePassXml.h"

#include "boxdata/BoxRules.h"
#include "boxdata/OtpLine.h"
#include "transfer/ImportOtp.h"
#include "transfer/TransferError.h"
#include "transfer/Base64.h"
#include "transfer/Gzip.h"
#include "transfer/SecretMemory.h"
#include "platform/Wipe.h"

#include <expat.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

namespace {

const char* const kTitle = "Title";
const char* const kUserName = "UserName";
const char* const kPassword = "Password";
const char* const kURL = "URL";
const char* const kNotes = "Notes";
// The one-time setting: a key URI.
const char* const kOtp = "otp";

// ---- writing ----

// Text as XML character data. The library's own escaping leaves a carriage return raw, which
// every reader turns into a line break; written as a reference it survives.
class TXmlText {
public:
    explicit TXmlText(std::vector<std::string>& Warnings) : FWarnings(Warnings) {}

    std::string Escape(std::string_view Text, const std::string& Where)
    {
        std::string out;
        out.reserve(Text.size() + 16);
        for (const char ch : Text) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\t':
            case '\n':
                out += ch;
                break;
            default:
                if (c < 0x20) {
                    // Not allowed in XML 1.0 even as a reference; our reader takes it back,
                    // other programs may refuse the file.
                    out += "&#" + std::to_string(c) + ";";
                    if (FControlWarned.insert(Where).second)
                        FWarnings.push_back(Where + " holds control characters that XML 1.0 does not allow; other "
                                                    "programs may refuse the file");
                } else
                    out += ch;
            }
        }
        return out;
    }

private:
    std::vector<std::string>& FWarnings;
    std::set<std::string> FControlWarned;
};

class TXmlExporter {
public:
    TXmlExporter(const TBoxSnapshot& Snap, std::vector<std::string>& Warnings)
        : FSnap(Snap), FWarnings(Warnings), FText(Warnings)
    {
    }

    void Write(TSecretText& Out)
    {
        pugi::xml_node decl = FDoc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        decl.append_attribute("standalone") = "yes";
        pugi::xml_node file = FDoc.append_child("KeePassFile");
        pugi::xml_node meta = file.append_child("Meta");
        Element(meta, "Generator", "zembrix-cli", "the file");
        Element(meta, "DatabaseName", FSnap.Name, "the file");
        FBinaries = meta.append_child("Binaries");
        pugi::xml_node top = file.append_child("Root").append_child("Group");
        Element(top, "UUID", NewUuid(), "the file");
        Element(top, "Name", FSnap.Name, "the file");
        // Depth first without recursion: a box may nest deeper than a stack would go.
        std::vector<std::pair<pugi::xml_node, std::size_t>> pending; // parent element, folder
        for (auto it = FSnap.Categories.rbegin(); it != FSnap.Categories.rend(); ++it)
            pending.emplace_back(top, *it);
        while (!pending.empty()) {
            const auto [parent, index] = pending.back();
            pending.pop_back();
            const pugi::xml_node g = Group(parent, index);
            const std::vector<std::size_t>& children = FSnap.Folders[index].Children;
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                pending.emplace_back(g, *it);
        }

        struct TWriter : pugi::xml_writer {
            TSecretText* Out;
            void write(const void* Data, std::size_t Size) override
            {
                Out->Append(std::string_view(static_cast<const char*>(Data), Size));
            }
        } writer;
        writer.Out = &Out;
        FDoc.save(writer, "\t", pugi::format_default | pugi::format_no_escapes | pugi::format_no_declaration);
    }

private:
    void Element(pugi::xml_node Parent, const char* Name, std::string_view Text, const std::string& Where)
    {
        std::string escaped = FText.Escape(Text, Where);
        Parent.append_child(Name).text().set(escaped.c_str());
        WipeString(escaped);
    }

    void String(pugi::xml_node Entry, const char* Key, std::string_view Value, const std::string& Where,
                bool Protect = false)
    {
        pugi::xml_node s = Entry.append_child("String");
        Element(s, "Key", Key, Where);
        Element(s, "Value", Value, Where);
        if (Protect)
            s.child("Value").append_attribute("ProtectInMemory") = "True";
    }

    // Notes without the one-time setting line, which goes to a string of its own. A setting that
    // cannot be used stays in the notes, where the import finds it again.
    void NotesAndOtp(pugi::xml_node Entry, const std::string& Comments, const std::string& Where)
    {
        TExportOtp split = SplitExportOtp(Comments);
        String(Entry, kNotes, split.Notes, Where);
        if (!split.Uri.empty())
            String(Entry, kOtp, split.Uri, Where, true);
        WipeString(split.Notes);
        WipeString(split.Uri);
    }

    pugi::xml_node NewEntry(pugi::xml_node Group)
    {
        pugi::xml_node e = Group.append_child("Entry");
        Element(e, "UUID", NewUuid(), "");
        return e;
    }

    // The group of folder Index with its entries, its own groups not yet.
    pugi::xml_node Group(pugi::xml_node Parent, std::size_t Index)
    {
        const TSnapshotFolder& F = FSnap.Folders[Index];
        pugi::xml_node g = Parent.append_child("Group");
        Element(g, "UUID", NewUuid(), "");
        // The path only where a warning names it: a deep tree's paths are long.
        const bool plain = std::none_of(F.Folder.Name.begin(), F.Folder.Name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
        });
        Element(g, "Name", F.Folder.Name, plain ? std::string() : "folder " + FSnap.PathOf(Index));
        for (const TZmbNetItem& e : F.Web) {
            const std::string where = "web:" + std::to_string(e.ID);
            pugi::xml_node n = NewEntry(g);
            String(n, kTitle, e.Caption, where);
            String(n, kUserName, e.UserName, where);
            String(n, kPassword, e.Password.str(), where, true);
            String(n, kURL, e.Hyperlink, where);
            NotesAndOtp(n, e.Comments, where);
            if (!e.Email.empty())
                String(n, std::string(kLabelEmail).c_str(), e.Email, where);
        }
        for (const TZmbBankItem& e : F.Bank) {
            const std::string where = "bank:" + std::to_string(e.ID);
            pugi::xml_node n = NewEntry(g);
            String(n, kTitle, e.BankName, where);
            String(n, kUserName, e.UserName, where);
            String(n, kPassword, e.Password.str(), where, true);
            String(n, kURL, "", where);
            NotesAndOtp(n, e.Comments, where);
            if (!e.AccType.empty())
                String(n, std::string(kLabelAccType).c_str(), e.AccType, where);
            if (!e.Account.empty())
                String(n, std::string(kLabelAccount).c_str(), e.Account, where);
        }
        for (const TSnapshotNote& note : F.Notes) {
            const std::string where = "note:" + std::to_string(note.Item.ID);
            pugi::xml_node n = NewEntry(g);
            String(n, kTitle, note.Item.Caption, where);
            String(n, kUserName, "", where);
            String(n, kPassword, "", where, true);
            String(n, kURL, "", where);
            NotesAndOtp(n, note.Item.Comments, where);
            std::set<std::string> keys;
            for (const TAttachData& a : note.Attachments)
                Binary(n, a, keys, where);
        }
        return g;
    }

    // An entry's binaries are told apart by name; a box allows two files of one name, so the
    // second is renamed rather than lost.
    void Binary(pugi::xml_node Entry, const TAttachData& A, std::set<std::string>& Keys, const std::string& Where)
    {
        std::string key = A.Name.empty() ? std::string("attachment") : A.Name;
        for (int i = 2; Keys.count(key); ++i)
            key = (A.Name.empty() ? std::string("attachment") : A.Name) + " (" + std::to_string(i) + ")";
        if (key != A.Name)
            FWarnings.push_back(Where + ": attachment " + std::to_string(A.ID) + " \"" + A.Name +
                                "\" is written as \"" + key + "\" (an entry's binaries need distinct names)");
        Keys.insert(key);

        const std::string id = std::to_string(FNextBinary++);
        std::string compressed = GzipCompress(A.Bin.str()); // holds the bytes themselves where they do not compress
        std::string packed = EncodeBase64(compressed);
        WipeString(compressed);
        pugi::xml_node pooled = FBinaries.append_child("Binary");
        pooled.append_attribute("ID") = id.c_str();
        pooled.append_attribute("Compressed") = "True";
        pooled.text().set(packed.c_str());
        WipeString(packed);

        pugi::xml_node b = Entry.append_child("Binary");
        Element(b, "Key", key, Where);
        b.append_child("Value").append_attribute("Ref") = id.c_str();
    }

    std::string NewUuid()
    {
        std::string bytes(16, '\0');
        for (std::size_t i = 0; i < 16; i += 4) {
            const uint32_t v = FRandom();
            for (std::size_t k = 0; k < 4; ++k)
                bytes[i + k] = static_cast<char>(v >> (8 * k));
        }
        bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40); // version 4
        bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
        return EncodeBase64(bytes);
    }

    const TBoxSnapshot& FSnap;
    std::vector<std::string>& FWarnings;
    TXmlText FText;
    pugi::xml_document FDoc;
    pugi::xml_node FBinaries;
    int FNextBinary = 0;
    std::random_device FRandom;
};

// ---- reading ----

bool IsTrue(std::string_view Text)
{
    std::string t(Text);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return t == "true" || t == "1";
}

const char* Attribute(const XML_Char** Attrs, const char* Name)
{
    for (; Attrs[0] != nullptr; Attrs += 2)
        if (std::strcmp(Attrs[0], Name) == 0)
            return Attrs[1];
    return nullptr;
}

std::string LineText(int Line)
{
    return "line " + std::to_string(Line);
}

// An attachment's content as the check decoded it.
struct TXmlContent {
    TSpooledContent Spooled;
    std::optional<std::string> Fault; // why it is no content
};

struct TXmlEntryData {
    std::vector<std::pair<std::string, std::string>> Strings; // in document order, keys unique
    std::vector<TImportAttachment> Binaries;
    std::string Tags;
    std::size_t Bytes = 0; // of its texts together

    std::string Take(const std::string& Key)
    {
        for (auto it = Strings.begin(); it != Strings.end(); ++it)
            if (it->first == Key) {
                std::string v = std::move(it->second);
                Strings.erase(it);
                return v;
            }
        return {};
    }
    // The remaining strings with a value, as labelled lines.
    void MoveRestTo(std::vector<TLabelledLine>& Extra)
    {
        for (auto& [key, value] : Strings)
            if (!value.empty())
                Extra.emplace_back(key, std::move(value));
        Strings.clear();
    }
    void Wipe()
    {
        for (auto& [key, value] : Strings)
            WipeString(value);
        Strings.clear();
        Binaries.clear();
        WipeString(Tags);
        Bytes = 0;
    }
};

// The elements the reader looks at; everything else (and all below it) is xeOther.
enum TXmlElement {
    xeOther, xeFile, xeMeta, xeBinaries, xePoolBinary, xeRecycleUuid, xeRecycleEnabled, xeRoot, xeGroup,
    xeGroupName, xeGroupUuid, xeEntry, xeString, xeBinary, xeKey, xeValue, xeBinaryValue, xeTags, xeHistory,
    xeHistoryEntry
};

struct TXmlFrame {
    TXmlElement Kind = xeOther;
    std::string Name;
    int Line = 0;
    unsigned Seen = 0; // the children met already, as bits of TXmlElement: the first one counts
    // A <Value>'s attributes.
    bool Protected = false, Compressed = false;
    std::optional<std::string> Ref;
};

// What the check keeps of a group, to walk the tree as nested once the whole file is read.
struct TXmlGroup {
    int Parent = -1; // -1 for a group directly in <Root>
    int Line = 0;
    std::string Name, Uuid;
    std::vector<int> Children;
    uint32_t Entries = 0;    // its own
    uint32_t FirstRank = 0;  // where its entries come in the order they are stored
    uint32_t Seen = 0;       // its entries the replay met so far
    std::size_t History = 0; // older versions its entries keep
    uint64_t AttachmentBytes = 0;
    bool WithFiles = false; // an entry of it carries attachments
    std::optional<std::pair<uint32_t, std::string>> Error; // the first of its entries' faults
    // Found by the walk.
    bool Skipped = true;
    int32_t Category = 0;
    int32_t Folder = -1;        // in TImportData::Folders; -1 for the category itself
    int32_t FilesFolder = -1;   // the same path below <通用数据>, for its entries with attachments
    std::string Label;          // "group ..." for messages
};

// Our export writes control characters as references ("&#1;"), which XML 1.0 forbids and the
// parser refuses. They are handed to it as the 32 noncharacters U+FDD0..U+FDEF, kept for such
// internal use, and turned back in the text read: the same length in lines, so lines stay right.
class TControlReferences {
public:
    // Piece with the references rewritten; a reference cut at its end waits for the next piece.
    std::string_view Rewrite(std::string_view Piece, bool Last)
    {
        WipeString(FOut);
        AppendWiped(FOut, FCarry);
        WipeString(FCarry);
        AppendWiped(FOut, Piece);
        std::string out;
        out.reserve(2 * FOut.size() + 16); // a reference at most doubles: no copy left unwiped
        std::size_t i = 0;
        while (i < FOut.size()) {
            const std::size_t amp = FOut.find("&#", i);
            if (amp == std::string::npos) {
                out.append(FOut, i, std::string::npos);
                break;
            }
            out.append(FOut, i, amp - i);
            // A reference is short: the ';' is looked for nearby only, so that text full of "&#"
            // costs no more than its length.
            std::size_t semi = std::string_view(FOut).substr(amp, 12).find(';');
            if (semi != std::string_view::npos)
                semi += amp;
            if (semi == std::string::npos && !Last && FOut.size() - amp < 12) {
                FCarry.assign(FOut, amp, std::string::npos);
                break;
            }
            int code = -1;
            if (semi != std::string::npos && semi - amp <= 6) {
                const bool hex = FOut[amp + 2] == 'x';
                const std::string digits = FOut.substr(amp + (hex ? 3 : 2), semi - amp - (hex ? 3 : 2));
                if (!digits.empty() && digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") ==
                                           std::string::npos)
                    code = std::stoi(digits, nullptr, hex ? 16 : 10);
            }
            if (code >= 0 && code < 0x20 && code != '\t' && code != '\n' && code != '\r') {
                out += "&#" + std::to_string(0xFDD0 + code) + ";";
                i = semi + 1;
            } else {
                out += "&#";
                i = amp + 2;
            }
        }
        WipeString(FOut);
        FOut = std::move(out);
        return FOut;
    }

    // The control characters back in Text (U+FDD0..U+FDEF are EF B7 90..AF in UTF-8).
    static void Restore(std::string& Text)
    {
        std::size_t to = 0;
        for (std::size_t i = 0; i < Text.size(); ++i) {
            const auto c = [&](std::size_t k) { return static_cast<unsigned char>(Text[k]); };
            if (c(i) == 0xEF && i + 2 < Text.size() && c(i + 1) == 0xB7 && c(i + 2) >= 0x90 && c(i + 2) <= 0xAF) {
                Text[to++] = static_cast<char>(c(i + 2) - 0x90);
                i += 2;
            } else
                Text[to++] = Text[i];
        }
        std::fill(Text.begin() + static_cast<std::ptrdiff_t>(to), Text.end(), '\0');
        Text.resize(to);
    }

    ~TControlReferences()
    {
        WipeString(FOut);
        WipeString(FCarry);
    }

private:
    std::string FOut, FCarry;
};

// Expat holds a tag (with its attributes), a comment or an instruction whole until it ends, and
// reads it again from its start whenever more bytes come: one of many megabytes would cost
// memory and time that grows with its square. The bytes pass here before the parser sees them,
// and a markup longer than the bound stops the reading.
class TXmlMarkupGuard {
public:
    // The line where a markup that grew too long starts; 0 while none did.
    int Feed(std::string_view Piece)
    {
        for (const char c : Piece) {
            if (c == '\n')
                ++FLine;
            if (FState == gsText) {
                if (c == '<') {
                    FState = gsOpen;
                    FLength = 1;
                    FStart = FLine;
                }
                continue;
            }
            if (FState != gsCdata && ++FLength > kMaxXmlMarkupBytes)
                return FStart;
            switch (FState) {
            case gsOpen:
                FHead.clear();
                FState = c == '?' ? gsInstruction : c == '!' ? gsBang : gsTag;
                if (FState == gsTag)
                    Tag(c);
                break;
            case gsBang:
                // "<!--" starts a comment, "<![CDATA[" text; anything else is a declaration.
                FHead += c;
                if (FHead == "--")
                    FState = gsComment;
                else if (FHead == "[CDATA[")
                    FState = gsCdata;
                else if (std::string_view("--").substr(0, FHead.size()) != FHead &&
                         std::string_view("[CDATA[").substr(0, FHead.size()) != FHead) {
                    FState = gsTag;
                    Tag(c);
                }
                FLast = 0;
                break;
            case gsTag:
                Tag(c);
                break;
            case gsQuoted:
                if (c == FQuote)
                    FState = gsTag;
                break;
            case gsComment:
                if (c == '>' && FLast == ('-' << 8 | '-'))
                    FState = gsText;
                break;
            case gsInstruction:
                if (c == '>' && (FLast & 0xFF) == '?')
                    FState = gsText;
                break;
            case gsCdata:
                if (c == '>' && FLast == (']' << 8 | ']'))
                    FState = gsText;
                break;
            default:
                break;
            }
            FLast = (FLast << 8 | static_cast<unsigned char>(c)) & 0xFFFF;
        }
        return 0;
    }

private:
    enum TState { gsText, gsOpen, gsBang, gsTag, gsQuoted, gsComment, gsInstruction, gsCdata };

    void Tag(char C)
    {
        if (C == '"' || C == '\'') {
            FQuote = C;
            FState = gsQuoted;
        } else if (C == '>')
            FState = gsText;
    }

    TState FState = gsText;
    std::size_t FLength = 0;
    int FLine = 1, FStart = 0;
    std::string FHead;
    char FQuote = 0;
    unsigned FLast = 0; // the two bytes before
};

// An attachment's text as it comes: base64, gzip-packed or not, decoded into the spool.
class TXmlContentReader {
public:
    static constexpr std::size_t kPlainBytes = std::size_t(1) << 19;
    TXmlContentReader(TAttachmentSpool& Spool, bool Compressed) : FSpool(Spool)
    {
        FPlain.reserve(kPlainBytes); // what a piece of text decodes to: the bytes do not move
        if (Compressed)
            FGunzip = std::make_unique<TGunzip>();
        FSpool.Begin();
    }
    ~TXmlContentReader()
    {
        WipeString(FPlain);
        SecureZero(FChunk, sizeof(FChunk));
    }

    // Answers false when the content is known to be bad (Fault says why).
    bool Feed(std::string_view Text)
    {
        if (FFault)
            return false;
        if (!FBase64.Feed(Text, FPlain)) {
            FFault = "the binary content is not base64";
            return false;
        }
        if (!FGunzip)
            Take(FPlain);
        else {
            FGunzip->Input(FPlain);
            for (std::size_t n = FGunzip->Unpack(FChunk, sizeof(FChunk)); n > 0 && !FFault;
                 n = FGunzip->Unpack(FChunk, sizeof(FChunk)))
                Take(std::string_view(FChunk, n));
            if (FGunzip->Broken())
                FFault = "the binary content is marked compressed but is no complete gzip stream";
        }
        ClearWiped(FPlain);
        return !FFault;
    }

    TXmlContent End()
    {
        if (!FFault && !FBase64.Complete())
            FFault = "the binary content is not base64";
        if (!FFault && FGunzip && !FGunzip->Complete())
            FFault = "the binary content is marked compressed but is no complete gzip stream";
        return {FSpool.End(), FFault};
    }

private:
    void Take(std::string_view Bytes)
    {
        FSize += Bytes.size();
        if (FSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            FFault = "the binary is larger than a box can hold (2 GiB)";
        else
            FSpool.Append(Bytes);
    }

    TAttachmentSpool& FSpool;
    TBase64Decoder FBase64;
    std::unique_ptr<TGunzip> FGunzip;
    std::string FPlain;
    char FChunk[1 << 16];
    uint64_t FSize = 0;
    std::optional<std::string> FFault;
};

class TXmlImporter : public TImportReader {
public:
    TXmlImporter(const std::string& InputName, const TImportLimits& Limits, const std::string& SpoolBeside)
        : TImportReader(InputName, Limits, SpoolBeside)
    {
    }

    void Check(TImportSource& In, TImportData& Data, std::size_t& Count) override
    {
        FReplay = false;
        FGroups.clear();
        FTopGroups.clear();
        FPool.clear();
        FInline.clear();
        FPendingRefs.clear();
        FMetaDone = false;
        FAttachments = 0;
        FRootLine = 0;
        FMetaError.reset();
        FRecycleUuid.clear();
        FRecycleEnabled = true;
        FHistory = 0;
        Parse(In);
        if (FFailure)
            std::rethrow_exception(std::exchange(FFailure, nullptr));
        if (FDocumentError)
            RaiseFileError(tfRejected, FInput, *FDocumentError);
        if (FMetaError)
            RaiseFileError(tfRejected, FInput, *FMetaError);
        if (FRootLine == 0)
            Fail(FFileLine, "<KeePassFile> has no <Root>");
        if (FTopGroups.empty())
            Fail(FRootLine, "<Root> has no <Group>");
        for (const auto& [group, entry, line, ref] : FPendingRefs) {
            const auto it = FPool.find(ref);
            if (it == FPool.end())
                NoteError(group, entry, LineText(line) + ": the binary " + ref + " is not in <Meta><Binaries>");
            else
                FGroups[static_cast<std::size_t>(group)].AttachmentBytes += it->second.Spooled.Size;
        }
        FPendingRefs.clear();

        Data = TImportData();
        Data.Format = "keepass-xml";
        Count = Walk(Data);
        FFolders = Data.Folders;
        if (FHistory > 0)
            Data.Notices.push_back(std::to_string(FHistory) +
                                   " older versions of entries (their history) were left out; each entry is imported as it is now");
        FCount = Count;
    }

    void Replay(TImportSource& In, const TImportTake& Take) override
    {
        FReplay = true;
        FTake = &Take;
        FStored = 0;
        FNextRank = 0;
        FWaiting.clear();
        for (TXmlGroup& g : FGroups)
            g.Seen = 0;
        Parse(In);
        if (FFailure)
            std::rethrow_exception(std::exchange(FFailure, nullptr));
        if (FDocumentError)
            RaiseFileError(tfFileFault, FInput, "the file changed while it was read");
        if (FStored != FCount)
            RaiseFileError(tfFileFault, FInput, "the file changed while it was read");
    }

private:
    [[noreturn]] void Fail(int Line, const std::string& What) const
    {
        RaiseFileError(tfRejected, FInput, LineText(Line) + ": " + What);
    }

    // ---- the parse, both passes ----

    void Parse(TImportSource& In)
    {
        FStack.clear();
        FGroupStack.clear();
        FNextGroup = 0;
        FNextEntry = 0;
        FNextInline = 0;
        FDocumentError.reset();
        FStopped = false;
        FContent.reset();
        const XML_Memory_Handling_Suite memory{WipingAlloc, WipingRealloc, WipingFree};
        XML_Parser parser = XML_ParserCreate_MM(nullptr, &memory, nullptr);
        if (parser == nullptr)
            throw std::bad_alloc();
        FParser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, OnStart, OnEnd);
        XML_SetCharacterDataHandler(parser, OnText);
        XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
        bool ok = true;
        TControlReferences references;
        TXmlMarkupGuard guard;
        try {
            for (;;) {
                const std::string_view raw = In.Next();
                if (const int line = guard.Feed(raw)) {
                    if (!FDocumentError)
                        FDocumentError = LineText(line) + ": a tag, comment or instruction longer than " +
                                         std::to_string(kMaxXmlMarkupBytes) + " bytes";
                    break;
                }
                const std::string_view piece = references.Rewrite(raw, raw.empty());
                if (XML_Parse(parser, piece.data(), static_cast<int>(piece.size()), raw.empty()) != XML_STATUS_OK) {
                    ok = false;
                    break;
                }
                if (raw.empty())
                    break;
            }
        } catch (...) {
            XML_ParserFree(parser);
            FParser = nullptr;
            FContent.reset();
            WipeText();
            throw;
        }
        if (!ok && !FFailure && !FDocumentError)
            FDocumentError = ParseError(parser);
        XML_ParserFree(parser);
        FParser = nullptr;
        FContent.reset();
        WipeText();
    }

    // Stops the parser at a fault of the whole document; the callbacks the parser may still
    // make do nothing.
    void Stop(const std::string& What)
    {
        if (!FDocumentError)
            FDocumentError = What;
        FStopped = true;
        XML_StopParser(FParser, XML_FALSE);
    }

    std::string ParseError(XML_Parser Parser) const
    {
        const XML_Error code = XML_GetErrorCode(Parser);
        const int line = static_cast<int>(XML_GetCurrentLineNumber(Parser));
        if (code == XML_ERROR_INVALID_TOKEN && !FStack.empty()) {
            // Bytes that are no UTF-8 inside an element: said as before, naming the element.
            int offset = 0, size = 0;
            const char* context = XML_GetInputContext(Parser, &offset, &size);
            if (context != nullptr && offset < size) {
                const std::string_view at(context + offset, static_cast<std::size_t>(std::min(4, size - offset)));
                bool valid = false;
                for (std::size_t n = 1; n <= at.size() && !valid; ++n)
                    valid = IsUtf8(at.substr(0, n));
                if (!valid)
                    return LineText(FStack.back().Line) + ": <" + FStack.back().Name + "> holds text that is not UTF-8";
            }
        }
        return "not XML: " + std::string(XML_ErrorString(code)) + " at line " + std::to_string(line) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(Parser) + 1);
    }

    static void XMLCALL OnStart(void* Self, const XML_Char* Name, const XML_Char** Attrs)
    {
        auto* me = static_cast<TXmlImporter*>(Self);
        me->Guarded([&] { me->Start(Name, Attrs); });
    }
    static void XMLCALL OnEnd(void* Self, const XML_Char*)
    {
        auto* me = static_cast<TXmlImporter*>(Self);
        me->Guarded([&] { me->End(); });
    }
    static void XMLCALL OnText(void* Self, const XML_Char* Text, int Length)
    {
        auto* me = static_cast<TXmlImporter*>(Self);
        me->Guarded([&] { me->Text(std::string_view(Text, static_cast<std::size_t>(Length))); });
    }
    static void XMLCALL OnDoctype(void* Self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        auto* me = static_cast<TXmlImporter*>(Self);
        me->Stop(LineText(static_cast<int>(XML_GetCurrentLineNumber(me->FParser))) +
                 ": a document type declaration, which a KeePass XML file does not have");
    }

    // Nothing may leave through the parser: a fault waits until it returns.
    template <class TFn>
    void Guarded(TFn&& Fn)
    {
        if (FFailure || FStopped)
            return;
        try {
            Fn();
        } catch (...) {
            FFailure = std::current_exception();
            XML_StopParser(FParser, XML_FALSE);
        }
    }

    // The kind of a child element, given its parent; only the first of the single ones counts.
    static TXmlElement KindOf(TXmlFrame& Parent, std::string_view Name)
    {
        auto first = [&](TXmlElement Kind) {
            const unsigned bit = 1u << Kind;
            if (Parent.Seen & bit)
                return xeOther;
            Parent.Seen |= bit;
            return Kind;
        };
        switch (Parent.Kind) {
        case xeFile:
            return Name == "Meta" ? first(xeMeta) : Name == "Root" ? first(xeRoot) : xeOther;
        case xeMeta:
            return Name == "Binaries"            ? first(xeBinaries)
                   : Name == "RecycleBinUUID"    ? first(xeRecycleUuid)
                   : Name == "RecycleBinEnabled" ? first(xeRecycleEnabled)
                                                 : xeOther;
        case xeBinaries:
            return Name == "Binary" ? xePoolBinary : xeOther;
        case xeRoot:
            return Name == "Group" ? xeGroup : xeOther;
        case xeGroup:
            return Name == "Group"   ? xeGroup
                   : Name == "Entry" ? xeEntry
                   : Name == "Name"  ? first(xeGroupName)
                   : Name == "UUID"  ? first(xeGroupUuid)
                                     : xeOther;
        case xeEntry:
            return Name == "String"    ? xeString
                   : Name == "Binary"  ? xeBinary
                   : Name == "Tags"    ? first(xeTags)
                   : Name == "History" ? first(xeHistory)
                                       : xeOther;
        case xeString:
            return Name == "Key" ? first(xeKey) : Name == "Value" ? first(xeValue) : xeOther;
        case xeBinary:
            return Name == "Key" ? first(xeKey) : Name == "Value" ? first(xeBinaryValue) : xeOther;
        case xeHistory:
            return Name == "Entry" ? xeHistoryEntry : xeOther;
        default:
            return xeOther;
        }
    }

    // A binary's ID or a reference as kept: IDs are short. A longer reference is kept one byte
    // longer than any ID may be, so that it finds no binary (a longer ID is refused).
    static std::string Id(const char* Text)
    {
        const std::string_view id(Text);
        return std::string(id.substr(0, kMaxXmlIdBytes + 1));
    }

    // How much text an element may hold: names and keys are short, a value is an entry's.
    std::size_t TextLimit(TXmlElement Kind) const
    {
        switch (Kind) {
        case xeValue:
        case xeTags:
            return FLimits.EntryTextBytes;
        case xeRecycleUuid:
        case xeRecycleEnabled:
        case xeGroupName:
        case xeGroupUuid:
        case xeKey:
            return kMaxNameBytes;
        default:
            return 0;
        }
    }

    void Start(const XML_Char* Name, const XML_Char** Attrs)
    {
        TXmlFrame f;
        f.Name = Name;
        f.Line = static_cast<int>(XML_GetCurrentLineNumber(FParser));
        if (FStack.size() >= static_cast<std::size_t>(kMaxXmlDepth))
            return Stop(LineText(f.Line) + ": elements nest deeper than " + std::to_string(kMaxXmlDepth) + " levels");
        StartFrame(f, Attrs);
        FStack.push_back(std::move(f));
    }

    void StartFrame(TXmlFrame& f, const XML_Char** Attrs)
    {
        if (FStack.empty()) {
            f.Kind = f.Name == "KeePassFile" ? xeFile : xeOther;
            FFileLine = f.Line;
            if (f.Kind != xeFile && !FReplay && !FDocumentError)
                FDocumentError = LineText(f.Line) + ": the document is <" + f.Name +
                                 ">, not a KeePass XML file (<KeePassFile>)";
        } else
            f.Kind = KindOf(FStack.back(), f.Name);
        // Text is the element's own: what its children hold is not part of it.
        FCollect = TextLimit(f.Kind);
        WipeText();

        switch (f.Kind) {
        case xeRoot:
            FRootLine = f.Line;
            break;
        case xePoolBinary: {
            if (!FReplay && ++FAttachments > kMaxImportAttachments)
                return Stop(LineText(f.Line) + ": more than " + std::to_string(kMaxImportAttachments) +
                            " binaries, the most an import reads");
            const char* id = Attribute(Attrs, "ID");
            f.Ref = id ? std::optional<std::string>(Id(id)) : std::nullopt;
            const char* compressed = Attribute(Attrs, "Compressed");
            f.Compressed = compressed && IsTrue(compressed);
            if (!FReplay) {
                FContent.emplace(*FSpool, f.Compressed);
                FContentDepth = FStack.size() + 1;
            }
            break;
        }
        case xeGroup: {
            // A group deeper than any folder may be needs not be read on.
            if (FGroupStack.size() > static_cast<std::size_t>(kMaxFolderLevel))
                return Stop(LineText(f.Line) + ": groups nest deeper than " + std::to_string(kMaxFolderLevel + 1) +
                            " levels: " + FolderLevelRule());
            const int index = FNextGroup++;
            if (!FReplay && FGroups.size() >= kMaxImportFolders)
                return Stop(LineText(f.Line) + ": more than " + std::to_string(kMaxImportFolders) +
                            " groups, the most an import makes folders of");
            if (!FReplay) {
                TXmlGroup g;
                g.Line = f.Line;
                g.Parent = FGroupStack.empty() ? -1 : FGroupStack.back();
                if (g.Parent < 0)
                    FTopGroups.push_back(index);
                else
                    FGroups[static_cast<std::size_t>(g.Parent)].Children.push_back(index);
                FGroups.push_back(std::move(g));
            }
            FGroupStack.push_back(index);
            break;
        }
        case xeEntry:
            FEntry.Wipe();
            FEntryLine = f.Line;
            FStringFault.reset();
            FBinaryFault.reset();
            break;
        case xeString:
        case xeBinary:
            FKey.reset();
            WipeValue();
            break;
        case xeValue:
        case xeBinaryValue: {
            const char* p = Attribute(Attrs, "Protected");
            f.Protected = p && IsTrue(p);
            const char* c = Attribute(Attrs, "Compressed");
            f.Compressed = c && IsTrue(c);
            const char* r = Attribute(Attrs, "Ref");
            f.Ref = r ? std::optional<std::string>(Id(r)) : std::nullopt;
            // An inline binary's content; the replay finds it by its place among them.
            if (f.Kind == xeBinaryValue && !f.Ref) {
                if (!FReplay) {
                    FContent.emplace(*FSpool, f.Compressed);
                    FContentDepth = FStack.size() + 1;
                }
                FInlineAt = FNextInline++;
            }
            break;
        }
        case xeHistoryEntry:
            if (!FReplay)
                ++FGroups[static_cast<std::size_t>(FGroupStack.back())].History;
            break;
        default:
            break;
        }
    }

    void Text(std::string_view Text)
    {
        if (FContent && FStack.size() == FContentDepth) {
            FContent->Feed(Text);
            if (FSpool->Bytes() > static_cast<uint64_t>(FLimits.AttachmentBytes))
                Stop(LineText(FStack.back().Line) + ": the attachments take more than " +
                     std::to_string(FLimits.AttachmentBytes) + " bytes together, the most an import stores");
            return;
        }
        if (FCollect == 0)
            return;
        if (FText.size() + Text.size() > FCollect)
            return Stop(LineText(FStack.back().Line) + ": <" + FStack.back().Name + "> holds more than " +
                        std::to_string(FCollect) + " bytes of text, more than " +
                        (FCollect == kMaxNameBytes ? "a name may take" : "an entry may hold"));
        AppendWiped(FText, Text);
    }

    void End()
    {
        std::optional<TXmlContent> content;
        if (FContent && FStack.size() == FContentDepth) {
            content = FContent->End();
            FContent.reset();
        }
        TXmlFrame f = std::move(FStack.back());
        FStack.pop_back();
        FCollect = 0;
        TControlReferences::Restore(FText);
        Close(f, content);
        WipeText();
    }

    void Close(TXmlFrame& F, std::optional<TXmlContent>& Content)
    {
        switch (F.Kind) {
        case xePoolBinary:
            if (FReplay)
                return;
            if (!F.Ref || !Content) {
                NoteMetaError(F.Line, "a <Binary> in <Meta><Binaries> has no ID");
                return;
            }
            if (F.Ref->size() > kMaxXmlIdBytes) {
                NoteMetaError(F.Line, "a <Binary> in <Meta><Binaries> has an ID of more than " +
                                          std::to_string(kMaxXmlIdBytes) + " bytes");
                return;
            }
            if (Content->Fault)
                NoteMetaError(F.Line, *Content->Fault);
            FPool[*F.Ref] = std::move(*Content);
            return;
        case xeRecycleUuid:
            FRecycleUuid = FText;
            return;
        case xeRecycleEnabled:
            FRecycleEnabled = IsTrue(FText);
            return;
        case xeMeta:
            FMetaDone = true;
            return;
        case xeGroupName:
        case xeGroupUuid:
            if (FReplay)
                return;
            if (F.Kind == xeGroupUuid && FText.size() > kMaxXmlIdBytes)
                FText.resize(kMaxXmlIdBytes); // enough to tell the recycle bin
            if (FText.find('\0') != std::string::npos)
                return Stop(LineText(F.Line) + ": the group's <" + F.Name + "> holds a NUL character, which a box cannot store");
            (F.Kind == xeGroupName ? Group().Name : Group().Uuid) = FText;
            return;
        case xeGroup:
            FGroupStack.pop_back();
            return;
        case xeKey:
            FKey = FText;
            return;
        case xeValue:
        case xeBinaryValue:
            FValue = std::move(FText);
            FText.clear();
            FValueFrame = std::move(F);
            FValueContent = std::move(Content);
            return;
        case xeTags:
            CountText(FText.size());
            if (FText.find('\0') != std::string::npos && !FStringFault)
                FStringFault = LineText(F.Line) + ": the tags hold a NUL character, which a box cannot store";
            FEntry.Tags = FText;
            return;
        case xeString:
            CloseString();
            return;
        case xeBinary:
            CloseBinary();
            return;
        case xeEntry:
            CloseEntry();
            return;
        default:
            return;
        }
    }

    TXmlGroup& Group() { return FGroups[static_cast<std::size_t>(FGroupStack.back())]; }

    bool Skipping() const { return FReplay && FGroups[static_cast<std::size_t>(FGroupStack.back())].Skipped; }

    // An entry's texts together are bounded like one box entry.
    void CountText(std::size_t Bytes)
    {
        FEntry.Bytes += Bytes;
        if (FEntry.Bytes > FLimits.EntryTextBytes && !FStringFault)
            FStringFault = LineText(FEntryLine) + ": the entry's texts and values take more than " +
                           std::to_string(FLimits.EntryTextBytes) + " bytes, more than an entry may hold";
    }

    void CloseString()
    {
        if (Skipping() || FStack.empty() || FStack.back().Kind != xeEntry) {
            WipeValue();
            return;
        }
        const int line = FValueFrame ? FValueFrame->Line : FStack.back().Line;
        if (FValueFrame && FValueFrame->Protected) {
            if (!FStringFault)
                FStringFault = LineText(line) + ": a protected value is enciphered with its database's key; export "
                                                "the database as plain XML instead";
            WipeValue();
            return;
        }
        std::string key = FKey.value_or(std::string());
        if ((key.find('\0') != std::string::npos || FValue.find('\0') != std::string::npos) && !FStringFault)
            FStringFault = LineText(line) + ": the string " + QuotedText(key) +
                           " holds a NUL character, which a box cannot store";
        CountText(key.size() + FValue.size() + kValueBytes);
        bool replaced = false;
        for (auto& [k, old] : FEntry.Strings)
            if (k == key) {
                WipeString(old);
                old = FValue;
                replaced = true;
            }
        if (!replaced)
            FEntry.Strings.emplace_back(std::move(key), FValue);
        WipeValue();
    }

    void CloseBinary()
    {
        if (Skipping() || FStack.empty() || FStack.back().Kind != xeEntry) {
            WipeValue();
            return;
        }
        const int line = FValueFrame ? FValueFrame->Line : FStack.back().Line;
        TImportAttachment a;
        a.Name = FKey.value_or(std::string());
        if (a.Name.find('\0') != std::string::npos && !FBinaryFault)
            FBinaryFault = LineText(line) + ": the binary's name holds a NUL character, which a box cannot store";
        CountText(a.Name.size() + kValueBytes);
        if (!FReplay && ++FAttachments > kMaxImportAttachments)
            return Stop(LineText(line) + ": more than " + std::to_string(kMaxImportAttachments) +
                        " attachments, the most an import stores");
        const TXmlContent* content = nullptr;
        if (FValueFrame && FValueFrame->Ref) {
            const std::string& ref = *FValueFrame->Ref;
            const auto it = FPool.find(ref);
            if (it != FPool.end())
                content = &it->second;
            else if (!FMetaDone && !FReplay) // the pool may come after the groups
                FPendingRefs.emplace_back(FGroupStack.back(), FNextEntry, line, ref);
            else if (!FBinaryFault)
                FBinaryFault = LineText(line) + ": the binary " + ref + " is not in <Meta><Binaries>";
        } else if (FValueFrame) {
            if (!FReplay && FValueContent) {
                if (FInline.size() <= FInlineAt)
                    FInline.resize(FInlineAt + 1);
                FInline[FInlineAt] = std::move(*FValueContent);
            }
            if (FInlineAt < FInline.size())
                content = &FInline[FInlineAt];
        } else if (!FBinaryFault)
            FBinaryFault = LineText(line) + ": the binary has no <Value>";
        if (content && content->Fault && !FBinaryFault)
            FBinaryFault = LineText(line) + ": " + *content->Fault;
        if (content) {
            a.Content = content->Spooled;
            a.Size = static_cast<int32_t>(std::min<uint64_t>(content->Spooled.Size, std::numeric_limits<int32_t>::max()));
            if (!FReplay)
                Group().AttachmentBytes += content->Spooled.Size;
        }
        FEntry.Binaries.push_back(std::move(a));
        WipeValue();
    }

    void CloseEntry()
    {
        const uint32_t index = FNextEntry++;
        if (!FReplay) {
            TXmlGroup& g = Group();
            ++g.Entries;
            g.WithFiles = g.WithFiles || !FEntry.Binaries.empty();
            if (FStringFault || FBinaryFault)
                NoteError(FGroupStack.back(), index, FStringFault ? *FStringFault : *FBinaryFault);
            FEntry.Wipe();
            return;
        }
        if (Skipping()) {
            FEntry.Wipe();
            return;
        }
        if (FStringFault || FBinaryFault)
            RaiseFileError(tfFileFault, FInput, "the file changed while it was read");
        TXmlGroup& g = Group();
        TImportEntry e = Convert(FEntry, FEntryLine, g);
        FEntry.Wipe();
        e.Spool = FSpool.get();
        // Entries are stored group by group, a group's own before its subgroups'; a file that
        // nests them otherwise has its later ones wait on disk (in the spool) until their turn.
        const uint32_t rank = g.FirstRank + g.Seen++;
        if (rank != FNextRank) {
            FWaiting.emplace(rank, SpillEntry(e));
            return;
        }
        TakeNext(e);
        for (auto it = FWaiting.find(FNextRank); it != FWaiting.end(); it = FWaiting.find(FNextRank)) {
            TImportEntry waiting = UnspillEntry(it->second);
            FWaiting.erase(it);
            TakeNext(waiting);
        }
    }

    void TakeNext(TImportEntry& E)
    {
        ++FStored;
        ++FNextRank;
        (*FTake)(E);
    }

    // ---- entries waiting for their turn ----

    static void PutNumber(std::string& Out, uint64_t N)
    {
        for (int i = 0; i < 8; ++i)
            Out += static_cast<char>(N >> (8 * i));
    }
    static void PutText(std::string& Out, std::string_view Text)
    {
        PutNumber(Out, Text.size());
        AppendWiped(Out, Text);
    }

    TSpooledContent SpillEntry(const TImportEntry& E)
    {
        std::string out;
        PutNumber(out, static_cast<uint64_t>(E.Kind));
        PutNumber(out, static_cast<uint64_t>(E.Folder.Category));
        PutNumber(out, static_cast<uint64_t>(static_cast<int64_t>(E.Folder.Index)));
        for (const std::string_view t :
             {std::string_view(E.Source), std::string_view(E.How), std::string_view(E.Web.Caption),
              std::string_view(E.Web.UserName), E.Web.Password.str(), std::string_view(E.Web.Hyperlink),
              std::string_view(E.Web.Email), std::string_view(E.Web.Comments), std::string_view(E.Bank.BankName),
              std::string_view(E.Bank.AccType), std::string_view(E.Bank.UserName), std::string_view(E.Bank.Account),
              E.Bank.Password.str(), std::string_view(E.Bank.Comments), std::string_view(E.Note.Caption),
              std::string_view(E.Note.Comments)})
            PutText(out, t);
        PutNumber(out, E.Extra.size());
        for (const auto& [label, value] : E.Extra) {
            PutText(out, label);
            PutText(out, value);
        }
        PutNumber(out, E.Otp ? 1 + E.Otp->Bare : 0);
        if (E.Otp) {
            PutText(out, E.Otp->Label);
            PutText(out, E.Otp->Value.str());
        }
        PutNumber(out, E.Attachments.size());
        for (const TImportAttachment& a : E.Attachments) {
            PutText(out, a.Name);
            PutNumber(out, static_cast<uint64_t>(a.Size));
            PutNumber(out, a.Content.At);
            PutNumber(out, a.Content.Size);
        }
        FSpool->Begin();
        FSpool->Append(out);
        WipeString(out);
        return FSpool->End();
    }

    TImportEntry UnspillEntry(const TSpooledContent& At) const
    {
        TMemoryStream bytes;
        FSpool->Load(At, bytes);
        const auto* p = bytes.Memory();
        std::size_t pos = 0;
        const auto number = [&] {
            uint64_t n = 0;
            for (int i = 0; i < 8; ++i)
                n |= uint64_t(p[pos++]) << (8 * i);
            return n;
        };
        const auto text = [&] {
            const std::size_t n = static_cast<std::size_t>(number());
            std::string t(reinterpret_cast<const char*>(p + pos), n);
            pos += n;
            return t;
        };
        TImportEntry e;
        e.Kind = static_cast<TZembraType>(number());
        e.Folder.Category = static_cast<int32_t>(number());
        e.Folder.Index = static_cast<int32_t>(static_cast<int64_t>(number()));
        e.Source = text();
        e.How = text();
        e.Web.Caption = text();
        e.Web.UserName = text();
        e.Web.Password = text();
        e.Web.Hyperlink = text();
        e.Web.Email = text();
        e.Web.Comments = text();
        e.Bank.BankName = text();
        e.Bank.AccType = text();
        e.Bank.UserName = text();
        e.Bank.Account = text();
        e.Bank.Password = text();
        e.Bank.Comments = text();
        e.Note.Caption = text();
        e.Note.Comments = text();
        for (uint64_t n = number(); n > 0; --n) {
            std::string label = text();
            e.Extra.emplace_back(std::move(label), text());
        }
        if (const uint64_t otp = number(); otp > 0) {
            std::string label = text();
            e.Otp = TImportOtp{std::move(label), text(), otp == 2};
        }
        for (uint64_t n = number(); n > 0; --n) {
            TImportAttachment a;
            a.Name = text();
            a.Size = static_cast<int32_t>(number());
            a.Content.At = number();
            a.Content.Size = number();
            e.Attachments.push_back(std::move(a));
        }
        e.Spool = FSpool.get();
        return e;
    }

    void NoteError(int Group, uint32_t Entry, const std::string& What)
    {
        auto& error = FGroups[static_cast<std::size_t>(Group)].Error;
        if (!error || Entry < error->first)
            error.emplace(Entry, What);
    }

    void NoteMetaError(int Line, const std::string& What)
    {
        if (!FMetaError)
            FMetaError = LineText(Line) + ": " + What;
    }

    void WipeText()
    {
        ClearWiped(FText);
    }

    void WipeValue()
    {
        ClearWiped(FValue);
        FValueFrame.reset();
        FValueContent.reset();
    }

    // ---- after the check: the tree as the file nests it ----

    // Entries in Group and every group below it.
    std::size_t CountEntries(int Group) const
    {
        std::size_t n = 0;
        std::vector<int> pending{Group};
        while (!pending.empty()) {
            const TXmlGroup& g = FGroups[static_cast<std::size_t>(pending.back())];
            pending.pop_back();
            n += g.Entries;
            pending.insert(pending.end(), g.Children.begin(), g.Children.end());
        }
        return n;
    }

    // The same path below <通用数据> as Folder (an index in Data.Folders, -1 for a category),
    // made once per folder.
    int32_t FilesFolderOf(int32_t Folder, TImportData& Data, std::map<int32_t, int32_t>& Made) const
    {
        if (Folder < 0)
            return -1;
        if (const auto it = Made.find(Folder); it != Made.end())
            return it->second;
        std::vector<int32_t> chain; // Folder and its parents not yet mirrored
        for (int32_t f = Folder; f >= 0 && !Made.count(f); f = Data.Folders[static_cast<std::size_t>(f)].Parent)
            chain.push_back(f);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const TImportFolder& original = Data.Folders[static_cast<std::size_t>(*it)];
            TImportFolder f;
            f.Category = 3;
            f.Parent = original.Parent < 0 ? -1 : Made.at(original.Parent);
            f.Name = original.Name;
            Made[*it] = static_cast<int32_t>(Data.Folders.size());
            Data.Folders.push_back(std::move(f));
        }
        return Made.at(Folder);
    }

    // Every group that is stored, depth first: its category, folder and label, the folders in
    // Data (parents first), the notices; answers the entries stored.
    std::size_t Walk(TImportData& Data)
    {
        const bool recycling = FRecycleEnabled && !FRecycleUuid.empty() &&
                               FRecycleUuid.find_first_not_of("A=") != std::string::npos;
        std::vector<int> levels; // of each folder in Data.Folders
        std::map<int32_t, int32_t> files;
        uint64_t attachmentBytes = 0;
        std::size_t count = 0;
        // A group with where its parent put it: category, folder, and whether the parent is a
        // top group, whose child groups of our categories' names are those categories.
        struct TPending {
            int Group;
            int32_t Category, Folder;
            bool ParentTop, Top;
        };
        std::vector<TPending> pending;
        for (auto it = FTopGroups.rbegin(); it != FTopGroups.rend(); ++it)
            pending.push_back({*it, 0, -1, false, true});
        while (!pending.empty()) {
            const TPending p = pending.back();
            pending.pop_back();
            TXmlGroup& g = FGroups[static_cast<std::size_t>(p.Group)];
            int32_t category = p.Category, folder = p.Folder;
            if (!p.Top) {
                if (recycling && g.Uuid == FRecycleUuid) {
                    Data.Notices.push_back("the recycle bin (group " + QuotedText(g.Name) + ", " +
                                           std::to_string(CountEntries(p.Group)) + " entries) was left out");
                    continue;
                }
                if (p.ParentTop && p.Category == 0 && CategoryOfName(g.Name) != 0)
                    category = CategoryOfName(g.Name);
                else {
                    std::string name = g.Name;
                    if (name.empty()) {
                        name = "(unnamed)";
                        Data.Notices.push_back("a group without a name (" + LineText(g.Line) +
                                               ") became the folder \"(unnamed)\"");
                    }
                    const int level = (folder < 0 ? 1 : levels[static_cast<std::size_t>(folder)]) + 1;
                    TImportFolder f;
                    f.Category = category == 0 ? 1 : category;
                    f.Parent = folder;
                    f.Name = std::move(name);
                    if (level > kMaxFolderLevel)
                        Fail(g.Line, "the group " + QuotedText(ImportFolderPath(Data.Folders, folder) + "/" + f.Name) +
                                         " would be a folder at level " + std::to_string(level) + ": " +
                                         FolderLevelRule());
                    folder = static_cast<int32_t>(Data.Folders.size());
                    Data.Folders.push_back(std::move(f));
                    levels.resize(Data.Folders.size());
                    levels.back() = level;
                }
            }
            if (g.Error)
                RaiseFileError(tfRejected, FInput, g.Error->second);
            g.Skipped = false;
            g.Category = category;
            g.Folder = folder;
            if (g.WithFiles && category != 3) {
                g.FilesFolder = FilesFolderOf(folder, Data, files);
                levels.resize(Data.Folders.size());
            }
            g.Label = folder < 0 ? std::string("the root group")
                                 : "group " + QuotedText(ImportFolderPath(Data.Folders, folder).substr(
                                                  CategoryName(Data.Folders[static_cast<std::size_t>(folder)].Category).size() + 1));
            g.FirstRank = static_cast<uint32_t>(count);
            count += g.Entries;
            FHistory += g.History;
            attachmentBytes += g.AttachmentBytes;
            if (attachmentBytes > static_cast<uint64_t>(FLimits.AttachmentBytes))
                Fail(g.Line, "the attachments take more than " + std::to_string(FLimits.AttachmentBytes) +
                                 " bytes together, the most an import stores");
            for (auto it = g.Children.rbegin(); it != g.Children.rend(); ++it)
                pending.push_back({*it, category, folder, p.Top, false});
        }
        return count;
    }

    static std::string Labels(const std::vector<TLabelledLine>& Extra)
    {
        std::string s;
        for (const auto& [label, value] : Extra)
            s += (s.empty() ? "" : ", ") + label;
        return s;
    }

    TImportEntry Convert(TXmlEntryData& D, int Line, const TXmlGroup& G) const
    {
        TImportEntry e;
        const std::string title = D.Take(kTitle);
        e.Source = LineText(Line);
        if (std::string otp = D.Take(kOtp); !otp.empty())
            e.Otp = TImportOtp{kOtp, std::move(otp), false};
        if (!D.Tags.empty())
            D.Strings.emplace_back("Tags", std::move(D.Tags));
        const int32_t category = G.Category;

        if (!D.Binaries.empty() && category != 3) {
            // A general entry is the only kind that keeps files.
            e.Kind = ztCommItem;
            e.Note.Caption = title;
            e.Note.Comments = D.Take(kNotes);
            for (const char* key : {kUserName, kPassword, kURL}) {
                std::string v = D.Take(key);
                if (!v.empty())
                    e.Extra.emplace_back(key, std::move(v));
            }
            D.MoveRestTo(e.Extra);
            e.Attachments = std::move(D.Binaries);
            e.Folder = {3, G.FilesFolder, {}};
            e.How = std::string(category == 0 ? "foreign entry" : "entry") + " with " +
                    std::to_string(e.Attachments.size()) + " attachments from " + G.Label +
                    ": a general entry, so no file is lost" +
                    (e.Extra.empty() ? "" : "; " + Labels(e.Extra) + " as labelled lines in the body");
            return e;
        }
        switch (category) {
        case 2:
            e.Kind = ztBankItem;
            e.Bank.BankName = title;
            e.Bank.UserName = D.Take(kUserName);
            e.Bank.Password = D.Take(kPassword);
            e.Bank.Comments = D.Take(kNotes);
            e.Bank.AccType = D.Take(std::string(kLabelAccType));
            e.Bank.Account = D.Take(std::string(kLabelAccount));
            break;
        case 3:
            e.Kind = ztCommItem;
            e.Note.Caption = title;
            e.Note.Comments = D.Take(kNotes);
            e.Attachments = std::move(D.Binaries);
            break;
        default:
            e.Kind = ztNetItem;
            e.Web.Caption = title;
            e.Web.UserName = D.Take(kUserName);
            e.Web.Password = D.Take(kPassword);
            e.Web.Hyperlink = D.Take(kURL);
            e.Web.Comments = D.Take(kNotes);
            e.Web.Email = D.Take(std::string(kLabelEmail));
            break;
        }
        D.MoveRestTo(e.Extra);
        const std::string where = e.Kind == ztCommItem ? "body" : "comments";
        if (category == 0)
            e.How = "foreign entry from " + G.Label + ": a web entry" +
                    (e.Extra.empty() ? "" : "; " + Labels(e.Extra) + " as labelled lines in the comments");
        else if (!e.Extra.empty())
            e.How = Labels(e.Extra) + " as labelled lines in the " + where;
        e.Folder = {category == 0 ? 1 : category, G.Folder, {}};
        return e;
    }

    bool FReplay = false;
    XML_Parser FParser = nullptr;
    std::optional<std::string> FDocumentError, FMetaError;
    std::exception_ptr FFailure;

    // The element being read.
    std::vector<TXmlFrame> FStack;
    std::size_t FCollect = 0; // the most text the element may hold; 0: its text is not kept
    std::string FText;
    std::optional<TXmlContentReader> FContent; // an attachment's content being decoded
    std::optional<std::string> FKey;
    std::string FValue;
    std::optional<TXmlFrame> FValueFrame;
    std::optional<TXmlContent> FValueContent;
    TXmlEntryData FEntry;
    int FEntryLine = 0;
    std::optional<std::string> FStringFault, FBinaryFault;
    std::vector<int> FGroupStack;
    int FNextGroup = 0;
    uint32_t FNextEntry = 0;
    std::size_t FNextInline = 0, FInlineAt = 0;
    std::size_t FContentDepth = 0; // of the element whose text FContent decodes
    std::size_t FAttachments = 0;  // binaries met by the check
    bool FStopped = false;

    // What the check keeps.
    int FFileLine = 1, FRootLine = 0;
    std::vector<int> FTopGroups;
    std::vector<TXmlGroup> FGroups;
    std::map<std::string, TXmlContent> FPool; // by ID
    std::vector<TXmlContent> FInline;         // in the order of the file
    bool FMetaDone = false;
    std::vector<std::tuple<int, uint32_t, int, std::string>> FPendingRefs;
    std::string FRecycleUuid;
    bool FRecycleEnabled = true;
    std::size_t FHistory = 0;
    std::vector<TImportFolder> FFolders;
    std::size_t FCount = 0;

    // The replay.
    const TImportTake* FTake = nullptr;
    std::size_t FStored = 0;
    uint32_t FNextRank = 0;
    std::map<uint32_t, TSpooledContent> FWaiting; // entries spilled until their turn, by rank
};

} // namespace

void WriteKeePassXmlExport(const TBoxSnapshot& Snap, TSecretText& Out, std::vector<std::string>& Warnings)
{
    TXmlExporter(Snap, Warnings).Write(Out);
}

std::unique_ptr<TImportReader> NewKeePassXmlReader(const std::string& InputName, const TImportLimits& Limits,
                                                   const std::string& SpoolBeside)
{
    return std::make_unique<TXmlImporter>(InputName, Limits, SpoolBeside);
}

TImportData ReadKeePassXmlImport(std::string& Text, const std::string& InputName)
{
    return ReadImportText("keepass-xml", Text, InputName);
}
