#pragma once

#include "FerrickLimits/CodexAppServerEvent.h"

#include <mutex>
#include <vector>

namespace ferrick::limits::test {

/// Keeps the app-server source's events for a test to read (they arrive on
/// the source's thread).
class RecordingCodexLogger final : public CodexAppServerLogging
{
public:
    void log(CodexAppServerEvent event) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }
    std::vector<CodexAppServerEvent> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<CodexAppServerEvent> m_events;
};

} // namespace ferrick::limits::test
