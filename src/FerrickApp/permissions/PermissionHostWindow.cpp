#include "FerrickApp/permissions/PermissionHostWindow.h"
#include "Platform/x11/OwnWindowActivation.h"

#include "FerrickApp/shell/CentredWindow.h"
#include "FerrickApp/shell/OpenedWindow.h"
#include "FerrickApp/permissions/DeniedGuidanceView.h"
#include "FerrickApp/permissions/PrePromptView.h"
#include "FerrickApp/permissions/RelaunchNeededView.h"
#include "FerrickApp/permissions/StaleGrantView.h"

#include "FerrickCore/FKWindowLevel.h"
#include "FerrickDesign/AccentHouse.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickPermissions/WelcomeWindowPlacer.h"
#include "FerrickWelcome/WelcomeFlow.h"
#include "FerrickWelcomeViews/WelcomeView.h"
#include "Platform/ApplicationBundle.h"
#include "Platform/ScreenService.h"
#include "Platform/x11/X11WindowHints.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ferrick::app {

using permissions::PermissionSurface;

namespace {

constexpr int cornerMoveMs = 200;

/// The primary screen's Qt geometry: the placer's coordinates (points, y up)
/// have their origin at its bottom-left corner.
core::Rect primaryGeometry()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    const QRect g = primary->geometry();
    return {{double(g.x()), double(g.y())}, {double(g.width()), double(g.height())}};
}

core::Rect toPlacer(const QRect &area)
{
    return platform::ScreenCoordinates::fromQt(area.x(), area.y(), area.width(), area.height(), primaryGeometry());
}

core::Point toPlacer(const QPoint &point)
{
    return platform::ScreenCoordinates::pointFromQt(point.x(), point.y(), primaryGeometry());
}

/// The Qt top-left point of a rectangle given in the placer's coordinates.
QPoint topLeftInQt(const core::Rect &rect)
{
    const core::Rect qt = platform::ScreenCoordinates::toQt(rect, primaryGeometry());
    return {int(std::lround(qt.minX())), int(std::lround(qt.minY()))};
}

} // namespace

PermissionHostWindow::PermissionHostWindow(permissions::PermissionCoordinator &coordinator, Actions actions,
                                           design::AccentStore &accentStore,
                                           platform::SystemAccentColor *systemAccent, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_coordinator(coordinator)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("OndrelPermissionHost"));
    setWindowTitle(QStringLiteral("Ondrel"));
    setLevel(core::FKWindowLevel::permissionHost(m_coordinator.shouldShowWelcome()));
    setMaximumSize(560, 640);
    if (systemAccent)
        new design::AccentHouse(this, accentStore, *systemAccent);
    else
        new design::AccentHouse(this, accentStore);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_subscription = m_coordinator.changed.connect([this] { scheduleRender(); });
    // A feature asking for a grant while the welcome is due brings it back.
    m_coordinator.onGestureDuringWelcome = [self = QPointer<PermissionHostWindow>(this)] {
        if (self)
            self->render();
    };
}

PermissionHostWindow::~PermissionHostWindow()
{
    m_coordinator.onGestureDuringWelcome = nullptr;
}

QString PermissionHostWindow::titleFor(const std::optional<PermissionSurface> &surface)
{
    if (!surface)
        return QStringLiteral("Ondrel");
    const QString name = permissions::displayName(surface->kind);
    switch (surface->surface) {
    case PermissionSurface::Case::PrePrompt:
        return QStringLiteral("Ondrel \u2014 ") + name + QStringLiteral(" Access");
    case PermissionSurface::Case::DeniedGuidance:
        return QStringLiteral("Ondrel \u2014 Enable ") + name;
    case PermissionSurface::Case::RelaunchNeeded:
        return QStringLiteral("Ondrel \u2014 Restart Required");
    case PermissionSurface::Case::StaleGrant:
        return QStringLiteral("Ondrel \u2014 Accessibility Access Lost");
    }
    return QStringLiteral("Ondrel");
}

