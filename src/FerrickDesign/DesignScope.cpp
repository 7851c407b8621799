#include "FerrickDesign/DesignScope.h"

#include "FerrickDesign/DSFocusReveal.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace ferrick::design {

namespace {

/// Whether a configured scope lies at or above `widget`.
bool isInConfiguredScope(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (const DesignScope *scope = DesignScope::of(w); scope && scope->isConfigured())
            return true;
    return false;
}

/// Tells `root` and every widget below it that the environment in force may
/// have changed: each gets the change event (to drop what it measured or
/// styled before), its cached size is dropped, and it is repainted.
void notifySubtree(QWidget *root)
{
    QEvent change(DesignScope::changeEventType());
    const auto notify = [&change](QWidget *widget) {
        QCoreApplication::sendEvent(widget, &change);
        widget->updateGeometry();
        widget->update();
    };
    // A widget's answer to the event may remake or delete widgets below it.
    QList<QPointer<QWidget>> subtree{root};
    for (QWidget *child : root->findChildren<QWidget *>())
        subtree.append(child);
    for (const QPointer<QWidget> &widget : subtree)
        if (widget)
            notify(widget);
}

/// A widget built outside a scope (a page made before it is put in the
/// panel) measured and styled its texts for the default environment; when it
/// is put under a configured scope it is told so, like a change of the
/// environment, so its room is measured in the face and case it is drawn in.
class ScopeEntryWatcher final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ParentChange && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->parentWidget() && isInConfiguredScope(widget))
                notifySubtree(widget);
        }
        return false;
    }
};

void watchScopeEntries()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(new ScopeEntryWatcher(QCoreApplication::instance()));
}

} // namespace
DesignScope::DesignScope(QWidget *host)
    : QObject(host)
{
}

DesignScope *DesignScope::install(QWidget *host)
{
    if (DesignScope *existing = of(host))
        return existing;
    watchScopeEntries();
    // Every themed view keeps the control with the keyboard in view.
    DSFocusReveal::install();
    return new DesignScope(host);
}

DesignScope *DesignScope::of(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    // A direct child lookup: safe while the host is being torn down, and hosts
    // have few direct children.
    return widget->findChild<DesignScope *>(QString(), Qt::FindDirectChildrenOnly);
}

QWidget *DesignScope::host() const
{
    return static_cast<QWidget *>(parent());
}

QEvent::Type DesignScope::changeEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

DesignEnvironment DesignScope::environment(const QWidget *widget)
{
    DesignEnvironment result;
    bool accentFound = false;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const DesignScope *scope = of(w);
        if (!scope || !scope->m_configured)
            continue;
        const DesignEnvironment &env = scope->m_environment;
        if (!accentFound) {
            result.accent = env.accent;
            result.menuHouse = env.menuHouse;
            result.systemAccentHex = env.systemAccentHex;
            accentFound = true;
        }
        if (scope->m_setsTheme) {
            result.theme = env.theme;
            result.style = env.style;
            result.colorScheme = env.colorScheme;
            break;
        }
    }
    return result;
}

void DesignScope::setEnvironment(const DesignEnvironment &environment, bool setsTheme)
{
    if (m_configured && environment == m_environment && setsTheme == m_setsTheme)
        return;
    m_environment = environment;
    m_setsTheme = setsTheme;
    m_configured = true;

    notifySubtree(host());
    Q_EMIT environmentChanged();
}

} // namespace ferrick::design
