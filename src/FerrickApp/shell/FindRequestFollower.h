#pragma once

#include <functional>

class QObject;

namespace ferrick::hub {
class HubPanelModel;
}

namespace ferrick::app {

/// Calls `focusSearch` each time the person asks to find (Ctrl+F) while `page`
/// exists; the page's search field then takes the keyboard. Ends with the page.
void followFindRequests(hub::HubPanelModel &panel, QObject *page, std::function<void()> focusSearch);

} // namespace ferrick::app
