// ondrel-privacy: reads and changes Ondrel's record of privacy answers, the
// same file Ondrel's permission dialog and settings write. Scripts and tests
// set up grants with it.
//
//   ondrel-privacy [--file PATH] list
//   ondrel-privacy [--file PATH] grant KIND
//   ondrel-privacy [--file PATH] deny KIND
//   ondrel-privacy [--file PATH] reset KIND|all
//
// Exit status: 0 done, 1 the record could not be read or written, 2 usage
// error or unknown kind.
#include "FerrickPermissions/ConsentStore.h"
#include "FerrickPermissions/PermissionKind.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cstdio>

using namespace ferrick::permissions;

namespace {

const char usage[] = "usage: ondrel-privacy [--file PATH] list\n"
                     "       ondrel-privacy [--file PATH] grant KIND\n"
                     "       ondrel-privacy [--file PATH] deny KIND\n"
                     "       ondrel-privacy [--file PATH] reset KIND|all\n";

// Uses the same list of kinds that the list command walks, so the error text and the listing name
// the same kinds.
QString kindNames()
{
    QStringList names;
    for (const PermissionKind kind : allPermissionKinds())
        names.append(rawValue(kind));
    return names.join(QStringLiteral(", "));
}

// Returns the exit status for main to pass on. Messages go to stderr, which leaves stdout to the
// output of list.
int failUsage()
{
    std::fputs(usage, stderr);
    return 2;
}

int unknownKind(const QString &name)
{
    std::fprintf(stderr, "ondrel-privacy: unknown permission \"%s\". One of: %s\n", qPrintable(name),
                 qPrintable(kindNames()));
    return 2;
}

int failed(const QString &error)
{
    std::fprintf(stderr, "ondrel-privacy: %s\n", qPrintable(error));
    return 1;
}

// Seconds since the Unix epoch with milliseconds as the fraction: 1500 ms gives 1.5.
double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString path;
    // The option counts only in first position and with a value after it. A lone --file stays in
    // the list, is taken as the command and ends in the usage error.
    if (arguments.size() >= 2 && arguments.first() == QStringLiteral("--file")) {
        path = arguments.at(1);
        arguments = arguments.mid(2);
    }
    if (arguments.isEmpty())
        return failUsage();
    // An empty PATH also selects the default file.
    if (path.isEmpty())
        path = ConsentStore::defaultPath();
    ConsentStore store(path);
    const QString command = arguments.first();

    if (command == QStringLiteral("list") && arguments.size() == 1) {
        const auto records = store.records();
        // Checked after records() and before any printing, so that a record that could not be read
        // is not shown as a row of "not answered" lines.
        if (!store.problem().isEmpty())
            return failed(store.problem());
        for (const PermissionKind kind : allPermissionKinds()) {
            const auto found = records.find(kind);
            // Kinds without an answer still get a line, so the output has one line per kind.
            if (found == records.end()) {
                std::printf("%s not answered\n", qPrintable(rawValue(kind)));
                continue;
            }
            // Turns the seconds back into milliseconds. The time is printed in UTC without a
            // fraction: 1.5 becomes 1970-01-01T00:00:01Z.
            const QString when = QDateTime::fromMSecsSinceEpoch(qint64(found->second.answeredAt * 1000), Qt::UTC)
                                     .toString(Qt::ISODate);
            std::printf("%s %s %s\n", qPrintable(rawValue(kind)),
                        found->second.answer == ConsentAnswer::Granted ? "granted" : "denied", qPrintable(when));
        }
        return 0;
    }
    // A list command with one extra word passes this test and is refused at the command check
    // below.
    if (arguments.size() != 2)
        return failUsage();
    const QString name = arguments.at(1);
    QString error;
    // Handled before the kind lookup, because "all" is special for reset alone; with grant or deny
    // it is looked up like any other name.
    if (command == QStringLiteral("reset") && name == QStringLiteral("all"))
        return store.resetAll(&error) ? 0 : failed(error);
    const std::optional<PermissionKind> kind = permissionKindFromRaw(name);
    // The command is judged before the kind, so a mistyped command gets the usage text even when
    // its kind is unknown too.
    if (command != QStringLiteral("grant") && command != QStringLiteral("deny") && command != QStringLiteral("reset"))
        return failUsage();
    if (!kind)
        return unknownKind(name);
    bool ok = false;
    if (command == QStringLiteral("grant"))
        ok = store.setAnswer(*kind, ConsentAnswer::Granted, now(), &error);
    else if (command == QStringLiteral("deny"))
        ok = store.setAnswer(*kind, ConsentAnswer::Denied, now(), &error);
    else
        ok = store.reset(*kind, &error);
    // The error text filled in by the store call is printed only on failure, with exit status 1.
    return ok ? 0 : failed(error);
}
