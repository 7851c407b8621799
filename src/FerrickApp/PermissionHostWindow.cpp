/*
 * Shows the coordinator's current permission surface as one top-level window whose content is
 * swapped as that surface changes. A change signal only schedules a render; the render then reads
 * the coordinator afresh and either builds the matching view and shows the window, or hides it and
 * drops the view. The views' answers travel the other way, through callbacks into the coordinator
 * or the supplied actions.
 */
#include "FerrickApp/PermissionHostWindow.h"

#include "FerrickApp/CentredWindow.h"
#include "FerrickApp/DeniedGuidanceView.h"
#include "FerrickApp/PrePromptView.h"
#include "FerrickApp/RelaunchNeededView.h"
#include "FerrickApp/StaleGrantView.h"

#include "FerrickDesign/AccentHouse.h"
#include "FerrickPermissions/PermissionCoordinator.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace ferrick::app {

using permissions::PermissionSurface;

PermissionHostWindow::PermissionHostWindow(permissions::PermissionCoordinator &coordinator, Actions actions,
                                           design::AccentStore &accentStore,
                                           platform::SystemAccentColor *systemAccent, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_coordinator(coordinator)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("OndrelPermissionHost"));
    setWindowTitle(QStringLiteral("Ondrel"));
    setMaximumSize(560, 640);
    if (systemAccent)
        new design::AccentHouse(this, accentStore, *systemAccent);
    else
        new design::AccentHouse(this, accentStore);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout holds the window at its size hint, so swapping one view for another resizes the
    // window without further code.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_subscription = m_coordinator.changed.connect([this] { scheduleRender(); });
}

PermissionHostWindow::~PermissionHostWindow() = default;

// Only the pre-prompt and denied titles use the permission's display name: a name "X" gives
// "Ondrel — X Access" or "Ondrel — Enable X". Without a surface the title is plain "Ondrel".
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

void PermissionHostWindow::scheduleRender()
{
    // Render shortly after the change, not inside it: the coordinator may be
    // in the middle of an operation, and further changes fold into one render.
    if (m_renderPending)
        return;
    m_renderPending = true;
    // With the window as context object, Qt drops the pending call if the window is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before rendering, so a change signalled during the render schedules another one
        // instead of being lost.
        m_renderPending = false;
        render();
    });
}

void PermissionHostWindow::render()
{
    std::optional<PermissionSurface> surface;
    // While a system response is awaited, the surface stays empty even if the coordinator has one,
    // so the window hides.
    if (!m_coordinator.isAwaitingSystemResponse())
        surface = m_coordinator.currentSurface();
    setWindowTitle(titleFor(surface));
    if (surface) {
        // An unchanged surface keeps its existing view, and with it whatever state the view's
        // widgets hold.
        if (surface != m_shownSurface || !m_content) {
            delete m_content;
            m_content = makeContent(*surface);
            layout()->addWidget(m_content);
            m_shownSurface = surface;
        }
        showWindow();
    } else {
        hide();
        delete m_content;
        m_content = nullptr;
        // Forgetting the shown surface goes with deleting the view: the same surface appearing
        // again gets a fresh one.
        m_shownSurface.reset();
    }
    // Runs after each render, even when the surface is the same as before, so the receiver must
    // tolerate repeats.
    if (onVisibleSurfaceChanged)
        onVisibleSurfaceChanged(surface);
}

QWidget *PermissionHostWindow::makeContent(const PermissionSurface &surface)
{
    // Answers that reach the coordinator go through the window, and do
    // nothing once it is gone.
    const QPointer<PermissionHostWindow> self(this);
    // Turns a coordinator member function into a callback that a view can hold.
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
        // The quit action is copied into the callback, which therefore needs no window pointer; an
        // empty action is skipped.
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
    // Size and position are set only when coming out of hiding, size first because centring
    // depends on it. A visible window stays where the person moved it.
    if (!isVisible()) {
        adjustSize();
        CentredWindow::place(*this);
    }
    show();
    raise();
    activateWindow();
}

void PermissionHostWindow::closeEvent(QCloseEvent *event)
{
    // Never closed, only hidden: closing is the person's "not now".
    event->ignore();
    hide();
    m_coordinator.dismissSurface();
}

} // namespace ferrick::app
