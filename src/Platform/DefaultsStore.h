#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace ferrick::platform {

/// The typed preferences store. Values are QVariants of exactly these types:
/// bool, qint64 (any integer is stored as qint64), double, QString, QByteArray,
/// QVariantList and QVariantMap (whose elements follow the same rule).
/// A bool is not a number and a number is not a bool.
/// Used on the main thread; change handlers run there.
class DefaultsStore
{
public:
    virtual ~DefaultsStore() = default;

    /// The stored value, or an invalid QVariant when the key is absent.
    virtual QVariant value(const QString &key) const = 0;
    /// Stores `value` (normalised to the types above; an unsupported type is
    /// refused and logged). Notifies the key's observers when the value changed.
    /// An invalid QVariant removes the key, like removeValue().
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    /// Removes the key; notifies its observers when it was present.
    virtual void removeValue(const QString &key) = 0;
    virtual QStringList keys() const = 0;

    /// Calls `handler` after the key's value changed here or in another process.
    [[nodiscard]] virtual core::Subscription observe(const QString &key, std::function<void()> handler) = 0;

    bool contains(const QString &key) const { return value(key).isValid(); }

    // Typed readers: absent when the key is missing or holds another type.
    std::optional<bool> boolValue(const QString &key) const;
    /// An integer; a double with no fraction that fits qint64 also reads as one.
    std::optional<qint64> integerValue(const QString &key) const;
    /// A double; an integer also reads as a double.
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<QVariantList> arrayValue(const QString &key) const;
    std::optional<QVariantMap> dictionaryValue(const QString &key) const;
    /// An array whose elements are all strings.
    std::optional<QStringList> stringArrayValue(const QString &key) const;

    /// `value` converted to the stored types: any integer type becomes qint64,
    /// float becomes double, QStringList becomes a QVariantList of strings,
    /// QVariantHash becomes QVariantMap, and lists and maps are converted
    /// element by element. Returns an invalid QVariant when `value` (or any
    /// element) has another type, or is a double that is not finite or an
    /// unsigned integer above the qint64 range; `reason` then says why.
    static QVariant normalizedValue(const QVariant &value, QString *reason = nullptr);
    /// Whether `a` and `b` hold the same type and the same value (recursively).
    /// Unlike QVariant's ==, true is not 1 and 2 is not 2.0.
    static bool isSameValue(const QVariant &a, const QVariant &b);
    /// Whether a variant type is an integer (a boolean or a floating-point number is not).
    static bool isIntegerTypeId(int typeId);

protected:
    /// The normalised form of `value` when a store must keep it for `key`: empty
    /// when `value` is refused (logged with the reason) or equals `current`.
    static std::optional<QVariant> valueToStore(const QString &key, const QVariant &value, const QVariant &current);
};

} // namespace ferrick::platform
