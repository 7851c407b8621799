#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;

namespace ferrick::awake {
class KeepAwakeController;
}

namespace ferrick::app {

/// The status menu's "Keep This Computer Awake" item: checked while a session
/// runs, with a submenu of the nine choices (the running one checked) under a
/// line that says what is happening. Refreshed on every change of the
/// controller, before the status menu opens and before the submenu opens.
/// Main thread only.
class KeepAwakeMenu final : public QObject
{
    Q_OBJECT

public:
    static inline const QString title = QStringLiteral("Keep This Computer Awake");

    explicit KeepAwakeMenu(awake::KeepAwakeController &controller, QObject *parent = nullptr);
    ~KeepAwakeMenu() override;

    QAction *item() const { return m_item; }
    QMenu *submenu() const { return m_submenu.get(); }
    /// The state line shown at the top of the submenu.
    QAction *stateItem() const { return m_state; }
    void refresh();

private:
    awake::KeepAwakeController &m_controller;
    std::unique_ptr<QMenu> m_submenu;
    QAction *m_item;
    QAction *m_state;
};

} // namespace ferrick::app
