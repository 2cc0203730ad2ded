/*
 * Wraps a seekable stream so callers see data that starts FOffset bytes in: sizes and positions
 * subtract the offset, and seeks from the beginning add it. The base class keeps the name, the
 * offset and whether anything was written since the last open or flush. The disk variant owns a
 * file stream opened with read-only and sharing modes and reopens it when either changes. The
 * memory variant borrows the caller's stream and, when read-only, refuses writes and resizing.
 */
#include "storage/NorkFileStream.h"

#include "platform/FilePaths.h"

// ---- TNorkFileStream ----

int64_t TNorkFileStream::GetSize()
{
    // Example: with an offset of 16 and 1040 bytes underneath, callers see 1024 bytes.
    return FStream ? FStream->GetSize() - FOffset : 0;
}

int64_t TNorkFileStream::GetPosition()
{
    return FStream ? FStream->GetPosition() - FOffset : 0;
}

void TNorkFileStream::SetSize(int64_t Value)
{
    if (FStream)
        FStream->SetSize(Value + FOffset);
}

void TNorkFileStream::SetPosition(int64_t Value)
{
    Seek(Value, soBeginning);
}

void TNorkFileStream::SetOffset(int32_t Value)
{
    // Negative offsets clamp to zero; changing the offset of an open stream moves the position to
    // the new start.
    if (Value < 0)
        Value = 0;
    if (Value == FOffset)
        return;
    FOffset = Value;
    if (IsOpen())
        SetPosition(0);
}

void TNorkFileStream::Open(const std::string& AFileName)
{
    Close();
    FFileName = AFileName;
}

void TNorkFileStream::Close()
{
    FStream = nullptr;
}

int TNorkFileStream::Read(void* Buffer, int Count)
{
    if (!FStream || Count <= 0)
        return 0;
    return static_cast<int>(FStream->Read(Buffer, Count));
}

int TNorkFileStream::Write(const void* Buffer, int Count)
{
    if (!FStream)
        return 0;
    // Cleared before the count check, so even an empty write marks the stream as needing a flush.
    FFlushed = false;
    if (Count <= 0)
        return 0;
    return static_cast<int>(FStream->Write(Buffer, Count));
}

int64_t TNorkFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    if (!FStream)
        return 0;
    // Only seeks from the beginning are shifted; current- and end-relative seeks pass through, and
    // the answer is mapped back into the caller's view.
    if (Origin == soBeginning)
        Offset += FOffset;
    return FStream->Seek(Offset, Origin) - FOffset;
}

// ---- TNorkDiskFileStream ----

TNorkDiskFileStream::~TNorkDiskFileStream()
{
    TNorkDiskFileStream::Close();
}

void TNorkDiskFileStream::Reopen()
{
    // Opening afresh applies the new mode; the caller-visible position is put back afterwards.
    const int64_t pos = GetPosition();
    Open(FFileName);
    SetPosition(pos);
}

void TNorkDiskFileStream::SetExclusive(bool Value)
{
    if (Value == FExclusive)
        return;
    FExclusive = Value;
    if (IsOpen())
        Reopen();
}

void TNorkDiskFileStream::SetReadOnly(bool Value)
{
    // A file the system marks read-only stays read-only: a request to make it writable is ignored.
    if (FFileIsReadOnly || Value == FReadOnly)
        return;
    FReadOnly = Value;
    if (IsOpen())
        Reopen();
}

void TNorkDiskFileStream::Open(const std::string& AFileName)
{
    TNorkFileStream::Open(AFileName);
    FFileIsReadOnly = IsFileReadOnly(AFileName);
    if (FFileIsReadOnly)
        FReadOnly = true;
    FFile = std::make_unique<TFileStream>(AFileName, FReadOnly ? fmOpenRead : fmOpenReadWrite,
                                          FExclusive ? shExclusive : shDenyNone);
    FStream = FFile.get();
    SetPosition(0);
    FFlushed = true;
}

void TNorkDiskFileStream::Close()
{
    TNorkFileStream::Close();
    FFile.reset(); // closing the descriptor also releases the sharing lock
}

void TNorkDiskFileStream::Flush()
{
    if (FFile)
        FFile->Flush();
    FFlushed = true;
}

// ---- TNorkMemFileStream ----

void TNorkMemFileStream::Close()
{
    FStream = nullptr; // the caller's stream lives on
}

int TNorkMemFileStream::Write(const void* Buffer, int Count)
{
    if (FReadOnly && FStream) {
        FFlushed = false;
        return 0;
    }
    return TNorkFileStream::Write(Buffer, Count);
}

void TNorkMemFileStream::SetSize(int64_t Value)
{
    if (!FReadOnly)
        TNorkFileStream::SetSize(Value);
}

bool TNorkMemFileStream::Open(TMemoryStream* AStream)
{
    Close();
    FFileName.clear();
    FStream = AStream;
    SetPosition(0);
    FFlushed = true;
    return AStream != nullptr;
}
