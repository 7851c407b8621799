#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ferrick::platform {
class SoundServer;
}

namespace ferrick::audio {

/// The prefix of every second-output device Ondrel makes.
inline constexpr const char *multiOutputPrefix = "app.ferrick.mixer.multiout.";

/// Makes and removes the devices that play one signal on several outputs.
class AggregateDeviceHALControlling
{
public:
    struct Created {
        QString routeToken;
        QString uid;
    };
    virtual ~AggregateDeviceHALControlling() = default;
    virtual std::optional<Created> createStackedAggregate(const QString &ownerKey, const QStringList &members) = 0;
    virtual bool destroyAggregate(const QString &uid) = 0;
    virtual QStringList existingOwnedAggregateUIDs() = 0;
};

namespace MultiOutputAggregatePolicy {
struct LifecycleAction {
    enum class Kind { None, Create, Replace, Destroy };
    Kind kind = Kind::None;
    QStringList members;
    friend bool operator==(const LifecycleAction &, const LifecycleAction &) = default;
};
QStringList desiredMembers(const QString &primary, const std::optional<QString> &secondary);
LifecycleAction lifecycleAction(const std::optional<QStringList> &existingMembers, const QStringList &desiredMembers);
} // namespace MultiOutputAggregatePolicy

/// One second-output device per owner (an application's id). It calls the
/// server, so the engine uses it only on its lane queue.
class MultiOutputRouteManager
{
public:
    explicit MultiOutputRouteManager(AggregateDeviceHALControlling &hal);

    /// The route on which the owner's application plays.
    QString resolveRoute(const QString &ownerKey, const QString &primary, const std::optional<QString> &secondary);
    void release(const QString &ownerKey);
    void releaseAll();
    /// Removes every second-output device an earlier run left behind.
    void recoverFromPriorCrash();
    bool owns(const QString &ownerKey) const { return m_owned.count(ownerKey) != 0; }
    /// The route of the owner's device; none when it owns none.
    std::optional<QString> ownedRoute(const QString &ownerKey) const
    {
        const auto it = m_owned.find(ownerKey);
        return it != m_owned.end() ? std::optional(it->second.routeToken) : std::nullopt;
    }

private:
    struct Owned {
        QString uid;
        QString routeToken;
        QStringList members;
    };
    AggregateDeviceHALControlling &m_hal;
    std::map<QString, Owned> m_owned;
};

/// Second outputs on the sound server: a combine sink named
/// "app.ferrick.mixer.multiout.<owner>.<ms>" over the member sinks, marked
/// private. Streams on it are moved off before it is unloaded (unloading one
/// that carries a stream can bring the server down).
class CombineSinkHAL final : public AggregateDeviceHALControlling
{
public:
    /// `nowMilliseconds`: the time since 1970 in whole milliseconds.
    CombineSinkHAL(std::shared_ptr<platform::SoundServer> server, std::function<quint64()> nowMilliseconds);
    std::optional<Created> createStackedAggregate(const QString &ownerKey, const QStringList &members) override;
    bool destroyAggregate(const QString &uid) override;
    QStringList existingOwnedAggregateUIDs() override;

private:
    std::shared_ptr<platform::SoundServer> m_server;
    std::function<quint64()> m_now;
};

} // namespace ferrick::audio
