/*
 * Holds the type rules that stores share: how a value is converted before it is kept, when two
 * values count as equal, and which types each reader accepts. A write goes through valueToStore(),
 * which normalises the value, logs a refusal and compares the result with the current one. A read
 * fetches the variant through the virtual value() and gives nothing when its type does not fit.
 * The readers also accept some types that normalising would have replaced, such as QStringList or
 * unsigned integers.
 */
#include "Platform/DefaultsStore.h"

#include "Platform/Logger.h"

#include <QMetaType>

#include <cmath>
#include <limits>

namespace ferrick::platform {

namespace {

// 2^63 as a double: the first value above the qint64 range (qint64's maximum
// itself is not representable and rounds up to this).
constexpr double int64UpperBound = 9223372036854775808.0;

// Bool is left out on purpose: normalizedValue() handles it separately, and doubleValue() relies
// on its absence here to refuse a bool.
bool isIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Unsigned values have to be read with toULongLong() and range-checked, because a large one would
// turn negative as a qint64.
bool isUnsignedType(int typeId)
{
    return typeId == QMetaType::UChar || typeId == QMetaType::UShort || typeId == QMetaType::UInt
        || typeId == QMetaType::ULong || typeId == QMetaType::ULongLong;
}

void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

} // namespace

// Calls itself for the elements of lists and maps, so `reason` comes from the innermost value that
// failed and does not say where it sat. It is left untouched on success.
QVariant DefaultsStore::normalizedValue(const QVariant &value, QString *reason)
{
    const int type = value.typeId();
    if (!value.isValid()) {
        setReason(reason, QStringLiteral("an empty value"));
        return {};
    }
    switch (type) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // A NaN also differs from itself, so isSameValue() would report a change on every write of
        // it.
        if (!std::isfinite(d)) {
            setReason(reason, QStringLiteral("a double that is not finite"));
            return {};
        }
        return QVariant(d);
    }
    case QMetaType::QString:
        return QVariant(value.toString());
    case QMetaType::QByteArray:
        return QVariant(value.toByteArray());
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString &s : value.toStringList())
            list.append(QVariant(s));
        return QVariant(list);
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &element : value.toList()) {
            QVariant normal = normalizedValue(element, reason);
            // One bad element refuses the whole list: {1, NaN} gives an invalid result, not {1}.
            // An invalid element counts as bad too.
            if (!normal.isValid())
                return {};
            list.append(normal);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // QVariantMap iterates in key order while a hash has no fixed order; isSameValue() depends
        // on that order to compare two maps side by side.
        QVariantMap map;
        if (type == QMetaType::QVariantMap) {
            const QVariantMap source = value.toMap();
            for (auto it = source.cbegin(); it != source.cend(); ++it) {
                QVariant normal = normalizedValue(it.value(), reason);
                if (!normal.isValid())
                    return {};
                map.insert(it.key(), normal);
            }
        } else {
            const QVariantHash source = value.toHash();
            for (auto it = source.cbegin(); it != source.cend(); ++it) {
                QVariant normal = normalizedValue(it.value(), reason);
                if (!normal.isValid())
                    return {};
                map.insert(it.key(), normal);
            }
        }
        return QVariant(map);
    }
    default:
        break;
    }
    if (isIntegerType(type)) {
        if (isUnsignedType(type)) {
            const qulonglong u = value.toULongLong();
            // 9223372036854775807 passes, 9223372036854775808 is refused.
            if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
                setReason(reason, QStringLiteral("an unsigned integer above the 64-bit signed range"));
                return {};
            }
            return QVariant(static_cast<qint64>(u));
        }
        return QVariant(static_cast<qint64>(value.toLongLong()));
    }
    setReason(reason, QStringLiteral("a value of the unsupported type %1").arg(QString::fromLatin1(value.typeName())));
    return {};
}

