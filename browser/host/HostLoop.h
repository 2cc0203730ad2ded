// The host's work: read each framed message the browser sends, relay it to the desktop program
// and write back the one reply.
#pragma once

class TDesktopLink;

inline constexpr const char* kBadFrameReply = R"({"type":"error","error":"bad-frame"})";

// Serves the browser on In/Out until In ends. A frame that is not one JSON object is answered with
// kBadFrameReply and the host goes on; a length above 1 MiB or a stream that ends inside a frame
// is answered with kBadFrameReply and ends the loop (the stream cannot be trusted after it).
// Answers the process's exit code: 0 at a clean end, 1 after a broken stream or a failed write.
// Never raises but memory exhaustion.
int RunHost(int In, int Out, TDesktopLink& Link);
