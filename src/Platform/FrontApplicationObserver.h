#pragma once

#include "FerrickCore/Signal.h"

#include <QtGlobal>

#include <functional>

namespace ferrick::platform {

/// Reports the application that became active (the front application). The
/// process id is -1 when the active window names none. Handlers run on the
/// main thread.
class FrontApplicationObserver
{
public:
    virtual ~FrontApplicationObserver() = default;
    FrontApplicationObserver(const FrontApplicationObserver &) = delete;
    FrontApplicationObserver &operator=(const FrontApplicationObserver &) = delete;

    [[nodiscard]] virtual core::Subscription observeActivation(std::function<void(qint64 pid)> handler) = 0;

protected:
    FrontApplicationObserver() = default;
};

} // namespace ferrick::platform
