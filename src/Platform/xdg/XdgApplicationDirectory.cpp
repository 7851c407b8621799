/*
 * Maps a running process to the desktop entry it belongs to, and an entry id to its names. The
 * first identify() with a positive pid, or the first entryNames(), scans the entry folders into
 * three tables: entries by id, and ids by program name and by window class. After that the tables
 * are only read, so the object does not notice entries installed later. identify() takes names
 * from /proc and tries them against the tables; programNames() returns such names without needing
 * the tables.
 */
#include "Platform/xdg/XdgApplicationDirectory.h"

#include "Platform/XdgPaths.h"
#include "Platform/posix/RegularFile.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace ferrick::platform {

namespace {

// load() fills this by position, so the order of the fields must match its initialiser. A missing
// key leaves an empty string, which entryNames() turns into nullopt.
struct Entry {
    QString id;
    QString name;
    QString genericName;
    QString fileName;
    QString icon;
    QString categories;
};

/// The keys of the [Desktop Entry] group (unlocalised values only).
QHash<QString, QString> readDesktopGroup(const QString &path)
{
    QHash<QString, QString> values;
    // A link to a named pipe passes the listing's file filter: never wait on it.
    const RegularFile::Contents contents = RegularFile::read(path, 256 * 1024);
    // A file that cannot be read gives no keys; load() then finds no Type and leaves the entry
    // out.
    if (contents.status != RegularFile::Status::Ok)
        return values;
    bool inGroup = false;
    for (const QByteArray &raw : contents.bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#')))
            continue;
        // Splits at the first equals sign only, so "Exec=env A=1 foo" keeps "env A=1 foo" as its
        // value.
        const auto eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first of repeated keys wins. A localised key such as Name[de] is stored under that
        // full name, so a lookup of Name does not see it.
        if (!values.contains(key))
            values.insert(key, line.mid(eq + 1).trimmed());
    }
    return values;
}

/// The program of an Exec line: its first word without quotes, leaving out
/// an `env VAR=value …` prefix, as a file name.
QString execProgram(const QString &exec)
{
    // For "env LANG=C /usr/bin/foo %U" the index moves past env and LANG=C, and the result is
    // "foo". A line with nothing after the prefix gives an empty string.
    const QStringList words = exec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int i = 0;
    if (i < words.size() && QFileInfo(words[i]).fileName() == QLatin1String("env")) {
        ++i;
        while (i < words.size() && words[i].contains(QLatin1Char('=')))
            ++i;
    }
    if (i >= words.size())
        return {};
    QString program = words[i];
    program.remove(QLatin1Char('"'));
    return QFileInfo(program).fileName();
}

// A failed open looks the same as an empty file, which suits /proc, where a process can end or
// deny access at any time.
QString readFile(const QString &path, qint64 limit = 64 * 1024)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(limit));
}

/// What /proc says a process runs: its executable's file name and its
/// command line.
struct ProcessNames {
    QString executable;
    QStringList argv;
};

ProcessNames processNames(qint64 pid)
{
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    // The kernel ends each argument with a NUL byte; skipping empty parts drops the tail after the
    // last one, and also arguments that are empty.
    return {QFileInfo(QFile::symLinkTarget(proc + QStringLiteral("/exe"))).fileName(),
            readFile(proc + QStringLiteral("/cmdline")).split(QLatin1Char('\0'), Qt::SkipEmptyParts)};
}

} // namespace

struct XdgApplicationDirectory::Private {
    QStringList dirs;
    std::once_flag loaded;
    QHash<QString, Entry> byId;
    QHash<QString, QString> idByProgram;
    QHash<QString, QString> idByWmClass;

    void load()
    {
        // Earlier folders win: an entry in $XDG_DATA_HOME hides a system one.
        for (const QString &dir : dirs) {
            QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                // games/chess.desktop gets the id games-chess, while the file name stored below
                // stays chess.
                QString id = QDir(dir).relativeFilePath(path);
                id.chop(int(qstrlen(".desktop")));
                id.replace(QLatin1Char('/'), QLatin1Char('-'));
                // Checked before the file is read, so a shadowed entry costs no parsing and adds
                // no program or class.
                if (byId.contains(id))
                    continue;
                const auto group = readDesktopGroup(path);
                if (group.value(QStringLiteral("Type")) != QLatin1String("Application")
                    || group.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                    continue;
                Entry entry{id, group.value(QStringLiteral("Name")), group.value(QStringLiteral("GenericName")),
                            QFileInfo(path).completeBaseName(), group.value(QStringLiteral("Icon")),
                            group.value(QStringLiteral("Categories"))};
                byId.insert(id, entry);
                // TryExec and Exec may name different programs, and both can then lead to this
                // entry. The first entry to claim a program keeps it.
                for (const QString &key : {QStringLiteral("TryExec"), QStringLiteral("Exec")}) {
                    const QString program = execProgram(group.value(key));
                    if (!program.isEmpty() && !idByProgram.contains(program))
                        idByProgram.insert(program, id);
                }
                // Lower-cased here and again at the lookup in identify(), which makes the match
                // ignore case.
                const QString wmClass = group.value(QStringLiteral("StartupWMClass")).toLower();
                if (!wmClass.isEmpty() && !idByWmClass.contains(wmClass))
                    idByWmClass.insert(wmClass, id);
            }
        }
    }

