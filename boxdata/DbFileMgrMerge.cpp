// Merging copies of the box into the open one (the rules are in BoxMerge.h).
#include "boxdata/DbFileMgr.h"

#include "boxdata/BoxMerge.h"
#include "dataproc/UpdateBracket.h"

#include <optional>

void TDbFileMgr::Merge(const std::vector<TDbFileMgr*>& Copies, TDbFileMgr* Base, bool DryRun, TMergeReport& Report)
{
    TMergeSide ours = ReadMergeSide(*this);
    std::optional<TMergeSide> base;
    if (Base)
        base = ReadMergeSide(*Base);
    for (std::size_t i = 0; i < Copies.size(); ++i) {
        const TMergeSide copy = ReadMergeSide(*Copies[i]);
        MergeCopy(ours, copy, base ? &*base : nullptr, i, Report);
    }
    if (DryRun)
        return;
    TUpdateBracket bracket(*this);
    ApplyMerge(*this, ours);
}
