#include "cli/TestClock.h"

#include "boxdata/OtpCode.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

void UseTestClockFromEnvironment()
{
    const char* value = std::getenv("ZEMBRIX_TEST_NOW");
    if (value == nullptr || *value == '\0')
        return;
    char* end = nullptr;
    const long long start = std::strtoll(value, &end, 10);
    if (*end != '\0' || start < 0) {
        std::cerr << "zembrix-cli: warning: ZEMBRIX_TEST_NOW is no Unix time; the system clock is used\n";
        return;
    }
    // Runs from the first code on, so that the first code is that of the time given however long
    // the password took.
    SetOtpClock([start, started = std::optional<std::chrono::steady_clock::time_point>()]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (!started)
            started = now;
        return int64_t(start) + std::chrono::duration_cast<std::chrono::seconds>(now - *started).count();
    });
}
