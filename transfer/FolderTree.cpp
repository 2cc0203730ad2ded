/*
 * Builds an in-memory copy of the box's folders by asking the box for each parent's children, one
 * level at a time. FFolders keeps each folder's record, depth and category; FChildren keeps child
 * ids in sibling order. Every later query (paths, subtrees, kinds, sort codes, names) reads only
 * these two maps, so it sees the box as it was when the tree was built. Resolve turns a
 * command-line folder into an id through the same maps. The two Require functions check a target
 * folder against the level and kind rules and raise ETransferError naming the file.
 */
#include "transfer/FolderTree.h"

#include "boxdata/BoxRules.h"
#include "transfer/TransferError.h"
#include "transfer/EntryRef.h"
#include "transfer/TransferData.h"

#include <algorithm>

namespace {
// A shared empty list lets Children return a reference for a parent that has no entry.
const std::vector<int32_t> kNoChildren;
} // namespace

TFolderTree::TFolderTree(TDbFileMgr& Box)
{
    // Breadth first: a folder is taken once, at the first parent that lists it, so a chain of
    // parents that loops ends and no depth needs a limit.
    std::vector<int32_t> level{kRootID};
    while (!level.empty()) {
        std::vector<int32_t> next;
        for (const int32_t parentID : level) {
            TZembraFolders list;
            Box.GetFolderList(parentID, list);
            // Equal sort codes fall back to the id, so sibling order never depends on the order
            // the box returns.
            std::sort(list.begin(), list.end(), [](const TZembraFolder& A, const TZembraFolder& B) {
                return A.SortCode != B.SortCode ? A.SortCode < B.SortCode : A.ID < B.ID;
            });
            // at() cannot miss: every parent in level except the root was inserted into FFolders
            // in the previous round.
            const TNode* parent = parentID == kRootID ? nullptr : &FFolders.at(parentID);
            // Creates the entry even when the list is empty, so every folder read has a child
            // list.
            std::vector<int32_t>& children = FChildren[parentID];
            for (TZembraFolder& f : list) {
                // A folder already placed is not taken again under a later parent, so a loop
                // cannot add it twice or keep the loop going.
                if (f.ID == kRootID || FFolders.count(f.ID))
                    continue;
                TNode node;
                node.Level = parent ? parent->Level + 1 : 1;
                // A category folder (level 1) is its own category; every folder below inherits its
                // parent's category.
                node.Category = parent ? parent->Category : f.ID;
                node.Folder = std::move(f);
                const int32_t id = node.Folder.ID;
                FFolders.emplace(id, std::move(node));
                children.push_back(id);
                next.push_back(id);
            }
        }
        level.swap(next);
    }
}

const TZembraFolder* TFolderTree::Find(int32_t ID) const
{
    const auto it = FFolders.find(ID);
    return it == FFolders.end() ? nullptr : &it->second.Folder;
}

const std::vector<int32_t>& TFolderTree::Children(int32_t ParentID) const
{
    const auto it = FChildren.find(ParentID);
    return it == FChildren.end() ? kNoChildren : it->second;
}

int TFolderTree::Level(int32_t ID) const
{
    const auto it = FFolders.find(ID);
    return it == FFolders.end() ? 0 : it->second.Level;
}

TZembraType TFolderTree::KindOf(int32_t ID) const
{
    const auto it = FFolders.find(ID);
    return KindOfCategory(it == FFolders.end() ? 0 : it->second.Category);
}

std::string TFolderTree::PathOf(int32_t ID) const
{
    std::vector<const TZembraFolder*> chain;
    // Walks ParentID upward until Find returns nullptr, which happens at the root or at a parent
    // outside the tree.
    for (const TZembraFolder* f = Find(ID); f != nullptr; f = Find(f->ParentID))
        chain.push_back(f);
    if (chain.empty())
        return "/";
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty())
            path += '/';
        path += (*it)->Name;
    }
    return path;
}

