#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickShelf/ShelfDragOutPolicy.h"

#include "FerrickCoreTypes/Signal.h"
#include "Platform/MainQueue.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace ferrick::platform {
class NearbySender;
class SerialQueue;
} // namespace ferrick::platform
namespace ferrick::shelf {
class CopiedImageShelfIntake;
class ShelfServiceProvider;
class ShelfTranscribeCoordinator;
class ShelfPDFCoordinator;
class ShelfPDFStagingRecord;
struct ShelfServiceSuppression;
class ScreenshotShelfIntake;
class ShelfController;
struct ShelfItem;
enum class ShelfItemAction;
} // namespace ferrick::shelf

namespace ferrick::app {

class ShelfServiceBus;
class ShelfTestChannel;

/// The file shelf in the running application: the one shelf controller (built
/// with the assembly; the shelf lives while Ondrel runs), the copied-image and
/// screenshot intakes that follow the Shelf module, drops onto the compact
/// notch (they open the hub on the Shelf tab), the Shelf tab with its quick
/// actions (sending to a nearby device through the desktop's Bluetooth sender,
/// `bluetooth-sendto`; without one that entry does nothing), PDF tools and drag-out copies, and the sweep of old drag-out copies.
/// Other programs add files through its services entry (a session-bus
/// method, `ondrel-add-to-shelf` and an "Open With" entry). Its three settings are rows of the Experimental page. An armed build adds the shelf's test-control channel. Launch step "shelf";
/// teardown step "shelf".
class ShelfAssembly final : public FeatureAssembly
{
public:
    explicit ShelfAssembly(FeatureContext context);
    ~ShelfAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;
    void addSettings(settings::SettingsView &view) override;
    void addModuleBindings(ModuleBindings &bindings) override;
    void surfaceMade(hub::MountableHubSurface &surface) override;
    void panelWillToggleOpen() override;
    void panelWillOpen() override;
    void panelDismissed(PanelDismissal why) override;
    void releaseBeforeSurfaces() override;

    shelf::ShelfController &controller() const { return *m_controller; }
    shelf::CopiedImageShelfIntake *copiedImages() const { return m_copiedImages.get(); }
    shelf::ScreenshotShelfIntake *screenshots() const { return m_screenshots.get(); }
    shelf::ShelfPDFCoordinator *pdf() const { return m_pdf.get(); }
    /// The folders the drag-out copies go to: the user's runtime folder, and
    /// the cache folder for a copy that would not fit there.
    static shelf::ShelfDragOutPolicy::DragRoots dragOutRoots();
    /// The desktop entry that offers "Add to Ondrel Shelf" for files and folders.
    static QString desktopEntryText(const QString &helperPath);
    static QString desktopEntryPath();

private:
    void start();
    void stop();
    void unhookCapture();
    void runSweep();
    void scheduleSweep();
    bool moduleOn() const;
    /// Opens the hub as a spring-loaded drag does: on the Shelf tab when the module is on.
    void openHubPanelForSpringLoad();
    void runAction(const shelf::ShelfItem &item, shelf::ShelfItemAction action);
    void installServicesEntry();
    void makeTranscriber();
    void makePDFCoordinator();
    /// The 4-second glance text and the warning alert, shared by the transcription and PDF jobs.
    std::function<void(const QString &)> flashCallback();
    std::function<void(const QString &, const QString &)> alertCallback();
    void removeServicesEntry();

    std::unique_ptr<shelf::ShelfController> m_controller;
    std::unique_ptr<shelf::CopiedImageShelfIntake> m_copiedImages;
    std::unique_ptr<shelf::ScreenshotShelfIntake> m_screenshots;
    std::unique_ptr<shelf::ShelfTranscribeCoordinator> m_transcriber;
    std::unique_ptr<platform::NearbySender> m_nearby;
    /// Goes before the controller; a job still running then reports nothing.
    std::unique_ptr<shelf::ShelfPDFCoordinator> m_pdf;
    /// The PDF jobs' staging folders, listed in the data folder; the leftovers
    /// of a killed run are swept at launch. Null without a data folder.
    std::shared_ptr<shelf::ShelfPDFStagingRecord> m_stagingRecord;
    int m_versionAtLastClose = 0;
    /// What the jobs last showed, for the test channel.
    QStringList m_flashes;
    std::pair<QString, QString> m_lastAlert;
    bool m_captureHooked = false;
    platform::ScheduledTask m_sweepTimer;
    std::unique_ptr<ShelfTestChannel> m_testChannel;
    /// Tells the test channel when a transcription starts or ends; goes before both.
    core::Subscription m_transcribingSubscription;
    std::unique_ptr<shelf::ShelfServiceSuppression> m_suppression;
    std::unique_ptr<shelf::ShelfServiceProvider> m_serviceProvider;
    std::unique_ptr<ShelfServiceBus> m_serviceBus;
    /// The "Open With" entry written at launch, removed at quit.
    QString m_desktopEntryPath;
    /// Asks a drag-out copy under way to stop (at quit).
    std::atomic<bool> m_dragOutStop{false};
    /// Makes drag-out copies, one at a time; made on the first drag.
    std::unique_ptr<platform::SerialQueue> m_dragOutQueue;
    /// Last: joined first, before what the sweep could touch goes.
    std::unique_ptr<platform::SerialQueue> m_sweepQueue;
};

} // namespace ferrick::app
