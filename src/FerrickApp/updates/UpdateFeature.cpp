/*
 * Decides at launch which updater this run gets and builds it in dependency order. install() first
 * looks for an armed test channel, which replaces the production updater altogether, and otherwise
 * goes on only with an application folder and a usable public key. The production path makes the
 * relaunch delegate, the windows, the engine, the driver and the controller, each before the part
 * that refers to it. On every early return the parts not built stay null, so callers must test
 * them.
 */
#include "FerrickApp/updates/UpdateFeature.h"

#include "FerrickApp/shell/AppRelaunch.h"
#include "FerrickApp/shell/AppRelaunching.h"
#include "FerrickApp/updates/UpdateFrameworkDriver.h"
#include "FerrickApp/updates/UpdateInterruptionAlert.h"
#include "FerrickApp/updates/UpdateWindow.h"
#include "FerrickApp/updates/UpdaterRelaunchDelegate.h"
#include "FerrickApp/updates/UpdaterTestChannel.h"

#include "FerrickUpdate/UpdateController.h"
#include "FerrickUpdate/UpdatePolicy.h"
#include "FerrickUpdate/UpdateRelaunchHold.h"
#include "FerrickUpdate/UpdaterInstallTestControl.h"

#include "Platform/DefaultsStore.h"
#include "Platform/Logger.h"
#include "Platform/XdgPaths.h"

#include <QFileInfo>

#include <unistd.h>

