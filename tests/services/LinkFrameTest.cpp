/*
 * Tests the length-prefixed framing of link messages and the JSON parser that reads them.
 * LinkFrame puts a four-byte little-endian length before a message. TLinkFrameReader takes bytes
 * in pieces of any size through Feed and hands out whole messages from Next. Next reports
 * fsNeedMore until a frame is complete, and fsTooLarge as soon as a header announces more than
 * kLinkMaxMessage bytes.
 */
#include "services/LinkFrame.h"
#include "services/LinkJson.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkFrameTest, LengthIsLittleEndianAndMessagesArriveInPiecesOfAnySize)
{
    const std::string first = LinkFrame(R"({"type":"hello"})");
    // The 16 bytes of JSON give the prefix 0x10 0 0 0, and the 300 bytes give 0x2c 0x01, that is
    // 44 + 1 × 256.
    EXPECT_EQ(first.substr(0, 4), std::string("\x10\0\0\0", 4));
    const std::string big(300, 'x');
    const std::string second = LinkFrame(big);
    EXPECT_EQ(second.substr(0, 4), std::string("\x2c\x01\0\0", 4));

    const std::string stream = first + second;
    TLinkFrameReader reader;
    std::vector<std::string> got;
    std::string message;
    // One byte at a time: every short read in between.
    for (const char c : stream) {
        reader.Feed(&c, 1);
        // Next is drained in a loop because a single Feed may complete more than one message.
        while (reader.Next(message) == fsMessage)
            got.push_back(message);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], R"({"type":"hello"})");
    EXPECT_EQ(got[1], big);
    // After both frames, no byte is left buffered.
    EXPECT_EQ(reader.Buffered(), 0u);

    // Both at once, and an empty message.
    TLinkFrameReader whole;
    const std::string both = second + LinkFrame("");
    whole.Feed(both.data(), both.size());
    ASSERT_EQ(whole.Next(message), fsMessage);
    EXPECT_EQ(message, big);
    ASSERT_EQ(whole.Next(message), fsMessage);
    EXPECT_EQ(message, "");
    EXPECT_EQ(whole.Next(message), fsNeedMore);
}

TEST(LinkFrameTest, MoreThanOneMebibyteIsRefused)
{
    TLinkFrameReader reader;
    const std::string head("\x01\x00\x10\x00", 4); // 1 MiB + 1
    reader.Feed(head.data(), head.size());
    std::string message;
    // The reader refuses on the header alone, before any payload arrives.
    EXPECT_EQ(reader.Next(message), fsTooLarge);
    EXPECT_THROW(LinkFrame(std::string(kLinkMaxMessage + 1, ' ')), Exception);
    // A message of exactly the limit is still framed, as its length plus the four-byte prefix.
    EXPECT_EQ(LinkFrame(std::string(kLinkMaxMessage, ' ')).size(), kLinkMaxMessage + 4);
}

TEST(LinkJsonTest, OnlyOneObjectOfBoundedDepthIsRead)
{
    EXPECT_TRUE(ParseLinkJson(R"({"a":[1,{"b":2}]})").is_object());
    // Each of these is rejected: an array, a bare string, an unfinished object, two objects, an
    // object holding 40 nested arrays, and empty input.
    for (const std::string bad : {std::string("[1]"), std::string("\"x\""), std::string("{"), std::string("{} {}"),
                                  std::string("{\"a\":") + std::string(40, '[') + std::string(40, ']') + "}", std::string()})
        EXPECT_TRUE(ParseLinkJson(bad).is_discarded()) << bad;
}

} // namespace
