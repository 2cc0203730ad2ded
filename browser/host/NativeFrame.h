// Length-prefixed JSON frames, the one framing on both sides of the host: towards the browser a
// 32-bit length in the machine's byte order (as browsers define native messaging), towards the
// desktop program a 32-bit little-endian length. Either way the body is one JSON object of at
// most kMaxFrameSize bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxFrameSize = 1024 * 1024;

enum class TFrameOrder { foNative, foLittleEndian };

enum class TFrameRead {
    frOk,      // Body holds one whole frame (not yet checked to be JSON)
    frEnd,     // the stream ended (or the peer reset it) before a frame began
    frBroken,  // the stream ended, failed or fell silent in the middle of a frame
    frTooLong, // the length announces more than kMaxFrameSize; nothing of the body was read
};

// Reads one frame from Fd, however the bytes arrive (short reads, interrupted calls). TimeoutMs
// bounds the whole frame (negative: wait for ever); running out counts as frBroken, also before
// the first byte. Never raises but memory exhaustion.
TFrameRead ReadFrame(int Fd, TFrameOrder Order, std::string& Body, int TimeoutMs = -1);

// Writes Body as one frame to Fd, whole (short writes go on). False when Body is longer than
// kMaxFrameSize or the write fails. Never raises.
bool WriteFrame(int Fd, TFrameOrder Order, std::string_view Body);

// Whether Text is exactly one JSON object (whitespace around it allowed). Never raises.
bool IsJsonObject(std::string_view Text);
