// A file read a piece at a time, for content that must not be held whole (an attachment on its
// way into a box): opened and marked at once (size, modification time, identity), read when
// asked, and refused when it is no longer the file that was marked. Size and modification time
// in nanoseconds tell a file written meanwhile; the device and inode tell a file replaced by
// another of the same name. A writer that keeps both size and time is not seen; reading the
// whole file twice to compare contents would cost as much as storing it.
#pragma once

#include "platform/Exception.h"

#include <cstdint>
#include <string>

struct TFileMark {
    int64_t Size = -1;
    int64_t ModifiedNs = 0;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const TFileMark& Other) const = default;
};

enum TFileFault {
    fpCannotRead, // opening or reading failed (Errno says why)
    fpNotRegular, // a folder, a device, a pipe
    fpChanged     // not the file that was marked, or it changed while it was read
};

// Raised by TFilePieces; the message is for logs and tests, callers word it for their users.
class EFilePieces : public Exception {
public:
    EFilePieces(TFileFault AFault, int AErrno, const std::string& Path);
    TFileFault Fault;
    int Errno;
};

class TFilePieces {
public:
    // Opens Path for reading and marks it; with Expected, a file that is no longer the one marked
    // then (as its mark says) is refused (fpChanged). Raises EFilePieces.
    explicit TFilePieces(const std::string& Path, const TFileMark* Expected = nullptr);
    ~TFilePieces();
    TFilePieces(const TFilePieces&) = delete;
    TFilePieces& operator=(const TFilePieces&) = delete;

    const TFileMark& Mark() const { return FMark; }
    // Up to Count bytes at the current place, never past the marked size; answers how many. The
    // read that reaches the marked size also checks that the file ends there and still bears its
    // mark. Raises EFilePieces (fpChanged for a file that ends early, runs on or was changed).
    int64_t Read(uint8_t* Buffer, int64_t Count);
    // The same checks for a reader that stops at the marked size without a read reaching it (an
    // empty file); nothing when Read made them already. Raises EFilePieces.
    void Finish();

    // The mark of the file at Path now. Raises EFilePieces.
    static TFileMark MarkOf(const std::string& Path);

private:
    [[noreturn]] void Fail(TFileFault Fault, int Err) const;
    void CheckUnchanged() const;

    std::string FPath;
    int FFd = -1;
    TFileMark FMark;
    int64_t FDone = 0;
    bool FChecked = false;
};
