#pragma once

#include "FerrickHub/HubPanelFeatures.h"
#include "FerrickHub/HubTab.h"

#include <QStringList>

#include <vector>

namespace ferrick::hub {

/// One row of the overview: the tab it opens and the sentences it promises.
struct OverviewFeature {
    HubTab tab = HubTab::Overview;
    QStringList promises;

    /// The tab's title; rows are identified by it.
    QString id() const { return HubTabs::title(tab); }
    /// The promises joined with single spaces.
    QString blurb() const { return promises.join(QLatin1Char(' ')); }

    friend bool operator==(const OverviewFeature &, const OverviewFeature &) = default;
};

/// The overview's table of features and its filters.
namespace OverviewFeatureList {
/// The ten rows, focus to previews, then permissions; built once.
const std::vector<OverviewFeature> &features();
/// The rows in table order whose tab exists in this program and whose module is not switched off.
std::vector<OverviewFeature> visible(const HubModuleSet &off, const HubPanelFeatures &present);
/// "" for none, the element for one, else "a, b and c" (no comma before "and").
QString naturalList(const QStringList &items);
} // namespace OverviewFeatureList

} // namespace ferrick::hub
