#pragma once

#include "Platform/MenuAccessibility.h"
#include "Platform/fake/FakeMenuAXSource.h"

#include <atomic>
#include <map>
#include <mutex>

namespace ferrick::platform {

/// Menu accessibility for tests: one fake source per pid (a pid without one
/// gets an empty source, like an application without menus). Thread-safe.
class FakeMenuAccessibility final : public MenuAccessibility
{
public:
    FakeMenuAccessibility() = default;

    std::shared_ptr<MenuAXSource> source(qint64 pid, std::optional<quint64> startTime) override
    {
        std::lock_guard lock(m_lock);
        ++m_sourcesMade;
        const auto it = m_sources.find(pid);
        return it != m_sources.end() ? it->second : std::make_shared<FakeMenuAXSource>();
    }
    void probe() override { m_available.store(m_answers.load()); }
    bool isAvailable() const override { return m_available.load(); }
    /// Turns the switch on: the service answers from the next probe.
    bool turnOnForSession() override
    {
        ++m_turnOns;
        return !m_answers.exchange(true);
    }
    int turnOns() const { return m_turnOns.load(); }

    /// The source handed out for `pid`.
    void setSource(qint64 pid, std::shared_ptr<FakeMenuAXSource> source)
    {
        std::lock_guard lock(m_lock);
        m_sources[pid] = std::move(source);
    }
    /// Whether the next probe finds the service answering.
    void setAnswers(bool answers) { m_answers.store(answers); }
    int sourcesMade() const
    {
        std::lock_guard lock(m_lock);
        return m_sourcesMade;
    }

private:
    mutable std::mutex m_lock;
    std::map<qint64, std::shared_ptr<FakeMenuAXSource>> m_sources;
    int m_sourcesMade = 0;
    std::atomic<bool> m_answers{true};
    std::atomic<bool> m_available{false};
    std::atomic<int> m_turnOns{0};
};

} // namespace ferrick::platform