namespace ferrick::app {

namespace {

// A local static, made on first use, so it does not depend on the order in which global objects
// are initialised.
const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.update"), QStringLiteral("install"));
    return logger;
}

namespace tc = update::UpdaterInstallTestControl;

// Gives a value only when the entry really is a string. A missing key or an entry of another type,
// such as a number, counts as absent and is not converted.
std::optional<QString> text(const platform::ApplicationBundle &bundle, const QString &key)
{
    const QVariant value = bundle.infoValue(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

/// The engine's settings read from the bundle (everything but the feed's trust).
update::UpdateEngineConfig engineConfig(const UpdateFeature::Inputs &inputs, const QString &bundlePath)
{
    update::UpdateEngineConfig config;
    const platform::ApplicationBundle &bundle = inputs.bundle;
    // A missing entry ends as an empty URL. Strict parsing makes a malformed one invalid instead
    // of repairing it, and trimming keeps stray spaces at the ends from causing that.
    config.feedURL = QUrl(text(bundle, QStringLiteral("SUFeedURL")).value_or(QString()).trimmed(), QUrl::StrictMode);
    const std::optional<QString> key = text(bundle, QStringLiteral("SUPublicEDKey"));
    // The key is decoded only once the policy accepts it; otherwise publicKey keeps its default.
    // install() makes the same test before starting the production engine, but the test channel
    // takes this config without it.
    if (update::UpdatePolicy::isUsableEdDSAPublicKey(key))
        config.publicKey = QByteArray::fromBase64(key->toLatin1());
    config.bundlePath = bundlePath;
    config.currentBuild = bundle.infoValue(QStringLiteral("CFBundleVersion")).toString();
    config.cacheFolder = platform::xdg::cacheHome() + QStringLiteral("/Ferrick/Updates");
    const QVariant interval = bundle.infoValue(QStringLiteral("SUScheduledCheckInterval"));
    bool ok = false;
    const double seconds = interval.toDouble(&ok);
    // Intervals under an hour, and entries that are missing or not numeric, fall back to the
    // default. So 7200 is kept, while 1800 is replaced.
    config.scheduledCheckInterval = ok && seconds >= 3600 ? seconds : update::UpdatePolicy::defaultBackgroundCheckInterval;
    const QVariant automatic = bundle.infoValue(QStringLiteral("SUEnableAutomaticChecks"));
    // Only a real boolean counts. An entry of another type is treated as unset, which leaves
    // automatic checks on.
    config.automaticChecksByDefault = automatic.typeId() == QMetaType::Bool ? automatic.toBool() : true;
    // Test builds may trust the certificate of a test's loopback feed.
    if (inputs.testChannelsAllowed) {
        config.caFile = qEnvironmentVariable("ONDREL_TEST_UPDATE_CA_FILE");
        // And may let the first scheduled check come sooner than a minute in.
        const double grace = qEnvironmentVariable("ONDREL_TEST_UPDATE_LAUNCH_GRACE").toDouble(&ok);
        // An unset variable fails the conversion and a negative number fails the comparison; both
        // keep the engine's default. Zero is accepted.
        if (ok && grace >= 0)
            config.launchGraceSeconds = grace;
    }
    UpdateServices &services = inputs.services;
    // Captures copies of the pointer and of quit, not the inputs, which are gone once install()
    // returns. The relauncher itself must live as long as the engine can call this.
    config.relaunch = [relauncher = services.relauncher, bundlePath, quit = inputs.quit] {
        if (relauncher) {
            try {
                // Started before quitting, with this process's id, because the new program is to
                // run once this one has ended.
                relauncher->relaunch(::getpid(), bundlePath);
            } catch (const AppRelaunchError &error) {
                log().error(QStringLiteral("the updated Ondrel could not be relaunched: %1").arg(error.detail()));
                // Returning here skips quit(), so a failed relaunch leaves the running program
                // open. With no relauncher at all, the program still quits.
                return;
            }
        }
        if (quit)
            quit();
    };
    return config;
}

} // namespace

UpdateFeature::UpdateFeature() = default;
UpdateFeature::~UpdateFeature() = default;

std::unique_ptr<UpdateFeature> UpdateFeature::install(Inputs inputs)
{
    auto feature = std::make_unique<UpdateFeature>();
    // canonicalFilePath() resolves symbolic links and gives an empty string for a path that does
    // not exist. An empty bundlePath therefore covers both no folder and a missing one.
    const QString bundlePath =
        inputs.bundle.bundlePath().isEmpty() ? QString() : QFileInfo(inputs.bundle.bundlePath()).canonicalFilePath();

    // Stays disarmed where test channels are not allowed: the stored keys are then neither read
    // nor removed.
    tc::ArmingState arming = tc::Disarmed{};
    if (inputs.testChannelsAllowed)
        arming = tc::armingState(inputs.defaults, inputs.now());
    if (std::holds_alternative<tc::Armed>(arming) || std::holds_alternative<tc::ArmedWithShippingFeed>(arming)) {
        if (!inputs.services.notifications) {
            log().error(QStringLiteral("Ondrel: the updater test channel is armed but no notification bus exists"));
            // Does not fall back to the production updater: an armed run without a bus gets no
            // updater.
            return feature;
        }
        // Stays empty when the channel is armed with the shipping feed; the channel receives the
        // bundle's own feed address separately in either case.
        std::optional<QUrl> feed;
        if (const auto *armed = std::get_if<tc::Armed>(&arming))
            feed = armed->feedURL;
        update::UpdateEngineConfig config = engineConfig(inputs, bundlePath);
        const QUrl shipping = config.feedURL;
        feature->testChannel = std::make_unique<UpdaterTestChannel>(
            feed, UpdaterTestChannel::Environment{inputs.defaults, inputs.mainQueue, *inputs.services.notifications,
                                                  inputs.now, config, shipping});
        feature->testChannel->start();
        return feature;
    }
    if (std::holds_alternative<tc::Stale>(arming)) {
        log().notice(QStringLiteral("Ondrel: leftover FKTestUpdaterControl keys (stale, incomplete, contradictory, or "
                                    "non-loopback) — removing them and starting the PRODUCTION updater."));
        // Clearing the keys keeps the next launch from finding them again. Control then falls
        // through to the production updater.
        tc::disarm(inputs.defaults);
    }

    if (bundlePath.isEmpty())
        return feature;
    // Checked before anything is built, so a build without a usable key never creates an engine or
    // its windows.
    if (!update::UpdatePolicy::isUsableEdDSAPublicKey(text(inputs.bundle, QStringLiteral("SUPublicEDKey")))) {
        log().notice(QStringLiteral("Ondrel: SUPublicEDKey is unset/placeholder — auto-update disabled until a real "
                                    "key is configured."));
        return feature;
    }
    update::UpdateEngineConfig config = engineConfig(inputs, bundlePath);
    feature->relaunchDelegate = std::make_unique<UpdaterRelaunchDelegate>();
    if (inputs.withRelaunchHold) {
        // Each of the three callbacks has a fallback, so the hold never receives an empty
        // function: the built-in alert, a default activity, and an unknown idle time. The alert's
        // fallback keeps a reference to the accent store, which must outlive the hold.
        auto ask = inputs.services.askBeforeInterrupting
            ? inputs.services.askBeforeInterrupting
            : std::function<void(const QStringList &, std::function<void(bool)>)>(
                  [&accentStore = inputs.accentStore](const QStringList &reasons, std::function<void(bool)> done) {
                      UpdateInterruptionAlert::ask(accentStore, reasons, std::move(done));
                  });
        auto activity = inputs.activity ? inputs.activity : [] { return update::UpdateActivity{}; };
        auto idle = inputs.services.idleSeconds ? inputs.services.idleSeconds
                                                : [] { return std::optional<double>(); };
        feature->relaunchDelegate->setRelaunchHold(std::make_unique<update::UpdateRelaunchHold>(
            std::move(activity), std::move(idle), inputs.mainQueue, 15, std::move(ask)));
    }
    const QString version = inputs.bundle.infoValue(QStringLiteral("CFBundleShortVersionString")).toString();
    // Made before the engine, which takes a reference to them. The feature owns the windows and,
    // by member order, destroys them after the controller and the driver.
    feature->windows = inputs.services.makeWindows
        ? inputs.services.makeWindows(inputs.accentStore)
        : std::make_unique<UpdateWindow>(inputs.accentStore, version);
    auto engine = std::make_unique<update::UpdateEngine>(config, *feature->windows, inputs.defaults, inputs.mainQueue,
                                                         inputs.now);
    // The relaunch delegate exists even without a hold, but the engine is then given null, so it
    // has no delegate to ask.
    feature->driver = std::make_shared<UpdateFrameworkDriver>(
        std::move(engine), inputs.withRelaunchHold ? feature->relaunchDelegate.get() : nullptr, inputs.reminder);
    // The controller shares ownership of the driver. Its channel is derived from the canonical
    // path, with links resolved, not from the path the bundle reported.
    feature->controller = std::make_unique<update::UpdateController>(
        feature->driver, update::UpdatePolicy::distributionChannel(bundlePath),
        update::UpdatePolicy::defaultBackgroundCheckInterval);
    return feature;
}

// Either part may be null. install() returns before making a driver when it builds a test channel,
// so at most one branch acts, and after an early return neither does.
void UpdateFeature::applicationWillTerminate()
{
    if (testChannel)
        testChannel->stop();
    if (driver)
        driver->engine().applicationWillTerminate();
}

} // namespace ferrick::app
