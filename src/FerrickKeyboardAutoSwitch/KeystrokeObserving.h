#pragma once

#include "FerrickKeyboardAutoSwitch/KeyEvent.h"

#include <functional>

namespace ferrick::autoswitch {

/// Delivers the key presses the person types anywhere, listen-only, on the
/// main thread; never the ones Ondrel posted itself. Main thread only.
class KeystrokeObserving
{
public:
    virtual ~KeystrokeObserving() = default;

    virtual void setOnKey(std::function<void(const KeyEvent &)> onKey) = 0;
    /// While true no key press is delivered.
    virtual bool isInjecting() const = 0;
    virtual void setInjecting(bool injecting) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/// Key presses driven by calls, for tests.
class FakeKeystrokeObserver final : public KeystrokeObserving
{
public:
    void setOnKey(std::function<void(const KeyEvent &)> onKey) override { m_onKey = std::move(onKey); }
    bool isInjecting() const override { return m_injecting; }
    void setInjecting(bool injecting) override { m_injecting = injecting; }
    void start() override
    {
        isRunning = true;
        ++starts;
    }
    void stop() override { isRunning = false; }

    /// Delivers `event` unless injecting.
    void emit(const KeyEvent &event)
    {
        if (!m_injecting && m_onKey)
            m_onKey(event);
    }
    /// Delivers one plain key press per character of `text`.
    void type(const QString &text);

    bool isRunning = false;
    int starts = 0;

private:
    std::function<void(const KeyEvent &)> m_onKey;
    bool m_injecting = false;
};

} // namespace ferrick::autoswitch
