/*
 * Exercises the browser host's frame functions: a frame is a four-byte length followed by that
 * many body bytes, in the machine's own order or little-endian, and bodies above kMaxFrameSize are
 * refused. Reads are driven through pipes, some fed in small pieces from another thread, to check
 * whole frames, clean ends, cut-off input, over-long lengths and a silent peer. Writes are checked
 * for order and refusal, and IsJsonObject for what counts as a message.
 */
#include "browser/host/NativeFrame.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The length prefix alone, in the machine's own byte order, as the browser sends it.
std::string NativeLength(std::uint32_t Size)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &Size, 4);
    return bytes;
}

// Feeds Bytes into a pipe in pieces of Chunk bytes from another thread, so the reader meets
// short reads, then closes the writing end.
class TDribblePipe {
public:
    TDribblePipe(std::string Bytes, std::size_t Chunk)
    {
        std::signal(SIGPIPE, SIG_IGN); // the reader may stop before the writer is done
        int ends[2];
        if (::pipe(ends) != 0)
            std::abort();
        FRead = ends[0];
        const int write = ends[1];
        // The writer thread owns its copy of the bytes and stops early when a write fails, as it
        // does once the reader is closed.
        FWriter = std::thread([write, Bytes = std::move(Bytes), Chunk] {
            for (std::size_t at = 0; at < Bytes.size(); at += Chunk) {
                const std::size_t n = std::min(Chunk, Bytes.size() - at);
                if (::write(write, Bytes.data() + at, n) != static_cast<ssize_t>(n))
                    break;
            }
            ::close(write);
        });
    }
    ~TDribblePipe()
    {
        ::close(FRead); // unblocks a writer stuck on a frame the reader refused
        FWriter.join();
    }
    int Fd() const { return FRead; }

private:
    int FRead = -1;
    std::thread FWriter;
};

struct TReadCase {
    const char* Name;
    std::string Bytes;
    std::size_t Chunk;
    TFrameRead Expected;
    std::size_t BodySize;
};

TEST(NativeFrame, ReadsWholeFramesAndRefusesTheRest)
{
    const std::string object = R"({"type":"hello"})";
    // Exactly the cap, which must still be accepted.
    const std::string mib(kMaxFrameSize, 'x');
    // BodySize is the body length expected afterwards; every failing case expects 0, so ReadFrame
    // must clear the "left over" text rather than keep it.
    const TReadCase cases[] = {
        {"one byte at a time", NativeLength(object.size()) + object, 1, TFrameRead::frOk, object.size()},
        {"exactly 1 MiB in odd pieces", NativeLength(kMaxFrameSize) + mib, 4093, TFrameRead::frOk, kMaxFrameSize},
        {"empty frame", NativeLength(0), 1, TFrameRead::frOk, 0},
        {"nothing at all", "", 1, TFrameRead::frEnd, 0},
        {"length cut short", NativeLength(16).substr(0, 3), 1, TFrameRead::frBroken, 0},
        {"length announces more than arrives", NativeLength(100) + object, 5, TFrameRead::frBroken, 0},
        {"one byte over 1 MiB", NativeLength(kMaxFrameSize + 1) + "{}", 1, TFrameRead::frTooLong, 0},
        {"a length near 4 GiB", NativeLength(0xFFFFFFF0u), 1, TFrameRead::frTooLong, 0},
    };
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDribblePipe pipe(c.Bytes, c.Chunk);
        std::string body = "left over";
        EXPECT_EQ(ReadFrame(pipe.Fd(), TFrameOrder::foNative, body), c.Expected);
        EXPECT_EQ(body.size(), c.BodySize);
        // Only the one case carrying object is compared by content; the others are checked by
        // size.
        if (c.Expected == TFrameRead::frOk && c.BodySize == object.size()) {
            EXPECT_EQ(body, object);
        }
    }
}

TEST(NativeFrame, FramesFollowOneAnotherInBothByteOrders)
{
    // Each order round-trips two frames, the second with a non-ASCII body so the length counts
    // bytes, and a third read at the clean end gives frEnd.
    for (const TFrameOrder order : {TFrameOrder::foNative, TFrameOrder::foLittleEndian}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_TRUE(WriteFrame(ends[1], order, R"({"a":1})"));
        ASSERT_TRUE(WriteFrame(ends[1], order, R"({"b":"二"})"));
        ::close(ends[1]);
        std::string body;
        EXPECT_EQ(ReadFrame(ends[0], order, body), TFrameRead::frOk);
        EXPECT_EQ(body, R"({"a":1})");
        EXPECT_EQ(ReadFrame(ends[0], order, body), TFrameRead::frOk);
        EXPECT_EQ(body, R"({"b":"二"})");
        EXPECT_EQ(ReadFrame(ends[0], order, body), TFrameRead::frEnd);
        ::close(ends[0]);
    }
}

TEST(NativeFrame, DesktopSideLengthIsLittleEndianWhateverTheMachine)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // 0x0102 is 258 bytes, so the head must read 02 01 00 00.
    ASSERT_TRUE(WriteFrame(ends[1], TFrameOrder::foLittleEndian, std::string(0x0102, 'y')));
    ::close(ends[1]);
    unsigned char head[4];
    ASSERT_EQ(::read(ends[0], head, 4), 4);
    EXPECT_EQ(head[0], 0x02);
    EXPECT_EQ(head[1], 0x01);
    EXPECT_EQ(head[2], 0);
    EXPECT_EQ(head[3], 0);
    ::close(ends[0]);
}

TEST(NativeFrame, RefusesToWriteMoreThan1MiB)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The refusal writes nothing; with the write end closed, the read then finds the end of the
    // pipe at once.
    EXPECT_FALSE(WriteFrame(ends[1], TFrameOrder::foNative, std::string(kMaxFrameSize + 1, 'z')));
    ::close(ends[1]);
    char byte;
    EXPECT_EQ(::read(ends[0], &byte, 1), 0) << "nothing of the refused frame was written";
    ::close(ends[0]);
}

TEST(NativeFrame, ASilentPeerTimesOutAsBroken)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The write end stays open during the read, so only the time limit passed as the last argument
    // can end it; five seconds bounds the whole call.
    ASSERT_EQ(::write(ends[1], "\x10\x00", 2), 2); // half a length, then silence
    std::string body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadFrame(ends[0], TFrameOrder::foLittleEndian, body, 200), TFrameRead::frBroken);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(NativeFrame, OnlyOneJsonObjectIsAMessage)
{
    // 200000 nested arrays inside one object must be accepted, so nesting depth alone does not
    // make the check fail.
    const std::string deep = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    const struct {
        std::string Text;
        bool Object;
    } cases[] = {
        {R"({"type":"hello"})", true},
        {" \n{}\t", true},
        {deep, true},
        {"[]", false},
        {R"("text")", false},
        {"42", false},
        {"", false},
        {R"({"a":1}{"b":2})", false},
        {R"({"a":)", false},
        {"{\"a\":\"\xff\"}", false}, // not UTF-8
        {"{\"a\":" + std::string(200000, '['), false},
    };
    // Failure messages show only the first 40 characters, as the deep cases are huge.
    for (const auto& c : cases)
        EXPECT_EQ(IsJsonObject(c.Text), c.Object) << c.Text.substr(0, 40);
}

} // namespace
