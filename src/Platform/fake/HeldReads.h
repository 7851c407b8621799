#pragma once

#include "Platform/LatestReads.h"

#include <cstddef>
#include <deque>
#include <functional>

namespace ferrick::platform {

/// Runs each read at once, on the asking thread.
class InPlaceReads final : public ReadRunning
{
public:
    void run(std::function<void()> task) override
    {
        if (task)
            task();
    }
};

/// Keeps the reads until the test runs them, in any order it likes (as reads
/// on threads of their own could end). Test thread only.
class HeldReads final : public ReadRunning
{
public:
    void run(std::function<void()> task) override { m_held.push_back(std::move(task)); }
    std::size_t count() const { return m_held.size(); }
    /// Runs the read given `index`-th among those still held.
    void runAt(std::size_t index)
    {
        std::function<void()> task = std::move(m_held.at(index));
        m_held.erase(m_held.begin() + std::ptrdiff_t(index));
        task();
    }
    /// Runs every held read, oldest first (and those they give).
    void runAll()
    {
        while (!m_held.empty())
            runAt(0);
    }

private:
    std::deque<std::function<void()>> m_held;
};

} // namespace ferrick::platform
