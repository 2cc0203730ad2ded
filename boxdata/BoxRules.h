// Rules of a box that every way in (the window, the tool, import) applies alike, so that each
// refuses the same things. Nothing here raises unless it says so; any thread.
#pragma once

#include <cstdint>

// Folders nest at most this many levels: a category folder is level 1, its sub-folders level 2.
// A folder that would sit deeper is refused when it is made, moved or imported; a deeper tree
// that a file already holds is still read whole.
inline constexpr int kMaxFolderLevel = 64;

// The sort code that places an item after one whose code is Largest: Largest + Step (the window
// and the tool number in steps of 10, moves in steps of 1), held at the largest code instead of
// wrapping to a negative one. Equal codes are ordered by id, and a new item has the largest id,
// so it still comes last.
int32_t NextSortCode(int32_t Largest, int32_t Step = 10) noexcept;
