#pragma once

#include "FerrickWelcome/WelcomePolling.h"
#include "FerrickWelcome/WelcomeProbeModel.h"
#include "FerrickWelcome/WelcomeSetupModel.h"

#include "FerrickPermissions/PermissionKind.h"
#include "FerrickPermissions/PermissionState.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <map>
#include <set>
#include <memory>
#include <vector>

namespace ferrick::welcome::welcometest {

/// Shows `widget` inside a host on the theme's container colour at `size`
/// and returns what it draws (1 pixel per point).
QImage render(QWidget &widget, QSize size = {});
/// Saves an offscreen render under the build's welcome screenshot folder.
void saveScreenshot(const QImage &image, const QString &name);
/// Lets posted rebuilds and deleteLater run.
void settle();

/// A poller that ticks only when told.
class ManualPoller final : public WelcomePolling
{
public:
    std::unique_ptr<WelcomePollHandle> every(double intervalSeconds, std::function<void()> tick) override;
    /// Runs every live tick once.
    void tickAll();
    int liveCount() const;

private:
    struct Entry {
        std::function<void()> tick;
        std::shared_ptr<bool> live;
    };
    std::vector<Entry> m_entries;
};

/// Grants as a test sets them, and the requests the model made.
struct FakePermissions {
    std::map<permissions::PermissionKind, permissions::PermissionState> states;
    /// Grants whose facility the system lacks.
    std::set<permissions::PermissionKind> missing;
    std::vector<permissions::PermissionKind> requested;
    std::vector<std::function<void(permissions::PermissionState)>> completions;
    bool modelReady = false;
    int downloads = 0;
    int relaunches = 0;
    double now = 1000;
    std::shared_ptr<ManualPoller> poller = std::make_shared<ManualPoller>();

    WelcomeSetupModel::Inputs inputs();
    std::shared_ptr<WelcomeSetupHolder> holder();
};

} // namespace ferrick::welcome::welcometest