void PermissionHostWindow::setWelcome(Welcome welcome)
{
    m_welcome.emplace(std::move(welcome));
    if (!m_welcome->probes)
        m_welcome->probes = welcome::WelcomeProbeModel::inert();
    if (m_welcome->placeStore) {
        permissions::WelcomeWindowPlacer::Window window;
        const QPointer<PermissionHostWindow> self(this);
        window.topLeft = [self]() -> core::Point {
            if (!self)
                return {};
            // While the window slides to the corner it is where it goes: a
            // reading mid-slide would be taken for a move by the person.
            return toPlacer(self->m_slide && self->m_slide->state() == QAbstractAnimation::Running
                                ? self->m_slide->endValue().toPoint()
                                : self->frameGeometry().topLeft());
        };
        window.size = [self]() -> core::Size {
            if (!self)
                return {};
            const QRect frame = self->frameGeometry();
            return {double(frame.width()), double(frame.height())};
        };
        window.isVisible = [self] { return self && self->isVisible(); };
        window.center = [self] {
            if (self)
                CentredWindow::place(*self);
        };
        window.setTopLeft = [self](core::Point point) {
            if (self)
                self->move(topLeftInQt({point, {}}));
        };
        window.moveToCorner = [self](core::Point origin, bool animated) {
            if (!self)
                return;
            const QPoint target = topLeftInQt({origin, {0, double(self->frameGeometry().height())}});
            if (!animated || !self->isVisible()) {
                self->move(target);
                return;
            }
            if (self->m_slide)
                self->m_slide->stop();
            auto *slide = new QPropertyAnimation(self, "pos", self);
            self->m_slide = slide;
            slide->setDuration(cornerMoveMs);
            slide->setEasingCurve(QEasingCurve::OutCubic);
            slide->setEndValue(target);
            slide->start(QAbstractAnimation::DeleteWhenStopped);
        };
        // The room windows may use: without the docks when the screen
        // service can read them, else the desktop's work area.
        window.visibleFrames = [self] {
            std::vector<core::Rect> frames;
            if (const platform::ScreenService *screens = self ? self->m_welcome->screens : nullptr) {
                for (const platform::ScreenInfo &screen : screens->screens())
                    frames.push_back(screens->roomForWindows(screen));
                return frames;
            }
            for (const QScreen *screen : QGuiApplication::screens())
                frames.push_back(toPlacer(screen->availableGeometry()));
            return frames;
        };
        window.screenVisibleFrame = [self]() -> std::optional<core::Rect> {
            const QScreen *screen = self && self->screen() ? self->screen() : QGuiApplication::primaryScreen();
            if (!screen)
                return std::nullopt;
            if (const platform::ScreenService *screens = self ? self->m_welcome->screens : nullptr) {
                const QList<platform::ScreenInfo> all = screens->screens();
                const auto mine = std::find_if(all.begin(), all.end(), [&](const platform::ScreenInfo &info) {
                    return info.name == screen->name();
                });
                if (mine != all.end())
                    return screens->roomForWindows(*mine);
                if (const std::optional<platform::ScreenInfo> main = screens->mainScreen())
                    return screens->roomForWindows(*main);
            }
            return toPlacer(screen->availableGeometry());
        };
        window.reduceMotion = [self] {
            return self && self->m_welcome && self->m_welcome->reduceMotion && self->m_welcome->reduceMotion();
        };
        m_placer = std::make_unique<permissions::WelcomeWindowPlacer>(std::move(window), *m_welcome->placeStore);
    }
}

void PermissionHostWindow::showWelcomeAgain()
{
    m_coordinator.resetWelcome();
    render();
}

welcome::WelcomeView *PermissionHostWindow::welcomeView() const
{
    return m_welcomeOnScreen ? qobject_cast<welcome::WelcomeView *>(m_content.data()) : nullptr;
}

void PermissionHostWindow::scheduleRender()
{
    // Render shortly after the change, not inside it: the coordinator may be
    // in the middle of an operation, and further changes fold into one render.
    if (m_renderPending)
        return;
    m_renderPending = true;
    QTimer::singleShot(0, this, [this] {
        m_renderPending = false;
        // Only what the window shows counts: a grant read by the welcome's
        // own requests must not build the welcome anew under the person.
        const Seen seen{m_coordinator.currentSurface(), m_coordinator.isAwaitingSystemResponse(),
                        m_welcome && m_coordinator.shouldShowWelcome()};
        if (m_seen && *m_seen == seen)
            return;
        render();
    });
}

