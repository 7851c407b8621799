#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace ferrick::e2e {

/// One object on the accessibility bus: the connection serving it and its path.
struct AccessibleRef {
    QString service;
    QDBusObjectPath path;
};
inline bool operator==(const AccessibleRef &a, const AccessibleRef &b)
{
    return a.service == b.service && a.path == b.path;
}

/// The accessibility tree as a screen reader walks it, over the desktop's
/// accessibility bus: objects found by the start of their spoken name, their
/// properties, their actions and where they lie on screen. Every call waits at
/// most a few seconds for its answer.
class AccessibleTree
{
public:
    /// Connects to the bus at `address`. With `pid`, only that process's
    /// objects are searched.
    explicit AccessibleTree(const QString &address, pid_t pid = 0);
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree &) = delete;
    AccessibleTree &operator=(const AccessibleTree &) = delete;

    bool isConnected() const { return m_connection.isConnected(); }

    using Filter = std::function<bool(const AccessibleRef &)>;

    /// The first object whose name starts with `prefix` (and that `also` accepts).
    std::optional<AccessibleRef> find(const QString &prefix, const Filter &also = {}, QString *foundName = nullptr);
    /// Every object whose name starts with `prefix` (and that `also` accepts).
    QList<AccessibleRef> findAll(const QString &prefix, const Filter &also = {});
    /// As find(), asking again every 200 ms until `timeout`.
    std::optional<AccessibleRef> waitFor(const QString &prefix, std::chrono::milliseconds timeout,
                                         const Filter &also = {}, QString *foundName = nullptr);

    /// As waitFor(), for the object named exactly `name` (and that `also` accepts).
    std::optional<AccessibleRef> waitForNamed(const QString &name, std::chrono::milliseconds timeout,
                                              const Filter &also = {});
    /// The editable object (a field, an editor) that has the keyboard focus,
    /// asked again every 200 ms until `timeout`.
    std::optional<AccessibleRef> waitForFocusedField(std::chrono::milliseconds timeout);
    /// The first object named exactly `name` at or below `root`, walking as find() does.
    std::optional<AccessibleRef> findBelow(const AccessibleRef &root, const QString &name);

    QList<AccessibleRef> children(const AccessibleRef &ref);
    /// The windows: the objects right below the programs searched.
    QList<AccessibleRef> windows();
    /// An `org.a11y.atspi.Accessible` property as text ("Name", "Description").
    QString property(const AccessibleRef &ref, const QString &which);
    QString name(const AccessibleRef &ref) { return property(ref, QStringLiteral("Name")); }
    /// The object's role as a screen reader names it ("push button", "panel", …);
    /// empty when it cannot be read.
    QString roleName(const AccessibleRef &ref);
    /// Runs the action called `actionName` ("Press", "Toggle", …); false when
    /// the object has none by that name or the call failed.
    bool doAction(const AccessibleRef &ref, const QString &actionName);
    /// The names of the object's actions ("Press", "Toggle", …); empty when it has none.
    QStringList actionNames(const AccessibleRef &ref);
    /// True when the object offers a "Press" or "Toggle" action.
    bool isPressable(const AccessibleRef &ref)
    {
        const QStringList names = actionNames(ref);
        return names.contains(QStringLiteral("Press")) || names.contains(QStringLiteral("Toggle"));
    }
    /// The whole text of an object that shows text (a field, an editor), as a
    /// screen reader reads it; none when it offers no text or cannot be read.
    std::optional<QString> text(const AccessibleRef &ref);
    /// Where the object lies, in screen coordinates.
    std::optional<QRect> extents(const AccessibleRef &ref);
    /// Whether the object has the state numbered `state` in AT-SPI's list
    /// (selectedState, showingState …); false when it cannot be read.
    bool hasState(const AccessibleRef &ref, int state);
    /// Every state the object has in one read (bit n: AT-SPI state n); none when it cannot be read.
    std::optional<quint64> states(const AccessibleRef &ref);
    static constexpr int editableState = 7;
    static constexpr int focusedState = 12;
    static constexpr int selectedState = 23;
    static constexpr int showingState = 25;

private:
    /// The programs on the bus (only `m_pid`'s when it is set).
    QList<AccessibleRef> applications();
    /// Breadth first from `pending`, at most a few thousand objects: the first
    /// `limit` that match.
    QList<AccessibleRef> search(std::vector<AccessibleRef> pending, const QString &prefix, const Filter &also,
                                QString *foundName, int limit);

    QDBusConnection m_connection;
    QString m_connectionName;
    pid_t m_pid;
};

} // namespace ferrick::e2e
