// Stores checked import data in the open box: folders found by path or created, entries filed
// last in their folders (in file order, or by the file's sort codes), attachments stored with
// their notes, one content in memory at a time. Text the box cuts to its field widths is cut at
// a character boundary, reported (entry and field) and kept whole in the comments. Reports what
// went where, every text from the input escaped for the terminal. A preview walks the same way
// without writing anything, so its counts and reports are those the storing will give.
#pragma once

#include "boxdata/DbFileMgr.h"
#include "transfer/FolderTree.h"
#include "transfer/TransferData.h"

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

// Each warning counts once, in FieldsCut or in TextsAltered.
struct TImportCounts {
    std::size_t Web = 0, Bank = 0, Notes = 0, Attachments = 0;
    std::size_t FoldersCreated = 0, FoldersReused = 0, FieldsCut = 0, TextsAltered = 0;
    std::size_t OtpWarnings = 0; // one-time settings that cannot be used, or one of several (kept in the comments)
};

// One line of report, without its line break.
using TImportLineProc = std::function<void(const std::string& Line)>;

class TImportWriter {
public:
    // Line gets the mapping (what went where), Warning the cut and altered fields; either may be
    // empty. With Preview nothing is written to Box: folders it would make get ids of their own
    // above those of the box, and attachments are counted, not read. Raises what reading the
    // box's folders raises.
    TImportWriter(TDbFileMgr& Box, TImportLineProc Line, TImportLineProc Warning, bool Preview = false);

    // Call inside the box's update bracket: the folders first, then each entry. Raise what the
    // box raises, and ETransferError (code 1) for a folder deeper than a box allows.
    void WriteFolders(const std::vector<TImportFolder>& Folders);
    void Store(TImportEntry& Entry);
    // A preview only, for an entry read before the input's folders are known: Store's part that
    // does not depend on them. A path below a category (Folder.Index -1) is made as Store makes it;
    // a listed folder is left alone, since a preview reports no entry's folder or sort code. Its
    // fields are fitted and it is counted. Raises as Store.
    void Peek(TImportEntry& Entry);
    const TImportCounts& Counts() const { return FCounts; }

private:
    struct TFitted {
        std::string Text; // as the box will read it back
        std::size_t Bytes = 0;
        bool Cut = false;
        bool Altered = false; // characters code page 936 lacks became "?"
    };
    struct TFolder {
        int32_t Parent = 0;
        std::string Name; // as stored
        int Level = 0;
    };
    static TFitted Fit(const std::string& Text, std::size_t MaxBytes);
    // The entry as messages name it ("web entry "Title" (line 12)"), made when the first message
    // needs it: most entries need none, and naming costs more than fitting their fields.
    class TWho {
    public:
        explicit TWho(const TImportEntry& Entry) : FEntry(Entry) {}
        const std::string& Text() const;

    private:
        const TImportEntry& FEntry;
        mutable std::string FText;
    };

    // Fits the entry's fields and its comments or body, as stored.
    void FitEntry(TImportEntry& Entry, const TWho& Who);
    void Count(const TImportEntry& Entry);
    int32_t Folder(const TImportFolderRef& Ref);
    int32_t Child(int32_t Parent, const std::string& Name, std::optional<int32_t> SortCode);
    // Names from the category down; made when first asked, since a box may nest deeply.
    const std::string& PathOf(int32_t ID);
    int32_t SortCodeFor(TZembraType Kind, int32_t FolderID, std::optional<int32_t> Relative);
    // Fits Field in place; a cut field's full text goes to Extra.
    void FitField(std::string& Field, int Size, const char* Label, const TWho& Who,
                  std::vector<TLabelledLine>& Extra);
    void FitSecret(TSecretString& Field, int Size, const char* Label, const TWho& Who,
                   std::vector<TLabelledLine>& Extra);
    void CheckComments(const std::string& Text, const char* Label, const TWho& Who);
    template <class... TParts>
    static void Report(const TImportLineProc& To, const TParts&... Parts)
    {
        if (!To)
            return;
        std::ostringstream line;
        (line << ... << Parts);
        To(line.str());
    }

    TDbFileMgr& FBox;
    TImportLineProc FLine;
    TImportLineProc FWarning;
    bool FPreview;
    int32_t FPreviewID = 0; // the last id a preview gave
    std::map<int32_t, TFolder> FFolders;                          // every folder of the box, by id
    std::map<std::pair<int32_t, std::string>, int32_t> FChildren; // (parent, stored name) -> id
    std::map<int32_t, int32_t> FLastChildSort;                    // parent -> largest child code
    std::map<int32_t, std::string> FPaths;                        // folders the import printed
    std::vector<int32_t> FListed;                                  // ids of the input's folders
    std::set<int32_t> FMade, FReused; // folders this import made, and those of the box it used
    std::map<std::pair<int, int32_t>, int64_t> FBaseSort, FLastSort; // (kind, folder)
    TImportCounts FCounts;
};
