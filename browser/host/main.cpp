// zembrix-browser-host: started by the browser for the extension (native messaging); relays each
// message to the running desktop program and writes back its reply. It keeps nothing on disk.
#include "browser/host/DesktopLink.h"
#include "browser/host/HostLoop.h"
#include "platform/ProcessGuard.h"

#include <csignal>

int main()
{
    KeepMemoryPrivate();
    // A desktop program that goes away mid-write must be an error to handle, not the end.
    std::signal(SIGPIPE, SIG_IGN);
    TDesktopLink link(DesktopSocketPath());
    return RunHost(0, 1, link);
}
