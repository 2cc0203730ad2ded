#include "platform/ProcessGuard.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void KeepMemoryPrivate() noexcept
{
    // The limit alone does not stop a core handed to a pipe (core_pattern "|…"), and a process
    // that is not dumpable is neither dumped nor open to ptrace and /proc/PID/mem of its user.
    const rlimit none {0, 0};
    (void)::setrlimit(RLIMIT_CORE, &none);
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
