/*
 * Runs safe mode from a tray icon and, where no tray shows it, a small window. start() works out
 * which doors the bundle allows, builds one set of actions and hands it to both the menu and the
 * window. The actions come back to the clicked methods here, and those for updates and feedback
 * check their door again before they act. Until start() has run the doors are at their closed
 * defaults, so update and feedback clicks do nothing.
 */
#include "FerrickApp/shell/SafeModeDelegate.h"

#include "FerrickApp/shell/AppFeedback.h"
#include "FerrickApp/shell/OrderlyQuit.h"
#include "FerrickApp/shell/SafeModeFeedback.h"
#include "FerrickApp/shell/SafeModeMenu.h"
#include "FerrickApp/shell/SafeModeWindow.h"
#include "FerrickApp/shell/statusitem/StatusItemButtonStyle.h"
#include "FerrickUpdate/UpdaterDriving.h"

#include "FerrickSTT/StatusItemPresentation.h"

#include "Platform/Logger.h"

#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimeZone>

namespace ferrick::app {

namespace {

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick"), QStringLiteral("app.safemode"));
    return logger;
}

} // namespace

SafeModeDelegate::SafeModeDelegate(std::optional<core::LastExit> lastExit, Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_lastExit(std::move(lastExit))
    , m_dependencies(std::move(dependencies))
{
    // quitClicked() calls this without a check, so an empty one is filled in here.
    if (!m_dependencies.quit)
        m_dependencies.quit = [] { OrderlyQuit::now(); };
}

SafeModeDelegate::~SafeModeDelegate() = default;

bool SafeModeDelegate::offersUpdates() const
{
    return m_doors.updates && m_dependencies.updater != nullptr;
}

void SafeModeDelegate::start()
{
    const platform::ApplicationBundle &bundle = m_dependencies.bundle;
    // canonicalFilePath() gives an empty string for a path that does not exist, so a bundle that
    // is gone closes the update door just as an empty path does.
    const QString resolved = bundle.bundlePath().isEmpty() ? QString() : QFileInfo(bundle.bundlePath()).canonicalFilePath();
    m_doors = SafeModeDoors::resolve(resolved, bundle.infoDictionary());
    // Without an opener the mail link could not be opened; dropping the address here keeps the
    // feedback entry out of both the menu and the window.
    if (!m_dependencies.urlOpener)
        m_doors.feedbackAddress.reset();

    SafeModeMenu::Actions actions;
    actions.checkForUpdates = [this] { checkForUpdatesClicked(); };
    actions.sendFeedback = [this] { sendFeedbackClicked(); };
    actions.quit = [this] { quitClicked(); };
    m_menu = SafeModeMenu::makeMenu(actions, offersUpdates(), m_doors.feedbackAddress.has_value());

    // The idle look of the normal status item, so the person finds Ondrel where it always is.
    m_statusItem = std::make_unique<QSystemTrayIcon>(
        StatusItemButtonStyle::icon(stt::StatusItemPresentation::make(false, std::nullopt, std::nullopt)));
    m_statusItem->setToolTip(SafeModeMenu::title());
    // The icon does not take ownership of the menu. m_menu is declared before m_statusItem, so the
    // icon is destroyed first, while its menu still exists.
    m_statusItem->setContextMenu(m_menu.get());
    // A left click shows the same menu, as a status item does.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_menu)
            m_menu->popup(QCursor::pos());
    });
    m_statusItem->show();
    // Without a tray host the icon shows nowhere: a small window of its own
    // says the same and offers the same doors.
    const bool trayShows = m_dependencies.isTrayAvailable ? m_dependencies.isTrayAvailable()
                                                          : QSystemTrayIcon::isSystemTrayAvailable();
    if (!trayShows) {
        log().notice(QStringLiteral("safe mode: the desktop shows no tray icons; safe mode shows its own window"));
        m_window = std::make_unique<SafeModeWindow>(actions, offersUpdates(), m_doors.feedbackAddress.has_value());
        m_window->show();
    }
}

void SafeModeDelegate::checkForUpdatesClicked()
{
    if (offersUpdates())
        m_dependencies.updater->checkForUpdates();
}

core::FeedbackReport SafeModeDelegate::feedbackReport() const
{
    core::FeedbackReport report = AppFeedback::baseReport(m_dependencies.bundle);
    // Replaces the feature list of the base report with the safe-mode lines; an empty m_lastExit
    // just gives fewer of them.
    report.features = SafeModeFeedback::features(m_lastExit, QTimeZone::systemTimeZone());
    return report;
}

void SafeModeDelegate::sendFeedbackClicked()
{
    if (!m_doors.feedbackAddress || !m_dependencies.urlOpener)
        return;
    const core::FeedbackReport report = feedbackReport();
    AppFeedback::send(report, *m_doors.feedbackAddress, AppFeedback::subject(report.appVersion),
                      *m_dependencies.urlOpener);
}

void SafeModeDelegate::quitClicked()
{
    m_dependencies.quit();
}

} // namespace ferrick::app
