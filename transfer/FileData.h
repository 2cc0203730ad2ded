// Whole files in and out of memory for attachments and body files. Their bytes may be secrets:
// buffers are wiped when released, and files the tool writes are readable by the user only.
#pragma once

#include "boxdata/ZembraTypes.h"
#include "platform/FilePieces.h"
#include "storage/NorkBlobStream.h"

#include <functional>

#include <cstdint>
#include <string>

// The whole file; raises ETransferError naming the file and the reason: code 3 when it is missing,
// cannot be read or is not a regular file, code 2 when it is larger than MaxBytes.
TSecretString ReadWholeFile(const std::string& Path, int64_t MaxBytes);

// A file read piece by piece as an attachment's content (never whole in memory), with the faults
// of ReadWholeFile: raised when it is opened (code 3: missing, unreadable, not a regular file;
// code 2: larger than MaxBytes) and while it is read (code 3; a file that changed meanwhile, code 2).
class TAttachmentFile {
public:
    TAttachmentFile(const std::string& Path, int64_t MaxBytes);
    int64_t Size() const { return FPieces.Mark().Size; }
    const TFileMark& Mark() const { return FPieces.Mark(); }
    // The content for the box: Size bytes, read when the box asks. Valid while this object is.
    TBlobInput Input();
    // Checks that the file ended where it was measured, when no read got there (an empty file).
    void Finish();

private:
    static TFilePieces Open(const std::string& Path);
    [[noreturn]] void Raise(const EFilePieces& Fault) const;

    std::string FPath;
    TFilePieces FPieces;
};

// The last component of a path ("report.pdf" of "a/b/report.pdf").
std::string BaseName(const std::string& Path);

// Writes Size bytes to a new file (mode 0600) that takes Path's place whole; an existing file is
// replaced only when Overwrite. Raises ETransferError naming the file and the reason on failure
// (code 2 for a file that exists, else 3); nothing is left of a failed write.
void WriteNewFile(const std::string& Path, const void* Data, std::size_t Size, bool Overwrite);
// The same for content made piece by piece: Produce calls Write for each piece in order; a
// failure of Produce leaves nothing of the new file.
void WriteNewFile(const std::string& Path, bool Overwrite,
                  const std::function<void(const std::function<void(const void* Data, std::size_t Size)>& Write)>& Produce);
// Writes all bytes to standard output.
void WriteStdout(const void* Data, std::size_t Size);
