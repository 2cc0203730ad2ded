/*
 * Frames messages with a four-byte little-endian length and splits a byte stream back into them.
 * The reader buffers fed bytes until Next finds a whole frame and removes it.
 */
#include "services/LinkFrame.h"

#include "platform/Exception.h"

std::string LinkFrame(std::string_view Message)
{
    if (Message.size() > kLinkMaxMessage)
        throw Exception("A browser link message is longer than 1 MiB");
    const auto n = static_cast<uint32_t>(Message.size());
    std::string frame;
    frame.reserve(4 + Message.size());
    // Lowest byte first: a 300-byte message gets 2C 01 00 00 in front.
    for (int shift = 0; shift < 32; shift += 8)
        frame += static_cast<char>((n >> shift) & 0xFF);
    frame.append(Message);
    return frame;
}

TFrameState TLinkFrameReader::Next(std::string& Message)
{
    if (FBuffer.size() < 4)
        return fsNeedMore;
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i)
        n = (n << 8) | static_cast<unsigned char>(FBuffer[static_cast<std::size_t>(i)]);
    // Checked before waiting for the body, so an oversize length is reported at once and the
    // buffer is left as it is.
    if (n > kLinkMaxMessage)
        return fsTooLarge;
    if (FBuffer.size() < 4 + std::size_t{n})
        return fsNeedMore;
    Message.assign(FBuffer, 4, n);
    FBuffer.erase(0, 4 + std::size_t{n});
    return fsMessage;
}
