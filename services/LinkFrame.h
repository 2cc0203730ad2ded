// Messages between the desktop program and the browser host on the socket: a 32-bit
// little-endian length, then that many bytes of JSON, at most kLinkMaxMessage. The reader takes
// bytes as they arrive, in pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t kLinkMaxMessage = std::size_t{1} << 20;

// Message with its length in front. Raises Exception when it is longer than kLinkMaxMessage.
std::string LinkFrame(std::string_view Message);

enum TFrameState { fsNeedMore, fsMessage, fsTooLarge };

class TLinkFrameReader {
public:
    void Feed(const char* Data, std::size_t Size) { FBuffer.append(Data, Size); }
    // fsMessage with the next whole message in Message; fsNeedMore until one has arrived;
    // fsTooLarge when the next announces more than kLinkMaxMessage bytes (the stream cannot be
    // followed further). Raises nothing but memory exhaustion.
    TFrameState Next(std::string& Message);
    std::size_t Buffered() const { return FBuffer.size(); }

private:
    std::string FBuffer;
};
