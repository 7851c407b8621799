#pragma once

#include "FerrickHub/HubSurfaceInteractive.h"
#include "FerrickHub/HubTabPanel.h"

#include <QStringList>

#include <functional>

namespace ferrick::hub {

/// The one entry point the composition root installs on every surface with
/// setExpandedContentProvider: a provider that builds the expanded hub panel
/// each time a surface expands.
namespace HubPanelContentProvider {

/// The log line written when the panel cannot be built.
QString missingLogLine(const QStringList &missing);

/// A provider building a HubTabPanel from `inputs`; every call first runs
/// `inputs.contentWillBuild`. `missingParts` is asked
/// on every call for the names (as they read mid-sentence, e.g. "the
/// clipboard") of required parts of existing features that did not start;
/// when it names any, the provider logs them and returns the unavailable view
/// naming them instead. Without a panel model it returns the unavailable view
/// with no names. The objects `inputs` points to must outlive every surface
/// holding the provider.
ExpandedContentProvider make(HubTabPanelInputs inputs, std::function<QStringList()> missingParts = {});

} // namespace HubPanelContentProvider

} // namespace ferrick::hub
