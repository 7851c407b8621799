/*
 * Connects the one shelf controller to the clipboard capture, the screenshot watcher, the session
 * bus, the notch, the hub panel, and the transcription and PDF jobs. The controller exists from
 * construction. The launch step builds the parts around it, and the module bindings then start and
 * stop the two intakes. Many callbacks outlive the call that made them, so they carry a weak alive
 * token, or go through weakly, and do nothing once it has expired. Drag-out copies and sweeps run
 * on two serial queues, and copy results return through the main queue. The teardown step and the
 * destructor undo much of the same work, so the shared pieces have to tolerate a second run.
 */
#include "FerrickApp/shelf/ShelfAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/clipboard/ClipboardCaptureChain.h"
#include "FerrickApp/dictation/FileTranscriptionCoordinator.h"
#include "FerrickCore/AccessibilityDisplayReading.h"
#include "FerrickApp/shelf/ShelfServiceBus.h"
#include "FerrickApp/shelf/ShelfTestChannel.h"
#include "FerrickClipboard/ClipboardCaptureService.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/NotchSurface.h"
#include "FerrickSettings/SettingsView.h"
#include "FerrickShelf/CopiedImageShelfIntake.h"
#include "FerrickShelf/ScreenshotShelfIntake.h"
#include "FerrickShelf/ShelfController.h"
#include "FerrickShelf/ShelfDragOutPolicy.h"
#include "FerrickShelf/ShelfDrop.h"
#include "FerrickShelf/ShelfPDFCoordinator.h"
#include "FerrickShelf/ShelfPDFStagingRecord.h"
#include "FerrickShelf/ShelfServiceProvider.h"
#include "FerrickShelf/ShelfSettingsSection.h"
#include "FerrickShelf/ShelfTab.h"
#include "FerrickShelf/ShelfTranscribeCoordinator.h"
#include "Platform/ApplicationDirectory.h"
#include "Platform/Logger.h"
#include "Platform/Pasteboard.h"
#include "Platform/SerialQueue.h"
#include "Platform/SnapshotWriter.h"
#include "Platform/UrlOpener.h"
#include "Platform/XdgPaths.h"
#include "Platform/gnome/BluetoothSendtoSender.h"
#include "Platform/gnome/GnomeShellCatalogue.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <exception>