hub::HubModuleSet PermissionHostWindow::enabledModules() const
{
    if (!m_welcome || !m_welcome->moduleAvailability)
        return hub::allHubModules();
    return welcome::WelcomeFlow::enabledModules(m_welcome->moduleAvailability->presentModules(),
                                                m_welcome->moduleAvailability->off());
}

void PermissionHostWindow::render()
{
    const bool wasOnScreen = m_welcomeOnScreen;
    m_seen = Seen{m_coordinator.currentSurface(), m_coordinator.isAwaitingSystemResponse(),
                  m_welcome && m_coordinator.shouldShowWelcome()};
    std::optional<PermissionSurface> surface;
    QWidget *content = nullptr;
    bool welcomeChosen = false;
    QString title = QStringLiteral("Ondrel");
    if (m_coordinator.isAwaitingSystemResponse()) {
        // Nothing while a request runs.
    } else if (m_welcome && m_coordinator.shouldShowWelcome()) {
        // After a restart made for a grant, the welcome resumes at its setup page.
        if (m_coordinator.consumeRelaunchForGrant())
            m_coordinator.advanceWelcomeStep(welcome::WelcomeStep::setup);
        title = QStringLiteral("Ondrel \u2014 Welcome");
        m_welcomeOnScreen = true;
        welcomeChosen = true;
        if (!m_dockPreviews)
            m_dockPreviews = welcome::WelcomeDockPreviews{
                m_welcome->dockPreferenceIsStored ? m_welcome->dockPreferenceIsStored() : true, false};
        content = makeWelcome();
    } else {
        if (m_welcomeOnScreen) {
            if (m_placer)
                m_placer->observe();
            m_welcomeOnScreen = false;
            m_dockPreviews.reset();
            tellWelcomeChanged();
        }
        surface = m_coordinator.currentSurface();
        title = titleFor(surface);
    }
    setWindowTitle(title);
    // Read again: a welcome due only for the relaunch mark is over once shown.
    setLevel(core::FKWindowLevel::permissionHost(m_coordinator.shouldShowWelcome()));

    if (welcomeChosen) {
        setContent(content);
        m_shownSurface.reset();
        if (!wasOnScreen && isVisible() && m_placer) {
            const QRect frame = frameGeometry();
            m_placer->setHostReference(toPlacer(frame.topLeft()));
        }
        showWindow();
        tellWelcomeChanged();
        return;
    }
    if (surface) {
        if (surface != m_shownSurface || !m_content) {
            setContent(makeContent(*surface));
            m_shownSurface = surface;
        }
        showWindow();
    } else {
        hideWindow();
        setContent(nullptr);
        m_shownSurface.reset();
    }
    if (onVisibleSurfaceChanged)
        onVisibleSurfaceChanged(surface);
}

void PermissionHostWindow::setContent(QWidget *content)
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

QWidget *PermissionHostWindow::makeWelcome()
{
    const Welcome &w = *m_welcome;
    const QPointer<PermissionHostWindow> self(this);
    welcome::WelcomeView::Inputs inputs;
    inputs.onGetStarted = [self] {
        if (!self)
            return;
        self->m_coordinator.completeWelcome();
        self->hideWindow();
    };
    inputs.onDismiss = [self] {
        if (!self)
            return;
        self->m_coordinator.dismissWelcome();
        self->hideWindow();
    };
    inputs.shortcut = w.shortcut;
    inputs.modelSetup = w.modelSetup;
    inputs.moduleAvailability = w.moduleAvailability;
    inputs.initialStep = m_coordinator.welcomeStep();
    inputs.onStepChanged = [self](int step) {
        if (self)
            self->welcomeStepChanged(step);
    };
    inputs.onModulesChanged = [self] {
        if (!self || !self->m_dockPreviews)
            return;
        if (self->enabledModules().count(hub::HubModule::Previews) == 0)
            self->m_dockPreviews->turnedOnByTheWelcome = false;
    };
    inputs.surface = w.surface ? w.surface() : core::HubSurfaceID::Notch;
    inputs.statusMenuWhereabouts = w.statusMenuWhereabouts ? w.statusMenuWhereabouts() : QString();
    inputs.setupHolder = w.setupHolder;
    inputs.probes = w.probes;
    inputs.shortcutLabels = w.shortcutLabels ? w.shortcutLabels() : welcome::WelcomeShortcutLabels::defaults();
    inputs.fixedSwitcherLabel = w.fixedSwitcherLabel ? w.fixedSwitcherLabel() : QString();
    inputs.onOpenSettings = m_actions.openSettings;
    inputs.appIcon = w.appIcon ? w.appIcon()
                               : welcome::WelcomeAppIcon::live(platform::ApplicationBundle::main().bundlePath());
    inputs.reduceMotion = w.reduceMotion && w.reduceMotion();
    inputs.recorderServices = w.recorderServices;
    inputs.dictationTakesEscape = w.dictationTakesEscape;
    inputs.copyPlainText = w.copyPlainText;
    inputs.activateApplication = [self] {
        if (self && self->isVisible()) {
            self->raise();
            platform::OwnWindowActivation::activate(*self);
        }
    };
    return new welcome::WelcomeView(std::move(inputs), this);
}

