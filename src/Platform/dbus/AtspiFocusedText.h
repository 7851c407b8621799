#pragma once

#include "Platform/FocusedTextAccessibility.h"
#include "Platform/QtMainQueue.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <memory>
#include <optional>

namespace ferrick::platform {

class AtspiTreeReader;
class FocusedObjectSearch;

/// The focused text element over AT-SPI. AT-SPI has no "what has the focus"
/// question, so the object follows the focus events of the accessibility bus
/// and keeps the last object that gained the focus; every read checks that it
/// still has it. A field that had the focus before the bus was reached sends
/// no event: once connected, the object searches the active window's tree for
/// the focused object once, and a focus event that arrives meanwhile wins.
/// All calls are asynchronous with their deadline; the main
/// thread never waits on an application (during a paste it must keep serving
/// the clipboard to the very application being read). Main thread.
class AtspiFocusedText final : public QObject, public FocusedTextAccessibility
{
    Q_OBJECT
public:
    /// `session`: the bus that names the accessibility bus.
    explicit AtspiFocusedText(QDBusConnection session = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~AtspiFocusedText() override;

    /// Asks the session bus for the accessibility bus, connects to it,
    /// subscribes to focus events and looks for what has the focus already;
    /// reads before that answer empty.
    void start() override;
    /// Whether the accessibility bus is connected and focus is being followed.
    bool isFollowing() const { return m_bus.has_value(); }
    void readFocused(double timeoutSeconds, std::function<void(FocusedTextReading)> done) override;
    void readValue(double timeoutSeconds, std::function<void(std::optional<QString>)> done) override;
    /// The role of each element that gains the focus is asked once; until it
    /// answers (or when it cannot) the element counts as no password field.
    bool isPasswordFieldFocused() const override { return m_focusedIsPassword; }

    /// The toolkit's role name in the classifier's vocabulary ("entry" →
    /// "AXTextField", "push button" → "AXButton" …); other names stay as they are.
    static QString roleInAXTerms(const QString &atspiRole);
    /// An AT-SPI character offset (Unicode scalars) as UTF-16 code units of
    /// `text`; none when negative or beyond the text.
    static std::optional<qint64> utf16Offset(const QString &text, qint64 characterOffset);

    struct Element {
        QString service;
        QString path;
    };

private Q_SLOTS:
    void stateChanged(const QDBusMessage &message);

private:
    void connectTo(const QString &address);
    void findFocusedOnce();
    void focusedChanged(std::optional<Element> element);

    QDBusConnection m_session;
    std::optional<QDBusConnection> m_bus;
    QString m_connectionName;
    std::optional<Element> m_focused;
    /// Focus events seen so far: a search answer older than the latest event is stale.
    quint64 m_focusEvents = 0;
    /// Focus changes so far: a role answer for an element that lost the focus meanwhile is stale.
    quint64 m_focusChanges = 0;
    bool m_focusedIsPassword = false;
    QtMainQueue m_queue;
    std::unique_ptr<AtspiTreeReader> m_treeReader;
    std::unique_ptr<FocusedObjectSearch> m_search;
};

} // namespace ferrick::platform
