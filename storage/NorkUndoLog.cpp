/*
 * Keeps, for each nested level of changes to a file, the bytes a range held before that level
 * first changed it, so the level can be rolled back or folded into the level around it. Begin
 * opens a level with the file's size and the index where its entries start. Keep reads old bytes
 * through a callback before a write. End merges the innermost level into its parent, or drops
 * everything when it is the outermost. Undo writes the kept bytes back and cuts the file to the
 * level's size. Every entry is zeroed before it is dropped.
 */
#include "storage/NorkUndoLog.h"

#include "platform/Wipe.h"

#include <algorithm>

void TNorkUndoLog::Wipe(TEntry& Entry) noexcept
{
    // Kept bytes of an unencrypted box are the user's data in plain form.
    SecureZero(Entry.Bytes.data(), Entry.Bytes.size());
}

void TNorkUndoLog::Begin(int64_t Size)
{
    TLevel level;
    level.Size = Size;
    // Entries of all levels share FEntries, and a level owns everything from this index on. End
    // and Undo cut the vector back to it.
    level.FirstEntry = FEntries.size();
    FLevels.push_back(std::move(level));
}

void TNorkUndoLog::End()
{
    if (FLevels.empty())
        return;
    TLevel inner = std::move(FLevels.back());
    FLevels.pop_back();
    // When the outermost level closes, its changes stand and nothing is left to roll back to, so
    // every kept byte is wiped.
    if (FLevels.empty()) {
        Clear();
        return;
    }
    TLevel& outer = FLevels.back();
    outer.Changed = outer.Changed || inner.Changed;
    // Only the first reason travels outward, so an outer level that is already spoilt keeps its
    // own.
    if (inner.Spoilt && !outer.Spoilt) {
        outer.Spoilt = true;
        outer.SpoiltBy = inner.SpoiltBy;
    }
    // A range the outer level kept already holds older bytes, which are the ones to put back.
    std::size_t to = inner.FirstEntry;
    // Compacts in place and keeps the order. Example: inner entries at 3, 4 and 5, with 4's range
    // already in outer.Kept. Entry 4 is wiped, 5 moves to 4, `to` ends at 5, and the vector is
    // resized to 5.
    for (std::size_t i = inner.FirstEntry; i < FEntries.size(); ++i) {
        TEntry& e = FEntries[i];
        if (outer.Kept.count(e.Range) != 0) {
            Wipe(e);
            continue;
        }
        outer.Kept.insert(e.Range);
        if (to != i)
            FEntries[to] = std::move(e);
        ++to;
    }
    // Zeroes what lies past `to`, the duplicates and the shells left by the moves, before resize
    // drops them.
    for (std::size_t i = to; i < FEntries.size(); ++i)
        Wipe(FEntries[i]);
    FEntries.resize(to);
}

void TNorkUndoLog::Clear()
{
    for (TEntry& e : FEntries)
        Wipe(e);
    FEntries.clear();
    FLevels.clear();
}

void TNorkUndoLog::Keep(int64_t Position, int64_t Count, const TReadProc& Read)
{
    if (FLevels.empty() || Count <= 0)
        return;
    TLevel& level = FLevels.back();
    // This is set even when no bytes are kept, so Undo still truncates away space written past the
    // level's size.
    level.Changed = true;
    if (Position >= level.Size)
        return; // new space: cutting the file takes it back
    const TRange range{Position, Count};
    // The first copy of a range at this level holds the oldest bytes, so a repeat is ignored.
    if (!level.Kept.insert(range).second)
        return;
    TEntry entry{range, {}};
    // Clipped to the size at Begin. Example: Size 100, Position 90, Count 20 gives end 100, and 10
    // bytes are read. Undo's truncate removes the rest.
    const int64_t end = std::min(Position + Count, level.Size);
    if (end > Position) {
        entry.Bytes.resize(static_cast<std::size_t>(end - Position));
        const int64_t got = Read(Position, entry.Bytes.data(), end - Position);
        // A short read keeps only what came back, and a negative result leaves Bytes empty, which
        // Undo skips.
        entry.Bytes.resize(static_cast<std::size_t>(std::max<int64_t>(got, 0)));
    }
    FEntries.push_back(std::move(entry));
}

bool TNorkUndoLog::AnySpoilt() const
{
    for (const TLevel& level : FLevels)
        if (level.Spoilt)
            return true;
    return false;
}

void TNorkUndoLog::Spoil(const std::string& Why)
{
    if (FLevels.empty() || FLevels.back().Spoilt)
        return;
    FLevels.back().Spoilt = true;
    FLevels.back().SpoiltBy = Why;
}

void TNorkUndoLog::Undo(const TWriteProc& Write, const TTruncateProc& Truncate)
{
    if (FLevels.empty())
        return;
    const TLevel level = std::move(FLevels.back());
    FLevels.pop_back();
    // Its destructor wipes and drops this level's entries on every exit: the early return, the
    // normal end, or Write or Truncate throwing.
    struct TDropOnExit {
        TNorkUndoLog& Log;
        std::size_t From;
        ~TDropOnExit()
        {
            for (std::size_t i = From; i < Log.FEntries.size(); ++i)
                Log.Wipe(Log.FEntries[i]);
            Log.FEntries.resize(From);
        }
    } drop{*this, level.FirstEntry};
    if (!level.Changed)
        return;
    // Runs newest to oldest. For overlapping ranges the older entry then writes last, and its
    // bytes are the ones that stay.
    for (std::size_t i = FEntries.size(); i-- > level.FirstEntry;) {
        const TEntry& e = FEntries[i];
        if (!e.Bytes.empty())
            Write(e.Range.Position, e.Bytes.data(), static_cast<int64_t>(e.Bytes.size()));
    }
    // Removes space appended since Begin, which Keep never recorded.
    Truncate(level.Size);
}
