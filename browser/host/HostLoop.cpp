/*
 * Reads native-order frames from In, hands each JSON object to Link and writes its reply back,
 * until the stream ends or breaks.
 */
#include "browser/host/HostLoop.h"

#include "browser/host/DesktopLink.h"
#include "browser/host/NativeFrame.h"

#include <string>

int RunHost(int In, int Out, TDesktopLink& Link)
{
    std::string message;
    for (;;) {
        switch (ReadFrame(In, TFrameOrder::foNative, message)) {
        case TFrameRead::frEnd:
            return 0;
        case TFrameRead::frBroken:
        case TFrameRead::frTooLong:
            WriteFrame(Out, TFrameOrder::foNative, kBadFrameReply);
            return 1;
        case TFrameRead::frOk:
            break;
        }
        // A body that is no JSON object never reaches the desktop link; it gets kBadFrameReply and
        // the loop reads on.
        const std::string reply = IsJsonObject(message) ? Link.Exchange(message) : std::string(kBadFrameReply);
        if (!WriteFrame(Out, TFrameOrder::foNative, reply))
            return 1;
    }
}