    std::optional<ApplicationIdentity> identityOf(const QString &id)
    {
        const auto it = byId.constFind(id);
        if (it == byId.constEnd())
            return std::nullopt;
        return ApplicationIdentity{id, it->name.isEmpty() ? id : it->name};
    }
};

XdgApplicationDirectory::XdgApplicationDirectory(QStringList applicationDirs)
    : d(std::make_unique<Private>())
{
    d->dirs = applicationDirs.isEmpty() ? defaultApplicationDirs() : std::move(applicationDirs);
}

XdgApplicationDirectory::~XdgApplicationDirectory() = default;

QStringList XdgApplicationDirectory::defaultApplicationDirs()
{
    QStringList dirs{xdg::dataHome() + QStringLiteral("/applications")};
    QString systemDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (systemDirs.isEmpty())
        systemDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : systemDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs.append(dir + QStringLiteral("/applications"));
    // Keeps the first of equal folders, so the order of precedence stays as it was.
    dirs.removeDuplicates();
    return dirs;
}

std::optional<ApplicationIdentity> XdgApplicationDirectory::identify(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    std::call_once(d->loaded, [this] { d->load(); });
    const QString proc = QStringLiteral("/proc/%1").arg(pid);

    // A Flatpak application says who it is.
    const QString flatpakInfo = readFile(proc + QStringLiteral("/root/.flatpak-info"));
    for (const QString &line : flatpakInfo.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("name="))) {
            const QString id = line.mid(5).trimmed();
            if (const auto known = d->identityOf(id))
                return known;
            // Without an installed entry the Flatpak id serves as both id and name.
            return ApplicationIdentity{id, id};
        }
    }

    const ProcessNames names = processNames(pid);
    const QString &exe = names.executable;
    const QStringList &argv = names.argv;
    if (exe.isEmpty() && argv.isEmpty())
        return std::nullopt;
    // For a script run as "python3 /usr/bin/foo" this holds python3, the interpreter's file name
    // and foo, tried in that order; the first one found in either table decides.
    QStringList programs;
    if (!argv.isEmpty())
        programs.append(QFileInfo(argv[0]).fileName());
    programs.append(exe);
    // A script names its interpreter as the executable; the script is the program.
    if (argv.size() > 1 && !argv[1].startsWith(QLatin1Char('-')))
        programs.append(QFileInfo(argv[1]).fileName());
    for (const QString &program : programs) {
        if (program.isEmpty())
            continue;
        if (const auto id = d->idByProgram.constFind(program); id != d->idByProgram.constEnd())
            return d->identityOf(*id);
        if (const auto id = d->idByWmClass.constFind(program.toLower()); id != d->idByWmClass.constEnd())
            return d->identityOf(*id);
    }
    // The list holds at least exe, so front() is valid. The fallback prefers the name from the
    // command line over the executable's.
    const QString name = programs.front().isEmpty() ? exe : programs.front();
    return ApplicationIdentity{name, name};
}

QStringList XdgApplicationDirectory::programNames(qint64 pid)
{
    if (pid <= 0)
        return {};
    const ProcessNames names = processNames(pid);
    QStringList programs;
    if (!names.argv.isEmpty() && !names.argv[0].isEmpty())
        programs.append(QFileInfo(names.argv[0]).fileName());
    // The command and the executable often share a name, which is then given once.
    if (!names.executable.isEmpty() && !programs.contains(names.executable))
        programs.append(names.executable);
    return programs;
}

std::optional<ApplicationDirectory::EntryNames> XdgApplicationDirectory::entryNames(const QString &bundleID)
{
    std::call_once(d->loaded, [this] { d->load(); });
    const auto it = d->byId.constFind(bundleID);
    if (it == d->byId.constEnd())
        return std::nullopt;
    auto optionalOf = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
    return EntryNames{optionalOf(it->name), optionalOf(it->genericName), optionalOf(it->fileName),
                      optionalOf(it->icon), optionalOf(it->categories)};
}

} // namespace ferrick::platform