namespace ferrick::app {

namespace {

// Six hours between sweeps.
constexpr double sweepIntervalSeconds = 21600;
// One day. With a sweep every six hours, a copy can reach an age of roughly 24 to 30 hours before
// a sweep finds it stale.
constexpr double sweepAgeSeconds = 86400;

const platform::Logger &shelfLog()
{
    // Built on the first call, so no logger is constructed during static initialisation.
    static const platform::Logger logger(QStringLiteral("app.ferrick.shelf"), QStringLiteral("assembly"));
    return logger;
}

/// What screenshots are called here: English, and as GNOME Shell names them
/// in the person's language.
shelf::ScreenshotNames screenshotNames()
{
    // The lookup is passed in as a function, so the screenshot names need no knowledge of where
    // the translations come from. The watcher and the settings rows both call this, which keeps
    // their names the same.
    return shelf::ScreenshotNames::translated([](const QString &english) { return platform::gnomeShellText(english); });
}

} // namespace

// These three members are made here because other methods use them without a null check, some of
// them before the launch step has run. Everything start() makes is null until then, and its users
// test for that. The base is initialised first, which is why services() can already be called in
// this list.
ShelfAssembly::ShelfAssembly(FeatureContext context)
    : FeatureAssembly(context)
    , m_controller(std::make_unique<shelf::ShelfController>(services().now, shelf::ShelfController::defaultMaxItems,
                                                            shelf::ShelfController::defaultMaxInlineBytes,
                                                            services().hub.defaults))
    , m_nearby(std::make_unique<platform::BluetoothSendtoSender>())
    , m_suppression(std::make_unique<shelf::ShelfServiceSuppression>())
{
}

ShelfAssembly::~ShelfAssembly()
{
    // New work is cut off first: the services entry, then the test channel, which holds plain
    // pointers to the intakes and the PDF coordinator, then the capture hook. Each of these calls
    // does nothing if stop() already did it.
    removeServicesEntry();
    m_testChannel.reset();
    unhookCapture();
    m_sweepTimer.reset();
    // The flag goes up before the queue goes away, so a long copy ends early instead of holding up
    // the quit. The queued jobs hold a plain pointer to this flag, so the queue must never outlive
    // it.
    m_dragOutStop = true;
    m_dragOutQueue.reset();
    m_sweepQueue.reset();
    // The coordinator was given a reference to the controller, so it goes while the controller
    // still exists.
    m_pdf.reset();
}

shelf::ShelfDragOutPolicy::DragRoots ShelfAssembly::dragOutRoots()
{
    // Worked out anew at each call, by both the copies and the sweep, so the sweep looks in the
    // folders the copies go to.
    return {platform::xdg::runtimeDir(), platform::xdg::cacheHome()};
}

std::vector<FeatureStep> ShelfAssembly::launchSteps()
{
    // The step holds this without a token, so it may only run while the assembly lives. The
    // teardown step is built the same way.
    return {{QStringLiteral("shelf"), [this] { start(); }}};
}

std::vector<FeatureStep> ShelfAssembly::teardownSteps()
{
    return {{QStringLiteral("shelf"), [this] { stop(); }}};
}

void ShelfAssembly::releaseBeforeSurfaces()
{
    // The channel got a plain pointer to the capture service in start() and has to let go of it
    // before that service can be destroyed. Unhooking here also clears the flag, so the later
    // calls from stop() and the destructor no longer ask the shell for the capture chain.
    if (m_testChannel)
        m_testChannel->releaseCapture();
    unhookCapture();
}

// MARK: Steps

void ShelfAssembly::start()
{
    AppServices &services = this->services();
    if (services.offersServicesEntry)
        installServicesEntry();
    // Stays empty without an application directory, or when this process is not identified in it.
    // The intake is made either way.
    std::optional<QString> ownID;
    if (services.applications)
        if (const std::optional<platform::ApplicationIdentity> self = services.applications->identify(services.hub.ownProcessId))
            ownID = self->bundleID;
    m_copiedImages = std::make_unique<shelf::CopiedImageShelfIntake>(*m_controller, ownID);
    // The last argument is the test for an existing file: isFile() follows links and is false for
    // a folder or a missing path.
    m_screenshots = std::make_unique<shelf::ScreenshotShelfIntake>(
        *m_controller,
        std::make_unique<shelf::InotifyScreenshotWatcher>(shelf::InotifyScreenshotWatcher::defaultPicturesDir(),
                                                          screenshotNames()),
        services.now, [](const QString &path) { return QFileInfo(path).isFile(); });
    // Both coordinators come before the test channel below, which copies the PDF pointer once and
    // subscribes to the transcriber. makePDFCoordinator() also makes the staging record that the
    // sweep a few lines down needs.
    makeTranscriber();
    makePDFCoordinator();
    // onImageCaptured holds a single function, so this assignment replaces whatever was there. The
    // flag remembers that the hook is ours, and unhookCapture() clears the slot only in that case.
    if (ClipboardCaptureChain *capture = shell().clipboardCapture()) {
        capture->captureService().onImageCaptured =
            weakly<ShelfAssembly>([](ShelfAssembly &self, const clipboard::CapturedImage &image) {
                if (self.m_copiedImages)
                    self.m_copiedImages->receive(image.data, image.sourceBundleID);
            });
        m_captureHooked = true;
    }
    m_sweepQueue = std::make_unique<platform::SerialQueue>(QStringLiteral("shelf-sweep"));
    // Queued ahead of the first runSweep(), so on the serial queue the staging leftovers go first.
    // The job holds the shared pointer itself, so the record lasts until the job is done.
    if (m_stagingRecord)
        m_sweepQueue->async([record = m_stagingRecord] { record->sweepLeftovers(); });
    // The first pass happens at launch; the timer only adds the ones from six hours later on.
    runSweep();
    scheduleSweep();
    // The channel needs the notifications service, and make() may still return null, so each use
    // of m_testChannel tests it. The intake, suppression, capture and PDF pointers given here are
    // plain ones: the channel has to be reset, or release the capture service, before they go.
    if (services.notifications) {
        ClipboardCaptureChain *capture = shell().clipboardCapture();
        m_testChannel = ShelfTestChannel::make(
            services.testChannelsAllowed, services.hub.defaults, *services.notifications,
            {*m_controller, m_copiedImages.get(), capture ? &capture->captureService() : nullptr, m_suppression.get(),
             services.hub.mainQueue, services.now,
             [](const QString &path) { return shelf::ShelfDragOutPolicy::materializeForDrag(path, dragOutRoots()); },
             [alive = std::weak_ptr<void>(aliveToken()), this] { return alive.lock() && shell().panelIsOpen(); },
             [alive = std::weak_ptr<void>(aliveToken()), this] {
                 return alive.lock() ? core::rawValue(shell().hubPanelModel().selectedTab()) : QString();
             },
             m_pdf.get(),
             [alive = std::weak_ptr<void>(aliveToken()), this] { return alive.lock() ? m_flashes : QStringList(); },
             [alive = std::weak_ptr<void>(aliveToken()), this] {
                 return alive.lock() ? m_lastAlert : std::pair<QString, QString>();
             },
             [alive = std::weak_ptr<void>(aliveToken()), this]() -> std::optional<QUuid> {
                 // The conditional covers the whole of "alive and transcriber present", as &&
                 // binds tighter than ?:. Without either, no item is reported as busy.
                 return alive.lock() && m_transcriber ? m_transcriber->busyItem() : std::nullopt;
             }});
        // This observer holds this without a token; the subscription kept as a member is what ends
        // it.
        if (m_testChannel && m_transcriber)
            m_transcribingSubscription = m_transcriber->observe([this] {
                if (m_testChannel)
                    m_testChannel->hubChanged();
            });
    }
}

void ShelfAssembly::stop()
{
    // The channel is dropped before the intakes it points at are stopped. The intakes themselves
    // are only stopped, not destroyed, because the module bindings and the accessors still refer
    // to them. The controller, the transcriber and the PDF coordinator also stay until
    // destruction.
    removeServicesEntry();
    m_testChannel.reset();
    unhookCapture();
    if (m_copiedImages)
        m_copiedImages->stop();
    if (m_screenshots)
        m_screenshots->stop();
    m_sweepTimer.reset();
    // A drag-out copy under way stops at its next piece and leaves nothing behind.
    m_dragOutStop = true;
    // The flag stays set from here on, so startCopy and locateInBackground refuse new work and the
    // queue is not made a second time.
    m_dragOutQueue.reset();
}

void ShelfAssembly::unhookCapture()
{
    if (!m_captureHooked)
        return;
    // Cleared even if the capture chain has already gone, so later calls return at once.
    m_captureHooked = false;
    if (ClipboardCaptureChain *capture = shell().clipboardCapture())
        capture->captureService().onImageCaptured = nullptr;
}

void ShelfAssembly::runSweep()
{
    if (!m_sweepQueue)
        return;
    // Folders and time are read here on the calling thread and copied into the job, which
    // therefore touches no member of the assembly.
    const shelf::ShelfDragOutPolicy::DragRoots roots = dragOutRoots();
    const double now = services().now();
    m_sweepQueue->async([roots, now] {
        // With now at 200000, an age of 86400 puts the limit at 113600. An empty root is skipped
        // because Qt takes an empty path as the current folder, and the sweep must not clean that
        // one.
        for (const QString &root : {roots.memory, roots.disk})
            if (!root.isEmpty())
                shelf::ShelfDragOutPolicy::cleanupStaleCopies(root, sweepAgeSeconds, now);
    });
}

void ShelfAssembly::scheduleSweep()
{
    // The timer fires once and its callback arms the next one, replacing the handle held here.
    // Resetting m_sweepTimer therefore ends the whole chain. runSweep() only queues its work, so
    // it does not hold up the main queue.
    m_sweepTimer = platform::schedule(services().hub.mainQueue, sweepIntervalSeconds,
                                      weakly<ShelfAssembly>([](ShelfAssembly &self) {
                                          self.runSweep();
                                          self.scheduleSweep();
                                      }));
}

// MARK: Transcription

void ShelfAssembly::makeTranscriber()
{
    shelf::ShelfTranscribeCoordinator::Callbacks callbacks;
    // One weak token is copied into each callback below. The coordinator calls them later, and
    // each looks up the shell's objects at that moment instead of keeping pointers to them.
    const std::weak_ptr<void> alive = aliveToken();
    // Both conditions are asked afresh each time: the Dictation module must be on and a speech
    // engine must be there.
    callbacks.isAvailable = shelf::ShelfTranscribeCoordinator::availableWhen(
        [alive, this] { return alive.lock() && shell().moduleAvailability().isEnabled(hub::HubModule::Dictation); },
        [alive, this] { return alive.lock() && shell().speechEngineAvailable(); });
    callbacks.transcribe = [alive, this](const QString &path,
                                         std::function<void(shelf::ShelfTranscribeCoordinator::Result)> done) {
        FileTranscriptionCoordinator *files = alive.lock() ? shell().fileTranscription() : nullptr;
        // done has to be called on this path too, or the item would wait for a result that never
        // comes.
        if (!files) {
            done(shelf::ShelfTranscribeFailure{QStringLiteral("File transcription is not ready. Try again.")});
            return;
        }
        files->transcribeForShelf(path, [done](const FileTranscriptionCoordinator::ShelfResult &result) {
            // Text is tried first; anything else is read as a failure. std::get throws if the
            // variant holds neither, so a new kind of result needs a branch of its own here.
            if (const auto *text = std::get_if<QString>(&result)) {
                done(*text);
                return;
            }
            const auto &failure = std::get<FileTranscriptionCoordinator::ShelfTranscribeFailure>(result);
            // Translates the dictation side's failure into the shelf's own type. Only Busy keeps
            // its meaning; every other reason, including one added later, becomes Failed.
            done(shelf::ShelfTranscribeFailure{
                failure.message, failure.reason == FileTranscriptionCoordinator::ShelfTranscribeFailure::Reason::Busy
                                     ? shelf::ShelfTranscribeFailure::Reason::Busy
                                     : shelf::ShelfTranscribeFailure::Reason::Failed});
        });
    };
    callbacks.copyToClipboard = [alive, this](const QString &text) {
        // A plain write: the clipboard history records it like any other copy.
        if (alive.lock() && services().pasteboard)
            services().pasteboard->write(clipboard::PasteboardTypeTable::textRepresentations(text));
    };
    callbacks.flash = flashCallback();
    callbacks.alert = alertCallback();
    // Covers a shelf transcription as well as the coordinator's other work. Without a coordinator
    // the answer is false, which leaves it to transcribe to report that it is not ready.
    callbacks.isBusyElsewhere = [alive, this] {
        FileTranscriptionCoordinator *files = alive.lock() ? shell().fileTranscription() : nullptr;
        return files && (files->shelfIsRunning() || files->isBusy());
    };
    m_transcriber = std::make_unique<shelf::ShelfTranscribeCoordinator>(*m_controller, std::move(callbacks));
}

std::function<void(const QString &)> ShelfAssembly::flashCallback()
{
    return [alive = std::weak_ptr<void>(aliveToken()), this](const QString &text) {
        if (!alive.lock())
            return;
        // Keeps the last 20 texts: the 21st pushes out the oldest. The text is stored before the
        // channel is told, so a snapshot taken then already contains it.
        m_flashes.append(text);
        if (m_flashes.size() > 20)
            m_flashes.removeFirst();
        if (m_testChannel)
            m_testChannel->hubChanged();
        shell().flashWithText(text, 4);
    };
}

std::function<void(const QString &, const QString &)> ShelfAssembly::alertCallback()
{
    return [alive = std::weak_ptr<void>(aliveToken()), this](const QString &title, const QString &message) {
        if (!alive.lock())
            return;
        // Stored even when there is no showWarning, so the test channel still sees an alert that
        // was not shown.
        m_lastAlert = {title, message};
        if (m_testChannel)
            m_testChannel->hubChanged();
        if (services().showWarning)
            services().showWarning(shell().accentStore(), title, message);
    };
}

// MARK: PDF tools

void ShelfAssembly::makePDFCoordinator()
{
    // A second call must keep the existing coordinator, as the test channel and open tabs may hold
    // plain pointers to it.
    if (m_pdf)
        return;
    // The list of staging folders lives in the data folder, which outlives a crash and a restart.
    if (services().speechDataDirectory) {
        // Making the record can throw. The error is logged and the pointer stays null: PDF jobs
        // still run, but unlisted, and start() skips the leftover sweep.
        try {
            m_stagingRecord = std::make_shared<shelf::ShelfPDFStagingRecord>(
                services().speechDataDirectory() + QStringLiteral("/shelf-pdf-staging"));
        } catch (const std::exception &error) {
            shelfLog().error(QStringLiteral("PDF staging folders are not listed: %1").arg(QString::fromUtf8(error.what())));
        }
    }
    // The job function holds its own shared pointer, so the plain pointer it passes on stays valid
    // for as long as the function exists, whatever happens to m_stagingRecord. That pointer is
    // null when no record could be made.
    m_pdf = std::make_unique<shelf::ShelfPDFCoordinator>(
        *m_controller, services().hub.mainQueue,
        shelf::ShelfPDFCoordinator::Callbacks{flashCallback(), alertCallback()},
        [record = m_stagingRecord](const shelf::ShelfPDFJob &job, std::stop_token stop) {
            return shelf::ShelfPDFTools::perform(job, record.get(), std::move(stop));
        });
}

// MARK: Services entry

QString ShelfAssembly::desktopEntryPath()
{
    return platform::xdg::dataHome() + QStringLiteral("/applications/app.ferrick.Ondrel.AddToShelf.desktop");
}

QString ShelfAssembly::desktopEntryText(const QString &helperPath)
{
    // Exec quoting: the path in double quotes, with \, ", ` and $ escaped;
    // then each backslash doubled, as every string value of the file is read.
    QString quoted = helperPath;
    // The backslash must come first. Done later, it would double the backslashes just added in
    // front of the other characters.
    for (const char *c : {"\\", "\"", "`", "$"})
        quoted.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
    // Second layer. A folder named a$b becomes a\$b in the loop and a\\$b here; a single backslash
    // in the path ends up as four.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    // Only %1 is filled in by arg(). %F is no place marker to Qt and stays for the desktop, which
    // puts the chosen files there.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Add to Ondrel Shelf\n"
                          "Comment=Put the files on Ondrel's shelf\nIcon=folder\nNoDisplay=true\n"
                          "Exec=\"%1\" %F\nMimeType=application/octet-stream;inode/directory;\n")
        .arg(quoted);
}

