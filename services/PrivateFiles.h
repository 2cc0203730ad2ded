// Files that hold secrets outside the password box: folders only this user can enter, whole files
// read into buffers that are wiped, copies readable by this user only, and deletion that
// overwrites the content first.
#pragma once

#include "platform/FilePieces.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TMemoryStream;

// Creates Folder (mode 0700) when missing and answers whether it is a private folder of this
// user: a real folder, owned by the user, closed to everyone else. Raises nothing.
bool EnsurePrivateFolder(const std::string& Folder);

// The private folder for copies of attachments opened with other programs: "zembrix-open-<uid>"
// in the user's temporary folder, ending in "/". Raises EFileError when it cannot be made
// private.
std::string PrivateTempFolder();

// Replaces Data with the whole regular file. Raises EFileError naming the file and the reason;
// Data is then empty and nothing read is left in memory.
void ReadFileContent(const std::string& FileName, TMemoryStream& Data);

// Creates or replaces FileName with Size bytes in one step (ReplaceFile): the name holds the old
// or the whole new content, never a part; a link in its place is replaced, not followed. A new
// file gets mode 0600; Private gives 0600 also to a file replaced, else that keeps its mode.
// Raises EFileError naming the file and the reason.
void WriteFileContent(const std::string& FileName, const void* Data, std::size_t Size, bool Private);

// The same for content made piece by piece: Produce calls Write for each piece in order; what
// Produce raises leaves nothing of the new file and passes on.
void WriteFileContent(const std::string& FileName, bool Private,
                      const std::function<void(const std::function<void(const void* Data, std::size_t Size)>& Write)>& Produce);

// A file the user chose, held by reference until its content is needed and then read a piece at
// a time (TFilePieces): opening it marks it (size, modification time, identity), or checks it
// against the mark it had when it was chosen. Errors are EFileError naming the file: it cannot be
// read ("无法读取文件…"), or it is no longer the file chosen ("文件…在选择之后被改变了…").
class TChosenFile {
public:
    // Mark null: the file is chosen now. Raises EFileError.
    TChosenFile(const std::string& FileName, const TFileMark* Mark);
    const TFileMark& Mark() const { return FPieces.Mark(); }
    // As TFilePieces::Read and Finish; raise EFileError.
    int64_t Read(uint8_t* Buffer, int64_t Count);
    void Finish();

private:
    static TFilePieces Open(const std::string& FileName, const TFileMark* Mark);
    [[noreturn]] static void Raise(const std::string& FileName, const EFilePieces& Fault);

    std::string FFileName;
    TFilePieces FPieces;
};

// Overwrites the file's content with zeros, puts that on the device and deletes the file.
// Answers false when any step failed (the file may then remain). A link is not followed.
bool WipeAndDeleteFile(const std::string& FileName);

// Private copies handed to other programs (an attachment opened with its program), each wiped and
// deleted as soon as it is no longer needed: by Remove, by RemoveAll, at the latest when the set
// goes. A failure to delete is passed over (nothing can be done about it then). Main thread;
// raises nothing but memory exhaustion.
class TPrivateCopies {
public:
    TPrivateCopies() = default;
    ~TPrivateCopies() { RemoveAll(); }
    TPrivateCopies(const TPrivateCopies&) = delete;
    TPrivateCopies& operator=(const TPrivateCopies&) = delete;

    // FileName holds a copy now; Add it again after writing it again.
    void Add(const std::string& FileName);
    // Wipes and deletes FileName when the set holds it.
    void Remove(const std::string& FileName);
    void RemoveAll();
    std::size_t Count() const { return FFiles.size(); }

private:
    std::vector<std::string> FFiles;
};

// The copies of attachments opened from the general-entry editor, removed when the user is done
// with one, when the editor closes, when the window locks, and at exit.
TPrivateCopies& OpenedAttachmentCopies();
