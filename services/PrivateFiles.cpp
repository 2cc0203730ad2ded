/*
 * Helpers for files that hold secrets: private folders checked with lstat, whole-file reads into
 * one buffer sized in advance, writes through TFileReplacement, and deletion that overwrites
 * before unlinking. TChosenFile wraps TFilePieces and turns its EFilePieces faults into EFileError
 * messages through Raise. TPrivateCopies is a list of copies that Remove and RemoveAll wipe and
 * delete; OpenedAttachmentCopies holds one such list for the whole program.
 */
#include "services/PrivateFiles.h"

#include "platform/Exception.h"
#include "platform/FileReplacement.h"
#include "dataproc/MemoryStream.h"
#include "platform/FileHandle.h"
#include "services/PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void RaiseRead(const std::string& FileName, const std::string& Reason)
{
    throw EFileError("无法读取文件“" + FileName + "”：" + Reason);
}

} // namespace

bool EnsurePrivateFolder(const std::string& Folder)
{
    // EEXIST means something already stands there, and the check below decides whether it will do;
    // any other mkdir error gives false.
    if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat refuses a link even when it points to a folder. The 0077 mask requires no group or
    // other bits: 0700 passes, 0755 fails.
    return ::lstat(Folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0077) == 0;
}

std::string PrivateTempFolder()
{
    // GetTempFolder ends in "/", so with "/tmp/" and uid 1000 this is "/tmp/zembrix-open-1000".
    const std::string folder = GetTempFolder() + "zembrix-open-" + std::to_string(::geteuid());
    if (!EnsurePrivateFolder(folder))
        throw EFileError("临时文件夹“" + folder + "”不是只有您能进入的文件夹，附件不能放在那里。");
    return folder + "/";
}