void PermissionHostWindow::setLevel(int level)
{
    m_level = level;
    // Through the platform window once there is one: changing a shown
    // widget's flags would hide it.
    const bool above = core::FKWindowLevel::staysAboveOrdinaryWindows(level);
    if (QWindow *handle = windowHandle()) {
        if (handle->flags().testFlag(Qt::WindowStaysOnTopHint) != above) {
            handle->setFlag(Qt::WindowStaysOnTopHint, above);
            // New flags bring Qt's window types back.
            platform::x11::X11WindowHints::showOnlyTheCloseButton(winId());
        }
    } else if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != above) {
        setWindowFlag(Qt::WindowStaysOnTopHint, above);
    }
}

void PermissionHostWindow::tellWelcomeChanged()
{
    if (m_welcome && m_welcome->onWelcomeChanged)
        m_welcome->onWelcomeChanged();
}

void PermissionHostWindow::welcomeStepChanged(int step)
{
    m_coordinator.advanceWelcomeStep(step);
    tellWelcomeChanged();
    placeWelcomeWindow(step, true);
    if (!m_dockPreviews)
        m_dockPreviews = welcome::WelcomeDockPreviews{
            m_welcome && m_welcome->dockPreferenceIsStored ? m_welcome->dockPreferenceIsStored() : true, false};
    const bool previewsOn = enabledModules().count(hub::HubModule::Previews) != 0;
    if (m_dockPreviews->shouldTurnOnAt(step, previewsOn) && m_welcome && m_welcome->turnDockPreviewsOn)
        m_welcome->turnDockPreviewsOn();
}

void PermissionHostWindow::placeWelcomeWindow(int step, bool animated)
{
    if (!m_welcomeOnScreen || !m_placer)
        return;
    const int shown = welcome::WelcomeFlow::resume(step, welcome::WelcomeFlow::road(enabledModules()));
    const bool hubOnTheRight
        = m_welcome && m_welcome->surface && m_welcome->surface() == core::HubSurfaceID::FloatingIsland;
    m_placer->place(welcome::WelcomeFlow::isProbe(shown), hubOnTheRight, animated);
}

QWidget *PermissionHostWindow::makeContent(const PermissionSurface &surface)
{
    // Answers that reach the coordinator go through the window, and do
    // nothing once it is gone.
    const QPointer<PermissionHostWindow> self(this);
    const auto toCoordinator = [self](void (permissions::PermissionCoordinator::*operation)()) {
        return [self, operation] {
            if (self)
                (self->m_coordinator.*operation)();
        };
    };
    const auto dismiss = toCoordinator(&permissions::PermissionCoordinator::dismissSurface);
    const permissions::PermissionKind kind = surface.kind;
    // Going to the settings closes the explanation: the hub panel that shows
    // them closes again as soon as another Ondrel window takes the keyboard.
    const auto openSettings = [self, openSettings = m_actions.openSettings, kind] {
        if (self)
            self->m_coordinator.dismissSurface();
        if (openSettings)
            openSettings(kind);
    };
    switch (surface.surface) {
    case PermissionSurface::Case::PrePrompt:
        return new PrePromptView(kind, toCoordinator(&permissions::PermissionCoordinator::continueFromPrePrompt),
                                 dismiss, this);
    case PermissionSurface::Case::DeniedGuidance:
        return new DeniedGuidanceView(kind, openSettings, dismiss, this);
    case PermissionSurface::Case::RelaunchNeeded:
        return new RelaunchNeededView(
            kind,
            [quit = m_actions.quit] {
                if (quit)
                    quit();
            },
            dismiss, this);
    case PermissionSurface::Case::StaleGrant:
        return new StaleGrantView(kind, openSettings, dismiss,
                                  toCoordinator(&permissions::PermissionCoordinator::refreshSnapshot), this);
    }
    return nullptr;
}

