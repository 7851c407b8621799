#pragma once

#include "FerrickApp/shell/SafeModeDoors.h"

#include "FerrickCore/FeedbackReport.h"
#include "FerrickCore/LastExit.h"

#include "Platform/ApplicationBundle.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace ferrick::platform {
class UrlOpener;
}
namespace ferrick::update {
class UpdaterDriving;
}

namespace ferrick::app {

class SafeModeWindow;

/// The whole program in safe mode: one tray icon whose menu explains that the
/// last launches crashed right after starting and offers only updates, feedback
/// and quit; on a desktop without a tray host, a small window that does the same. Nothing of the hub, its modules, shortcuts or observers starts.
/// The crash watchdog still records the run (and does not reopen it).
/// Main thread only.
class SafeModeDelegate final : public QObject
{
    Q_OBJECT

public:
    struct Dependencies {
        platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
        /// The update engine; null when there is none (no update door then).
        std::shared_ptr<update::UpdaterDriving> updater;
        /// Opens the feedback mail link; not owned, must outlive the delegate.
        platform::UrlOpener *urlOpener = nullptr;
        /// Ends the program; defaults to QCoreApplication::quit.
        std::function<void()> quit;
        /// Whether a tray host shows the icon; defaults to asking the desktop.
        std::function<bool()> isTrayAvailable;
    };

    SafeModeDelegate(std::optional<core::LastExit> lastExit, Dependencies dependencies, QObject *parent = nullptr);
    ~SafeModeDelegate() override;

    /// Resolves the doors and shows the tray icon with its menu.
    void start();

    void checkForUpdatesClicked();
    void sendFeedbackClicked();
    void quitClicked();

    /// The feedback report this delegate would send.
    core::FeedbackReport feedbackReport() const;

    const SafeModeDoors::Doors &doors() const { return m_doors; }
    bool offersUpdates() const;
    QMenu *menu() const { return m_menu.get(); }
    QSystemTrayIcon *statusItem() const { return m_statusItem.get(); }
    /// Safe mode's own window, shown where no tray icon can show; null otherwise.
    SafeModeWindow *window() const { return m_window.get(); }

private:
    std::optional<core::LastExit> m_lastExit;
    Dependencies m_dependencies;
    SafeModeDoors::Doors m_doors;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<SafeModeWindow> m_window;
};

} // namespace ferrick::app