void ShelfAssembly::installServicesEntry()
{
    m_serviceProvider = std::make_unique<shelf::ShelfServiceProvider>(
        [alive = std::weak_ptr<void>(aliveToken()), this](const QList<shelf::ShelfPasteboardItem> &items) {
            if (!alive.lock())
                return false;
            // The difference in count is noted for the suppression record: 3 items before and 5
            // after give 2. The hub opens only if something was received.
            const int before = m_controller->count();
            const bool received = shelf::ShelfDropRouter::receive(items, *m_controller);
            m_suppression->lastShelfDelta = m_controller->count() - before;
            if (received)
                openHubPanelForSpringLoad();
            return received;
        },
        [alive = std::weak_ptr<void>(aliveToken()), this] {
            if (!alive.lock())
                return false;
            // Each question is counted, and a hit only when suppression is on, so the two numbers
            // show how often the switch took effect.
            ++m_suppression->calls;
            if (m_suppression->isOn)
                ++m_suppression->hits;
            return m_suppression->isOn;
        },
        *m_suppression, services().now);
    m_serviceBus = ShelfServiceBus::registerOn(
        QDBusConnection::sessionBus(),
        [alive = std::weak_ptr<void>(aliveToken()), this](const ShelfServiceBus::Items &items, const QString &sender) {
            // The optional is spelled out because both returns of the lambda must have the same
            // type for it to be deduced. The provider is tested as well as the token, since the
            // handler depends on both.
            if (!alive.lock() || !m_serviceProvider)
                return std::optional<QString>(shelf::ShelfServiceProvider::notAddedText);
            std::optional<QString> refusal = m_serviceProvider->addToShelf(items, sender);
            // The call's outcome is recorded once it returns, after the hub
            // has opened inside it: the channel's next snapshot carries it.
            if (m_testChannel)
                m_testChannel->hubChanged();
            return refusal;
        });
    // Without a bus registration no desktop entry is written: it would offer an action that has
    // nothing to talk to.
    if (!m_serviceBus)
        return;
    m_suppression->installedAt = services().now();
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/ondrel-add-to-shelf");
    // A line break in the path would add lines of its own to the entry.
    if (helper.contains(QLatin1Char('\n')) || helper.contains(QLatin1Char('\r')))
        return;
    const QString path = desktopEntryPath();
    // The applications folder may not exist yet for this user. The result is not looked at, since
    // a missing folder makes the write below fail, and that is logged.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A link or a pipe left at the path is replaced, never written through;
    // without waiting for the disk, as this runs on the main thread.
    using namespace platform::SnapshotWriter;
    QString error;
    // The path is remembered only after a successful write, so removeServicesEntry() deletes only
    // an entry that this run put there.
    if (replace(path, desktopEntryText(helper).toUtf8(), {Durability::Replaced, Existing::Replace, 0644}, &error))
        m_desktopEntryPath = path;
    else
        shelfLog().error(QStringLiteral("services entry: %1 could not be written: %2").arg(path, error));
}

