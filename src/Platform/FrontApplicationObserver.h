#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace ferrick::platform {

/// Reports the application that became active (the front application). The
/// process id is -1 when the active window names none. The first report is
/// the application already in front when the observer starts. Handlers run on
/// the main thread.
class FrontApplicationObserver
{
public:
    virtual ~FrontApplicationObserver() = default;
    FrontApplicationObserver(const FrontApplicationObserver &) = delete;
    FrontApplicationObserver &operator=(const FrontApplicationObserver &) = delete;

    [[nodiscard]] virtual core::Subscription observeActivation(std::function<void(qint64 pid)> handler) = 0;
    /// The application in front as last reported (-1: a window that names no
    /// process); none before the first report.
    virtual std::optional<qint64> frontApplication() const = 0;

protected:
    FrontApplicationObserver() = default;
};

} // namespace ferrick::platform
