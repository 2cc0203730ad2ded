#include "boxdata/BoxRules.h"

#include <limits>

int32_t NextSortCode(int32_t Largest, int32_t Step) noexcept
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    return Largest > kMax - Step ? kMax : Largest + Step;
}