void PermissionHostWindow::showWindow()
{
    if (!isVisible()) {
        adjustSize();
        if (m_welcomeOnScreen && m_placer) {
            // The frame the window manager adds is unknown until the window is
            // mapped, so a corner placement now leaves it off by the frame.
            m_placeOnceFramed = frameGeometry() == geometry();
            placeWelcomeWindow(m_coordinator.welcomeStep(), false);
        } else {
            CentredWindow::place(*this);
        }
    }
    // Titled and closable only: no minimise or maximise button.
    platform::x11::X11WindowHints::showOnlyTheCloseButton(winId());
    if (m_welcomeOnScreen) {
        // The welcome is opened by the start or by the person asking for it
        // again, never in front of the window that asked: the hub's panels
        // stay above it on the try-it pages.
        OpenedWindow::standAlone(*this);
        show();
        raise();
        platform::OwnWindowActivation::activate(*this);
    } else {
        // An explanation stands in front of the window it was asked from.
        OpenedWindow::show(*this);
    }
}

void PermissionHostWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Framed now: the corner is measured again with the whole window.
    if (m_placeOnceFramed && frameGeometry() != geometry()) {
        m_placeOnceFramed = false;
        placeWelcomeWindow(m_coordinator.welcomeStep(), false);
    }
}

void PermissionHostWindow::mousePressEvent(QMouseEvent *event)
{
    // Only presses no control took come here: they are on the background.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_backgroundPress = event->globalPosition().toPoint();
    m_dragPointer = *m_backgroundPress;
    m_dragging = false;
    event->accept();
}

void PermissionHostWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_backgroundPress || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QPoint pointer = event->globalPosition().toPoint();
    // A click is not a move: only a drag past the platform's distance moves.
    if (!m_dragging && (pointer - *m_backgroundPress).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!m_dragging && m_slide)
        m_slide->stop();
    m_dragging = true;
    // The window follows the pointer itself: the window manager's own move
    // (_NET_WM_MOVERESIZE) started from a drag already under way took the
    // pointer's place from the toolkit's last reading and left the window
    // off the pointer under the stand-in window manager. By each step from
    // where it is now: the frame the window manager adds may become known
    // during the drag, and a place read before it would be off by the frame.
    move(pos() + (pointer - m_dragPointer));
    m_dragPointer = pointer;
}

void PermissionHostWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_backgroundPress) {
        m_backgroundPress.reset();
        m_dragging = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PermissionHostWindow::hideWindow()
{
    m_placeOnceFramed = false;
    m_backgroundPress.reset();
    m_dragging = false;
    const bool welcomeLeaves = m_welcomeOnScreen;
    if (m_welcomeOnScreen && m_placer)
        m_placer->observe();
    m_welcomeOnScreen = false;
    m_dockPreviews.reset();
    if (m_welcome) {
        m_welcome->probes->end();
        if (m_welcome->setupHolder && m_welcome->setupHolder->model())
            m_welcome->setupHolder->model()->stop();
    }
    hide();
    if (welcomeLeaves)
        tellWelcomeChanged();
}

void PermissionHostWindow::closeEvent(QCloseEvent *event)
{
    // Never closed, only hidden: closing is the person's "not now".
    event->ignore();
    const bool welcomeShown = m_welcomeOnScreen;
    hideWindow();
    if (welcomeShown && m_coordinator.shouldShowWelcome())
        m_coordinator.dismissWelcome();
    else
        m_coordinator.dismissSurface();
}

} // namespace ferrick::app
