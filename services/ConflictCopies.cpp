/*
 * Recognises the file names that sync engines give to conflict copies of a box, lists such copies
 * beside a box file and moves a merged copy aside. IsConflictCopyName splits a candidate name into
 * the box's stem, a middle part and the box's extension. It passes the middle part to three
 * matchers, each of which drives a TNameReader left to right through one naming form and accepts
 * only when it ends exactly at the end of the middle part. FindConflictCopies applies that test to
 * each entry of the box's folder. MoveMergedCopy makes the folder "merged" and renames the copy
 * into it under the first unused numbered name.
 */
#include "services/ConflictCopies.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string_view>
#include <sys/stat.h>

namespace {

// Reads from a name left to right; every Take answers whether what follows matched (and then
// steps over it).
class TNameReader {
public:
    explicit TNameReader(std::string_view Text) : FText(Text) {}

    // Consumes Literal only on a full match; on a mismatch the text is left as it was, so a caller
    // can try another literal next.
    bool Take(std::string_view Literal)
    {
        if (FText.substr(0, Literal.size()) != Literal)
            return false;
        FText.remove_prefix(Literal.size());
        return true;
    }
    // Exactly Count decimal digits, their value within [Low, High].
    bool Number(std::size_t Count, int Low, int High)
    {
        // Every digit is checked before anything is consumed, so a failed Number leaves the reader
        // where it was. Example: Number(2, 1, 12) on "13" reads 13, which is above 12, and fails.
        if (FText.size() < Count)
            return false;
        int value = 0;
        for (std::size_t i = 0; i < Count; ++i) {
            if (FText[i] < '0' || FText[i] > '9')
                return false;
            value = value * 10 + (FText[i] - '0');
        }
        if (value < Low || value > High)
            return false;
        FText.remove_prefix(Count);
        return true;
    }
    // A number of 1 to 3 digits that does not start with 0 (" (2)" of a second copy).
    bool Counter()
    {
        // Counts at most four digits so that a fourth digit is seen and rejected: "12)" passes
        // with n = 2, "1000)" stops at n = 4 and fails, and "0)" fails for its leading zero.
        std::size_t n = 0;
        while (n < FText.size() && n < 4 && FText[n] >= '0' && FText[n] <= '9')
            ++n;
        if (n == 0 || n > 3 || FText[0] == '0')
            return false;
        FText.remove_prefix(n);
        return true;
    }
    // Count upper-case letters or digits (a device id).
    bool DeviceID(std::size_t Count)
    {
        if (FText.size() < Count)
            return false;
        for (std::size_t i = 0; i < Count; ++i)
            if (!((FText[i] >= 'A' && FText[i] <= 'Z') || (FText[i] >= '0' && FText[i] <= '9')))
                return false;
        FText.remove_prefix(Count);
        return true;
    }
    // "YYYYMMDD" or, with Dashes, "YYYY-MM-DD".
    bool Date(bool Dashes)
    {
        // The fields are read in order and the && chain stops at the first one that fails; the
        // year must lie in 1970–9999, the month in 1–12 and the day in 1–31.
        return Number(4, 1970, 9999) && (!Dashes || Take("-")) && Number(2, 1, 12) && (!Dashes || Take("-")) &&
               Number(2, 1, 31);
    }
    // "HHMMSS".
    bool Time() { return Number(2, 0, 23) && Number(2, 0, 59) && Number(2, 0, 60); }
    bool AtEnd() const { return FText.empty(); }
    std::string_view Rest() const { return FText; }
    void Skip(std::size_t Count) { FText.remove_prefix(Count); }

private:
    std::string_view FText;
};

bool SyncConflict(std::string_view Middle)
{
    TNameReader r(Middle);
    // The middle must be exactly ".sync-conflict-", an 8-digit date, "-", a 6-digit time, "-" and
    // a 7-character device id, with nothing left over.
    return r.Take(".sync-conflict-") && r.Date(false) && r.Take("-") && r.Time() && r.Take("-") && r.DeviceID(7) &&
           r.AtEnd();
}

bool UnderscoreConflict(std::string_view Middle)
{
    TNameReader r(Middle);
    return r.Take("_conflict-") && r.Date(false) && r.Take("-") && r.Time() && r.AtEnd();
}

// " (conflicted copy DATE[ TIME])[ (N)]" or " (NAME's conflicted copy ...)...".
bool ConflictedCopy(std::string_view Middle)
{
    TNameReader r(Middle);
    if (!r.Take(" ("))
        return false;
    // When "conflicted copy " does not follow " (" directly, the text there must be a name
    // followed by a possessive mark.
    if (!r.Take("conflicted copy ")) {
        // A person's name: no parentheses or slashes, then "'s " (or the typographic apostrophe).
        const std::string_view rest = r.Rest();
        std::size_t end = std::string_view::npos;
        // Takes the earlier of the two marks, with the plain or the typographic apostrophe. The
        // middle is rejected when the name is empty (end 0), when neither mark occurs, or when the
        // name holds "(", ")" or "/".
        for (std::string_view mark : {std::string_view("'s conflicted copy "), std::string_view("\u2019s conflicted copy ")})
            end = std::min(end, rest.find(mark));
        if (end == 0 || end == std::string_view::npos || rest.substr(0, end).find_first_of("()/") != std::string_view::npos)
            return false;
        r.Skip(end);
        if (!r.Take("'s conflicted copy ") && !r.Take("\u2019s conflicted copy "))
            return false;
    }
    if (!r.Date(true))
        return false;
    // A blank after the date commits the reader to a full time, so a blank followed by a short
    // time fails; with no blank it goes straight on to the closing parenthesis.
    if (r.Take(" ") && !r.Time())
        return false;
    if (!r.Take(")"))
        return false;
    // In the same way, a " (" after the first closing parenthesis must be followed by a counter
    // and ")", as in " (2)".
    if (r.Take(" (") && !(r.Counter() && r.Take(")")))
        return false;
    return r.AtEnd();
}

// The folder "merged" beside File, made readable by the user only when missing.
std::string MergedFolder(const std::string& File)
{
    const std::size_t slash = File.rfind('/');
    // For "/a/box.zmb" this gives "/a/merged"; a bare "box.zmb" gives "merged", relative to the
    // working directory.
    const std::string folder = (slash == std::string::npos ? std::string() : File.substr(0, slash + 1)) + "merged";
    // EEXIST is allowed because the folder may already exist; the lstat check then rejects a plain
    // file or a symbolic link standing under that name.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw EFileError(folder + ": cannot make the folder: " + std::strerror(errno));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw EFileError(folder + ": not a folder");
    return folder;
}

// "name.zmb", then "name.2.zmb", "name.3.zmb", ...
std::string Numbered(const std::string& Name, int N)
{
    if (N == 1)
        return Name;
    const std::size_t dot = Name.rfind('.');
    // A name with no dot, or with only a leading dot, gets the number appended: N = 2 gives
    // "box.2" for "box" and ".zmb.2" for ".zmb". Any other name gets the number before its last
    // extension.
    if (dot == std::string::npos || dot == 0)
        return Name + "." + std::to_string(N);
    return Name.substr(0, dot) + "." + std::to_string(N) + Name.substr(dot);
}

} // namespace

