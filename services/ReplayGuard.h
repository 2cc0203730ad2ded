// Refuses a browser request that is stale or seen before: its time (the sender's clock, in
// milliseconds since 1970) must lie within the window of ours, and its nonce must not have come
// in that window already. A nonce is remembered until a request carrying it would be refused for
// its time anyway, so the memory holds at most one window of traffic.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

class TReplayGuard {
public:
    static constexpr int64_t kWindowMs = 60000;

    // True, remembering Nonce, when Time lies within kWindowMs of Now and Nonce is new; false
    // otherwise. Raises nothing but memory exhaustion.
    bool Accept(const std::string& Nonce, int64_t Time, int64_t Now);
    std::size_t Remembered() const { return FSeen.size(); }

private:
    void Forget(int64_t Now);

    std::unordered_map<std::string, int64_t> FSeen;  // nonce → the request's time
    std::multimap<int64_t, std::string> FByTime;     // the same, by time, to forget in order
};