void ShelfAssembly::removeServicesEntry()
{
    // The bus object goes first, so no call arrives while the entry is being removed. Clearing the
    // path makes the second call, from the destructor after stop(), do nothing.
    m_serviceBus.reset();
    if (!m_desktopEntryPath.isEmpty()) {
        QFile::remove(m_desktopEntryPath);
        m_desktopEntryPath.clear();
    }
}

// MARK: The hub

bool ShelfAssembly::moduleOn() const
{
    return shell().moduleAvailability().isEnabled(hub::HubModule::Shelf);
}

void ShelfAssembly::surfaceMade(hub::MountableHubSurface &surface)
{
    // Every kind of surface is announced here, but only the notch has the spring-load callbacks.
    auto *notch = dynamic_cast<hub::NotchSurface *>(&surface);
    if (!notch)
        return;
    // Hovering acts only on a closed panel, so it never changes the tab of an open one. A drop,
    // below, goes ahead in both cases.
    notch->onSpringLoadHoverExpand = weakly<ShelfAssembly>([](ShelfAssembly &self) {
        if (!self.shell().panelIsOpen())
            self.openHubPanelForSpringLoad();
    });
    notch->onSpringLoadDrop = weakly<ShelfAssembly>([](ShelfAssembly &self, const QList<platform::DragItem> &items) {
        // Received before the hub opens, so a version change from the drop already counts when
        // openHubPanelForSpringLoad() compares. The result is ignored: the hub opens even if
        // nothing was taken.
        shelf::ShelfDropRouter::receive(items, *self.m_controller);
        self.openHubPanelForSpringLoad();
    });
}

