#include "services/ReplayGuard.h"

bool TReplayGuard::Accept(const std::string& Nonce, int64_t Time, int64_t Now)
{
    Forget(Now);
    if (Time < Now - kWindowMs || Time > Now + kWindowMs)
        return false;
    if (!FSeen.emplace(Nonce, Time).second)
        return false;
    FByTime.emplace(Time, Nonce);
    return true;
}

void TReplayGuard::Forget(int64_t Now)
{
    // A request whose time is older than the window is refused by its time alone.
    while (!FByTime.empty() && FByTime.begin()->first < Now - kWindowMs) {
        FSeen.erase(FByTime.begin()->second);
        FByTime.erase(FByTime.begin());
    }
}