// Meant for normalised values: an int 5 and a qint64 5 differ in type and so compare as different.
// Two invalid variants, as for two absent keys, are the same.
bool DefaultsStore::isSameValue(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    const int type = a.typeId();
    if (type != b.typeId())
        return false;
    switch (type) {
    case QMetaType::Bool:
        return a.toBool() == b.toBool();
    case QMetaType::LongLong:
        return a.toLongLong() == b.toLongLong();
    case QMetaType::Double:
        // Numeric comparison, so replacing 0.0 with -0.0 counts as no change.
        return a.toDouble() == b.toDouble();
    case QMetaType::QString:
        return a.toString() == b.toString();
    case QMetaType::QByteArray:
        return a.toByteArray() == b.toByteArray();
    case QMetaType::QVariantList: {
        const QVariantList la = a.toList();
        const QVariantList lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!isSameValue(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap ma = a.toMap();
        const QVariantMap mb = b.toMap();
        if (ma.size() != mb.size())
            return false;
        // Only `ia` is tested against the end; the equal sizes checked above keep `ib` in range.
        for (auto ia = ma.cbegin(), ib = mb.cbegin(); ia != ma.cend(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !isSameValue(ia.value(), ib.value()))
                return false;
        }
        return true;
    }
    // Reached by two values of one type outside the normalised set, such as two QStringLists.
    default:
        return a == b;
    }
}

std::optional<bool> DefaultsStore::boolValue(const QString &key) const
{
    const QVariant v = value(key);
    // An absent key yields an invalid variant, whose type matches none of those tested, so this
    // one check covers both a missing key and a wrong type.
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> DefaultsStore::integerValue(const QString &key) const
{
    const QVariant v = value(key);
    const int type = v.typeId();
    if (type == QMetaType::Bool || !v.isValid())
        return std::nullopt;
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = v.toDouble();
        // The lower bound is inclusive because -2^63 is a valid qint64, the upper one exclusive
        // because 2^63 is not, and casting it would be undefined. So 3.0 reads as 3, while 3.5 and
        // 2^63 read as absent.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -int64UpperBound || d >= int64UpperBound)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    if (isIntegerType(type)) {
        if (isUnsignedType(type)
            && v.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return v.toLongLong();
    }
    return std::nullopt;
}

std::optional<double> DefaultsStore::doubleValue(const QString &key) const
{
    const QVariant v = value(key);
    const int type = v.typeId();
    if (type == QMetaType::Double || type == QMetaType::Float)
        return v.toDouble();
    // Integers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
    if (isIntegerType(type))
        return isUnsignedType(type) ? static_cast<double>(v.toULongLong()) : static_cast<double>(v.toLongLong());
    return std::nullopt;
}

std::optional<QString> DefaultsStore::stringValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> DefaultsStore::dataValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<QVariantList> DefaultsStore::arrayValue(const QString &key) const
{
    const QVariant v = value(key);
    // Gives the same shape as a normalised list, so callers need not know which type the store
    // returned.
    if (v.typeId() == QMetaType::QStringList) {
        QVariantList list;
        for (const QString &s : v.toStringList())
            list.append(QVariant(s));
        return list;
    }
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return v.toList();
}

std::optional<QVariantMap> DefaultsStore::dictionaryValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

std::optional<QStringList> DefaultsStore::stringArrayValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant &element : v.toList()) {
        // A single element of another type makes the whole array absent instead of shortening it;
        // an empty list reads as an empty QStringList.
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

// An empty result covers both a refusal and an unchanged value, and in either case there is
// nothing to write or notify. An invalid `value` is refused and logged here, so a setValue() that
// treats it as a removal has to branch off before this call.
std::optional<QVariant> DefaultsStore::valueToStore(const QString &key, const QVariant &value, const QVariant &current)
{
    QString reason;
    const QVariant normal = normalizedValue(value, &reason);
    if (!normal.isValid()) {
        static const Logger log(QStringLiteral("app.ferrick"), QStringLiteral("defaults"));
        // The two-argument arg() substitutes in one pass, so a "%2" inside the key stays as it is.
        // The log gets the key and the reason, not the value.
        log.error(QStringLiteral("Refused to store \"%1\": %2").arg(key, reason));
        return std::nullopt;
    }
    // `current` is compared as given, so it should be in normalised form; when it is invalid
    // because the key is absent, any accepted value counts as a change.
    if (isSameValue(current, normal))
        return std::nullopt;
    return normal;
}

// Makes the file-local test available to code outside this file, so both use one list of integer
// types.
bool DefaultsStore::isIntegerTypeId(int typeId)
{
    return isIntegerType(typeId);
}

} // namespace ferrick::platform
