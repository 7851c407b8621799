#pragma once

#include "FerrickLimits/LimitsReadings.h"

namespace ferrick::limits {

// The reading interfaces. latest() reads its source on the calling thread at
// every call, returns at once and never fails: every failure is one of the
// state's alternatives. The readers are polled on the main thread, so whatever
// they open is opened without blocking and read only up to a size limit.

class CodexLimitsReading
{
public:
    virtual ~CodexLimitsReading() = default;
    virtual CodexLimitsState latest() = 0;
    /// Polling has begun (called once per start of the poller, before its first
    /// latest()). Does nothing unless a reader says otherwise.
    virtual void watchingDidBegin() {}
};

class ClaudeUsageReading
{
public:
    virtual ~ClaudeUsageReading() = default;
    virtual ClaudeUsageState latest() = 0;
};

class ClaudeStatuslineReading
{
public:
    virtual ~ClaudeStatuslineReading() = default;
    virtual ClaudeStatuslineState latest() = 0;
};

class ClaudePlanUsageReading
{
public:
    virtual ~ClaudePlanUsageReading() = default;
    virtual ClaudePlanUsageState latest() = 0;
};

} // namespace ferrick::limits
