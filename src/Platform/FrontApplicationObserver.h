#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>

namespace ferrick::platform {

/// One report: the process of the window that became active (-1: none
/// named), the display server's time of the change in milliseconds (it
/// wraps; 0: unknown) and the window itself (0: unknown). A report can arrive
/// after later events of other sources; the time tells what came first.
struct FrontActivation {
    qint64 pid = -1;
    std::uint32_t serverTime = 0;
    quint64 window = 0;
};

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
    /// The same reports with the time of each change (by default unknown).
    [[nodiscard]] virtual core::Subscription observeTimedActivation(std::function<void(const FrontActivation &)> handler)
    {
        return observeActivation([handler = std::move(handler)](qint64 pid) { handler(FrontActivation{pid, 0}); });
    }
    /// The application in front as last reported (-1: a window that names no
    /// process); none before the first report.
    virtual std::optional<qint64> frontApplication() const = 0;

protected:
    FrontApplicationObserver() = default;
};

} // namespace ferrick::platform
