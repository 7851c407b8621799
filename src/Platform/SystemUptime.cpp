/*
 * Reads the monotonic clock; 5 s and 250000000 ns give 5.25.
 */
#include "Platform/SwitchKeyTap.h"

#include <time.h>

namespace ferrick::platform {

double systemUptimeSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace ferrick::platform
