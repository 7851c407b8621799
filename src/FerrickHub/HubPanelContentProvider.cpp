/*
 * Turns a set of panel inputs into a callable that, on each call, runs the hooks, checks whether
 * the panel can be built, and returns either a new HubTabPanel or a new unavailable view.
 */
#include "FerrickHub/HubPanelContentProvider.h"

#include "FerrickHub/HubUnavailableView.h"

#include "Platform/Logger.h"

#include <memory>

namespace ferrick::hub {

QString HubPanelContentProvider::missingLogLine(const QStringList &missing)
{
    return QStringLiteral("the hub panel cannot be built — missing: ") + missing.join(QStringLiteral(", "));
}

ExpandedContentProvider HubPanelContentProvider::make(HubTabPanelInputs inputs,
                                                       std::function<QStringList()> missingParts)
{
    // Copies of the returned std::function share this one set of inputs.
    auto shared = std::make_shared<HubTabPanelInputs>(std::move(inputs));
    return [shared, missingParts = std::move(missingParts)]() -> QWidget * {
        for (const std::function<void()> &hook : shared->contentWillBuild)
            if (hook)
                hook();
        // This check must precede the HubTabPanel construction below, because its constructor
        // dereferences the panel pointer.
        if (!shared->panel)
            return new HubUnavailableView({});
        const QStringList missing = missingParts ? missingParts() : QStringList();
        if (!missing.isEmpty()) {
            platform::Logger(QStringLiteral("app.ferrick.clipboard"), QStringLiteral("bootstrap"))
                .error(missingLogLine(missing));
            return new HubUnavailableView(missing);
        }
        return new HubTabPanel(*shared);
    };
}

} // namespace ferrick::hub
