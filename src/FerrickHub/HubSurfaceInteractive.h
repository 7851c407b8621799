#pragma once

#include "FerrickCoreTypes/Geometry.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ferrick::hub {

/// Builds the expanded panel's content; the surface takes ownership of the widget.
using ExpandedContentProvider = std::function<QWidget *()>;

/// The interaction half of a hub surface, beside core::HubSurface: the shell
/// installs the handlers, supplies the expanded content, switches it on and off
/// and pushes the compact glance. Every handler is called on the main thread;
/// an empty handler makes its trigger do nothing. Defaults: every handler
/// empty, every flag false, no glance.
class HubSurfaceInteractive
{
public:
    virtual ~HubSurfaceInteractive() = default;

    /// The user activated the compact form (a press on it, or a swipe down).
    std::function<void()> onClick;
    /// Escape reached the surface's window while expanded content is active.
    std::function<void()> onEscape;
    /// The expanded panel must close: the user turned elsewhere.
    std::function<void()> onResignKeyDismiss;
    /// A secondary click on the compact form, at this point of the screen (Qt's
    /// global coordinates), with a widget of the surface's window: the menu
    /// shown for it belongs to that window and takes its look. Empty: the
    /// click counts as a plain click.
    std::function<void(int x, int y, QWidget *window)> onContextMenu;

    /// While true, none of the triggers of `onResignKeyDismiss` fires.
    virtual bool clickAwayDismissSuppressed() const = 0;
    virtual void setClickAwayDismissSuppressed(bool suppressed) = 0;
    /// Without a provider the surface refuses to expand.
    virtual const ExpandedContentProvider &expandedContentProvider() const = 0;
    virtual void setExpandedContentProvider(ExpandedContentProvider provider) = 0;
    /// Whether the expanded panel shows the provider's content.
    virtual bool expandedContentActive() const = 0;
    virtual void setExpandedContentActive(bool active) = 0;
    /// The compact glance line; any value (the empty text too) selects the glance frame.
    virtual std::optional<QString> compactGlanceText() const = 0;
    virtual void setCompactGlanceText(std::optional<QString> text) = 0;
    virtual bool compactGlanceIsAmbient() const = 0;
    virtual void setCompactGlanceIsAmbient(bool ambient) = 0;
    /// The frame the compact form takes while a glance is shown (screen coordinates).
    virtual core::Rect compactGlanceBounds() const = 0;

protected:
    HubSurfaceInteractive() = default;
};

} // namespace ferrick::hub