std::vector<int32_t> TFolderTree::Subtree(int32_t ID) const
{
    std::vector<int32_t> out{ID};
    // out grows while it is scanned, so children are appended after everything already queued: for
    // A with children B and C, and D below B, the result is A, B, C, D.
    for (std::size_t i = 0; i < out.size(); ++i)
        for (int32_t child : Children(out[i]))
            out.push_back(child);
    return out;
}

std::vector<int32_t> TFolderTree::AllFolders() const
{
    std::vector<int32_t> out;
    // Children are pushed in reverse, so the first child pops first: with the tree above this
    // gives B, D, C.
    std::vector<int32_t> stack(Children(kRootID).rbegin(), Children(kRootID).rend());
    while (!stack.empty()) {
        const int32_t id = stack.back();
        stack.pop_back();
        out.push_back(id);
        const auto& children = Children(id);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return out;
}

int32_t TFolderTree::NewChildSortCode(int32_t ParentID) const
{
    const auto& children = Children(ParentID);
    // Every child id is in FFolders, so Find is never null here; with children coded 10 and 20 the
    // new code is 30.
    return children.empty() ? 10 : Find(children.back())->SortCode + 10;
}

int32_t TFolderTree::ChildNamed(int32_t ParentID, const std::string& Name) const
{
    for (int32_t id : Children(ParentID))
        if (Find(id)->Name == Name)
            return id;
    return 0;
}

int32_t TFolderTree::Resolve(const std::string& Folder, const std::string& FileName) const
{
    // "0" is handled here because ParseId refuses 0.
    if (Folder == "/" || Folder == "0")
        return kRootID;
    int32_t id = 0;
    // Text of digits alone is always taken as an id, never as a folder name.
    if (ParseId(Folder, id)) {
        if (!Exists(id))
            RaiseFileError(tfRejected, FileName, "no folder with id " + Folder);
        return id;
    }
    int32_t current = kRootID;
    // A leading slash is optional and empty parts are skipped: "/a//b/" walks a, then b.
    std::size_t pos = Folder.empty() || Folder[0] != '/' ? 0 : 1;
    // Using <= lets the last name without a trailing slash be read; pos then passes the end and
    // the loop stops.
    while (pos <= Folder.size()) {
        std::size_t end = Folder.find('/', pos);
        if (end == std::string::npos)
            end = Folder.size();
        const std::string name = Folder.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty()) {
            if (end == Folder.size())
                break; // a trailing "/"
            continue;
        }
        std::vector<int32_t> matches;
        for (int32_t child : Children(current))
            if (Find(child)->Name == name)
                matches.push_back(child);
        if (matches.empty())
            RaiseFileError(tfRejected, FileName,
                           "no folder \"" + name + "\" in " + (current == kRootID ? "the box" : "\"" + PathOf(current) + "\""));
        // Same-named siblings are refused rather than guessed; the message lists every id so one
        // can be given instead.
        if (matches.size() > 1) {
            std::string ids;
            for (int32_t m : matches)
                ids += (ids.empty() ? "" : ", ") + std::to_string(m);
            RaiseFileError(tfRejected, FileName,
                           "several folders are called \"" + PathOf(matches[0]) + "\" (ids " + ids + "); give the id");
        }
        current = matches[0];
    }
    return current;
}

void RequireFolderLevel(int Level, const std::string& ParentPath, const std::string& FileName)
{
    // The message reports Level - 1, the parent's level.
    if (Level > kMaxFolderLevel)
        RaiseFileError(tfUsage, FileName,
                       "no folder can be added below \"" + ParentPath + "\", which is at level " +
                           std::to_string(Level - 1) + ": " + FolderLevelRule());
}

void RequireEntryFolder(const TFolderTree& Tree, int32_t FolderID, TZembraType Kind, const std::string& FileName)
{
    // The root is refused before KindOf is asked, since KindOf would give the root a kind too.
    if (FolderID == TFolderTree::kRootID)
        RaiseFileError(tfUsage, FileName, "entries are filed in a category or a folder below one, not at the root");
    const TZembraType folderKind = Tree.KindOf(FolderID);
    if (folderKind != Kind)
        RaiseFileError(tfUsage, FileName, WrongFolderKindMessage(Tree.PathOf(FolderID), folderKind, Kind));
}
