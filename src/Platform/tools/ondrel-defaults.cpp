// ondrel-defaults: reads and changes Ondrel's defaults file from the command
// line. Writes go through JsonDefaultsStore, so they take the same lock and
// atomic rename as the running program, which notices them through its watcher.
#include "Platform/JsonDefaultsStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <cstdio>

using ferrick::platform::JsonDefaultsStore;

namespace {

// Returned when the file cannot be read or written, or when the key is absent. Bad arguments
// return exitUsage instead, so a script can tell the two apart.
constexpr int exitFailure = 1;
constexpr int exitUsage = 64; // EX_USAGE

const char usageText[] =
    "usage: ondrel-defaults [--file PATH] read [KEY]\n"
    "       ondrel-defaults [--file PATH] write KEY VALUE\n"
    "       ondrel-defaults [--file PATH] write KEY -bool true|false|YES|NO\n"
    "       ondrel-defaults [--file PATH] write KEY -int N\n"
    "       ondrel-defaults [--file PATH] write KEY -float X\n"
    "       ondrel-defaults [--file PATH] write KEY -string S\n"
    "       ondrel-defaults [--file PATH] write KEY -data HEX\n"
    "       ondrel-defaults [--file PATH] write KEY -array [S ...]\n"
    "       ondrel-defaults [--file PATH] delete KEY\n"
    "\n"
    "read prints the value of KEY, or every key, as JSON (data as a hexadecimal string).\n"
    "write stores VALUE as a string unless a type flag says otherwise.\n"
    "--file PATH uses another defaults file (default: $XDG_CONFIG_HOME/Ferrick/app.ferrick.json).\n";

// Messages go to stderr in the locale's encoding, which leaves stdout to the JSON that read
// prints.
void printError(const QString &message)
{
    std::fprintf(stderr, "ondrel-defaults: %s\n", message.toLocal8Bit().constData());
}

// Hands back the exit status, so a caller can report and leave with a single return that main()
// passes on.
int usageError(const QString &message)
{
    printError(message);
    std::fputs(usageText, stderr);
    return exitUsage;
}

/// The plain JSON form of a stored value, for reading by people and scripts.
QJsonValue plainJson(const QVariant &value)
{
    // Matches the exact type id and tries no conversion: a value of a type not listed, such as a
    // plain 32-bit int, falls to the default and prints as null. Lists and maps recurse, so the
    // same holds for nested values.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        // The bytes 0x01 0xFF print as "01ff", a form that `write KEY -data` accepts back.
        return QString::fromLatin1(value.toByteArray().toHex());
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &element : value.toList())
            array.append(plainJson(element));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), plainJson(it.value()));
        return object;
    }
    default:
        return QJsonValue();
    }
}

QByteArray jsonText(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    // QJsonDocument holds only objects and arrays: write a scalar as the sole
    // element of an array and drop the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The compact text of true is "[true]", six bytes; taking four from index 1 leaves "true". The
    // newline is added here because only the indented form used above ends with its own.
    return wrapped.mid(1, wrapped.size() - 2) + '\n';
}

