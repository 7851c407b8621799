#pragma once

#include "Platform/FocusedTextAccessibility.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <optional>

namespace ferrick::platform {

/// The focused text element over AT-SPI. AT-SPI has no "what has the focus"
/// question, so the object follows the focus events of the accessibility bus
/// and keeps the last object that gained the focus; every read checks that it
/// still has it. All calls are asynchronous with their deadline; the main
/// thread never waits on an application (during a paste it must keep serving
/// the clipboard to the very application being read). Main thread.
class AtspiFocusedText final : public QObject, public FocusedTextAccessibility
{
    Q_OBJECT
public:
    explicit AtspiFocusedText(QObject *parent = nullptr);
    ~AtspiFocusedText() override;

    /// Asks the session bus for the accessibility bus, connects to it and
    /// subscribes to focus events; reads before that answer empty.
    void start() override;
    void readFocused(double timeoutSeconds, std::function<void(FocusedTextReading)> done) override;
    void readValue(double timeoutSeconds, std::function<void(std::optional<QString>)> done) override;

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

    std::optional<QDBusConnection> m_bus;
    QString m_connectionName;
    std::optional<Element> m_focused;
};

} // namespace ferrick::platform
