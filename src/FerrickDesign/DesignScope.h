#pragma once

#include "FerrickDesign/DesignEnvironment.h"

#include <QEvent>
#include <QObject>

class QWidget;

namespace ferrick::design {

/// The design environment attached to one widget and everything below it.
/// A scope lives as a child object of its host widget. Widgets read the
/// environment that applies to them with `environment(this)`, which walks up
/// the parent chain to the nearest scope. A scope that does not set the theme
/// (a menu house) contributes its accent, menu flag and system accent colour
/// only; theme, style and colour scheme then come from further up (or the
/// defaults). When a scope's environment changes, every widget of the host's
/// subtree receives a `changeEventType()` event (to drop cached metrics), has
/// its cached size dropped (so layouts measure it again) and is repainted
/// once. A widget put under a configured scope (built before it was placed)
/// is told the same way, with everything below it.
class DesignScope final : public QObject
{
    Q_OBJECT

public:
    /// The scope of `host`, created on first use.
    static DesignScope *install(QWidget *host);
    /// The scope set directly on `widget`, or null.
    static DesignScope *of(const QWidget *widget);
    /// The environment in force for `widget`; the defaults outside every scope.
    static DesignEnvironment environment(const QWidget *widget);
    /// The type of the event sent to every widget of the subtree after a change.
    static QEvent::Type changeEventType();

    const DesignEnvironment &environment() const { return m_environment; }
    bool setsTheme() const { return m_setsTheme; }
    /// Whether an environment has been set (an unset scope passes everything through).
    bool isConfigured() const { return m_configured; }
    QWidget *host() const;

    /// Stores the environment; when it differs from the current one, notifies
    /// and repaints the subtree. `setsTheme` false makes theme, style and
    /// colour scheme pass through from the enclosing scope.
    void setEnvironment(const DesignEnvironment &environment, bool setsTheme = true);

Q_SIGNALS:
    void environmentChanged();

private:
    explicit DesignScope(QWidget *host);

    DesignEnvironment m_environment;
    bool m_setsTheme = true;
    bool m_configured = false;
};

} // namespace ferrick::design
