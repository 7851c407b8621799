#pragma once

#include "Platform/SwitchKeyTap.h"

#include <memory>

namespace ferrick::platform {

/// A switch tap for tests: `deliver` plays an event through the installed
/// handler; `refuse` makes the next start fail with a cause. Its record
/// outlives it (shared), so a test sees a tap the owner already dropped.
class FakeSwitchKeyTap final : public SwitchKeyTap
{
public:
    struct Record {
        int starts = 0;
        int stops = 0;
        bool running = false;
        bool refuse = false;
        SwitchTapFailure refusal = SwitchTapFailure::NotTrusted;
        Handler handler;
    };

    explicit FakeSwitchKeyTap(std::shared_ptr<Record> record = std::make_shared<Record>())
        : m_record(std::move(record))
    {
    }

    bool isRunning() const override { return m_record->running; }
    bool start(Handler handler) override
    {
        ++m_record->starts;
        if (m_record->running)
            return true;
        if (m_record->refuse) {
            m_failure = m_record->refusal;
            return false;
        }
        m_failure = SwitchTapFailure::NoFailure;
        m_record->handler = std::move(handler);
        m_record->running = true;
        return true;
    }
    void stop() override
    {
        ++m_record->stops;
        m_record->running = false;
        m_record->handler = nullptr;
    }
    SwitchTapFailure failure() const override { return m_failure; }

    const std::shared_ptr<Record> &record() const { return m_record; }

private:
    std::shared_ptr<Record> m_record;
    SwitchTapFailure m_failure = SwitchTapFailure::NoFailure;
};

} // namespace ferrick::platform
