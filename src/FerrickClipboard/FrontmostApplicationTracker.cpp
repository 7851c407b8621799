#include "FerrickClipboard/FrontmostApplicationTracker.h"

#include "Platform/ApplicationDirectory.h"
#include "Platform/FrontApplicationObserver.h"

namespace ferrick::clipboard {

FrontmostApplicationTracker::FrontmostApplicationTracker(platform::FrontApplicationObserver &observer,
                                                         platform::ApplicationDirectory &applications, qint64 ownPid)
    : m_applications(applications)
    , m_ownPid(ownPid)
    , m_subscription(observer.observeActivation([this](qint64 pid) { activated(pid); }))
{
}

core::Subscription
FrontmostApplicationTracker::observeActivation(std::function<void(const std::optional<QString> &)> handler)
{
    return m_activated.connect(std::move(handler));
}

void FrontmostApplicationTracker::activated(qint64 pid)
{
    if (pid == m_ownPid)
        return;
    const auto identity = pid > 0 ? m_applications.identify(pid) : std::nullopt;
    m_current = identity ? FrontmostApplication{identity->bundleID, identity->name} : FrontmostApplication{};
    m_activated.emit(m_current.bundleID);
}

} // namespace ferrick::clipboard