void ShelfAssembly::openHubPanelForSpringLoad()
{
    // With the panel open and the module off, nothing changes at all.
    if (shell().panelIsOpen()) {
        // Already open (the drag rested on the notch first): show the shelf.
        if (moduleOn())
            shell().hubPanelModel().selectTab(hub::HubTab::Shelf);
        return;
    }
    // The tab is chosen before the panel is shown. The second argument says whether the shelf
    // changed since the last close: version 7 then and 9 now gives true.
    shell().hubPanelModel().autoOpenTab(hub::HubOpenTrigger::SpringLoad,
                                        m_controller->changeVersion() != m_versionAtLastClose, moduleOn());
    shell().presentHubPanel();
}

void ShelfAssembly::panelWillToggleOpen()
{
    // A toggle that opens the panel shows the shelf when it changed since the panel last closed.
    shell().hubPanelModel().autoOpenTab(hub::HubOpenTrigger::Toggle,
                                        m_controller->changeVersion() != m_versionAtLastClose, moduleOn());
}

void ShelfAssembly::panelWillOpen()
{
    if (m_testChannel)
        m_testChannel->hubChanged();
}

void ShelfAssembly::panelDismissed(PanelDismissal)
{
    // Changes made while the panel was open count as seen, so the next opening compares against
    // this version.
    m_versionAtLastClose = m_controller->changeVersion();
    if (m_testChannel)
        m_testChannel->hubChanged();
}

void ShelfAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    // A factory, run whenever the page is built. The new widget has no parent, so the caller takes
    // ownership; a null result means the assembly has gone.
    inputs.tabPages[hub::HubTab::Shelf] = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        if (!alive.lock())
            return nullptr;
        shelf::ShelfTabServices tabServices;
        tabServices.runAction = weakly<ShelfAssembly>(
            [](ShelfAssembly &self, const shelf::ShelfItem &item, shelf::ShelfItemAction action) {
                self.runAction(item, action);
            });
        // Null if the page is built before the launch step, and then the three transcription
        // callbacks stay unset. They hold the plain pointer, so a tab may use them only while the
        // coordinator exists.
        if (shelf::ShelfTranscribeCoordinator *transcriber = m_transcriber.get()) {
            tabServices.canTranscribe = [transcriber](const shelf::ShelfItem &item) {
                // Only this item's own job blocks it; a job for another item does not.
                return transcriber->isAvailable() && !transcriber->isBusy(item.id);
            };
            tabServices.isTranscribing = [transcriber](const QUuid &id) { return transcriber->isBusy(id); };
            tabServices.observeTranscription = [transcriber](std::function<void()> changed) {
                return transcriber->observe(std::move(changed));
            };
        }
        tabServices.pdf = m_pdf.get();
        // Read at each call, so a change of the desktop's motion setting takes effect without
        // rebuilding the tab.
        tabServices.reducesMotion = [reader = &services().accessibilityReader] { return reader->reduceMotionEnabled(); };
        tabServices.materialize = [](const QString &path) {
            return shelf::ShelfDragOutPolicy::materializeForDrag(path, dragOutRoots());
        };
        // Returns whether the copy was accepted. After false, finished is never called, so the
        // caller must handle that case itself.
        tabServices.startCopy = [alive = std::weak_ptr<void>(aliveToken()),
                                 this](std::function<std::optional<shelf::ResolvedFile>()> locate, bool withBytes,
                                       shelf::ShelfTabServices::CopyFinished finished) -> bool {
            if (!alive.lock() || m_dragOutStop)
                return false;
            if (!m_dragOutQueue)
                m_dragOutQueue = std::make_unique<platform::SerialQueue>(QStringLiteral("shelf-dragout"));
            // Runs off the main thread, so it captures values and two plain pointers but not this.
            // Locating the file, measuring it and copying it can all be slow.
            m_dragOutQueue->async([locate = std::move(locate), withBytes, finished = std::move(finished),
                                   stop = &m_dragOutStop, roots = dragOutRoots(),
                                   mainQueue = &services().hub.mainQueue] {
                const std::optional<shelf::ResolvedFile> located = locate();
                std::optional<QString> copy;
                // A file that is missing, or a copy that fails or is stopped, leaves copy empty;
                // finished is still posted, so the caller hears of it.
                if (located && QFile::exists(located->path)) {
                    // A folder's size decides where its copy goes: summed here.
                    const auto prepared = shelf::ShelfDragOutPolicy::prepareForDrag(located->path, roots);
                    if (prepared && shelf::ShelfDragOutPolicy::copyPrepared(*prepared, stop))
                        copy = prepared->path;
                }
                // Handed back even when the copy failed, as the lookup alone can yield a fresh
                // bookmark.
                const std::optional<QByteArray> refreshed = located ? located->refreshedBookmark : std::nullopt;
                // The bytes a receiver may ask for under the file's own type,
                // read here so that handing them over waits on nothing.
                std::optional<QByteArray> bytes;
                if (copy && withBytes) {
                    QFile file(*copy);
                    // A file over the limit gives no bytes, though its copy is still reported. The
                    // read is capped as well, in case the file grows after the size check. An
                    // empty file gives an empty array, which differs from no bytes.
                    if (file.open(QIODevice::ReadOnly) && file.size() <= shelf::ShelfTabServices::dragBytesLimit)
                        bytes = file.read(shelf::ShelfTabServices::dragBytesLimit);
                }
                // Back to the main queue, since finished belongs to the tab.
                mainQueue->post([finished, copy, refreshed, bytes] { finished(copy, refreshed, bytes); });
            });
            return true;
        };
        // Shares the drag-out queue, so a lookup waits behind a copy under way. If refused, or if
        // the stop flag is up when its turn comes, found is never called.
        tabServices.locateInBackground = [alive = std::weak_ptr<void>(aliveToken()), this](
                                             std::function<std::optional<shelf::ResolvedFile>()> locate,
                                             std::function<void(std::optional<shelf::ResolvedFile>)> found) {
            if (!alive.lock() || m_dragOutStop)
                return;
            if (!m_dragOutQueue)
                m_dragOutQueue = std::make_unique<platform::SerialQueue>(QStringLiteral("shelf-dragout"));
            m_dragOutQueue->async([locate = std::move(locate), found = std::move(found), stop = &m_dragOutStop,
                                   mainQueue = &services().hub.mainQueue] {
                if (stop->load())
                    return;
                std::optional<shelf::ResolvedFile> located = locate();
                mainQueue->post([found, located] { found(located); });
            });
        };
        return new shelf::ShelfTab(*m_controller, std::move(tabServices));
    };
}

