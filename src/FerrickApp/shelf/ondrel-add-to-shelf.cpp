// ondrel-add-to-shelf [--] FILE…: puts the files on the running Ondrel's shelf
// (its "Open With" entry runs it). "--" ends the options (there are none), so
// a file whose name starts with "-" follows it; such a name before it is
// refused as an unknown option (status 2). A refusal is printed on standard
// error, or shown as a desktop notification when there is no terminal; the
// exit status is then 1.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

using Items = QList<QMap<QString, QByteArray>>;

void tell(QDBusConnection &bus, const QString &text)
{
    if (::isatty(STDERR_FILENO) || !bus.isConnected()) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << QStringLiteral("Ondrel") << uint(0) << QString() << QStringLiteral("Ondrel") << text << QStringList()
           << QVariantMap() << -1;
    const QDBusMessage answer = bus.call(notify, QDBus::Block, 5000);
    // Standard error as well: a caller that reads it (or a log) still sees why.
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    (void)answer;
}

const char usage[] = "usage: ondrel-add-to-shelf [--] FILE...\n";

/// The files named on the command line; none (after printing why) when it is not usable.
std::optional<QStringList> filesOf(const QStringList &arguments)
{
    QStringList files;
    bool options = true;
    for (const QString &argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "ondrel-add-to-shelf: unknown option %s\n%s", argument.toLocal8Bit().constData(), usage);
            return std::nullopt;
        }
        files.append(argument);
    }
    if (files.isEmpty()) {
        std::fputs(usage, stderr);
        return std::nullopt;
    }
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<QStringList> files = filesOf(QCoreApplication::arguments().mid(1));
    if (!files)
        return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    qDBusRegisterMetaType<QMap<QString, QByteArray>>();
    qDBusRegisterMetaType<Items>();
    Items items;
    for (const QString &file : *files)
        items.append({{QStringLiteral("text/uri-list"), QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded()}});
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("app.ferrick.Ondrel"),
                                                       QStringLiteral("/app/ferrick/Ondrel/Shelf"),
                                                       QStringLiteral("app.ferrick.Ondrel.Shelf"),
                                                       QStringLiteral("AddToShelf"));
    call << QVariant::fromValue(items);
    const QDBusReply<QString> reply = bus.call(call, QDBus::Block, 30000);
    if (!reply.isValid()) {
        tell(bus, QStringLiteral("Ondrel is not running, so nothing was added to the shelf"));
        return 1;
    }
    if (!reply.value().isEmpty()) {
        tell(bus, reply.value());
        return 1;
    }
    return 0;
}
