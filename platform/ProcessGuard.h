// Keeps what the process holds in the process: it writes no core file when it crashes or is sent
// SIGQUIT, and other processes of the same user may not read its memory or attach to it. Every
// program of the system calls this first thing in main. Never raises.
#pragma once

void KeepMemoryPrivate() noexcept;
