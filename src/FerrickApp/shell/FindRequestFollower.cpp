/*
 * Watches the panel model and calls the page's focus function when the find request number has
 * changed, until the page is destroyed.
 */
#include "FerrickApp/shell/FindRequestFollower.h"

#include "FerrickHub/HubPanelModel.h"

#include <QObject>

#include <memory>

namespace ferrick::app {

void followFindRequests(hub::HubPanelModel &panel, QObject *page, std::function<void()> focusSearch)
{
    // Starts from the current value, so a request made earlier does not count as new.
    auto findRequest = std::make_shared<int>(panel.findRequest());
    auto subscription = std::make_shared<core::Subscription>(
        panel.observe([findRequest, &panel, focusSearch = std::move(focusSearch)] {
            if (panel.findRequest() == *findRequest)
                return;
            *findRequest = panel.findRequest();
            focusSearch();
        }));
    QObject::connect(page, &QObject::destroyed, [subscription] { subscription->reset(); });
}

} // namespace ferrick::app
