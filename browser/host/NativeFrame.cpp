/*
 * Moves length-prefixed frames over raw file descriptors. ReadFrame pulls the 4-byte head and then
 * the body through ReadFull, both measured from one start time so TimeoutMs bounds the whole
 * frame, and decodes the length only after all four head bytes arrived. WriteFrame puts head and
 * body in one buffer and loops on write until all of it is out. DecodeLength and EncodeLength are
 * the two halves of the length's byte order.
 */
#include "browser/host/NativeFrame.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

using TClock = std::chrono::steady_clock;

// Done counts the bytes stored even when reading stops short, which lets ReadFrame tell an end
// before any byte from one inside a frame.
struct TReadResult {
    std::size_t Done = 0;
    bool Ended = false; // the stream ended (rather than failed or fell silent)
};

// Reads exactly Size bytes unless the stream ends, fails or the deadline passes.
TReadResult ReadFull(int Fd, char* Data, std::size_t Size, int TimeoutMs, TClock::time_point Start)
{
    std::size_t done = 0;
    while (done < Size) {
        if (TimeoutMs >= 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start);
            // The time left is recomputed on each pass, so partial reads share one budget: 1000 ms
            // with 700 spent leaves poll 300.
            const long long left = TimeoutMs - spent.count();
            if (left <= 0)
                return {done, false};
            pollfd p{Fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return {done, false};
        }
        const ssize_t n = ::read(Fd, Data + done, Size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) // a peer that closed with our data unread resets instead of ending
            return {done, n == 0 || errno == ECONNRESET};
        done += static_cast<std::size_t>(n);
    }
    return {done, false};
}

std::uint32_t DecodeLength(const unsigned char* Bytes, TFrameOrder Order)
{
    std::uint32_t value = 0;
    if (Order == TFrameOrder::foNative) {
        std::memcpy(&value, Bytes, sizeof value);
        return value;
    }
    // Byte 3 goes in first and is shifted furthest, so the bytes 10 00 00 00 give 0x10, that is
    // 16.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | Bytes[i];
    return value;
}

void EncodeLength(std::uint32_t Value, TFrameOrder Order, unsigned char* Bytes)
{
    if (Order == TFrameOrder::foNative) {
        std::memcpy(Bytes, &Value, sizeof Value);
        return;
    }
    for (int i = 0; i < 4; ++i)
        Bytes[i] = static_cast<unsigned char>(Value >> (8 * i));
}

} // namespace

TFrameRead ReadFrame(int Fd, TFrameOrder Order, std::string& Body, int TimeoutMs)
{
    Body.clear();
    const auto start = TClock::now();
    unsigned char head[4];
    const TReadResult got = ReadFull(Fd, reinterpret_cast<char*>(head), sizeof head, TimeoutMs, start);
    // Only an end with no head byte read is frEnd; two head bytes and then an end give frBroken.
    if (got.Done == 0 && got.Ended)
        return TFrameRead::frEnd;
    if (got.Done < sizeof head)
        return TFrameRead::frBroken;
    const std::uint32_t size = DecodeLength(head, Order);
    // The check comes before resize, so a length above kMaxFrameSize never allocates.
    if (size > kMaxFrameSize)
        return TFrameRead::frTooLong;
    Body.resize(size);
    if (ReadFull(Fd, Body.data(), size, TimeoutMs, start).Done < size) {
        Body.clear();
        return TFrameRead::frBroken;
    }
    return TFrameRead::frOk;
}

bool WriteFrame(int Fd, TFrameOrder Order, std::string_view Body)
{
    if (Body.size() > kMaxFrameSize)
        return false;
    std::string frame(4 + Body.size(), '\0');
    EncodeLength(static_cast<std::uint32_t>(Body.size()), Order, reinterpret_cast<unsigned char*>(frame.data()));
    std::memcpy(frame.data() + 4, Body.data(), Body.size());
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::write(Fd, frame.data() + done, frame.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write answering 0 would loop for ever, so it counts as failure like an error.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool IsJsonObject(std::string_view Text)
{
    const std::size_t first = Text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || Text[first] != '{')
        return false;
    // accept() validates without building the value, so deep nesting costs no stack or memory.
    return nlohmann::json::accept(Text);
}