bool IsConflictCopyName(const std::string& BoxName, const std::string& Name)
{
    // The box's name splits into stem and extension at its last dot (none: no extension); the
    // engines put their mark between the two.
    const std::size_t dot = BoxName.rfind('.');
    const std::string_view box(BoxName);
    // A leading dot (dot == 0) counts as no extension, so ".zmb" is all stem. The name must be
    // longer than stem plus extension, so the box's own name, whose middle would be empty, never
    // matches.
    const std::string_view stem = dot == std::string::npos || dot == 0 ? box : box.substr(0, dot);
    const std::string_view ext = dot == std::string::npos || dot == 0 ? std::string_view() : box.substr(dot);
    const std::string_view name(Name);
    if (stem.empty() || name.size() <= stem.size() + ext.size() || name.substr(0, stem.size()) != stem ||
        name.substr(name.size() - ext.size()) != ext)
        return false;
    const std::string_view middle = name.substr(stem.size(), name.size() - stem.size() - ext.size());
    return SyncConflict(middle) || UnderscoreConflict(middle) || ConflictedCopy(middle);
}

std::vector<std::string> FindConflictCopies(const std::string& BoxFile)
{
    const std::size_t slash = BoxFile.rfind('/');
    // A box at the root ("/box.zmb", slash 0) lists "/" and keeps the slash. A bare name lists "."
    // and builds paths with no prefix, so the results stay relative as BoxFile was.
    const std::string folder = slash == std::string::npos ? "." : BoxFile.substr(0, slash == 0 ? 1 : slash);
    const std::string prefix = slash == std::string::npos ? "" : BoxFile.substr(0, slash + 1);
    const std::string boxName = slash == std::string::npos ? BoxFile : BoxFile.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        throw EFileError(folder + ": cannot read the folder: " + std::strerror(errno));
    std::vector<std::string> found;
    // readdir also yields "." and "..", which the name test drops. stat follows links, so a link
    // to a regular file is counted.
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (!IsConflictCopyName(boxName, name))
            continue;
        struct stat st {};
        if (::stat((prefix + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found.push_back(prefix + name);
    }
    ::closedir(dir);
    // Sorting turns readdir's unspecified order into a byte-wise order.
    std::sort(found.begin(), found.end());
    return found;
}

std::string MoveMergedCopy(const std::string& File)
{
    const std::string folder = MergedFolder(File);
    const std::size_t slash = File.rfind('/');
    const std::string name = slash == std::string::npos ? File : File.substr(slash + 1);
    // RENAME_NOREPLACE makes the existence check and the move a single step. When the target
    // exists, the call fails with EEXIST and the next number is tried; any other error stops at
    // once and leaves File in place. The search ends after 9999 names.
    for (int n = 1; n < 10000; ++n) {
        const std::string target = folder + "/" + Numbered(name, n);
        if (::renameat2(AT_FDCWD, File.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST)
            throw EFileError(File + ": cannot move it into " + folder + ": " + std::strerror(errno));
    }
    throw EFileError(File + ": cannot move it into " + folder + ": too many files of that name there");
}