int readCommand(const QString &path, const QStringList &args)
{
    if (args.size() > 1)
        return usageError(QStringLiteral("read takes at most one key"));
    QString error;
    QMap<QString, QString> undecodable;
    const std::optional<QVariantMap> values = JsonDefaultsStore::readFile(path, &error, &undecodable);
    if (!values) {
        printError(QStringLiteral("cannot read %1: %2").arg(path, error));
        return exitFailure;
    }
    // The whole answer is gathered here and printed once at the end, so a read that fails leaves
    // stdout empty.
    QByteArray text;
    if (args.isEmpty()) {
        QJsonObject object;
        for (auto it = values->cbegin(); it != values->cend(); ++it)
            object.insert(it.key(), plainJson(it.value()));
        text = jsonText(object);
    } else {
        const QString &key = args.first();
        // Tested before the lookup, so an entry that is present but cannot be decoded is reported
        // with its reason, not as a missing key.
        if (undecodable.contains(key)) {
            printError(QStringLiteral("\"%1\" in %2 cannot be read: %3 (delete removes it)")
                           .arg(key, path, undecodable.value(key)));
            return exitFailure;
        }
        if (!values->contains(key)) {
            printError(QStringLiteral("no key \"%1\" in %2").arg(key, path));
            return exitFailure;
        }
        text = jsonText(plainJson(values->value(key)));
    }
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

/// Parses the value part of `write`; an invalid QVariant with `error` set on bad usage.
QVariant parseWriteValue(const QStringList &args, QString *error)
{
    if (args.isEmpty()) {
        *error = QStringLiteral("write needs a value");
        return {};
    }
    const QString &first = args.first();
    // Handled before the argument counts below because it takes any number of values, even none,
    // which gives an empty list. Elements stay strings and are not examined: `-array 1 -x` stores
    // "1" and "-x".
    if (first == QLatin1String("-array")) {
        QVariantList list;
        for (qsizetype i = 1; i < args.size(); ++i)
            list.append(args.at(i));
        return QVariant(list);
    }
    // A lone "-" is an ordinary string, but anything longer that starts with a dash counts as a
    // flag. So `write KEY -5` is refused, while `-int -5` or `-string -5` stores it.
    const bool typed = first.startsWith(QLatin1Char('-')) && first.size() > 1;
    if (!typed) {
        if (args.size() != 1) {
            *error = QStringLiteral("write takes one value (use -array for several)");
            return {};
        }
        return QVariant(first);
    }
    // The count is checked before the flag's name, so an unknown flag with no value is reported as
    // needing one.
    if (args.size() != 2) {
        *error = args.size() < 2 ? QStringLiteral("%1 needs a value").arg(first)
                                 : QStringLiteral("%1 takes one value").arg(first);
        return {};
    }
    const QString &text = args.at(1);
    if (first == QLatin1String("-string"))
        return QVariant(text);
    if (first == QLatin1String("-bool")) {
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
            return QVariant(true);
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
            return QVariant(false);
        *error = QStringLiteral("-bool takes true, false, YES or NO, not \"%1\"").arg(text);
        return {};
    }
    if (first == QLatin1String("-int")) {
        bool ok = false;
        // Base 10 is fixed: "010" gives 10 and "0x10" is refused. A number outside the 64-bit
        // range also clears ok.
        const qlonglong n = text.toLongLong(&ok, 10);
        if (!ok) {
            *error = QStringLiteral("-int takes a 64-bit integer, not \"%1\"").arg(text);
            return {};
        }
        // The stored type is the 64-bit integer that plainJson() has a case for.
        return QVariant(static_cast<qint64>(n));
    }
    if (first == QLatin1String("-float")) {
        bool ok = false;
        const double x = text.toDouble(&ok);
        if (!ok || !std::isfinite(x)) {
            *error = QStringLiteral("-float takes a finite number, not \"%1\"").arg(text);
            return {};
        }
        return QVariant(x);
    }
    if (first == QLatin1String("-data")) {
        // The anchors make the whole text count, and an odd number of digits fails. This must come
        // before fromHex(), which skips invalid characters instead of reporting them. Empty text
        // matches and stores empty data.
        static const QRegularExpression hex(QStringLiteral("\\A(?:[0-9A-Fa-f]{2})*\\z"));
        if (!hex.match(text).hasMatch()) {
            *error = QStringLiteral("-data takes pairs of hexadecimal digits, not \"%1\"").arg(text);
            return {};
        }
        return QVariant(QByteArray::fromHex(text.toLatin1()));
    }
    *error = QStringLiteral("unknown type flag %1").arg(first);
    return {};
}

int writeCommand(const QString &path, const QStringList &args)
{
    if (args.isEmpty() || args.first().isEmpty())
        return usageError(QStringLiteral("write needs a key and a value"));
    QString error;
    // Parsing ends before the store is created, so a usage error leaves the file untouched.
    const QVariant value = parseWriteValue(args.mid(1), &error);
    // Validity, not emptiness, marks the error: an empty string or an empty list is still a valid
    // value and gets stored.
    if (!value.isValid())
        return usageError(error);
    JsonDefaultsStore store(path, JsonDefaultsStore::ExternalChanges::Ignore);
    store.setValue(args.first(), value);
    // The exit status rests on this result, since setValue() is not checked for failure.
    if (!store.synchronize()) {
        printError(QStringLiteral("could not write %1").arg(path));
        return exitFailure;
    }
    return 0;
}

int deleteCommand(const QString &path, const QStringList &args)
{
    if (args.size() != 1 || args.first().isEmpty())
        return usageError(QStringLiteral("delete takes one key"));
    // Deleting reads the file first: one that cannot be read is reported as
    // such (and left as it is) rather than as a missing key.
    QString error;
    // Only success or failure matters here; the values read are dropped, and the store below does
    // the deletion.
    if (!JsonDefaultsStore::readFile(path, &error)) {
        printError(QStringLiteral("cannot read %1: %2").arg(path, error));
        return exitFailure;
    }
    JsonDefaultsStore store(path, JsonDefaultsStore::ExternalChanges::Ignore);
    // hasEntry: an entry this version cannot decode can still be deleted.
    if (!store.hasEntry(args.first())) {
        // Deleting an absent key is a failure, so running the same delete twice ends with exit
        // status 1 the second time.
        printError(QStringLiteral("no key \"%1\" in %2").arg(args.first(), path));
        return exitFailure;
    }
    store.removeValue(args.first());
    if (!store.synchronize()) {
        printError(QStringLiteral("could not write %1").arg(path));
        return exitFailure;
    }
    return 0;
}

} // namespace

// Options are recognised only ahead of the command, and help only as the very first argument:
// after `--file PATH`, a `--help` is taken as an unknown command. Each command's return value
// becomes the exit status.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    QString path;
    if (!args.isEmpty() && (args.first() == QLatin1String("-h") || args.first() == QLatin1String("--help"))) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (!args.isEmpty() && args.first() == QLatin1String("--file")) {
        if (args.size() < 2 || args.at(1).isEmpty())
            return usageError(QStringLiteral("--file needs a path"));
        path = args.at(1);
        args = args.mid(2);
    } else if (!args.isEmpty() && args.first().startsWith(QLatin1String("--file="))) {
        // The prefix is seven characters long, so "--file=/tmp/a.json" leaves "/tmp/a.json".
        path = args.first().mid(int(qstrlen("--file=")));
        if (path.isEmpty())
            return usageError(QStringLiteral("--file needs a path"));
        args = args.mid(1);
    } else {
        path = JsonDefaultsStore::defaultPath();
    }

    if (args.isEmpty())
        return usageError(QStringLiteral("missing command"));
    // Removes the command, so the handlers see only its operands. For `write k -int 3`
    // writeCommand() gets k, -int and 3, and parseWriteValue() gets the last two.
    const QString command = args.takeFirst();
    if (command == QLatin1String("read"))
        return readCommand(path, args);
    if (command == QLatin1String("write"))
        return writeCommand(path, args);
    if (command == QLatin1String("delete"))
        return deleteCommand(path, args);
    return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
}
