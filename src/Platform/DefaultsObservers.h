#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace ferrick::platform {

/// The per-key change handlers of a defaults store. Main thread only.
class DefaultsObservers
{
public:
    [[nodiscard]] core::Subscription observe(const QString &key, std::function<void()> handler)
    {
        auto &signal = m_signals[key];
        if (!signal)
            signal = std::make_shared<core::Signal<>>();
        return signal->connect(std::move(handler));
    }

    /// Calls the handlers of `key`; a handler may observe or unsubscribe meanwhile.
    void notify(const QString &key) const
    {
        if (const auto signal = m_signals.value(key))
            signal->emit();
    }

private:
    QHash<QString, std::shared_ptr<core::Signal<>>> m_signals;
};

} // namespace ferrick::platform