void ReadFileContent(const std::string& FileName, TMemoryStream& Data)
{
    // Cleared first, so Data is empty on every path that raises.
    Data.Clear();
    TFileHandle fd(OpenFileHandle(FileName.c_str(), O_RDONLY));
    if (fd.Get() < 0)
        RaiseRead(FileName, std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        RaiseRead(FileName, "这不是一个普通文件");
    // Sized once from the file's size, so the bytes are never copied into memory that is freed
    // unwiped; one spare byte tells a file that grew while it was read.
    Data.SetSize(static_cast<int64_t>(st.st_size) + 1);
    int64_t got = 0;
    for (;;) {
        // Reads into whatever room is left. A 10-byte file gets an 11-byte buffer: read gives 10,
        // then 0, and the size becomes 10. A file that grew fills the spare byte and raises.
        const ssize_t n = ::read(fd.Get(), Data.Memory() + got, static_cast<std::size_t>(Data.Size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno is saved before Clear, which may change it.
            const int err = errno;
            Data.Clear();
            RaiseRead(FileName, std::strerror(err));
        }
        if (n == 0)
            break;
        got += n;
        if (got == Data.Size()) {
            Data.Clear();
            RaiseRead(FileName, "文件在读取时被改变了");
        }
    }
    // A file that shrank while it was read ends with fewer bytes, and the size is trimmed to what
    // arrived.
    Data.SetSize(got);
    Data.Seek(0, soBeginning);
}

void WriteFileContent(const std::string& FileName, const void* Data, std::size_t Size, bool Private)
{
    // The single-buffer form is the piece form with one Write of the whole buffer.
    WriteFileContent(FileName, Private, [&](const std::function<void(const void*, std::size_t)>& Write) {
        Write(Data, Size);
    });
}

void WriteFileContent(const std::string& FileName, bool Private,
                      const std::function<void(const std::function<void(const void* Data, std::size_t Size)>& Write)>& Produce)
{
    TReplaceOptions options;
    options.NewMode = 0600;
    // A private copy gets mode 0600 whatever stood there before.
    options.KeepMode = !Private;
    TFileReplacement file(FileName, options); // removed unless committed
    // Each piece goes straight into the replacement; an exception from Produce skips Commit.
    Produce([&file](const void* Data, std::size_t Size) { file.Write(Data, static_cast<int64_t>(Size)); });
    file.Commit();
}

void TChosenFile::Raise(const std::string& FileName, const EFilePieces& Fault)
{
    // Never returns: each case throws, and fpCannotRead falls through to the message built from
    // the saved errno.
    switch (Fault.Fault) {
    case fpNotRegular:
        RaiseRead(FileName, "这不是一个普通文件");
    case fpChanged:
        throw EFileError("文件“" + FileName + "”在选择之后被改变了，没有保存它。请重新添加这个文件。");
    case fpCannotRead:
        break;
    }
    RaiseRead(FileName, std::strerror(Fault.Errno));
}

TFilePieces TChosenFile::Open(const std::string& FileName, const TFileMark* Mark)
{
    try {
        return TFilePieces(FileName, Mark);
    } catch (const EFilePieces& e) {
        Raise(FileName, e);
    }
}

TChosenFile::TChosenFile(const std::string& FileName, const TFileMark* Mark)
    : FFileName(FileName), FPieces(Open(FileName, Mark))
{
}

int64_t TChosenFile::Read(uint8_t* Buffer, int64_t Count)
{
    try {
        return FPieces.Read(Buffer, Count);
    } catch (const EFilePieces& e) {
        Raise(FFileName, e);
    }
}

void TChosenFile::Finish()
{
    try {
        FPieces.Finish();
    } catch (const EFilePieces& e) {
        Raise(FFileName, e);
    }
}

bool WipeAndDeleteFile(const std::string& FileName)
{
    bool wiped = false;
    {
        // With O_NOFOLLOW a link fails to open, so nothing is overwritten; unlink then removes
        // only the link itself, and the answer is false.
        TFileHandle fd(OpenFileHandle(FileName.c_str(), O_WRONLY | O_NOFOLLOW));
        struct stat st {};
        if (fd.Get() >= 0 && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode)) {
            // A 64 KiB zero buffer written in chunks: a 150 KiB file takes 64, 64 and 22 KiB.
            const std::vector<char> zeros(64 * 1024, '\0');
            int64_t left = st.st_size;
            wiped = true;
            while (wiped && left > 0) {
                const std::size_t chunk = static_cast<std::size_t>(std::min<int64_t>(left, zeros.size()));
                wiped = WriteAllBytes(fd.Get(), zeros.data(), chunk);
                left -= static_cast<int64_t>(chunk);
            }
            // fsync puts the zeros on the device before the unlink; a failed close also counts as
            // a failure.
            wiped = wiped && ::fsync(fd.Get()) == 0 && fd.Close();
        }
    }
    // The unlink is tried even when the overwrite failed.
    return ::unlink(FileName.c_str()) == 0 && wiped;
}

void TPrivateCopies::Add(const std::string& FileName)
{
    // Duplicates are ignored, so each file is wiped once.
    if (std::find(FFiles.begin(), FFiles.end(), FileName) == FFiles.end())
        FFiles.push_back(FileName);
}

void TPrivateCopies::Remove(const std::string& FileName)
{
    const auto it = std::find(FFiles.begin(), FFiles.end(), FileName);
    if (it == FFiles.end())
        return;
    // The result is passed over: the entry is dropped even when deletion failed, so it is not
    // tried again.
    WipeAndDeleteFile(FileName);
    FFiles.erase(it); // FileName may be that entry
}

void TPrivateCopies::RemoveAll()
{
    // Remove always erases the entry, so the loop ends even when deletion fails.
    while (!FFiles.empty())
        Remove(FFiles.back());
}

TPrivateCopies& OpenedAttachmentCopies()
{
    // A function-local static: it is made on the first call and destroyed at program exit, and its
    // destructor runs RemoveAll then.
    static TPrivateCopies copies;
    return copies;
}
