#pragma once

class QLayout;

namespace ferrick::hub {

/// The rows of the hub's rebuilt lists.
namespace HubListRows {

/// Empties `layout`: every item is removed at once, its widget hidden now and
/// deleted from the event loop (the click that asked for the rebuild may come
/// from one of those rows, which must outlive its own handler).
void removeAllLater(QLayout &layout);

} // namespace HubListRows

} // namespace ferrick::hub
