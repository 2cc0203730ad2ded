/*
 * Turns the entries of a checked import into box records, or, in preview, counts and reports what
 * it would make without writing. The constructor copies the box's folder tree into maps: each
 * folder with its parent, name and level; a child's id by (parent, fitted name); and the highest
 * sort code under each parent. FPreviewID starts at the highest existing id, so ids made up in a
 * preview never match a real one. WriteFolders has to come first, because it makes the listed
 * folders and fills FListed, which Folder uses for references with an Index. Store resolves the
 * folder, fits fields to their widths, picks a sort code, adds the record and its attachments, and
 * counts them. Peek fits and counts only. FCounts collects all of it across calls.
 */
#include "transfer/ImportWriter.h"

#include "boxdata/BoxRules.h"
#include "boxdata/FieldText.h"
#include "boxdata/StoredRecords.h"
#include "transfer/ImportLimits.h"
#include "transfer/ImportOtp.h"
#include "transfer/TransferError.h"
#include "transfer/EntryRef.h"
#include "transfer/PrintableText.h"
#include "dataproc/AnsiText.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <limits>

namespace {

std::size_t Limit(int FieldSize)
{
    // The stored text takes at most Size - 1 bytes; for a Size of 64, that is 63.
    return static_cast<std::size_t>(FieldSize - 1);
}

int32_t ClampSort(int64_t V)
{
    // Clamps before narrowing, so the cast never wraps. For example, 2147483650 becomes
    // 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(V, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::string Quoted(const std::string& Text)
{
    return Printable(QuotedText(Text));
}

} // namespace

TImportWriter::TImportWriter(TDbFileMgr& Box, TImportLineProc Line, TImportLineProc Warning, bool Preview)
    : FBox(Box), FLine(std::move(Line)), FWarning(std::move(Warning)), FPreview(Preview)
{
    const TFolderTree tree(Box);
    for (const int32_t id : tree.AllFolders()) {
        // Preview ids are made by incrementing past the highest id the box already holds.
        FPreviewID = std::max(FPreviewID, id);
        const TZembraFolder* f = tree.Find(id);
        FFolders[id] = {f->ParentID, f->Name, tree.Level(id)};
        FChildren.emplace(std::make_pair(f->ParentID, f->Name), id); // the first in sibling order wins
        // Holds the highest sort code under each parent. A new folder without its own code goes 10
        // past it.
        auto& last = FLastChildSort[f->ParentID];
        last = std::max(last, f->SortCode);
    }
}

const std::string& TImportWriter::TWho::Text() const
{
    // Built only when a warning first needs it, then cached.
    if (FText.empty())
        FText = std::string(KindName(FEntry.Kind)) + " entry " + Quoted(FEntry.Caption()) +
                (FEntry.Source.empty() ? "" : " (" + FEntry.Source + ")");
    return FText;
}

TImportWriter::TFitted TImportWriter::Fit(const std::string& Text, std::size_t MaxBytes)
{
    TFitted f;
    // Plain ASCII (most of what imports carry) is stored byte for byte in code page 936: no
    // conversion needed to know its size or where it is cut.
    if (std::all_of(Text.begin(), Text.end(), [](char c) { return c > 0 && c < 0x7F; })) {
        f.Bytes = Text.size();
        f.Cut = f.Bytes > MaxBytes;
        f.Text = f.Cut ? Text.substr(0, MaxBytes) : Text;
        return f;
    }
    // FitText returns the converted text cut to MaxBytes, and fills Bytes with the size the whole
    // text takes in the box.
    f.Text = FitText(Text, MaxBytes, f.Bytes);
    f.Cut = f.Bytes > MaxBytes;
    // Altered is set when the kept text differs from the start of the input (a character was
    // replaced), or when nothing was cut but the lengths still differ.
    f.Altered = Text.compare(0, f.Text.size(), f.Text) != 0 || (!f.Cut && f.Text.size() != Text.size());
    return f;
}

const std::string& TImportWriter::PathOf(int32_t ID)
{
    if (const auto it = FPaths.find(ID); it != FPaths.end())
        return it->second;
    std::vector<const std::string*> names;
    // Walks the parent links upward. The bound on names stops a cycle in the links from looping
    // forever. An id absent from FFolders, such as a category, adds nothing to the path.
    for (auto it = FFolders.find(ID); it != FFolders.end() && names.size() <= FFolders.size();
         it = FFolders.find(it->second.Parent))
        names.push_back(&it->second.Name);
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += (path.empty() ? "" : "/") + **it;
    return FPaths[ID] = path;
}

int32_t TImportWriter::Child(int32_t Parent, const std::string& Name, std::optional<int32_t> SortCode)
{
    TFitted name = Fit(Name, Limit(FolderRec::kName.Size));
    // The key uses the fitted name, so two names that cut to the same text resolve to one folder.
    const auto key = std::make_pair(Parent, name.Text);
    if (const auto it = FChildren.find(key); it != FChildren.end()) {
        // Each folder the box had counts once, however the input reaches it (listed or by path).
        if (!FMade.count(it->second) && FReused.insert(it->second).second)
            ++FCounts.FoldersReused;
        return it->second;
    }
    // The readers refuse deeper trees before the box is opened; this holds for every caller.
    const auto parent = FFolders.find(Parent);
    const int level = (parent == FFolders.end() ? 0 : parent->second.Level) + 1;
    // Messages use the name as read, not the fitted one.
    const std::string path = PathOf(Parent) + "/" + Name;
    if (level > kMaxFolderLevel)
        throw ETransferError(tfRejected, "the folder " + QuotedText(path) + " would be at level " + std::to_string(level) +
                                        ": " + FolderLevelRule());
    if (FCounts.FoldersCreated >= kMaxImportFolders)
        throw ETransferError(tfRejected, "more than " + std::to_string(kMaxImportFolders) +
                                        " folders to make, the most an import makes (at " + QuotedText(path) + ")");
    TZembraFolder f;
    f.ParentID = Parent;
    f.Name = name.Text;
    auto lastIt = FLastChildSort.find(Parent);
    // An explicit SortCode wins. Otherwise the code is 10 past the last sibling, or 10 for a first
    // child: a last sibling at 30 gives 40.
    f.SortCode = SortCode ? *SortCode : (lastIt == FLastChildSort.end() ? 10 : ClampSort(int64_t(lastIt->second) + 10));
    int32_t id = 0;
    if (FPreview)
        id = ++FPreviewID;
    else
        FBox.AddFolder(f, id);
    FChildren.emplace(key, id);
    FMade.insert(id);
    FFolders[id] = {Parent, name.Text, level};
    // Keeping the maximum means a listed folder with a low explicit code never lowers where later
    // siblings go.
    FLastChildSort[Parent] = lastIt == FLastChildSort.end() ? f.SortCode : std::max(lastIt->second, f.SortCode);
    ++FCounts.FoldersCreated;
    if (FLine)
        Report(FLine, "created folder ", id, "  ", Printable(PathOf(id)));
    if (name.Cut)
        Report(FWarning, "folder ", Quoted(path), ": the name takes ", name.Bytes, " bytes in the box, ",
               Limit(FolderRec::kName.Size), " fit; it is stored as ", Quoted(name.Text));
    else if (name.Altered)
        Report(FWarning, "folder ", Quoted(path), ": characters that a box cannot store (code page 936) became \"?\"");
    FCounts.FieldsCut += name.Cut;
    FCounts.TextsAltered += name.Altered;
    return id;
}

int32_t TImportWriter::Folder(const TImportFolderRef& Ref)
{
    // With an Index, the path starts at a folder that WriteFolders made; .at throws when that list
    // does not reach the index. Without one, it starts at the category id.
    int32_t id = Ref.Index >= 0 ? FListed.at(static_cast<std::size_t>(Ref.Index)) : Ref.Category;
    for (const std::string& name : Ref.Names)
        id = Child(id, name, std::nullopt);
    return id;
}

int32_t TImportWriter::SortCodeFor(TZembraType Kind, int32_t FolderID, std::optional<int32_t> Relative)
{
    const auto key = std::make_pair(static_cast<int>(Kind), FolderID);
    auto base = FBaseSort.find(key);
    // The base is fetched once per kind and folder, as the highest code already there, and the
    // running last code starts from it.
    if (base == FBaseSort.end()) {
        // After what the folder held before the import.
        const int32_t max = Kind == ztNetItem    ? FBox.GetNetMaxSortCode(FolderID)
                            : Kind == ztBankItem ? FBox.GetBankMaxSortCode(FolderID)
                                                 : FBox.GetCommMaxSortCode(FolderID);
        base = FBaseSort.emplace(key, max).first;
        FLastSort[key] = max;
    }
    int64_t& last = FLastSort[key];
    // Relative codes are offsets from the base; others go 10 past the highest so far. With base
    // 50, a relative code of 3 gives 53, and the next entry without one gives 63.
    const int64_t code = Relative ? base->second + *Relative : last + 10;
    last = std::max(last, code);
    return ClampSort(code);
}

void TImportWriter::FitField(std::string& Field, int Size, const char* Label, const TWho& Who,
                             std::vector<TLabelledLine>& Extra)
{
    TFitted f = Fit(Field, Limit(Size));
    if (f.Cut) {
        Report(FWarning, Who.Text(), ": ", Label, " takes ", f.Bytes, " bytes in the box, ", Limit(Size),
               " fit; the full text is in the comments");
        ++FCounts.FieldsCut;
        // The full text is saved before Field is overwritten with the cut text, so the comments
        // keep everything that was dropped.
        Extra.emplace_back(Label, Field);
        Field = std::move(f.Text);
    } else if (f.Altered) {
        Report(FWarning, Who.Text(), ": ", Label, " has characters that a box cannot store (code page 936); they became \"?\"");
        ++FCounts.TextsAltered;
    }
}

void TImportWriter::FitSecret(TSecretString& Field, int Size, const char* Label, const TWho& Who,
                              std::vector<TLabelledLine>& Extra)
{
    // Copies the secret into a plain string for fitting, then puts the fitted text back.
    std::string value(Field.str());
    FitField(value, Size, Label, Who, Extra);
    Field = TSecretString(std::move(value));
}

void TImportWriter::CheckComments(const std::string& Text, const char* Label, const TWho& Who)
{
    // With no size limit, Fit never cuts, so only a replaced character counts here.
    if (Fit(Text, std::numeric_limits<std::size_t>::max()).Altered) {
        // Labels are "comments" (plural) or "body".
        Report(FWarning, Who.Text(), ": the ", Label, std::string_view(Label) == "comments" ? " have" : " has",
               " characters that a box cannot store (code page 936); they became \"?\"");
        ++FCounts.TextsAltered;
    }
}

void TImportWriter::FitEntry(TImportEntry& E, const TWho& Who)
{
    // The one-time setting is chosen from the texts as read, and put first once the comments are
    // complete.
    for (const std::string& w : TakeImportOtp(E)) {
        Report(FWarning, Who.Text(), ": ", w);
        ++FCounts.OtpWarnings;
    }
    std::vector<TLabelledLine> full; // full texts of cut fields
    switch (E.Kind) {
    case ztNetItem: {
        TZmbNetItem& w = E.Web;
        FitField(w.Caption, NetItemRec::kCaption.Size, "Title", Who, full);
        FitField(w.UserName, NetItemRec::kUserName.Size, "User", Who, full);
        FitSecret(w.Password, NetItemRec::kPassword.Size, std::string(kLabelPassword).c_str(), Who, full);
        FitField(w.Hyperlink, NetItemRec::kHyperlink.Size, "Link", Who, full);
        FitField(w.Email, NetItemRec::kEmail.Size, std::string(kLabelEmail).c_str(), Who, full);
        // The reader's own extra lines come before the full texts of the cut fields.
        full.insert(full.begin(), E.Extra.begin(), E.Extra.end());
        w.Comments = AppendLabelled(std::move(w.Comments), full);
        PutImportOtp(E, w.Comments);
        CheckComments(w.Comments, "comments", Who);
        break;
    }
    case ztBankItem: {
        TZmbBankItem& b = E.Bank;
        FitField(b.BankName, BankItemRec::kBankName.Size, "Bank", Who, full);
        FitField(b.AccType, BankItemRec::kAccType.Size, std::string(kLabelAccType).c_str(), Who, full);
        FitField(b.Account, BankItemRec::kAccount.Size, std::string(kLabelAccount).c_str(), Who, full);
        FitField(b.UserName, BankItemRec::kUserName.Size, "Holder", Who, full);
        FitSecret(b.Password, BankItemRec::kPassword.Size, std::string(kLabelPassword).c_str(), Who, full);
        full.insert(full.begin(), E.Extra.begin(), E.Extra.end());
        b.Comments = AppendLabelled(std::move(b.Comments), full);
        PutImportOtp(E, b.Comments);
        CheckComments(b.Comments, "comments", Who);
        break;
    }
    default: {
        TZmbCommItem& n = E.Note;
        FitField(n.Caption, CommItemRec::kCaption.Size, "Title", Who, full);
        // The name itself is left as read here. Only a warning is given, and when the name is cut
        // its full text goes into the body.
        for (TImportAttachment& a : E.Attachments) {
            TFitted name = Fit(a.Name, Limit(AttachRec::kName.Size));
            if (name.Cut) {
                Report(FWarning, Who.Text(), ": the attachment name ", Quoted(a.Name), " takes ", name.Bytes,
                       " bytes in the box, ", Limit(AttachRec::kName.Size), " fit; the full name is in the body");
                ++FCounts.FieldsCut;
                full.emplace_back("Attachment", a.Name);
            } else if (name.Altered) {
                Report(FWarning, Who.Text(), ": the attachment name ", Quoted(a.Name),
                       " has characters that a box cannot store (code page 936); they became \"?\"");
                ++FCounts.TextsAltered;
            }
        }
        full.insert(full.begin(), E.Extra.begin(), E.Extra.end());
        n.Comments = AppendLabelled(std::move(n.Comments), full);
        PutImportOtp(E, n.Comments);
        CheckComments(n.Comments, "body", Who);
        break;
    }
    }
}

void TImportWriter::Count(const TImportEntry& E)
{
    switch (E.Kind) {
    case ztNetItem:
        ++FCounts.Web;
        break;
    case ztBankItem:
        ++FCounts.Bank;
        break;
    default:
        ++FCounts.Notes;
        FCounts.Attachments += E.Attachments.size();
        break;
    }
}

void TImportWriter::Store(TImportEntry& E)
{
    // The folder is resolved before fitting, so a refused folder stops the entry before anything
    // else is done.
    const int32_t folder = Folder(E.Folder);
    FitEntry(E, TWho(E));
    int32_t id = 0;
    switch (E.Kind) {
    case ztNetItem:
        E.Web.FolderID = folder;
        E.Web.SortCode = SortCodeFor(ztNetItem, folder, E.SortCode);
        if (!FPreview)
            FBox.AddNetItem(E.Web, id);
        break;
    case ztBankItem:
        E.Bank.FolderID = folder;
        E.Bank.SortCode = SortCodeFor(ztBankItem, folder, E.SortCode);
        if (!FPreview)
            FBox.AddBankItem(E.Bank, id);
        break;
    default: {
        TZmbCommItem& n = E.Note;
        n.FolderID = folder;
        n.SortCode = SortCodeFor(ztCommItem, folder, E.SortCode);
        if (!FPreview)
            FBox.AddCommItem(n, id);
        // A spooled content goes from the spool into the box a piece at a time, never whole.
        for (const TImportAttachment& a : E.Attachments) {
            // A preview stores no attachment content at all.
            if (FPreview)
                break;
            TAttachData header;
            header.Name = a.Name;
            header.Size = a.Size;
            header.OwnerID = id;
            int32_t attachId = 0;
            // With a spool, the content is read from it in pieces at an offset that advances.
            // Without one, it comes from the bytes the entry holds in memory.
            if (E.Spool != nullptr) {
                const TAttachmentSpool* spool = E.Spool;
                uint64_t at = 0;
                TBlobInput content;
                content.Size = static_cast<int64_t>(a.Content.Size);
                content.Read = [&](uint8_t* Buffer, int64_t Count) {
                    const std::size_t n = spool->ReadAt(a.Content, at, Buffer, static_cast<std::size_t>(Count));
                    at += n;
                    return static_cast<int64_t>(n);
                };
                FBox.AddAttachment(header, content, attachId);
            } else {
                TMemoryStream content;
                content.Write(a.Bin.str().data(), static_cast<int64_t>(a.Bin.size()));
                FBox.AddAttachment(header, content, attachId);
            }
        }
        break;
    }
    }
    // Counting after the box calls means an entry the box refused is not counted.
    Count(E);
    if (!FLine)
        return;
    std::string line = FormatEntryRef(E.Kind, id) + "  " + Printable(PathOf(folder)) + "  " + Printable(E.Caption());
    if (!E.Attachments.empty())
        line += "  [" + std::to_string(E.Attachments.size()) +
                (E.Attachments.size() == 1 ? " attachment]" : " attachments]");
    FLine(line);
    if (!E.How.empty())
        FLine("    " + Printable(E.How));
}

void TImportWriter::Peek(TImportEntry& E)
{
    // References into listed folders are skipped, because FListed is filled only when WriteFolders
    // runs. Paths that start at a category can be made now.
    if (E.Folder.Index < 0 && !E.Folder.Names.empty())
        Folder(E.Folder);
    FitEntry(E, TWho(E));
    Count(E);
}

void TImportWriter::WriteFolders(const std::vector<TImportFolder>& Folders)
{
    // Clearing FListed makes Parent index this list alone. A parent has to come before its
    // children here, or .at throws.
    FListed.clear();
    for (const TImportFolder& f : Folders) {
        const int32_t parent = f.Parent < 0 ? f.Category : FListed.at(static_cast<std::size_t>(f.Parent));
        FListed.push_back(Child(parent, f.Name, f.SortCode));
    }
}