void ShelfAssembly::addSettings(settings::SettingsView &view)
{
    view.experimental.shelfRows = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        if (!alive.lock())
            return nullptr;
        // Given the same folder and names as the watcher made in start(), so the rows describe
        // what is really watched.
        return new shelf::ShelfSettingsSection(*m_controller, shelf::InotifyScreenshotWatcher::defaultPicturesDir(),
                                               screenshotNames());
    };
}

void ShelfAssembly::addModuleBindings(ModuleBindings &bindings)
{
    // The intakes are made by start(), so bindings gathered before the launch step contain neither
    // observer. In each pair the first callback starts the intake and the second stops it.
    if (m_screenshots)
        bindings.observers.push_back({hub::HubModule::Shelf, weakly<ShelfAssembly>([](ShelfAssembly &self) {
                                          if (self.m_screenshots)
                                              self.m_screenshots->start();
                                      }),
                                      weakly<ShelfAssembly>([](ShelfAssembly &self) {
                                          if (self.m_screenshots)
                                              self.m_screenshots->stop();
                                      })});
    if (m_copiedImages)
        bindings.observers.push_back({hub::HubModule::Shelf, weakly<ShelfAssembly>([](ShelfAssembly &self) {
                                          if (self.m_copiedImages)
                                              self.m_copiedImages->start();
                                      }),
                                      weakly<ShelfAssembly>([](ShelfAssembly &self) {
                                          if (self.m_copiedImages)
                                              self.m_copiedImages->stop();
                                      })});
}

