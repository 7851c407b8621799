#include "FerrickDesign/DesignScope.h"

#include <QCoreApplication>
#include <QWidget>

namespace ferrick::design {
DesignScope::DesignScope(QWidget *host)
    : QObject(host)
{
}

DesignScope *DesignScope::install(QWidget *host)
{
    if (DesignScope *existing = of(host))
        return existing;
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

    QWidget *root = host();
    QEvent change(changeEventType());
    QCoreApplication::sendEvent(root, &change);
    root->update();
    for (QWidget *child : root->findChildren<QWidget *>()) {
        QCoreApplication::sendEvent(child, &change);
        child->update();
    }
    Q_EMIT environmentChanged();
}

} // namespace ferrick::design
