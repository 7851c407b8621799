#pragma once

#include "Platform/AccessibleTreeReader.h"

#include <QDBusConnection>
#include <QObject>

namespace ferrick::platform {

/// The accessibility tree over the AT-SPI bus: GetChildren and GetState of
/// org.a11y.atspi.Accessible as asynchronous calls with their deadline.
/// Answers that come after the reader is gone are dropped. Main thread.
class AtspiTreeReader final : public QObject, public AccessibleTreeReader
{
    Q_OBJECT
public:
    /// `bus`: a connection to the accessibility bus.
    explicit AtspiTreeReader(QDBusConnection bus, QObject *parent = nullptr);
    ~AtspiTreeReader() override;

    void readChildren(const AccessibleObjectRef &object, double timeoutSeconds,
                      std::function<void(std::vector<AccessibleObjectRef>)> done) override;
    void readState(const AccessibleObjectRef &object, double timeoutSeconds,
                   std::function<void(std::optional<quint64>)> done) override;

    /// The registry's root object: its children are the applications.
    static AccessibleObjectRef desktop();

private:
    QDBusConnection m_bus;
};

} // namespace ferrick::platform