// MARK: Quick actions

void ShelfAssembly::runAction(const shelf::ShelfItem &item, shelf::ShelfItemAction action)
{
    if (action == shelf::ShelfItemAction::Transcribe) {
        // The transcription finds the file itself and keeps a fresh bookmark only when it succeeds.
        if (m_transcriber)
            m_transcriber->transcribe(item);
        return;
    }
    // Every other action needs the file's present location. If it cannot be found, the action ends
    // without a message.
    const std::optional<shelf::ResolvedFile> located =
        item.resolvedFileLocation(shelf::ShelfFileLocator::resolveWithRefresh);
    if (!located)
        return;
    // Stored before the action runs, so the fresh bookmark is kept even if the action then fails.
    if (located->refreshedBookmark)
        m_controller->refreshBookmark(item.id, *located->refreshedBookmark);
    const QString path = located->path;
    const QUrl url = QUrl::fromLocalFile(path);
    AppServices &services = this->services();
    switch (action) {
    case shelf::ShelfItemAction::Open:
        if (services.urlOpener)
            services.urlOpener->open(url);
        return;
    case shelf::ShelfItemAction::ShowInFinder: {
        // The desktop's file manager selects the file; without one, its folder opens.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QString::fromUtf8(url.toEncoded())} << QString();
        // Asynchronous, so a slow or starting file manager does not block the main thread. The
        // watcher has no parent and deletes itself once the reply or an error has come.
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
        platform::UrlOpener *opener = services.urlOpener;
        const std::weak_ptr<void> alive = aliveToken();
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, opener, alive, path] {
            watcher->deleteLater();
            // The opener is a plain pointer from the services, so it is used only while the
            // assembly is known to live.
            if (!watcher->isError() || !alive.lock() || !opener)
                return;
            shelfLog().info(QStringLiteral("no file manager service (%1); opening the folder").arg(watcher->error().name()));
            opener->open(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        });
        return;
    }
    case shelf::ShelfItemAction::QuickLook: {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.NautilusPreviewer"), QStringLiteral("/org/gnome/NautilusPreviewer"),
            QStringLiteral("org.gnome.NautilusPreviewer"), QStringLiteral("ShowFile"));
        // The argument types matter on the bus: Qt sends 0 as a 32-bit integer and false as a
        // boolean, and a call with other types would not match the method.
        call << QString::fromUtf8(url.toEncoded()) << 0 << false;
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
        // Needs no alive token: it touches only the watcher and the logger.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher] {
            watcher->deleteLater();
            // Without the desktop's previewer there is no preview panel: nothing shows.
            if (watcher->isError())
                shelfLog().info(QStringLiteral("no preview panel: %1").arg(watcher->error().name()));
        });
        return;
    }
    case shelf::ShelfItemAction::CopyPath:
        // Copies the location just resolved, so a file that has moved gives its new path.
        if (services.pasteboard)
            services.pasteboard->write(clipboard::PasteboardTypeTable::textRepresentations(path));
        return;
    case shelf::ShelfItemAction::AirDrop:
        // Without a sender on this desktop nothing happens and nothing is shown.
        m_nearby->send(path);
        return;
    // Already handled at the top. Listed so that the switch names the value and a compiler can
    // point out an action added later.
    case shelf::ShelfItemAction::Transcribe:
        return;
    }
}

} // namespace ferrick::app
