/*
 * Runs ApplicationEntry against a temporary data home and checks the desktop entry and the icon
 * that install leaves there. The fixture's tests install first and then read the result back from
 * disk through command(), contents() or inode(); std::nullopt from install means success, a string
 * is the failure. The parameterised tests put a pipe or a link in the way beforehand, so there the
 * order is obstacle, install, inspection. The last test touches no disk and checks how an
 * identifier is turned into an entry's id.
 */
#include "FerrickApp/shell/ApplicationEntry.h"

#include "Platform/XdgAutostartEntry.h"

#include "Platform/NamedPipeSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ferrick;
using namespace ferrick::app;

namespace {

// Doubles as the icon's name and as the base of the entry's file name, app.ferrick.Ondrel.desktop.
const QString id = QStringLiteral("app.ferrick.Ondrel");

class ApplicationEntryTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so install is not handed the
    // empty path of a directory that could not be created.
    void SetUp() override { ASSERT_TRUE(m_dataHome.isValid()); }

    QString dataHome() const { return m_dataHome.path(); }
    QString entry() const { return ApplicationEntry::entryPath(dataHome(), id); }
    /// The command of the written entry, read back as the desktop reads Exec.
    QStringList command() const
    {
        // The path is put together by hand, not taken from entryPath, so a test also fails if
        // install writes the entry elsewhere. Parsing undoes the quoting, which lets the result be
        // compared with the plain program path.
        return platform::XdgAutostartEntry(dataHome() + QStringLiteral("/applications"), id + QStringLiteral(".desktop"))
            .read()
            .command;
    }
    QByteArray contents(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Replacing a file by a new one changes its inode even when the bytes are equal, which
    // contents() could not tell. A failed stat gives 0, so rule out 0 before comparing two
    // results.
    ino_t inode(const QString &path) const
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
    }

    QTemporaryDir m_dataHome;
};

TEST_F(ApplicationEntryTest, TheEntryStartsTheProgramWhateverItsPathAndPassesTheValidator)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty() && qEnvironmentVariable("CI") == QLatin1String("true"))
        FAIL() << "desktop-file-validate (desktop-file-utils) is required under CI";
    const QStringList programs{
        QStringLiteral("/opt/Ondrel.app/Contents/MacOS/Ondrel"),
        QStringLiteral("/home/a b/My Apps/Ondrel.app/Contents/MacOS/Ondrel"),
        QStringLiteral("/tmp/\"quoted\" $HOME `x` back\\slash 100% #1/Ondrel"),
        QStringLiteral("/tmp/ leading space/Ondrel"),
    };
    for (const QString &program : programs) {
        SCOPED_TRACE(program.toStdString());
        ASSERT_EQ(ApplicationEntry::install(dataHome(), id, program, QByteArray("png")), std::nullopt);
        // One element means no split at spaces: "/home/a b/My Apps/..." unquoted would come back
        // as three. In Exec a literal percent sign is written twice, so the path with 100% checks
        // that step too.
        EXPECT_EQ(command(), QStringList{program});
        const QByteArray text = contents(entry());
        // The newlines at both ends make this match a whole line, not a part of a longer key or
        // value.
        EXPECT_TRUE(text.contains("\nX-GNOME-UsesNotifications=true\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("\nName=Ondrel\n"));
        EXPECT_TRUE(text.contains("\nIcon=app.ferrick.Ondrel\n"));
        EXPECT_EQ(contents(ApplicationEntry::iconPath(dataHome(), id)), QByteArray("png"));
        if (validator.isEmpty())
            continue;
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {entry()});
        ASSERT_TRUE(validate.waitForFinished());
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString() << text.toStdString();
    }
}

TEST_F(ApplicationEntryTest, ALaunchReplacesOnlyAnEntryThatChanged)
{
    const QString first = QStringLiteral("/opt/Ondrel.app/Contents/MacOS/Ondrel");
    ASSERT_EQ(ApplicationEntry::install(dataHome(), id, first), std::nullopt);
    const ino_t written = inode(entry());
    ASSERT_NE(written, 0u);
    ASSERT_EQ(ApplicationEntry::install(dataHome(), id, first), std::nullopt);
    EXPECT_EQ(inode(entry()), written) << "an entry that was up to date was written again";

    // The folder moved: the next launch points the entry at the program's new place.
    const QString moved = QStringLiteral("/home/me/Applications/Ondrel.app/Contents/MacOS/Ondrel");
    ASSERT_EQ(ApplicationEntry::install(dataHome(), id, moved), std::nullopt);
    EXPECT_EQ(command(), QStringList{moved});
}

TEST_F(ApplicationEntryTest, APathAnEntryCannotCarryIsRefusedAndTheEntryKept)
{
    const QString program = QStringLiteral("/opt/Ondrel.app/Contents/MacOS/Ondrel");
    ASSERT_EQ(ApplicationEntry::install(dataHome(), id, program), std::nullopt);
    const QByteArray kept = contents(entry());
    // Written out as it is, the first path would end its Exec line at the break and add a second
    // one, Exec=/bin/evil. The null string stands for an empty path.
    for (const QString &bad : {QStringLiteral("/tmp/x\nExec=/bin/evil"), QStringLiteral("/tmp/x\r"),
                               QStringLiteral("/tmp/\tx"), QString()}) {
        EXPECT_NE(ApplicationEntry::install(dataHome(), id, bad), std::nullopt) << bad.toStdString();
        EXPECT_EQ(contents(entry()), kept);
    }
}

// Opening a pipe for writing blocks until something reads from it, and opening a link writes to
// the file it points at; install has to replace both instead.
enum class Intruder { NamedPipe, LinkToAFile };

struct IntruderRow {
    const char *name;
    Intruder intruder;
    bool atIcon; ///< at the icon's path, else at the entry's
};

void PrintTo(const IntruderRow &row, std::ostream *out)
{
    *out << row.name;
}

class ApplicationEntryIntruder : public ApplicationEntryTest, public ::testing::WithParamInterface<IntruderRow>
{
};

TEST_P(ApplicationEntryIntruder, IsReplacedWithoutWaitingOnItOrWritingThroughIt)
{
    const IntruderRow &row = GetParam();
    const QString program = QStringLiteral("/opt/Ondrel.app/Contents/MacOS/Ondrel");
    const QString icon = ApplicationEntry::iconPath(dataHome(), id);
    const QString target = row.atIcon ? icon : entry();
    // Nothing has been installed yet, and making a pipe or a link does not create its parent
    // directory.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    if (row.intruder == Intruder::NamedPipe)
        ASSERT_TRUE(platform::testsupport::makeNamedPipe(target));
    else
        ASSERT_TRUE(QFile::link(victim, target));

    // Starts as a failure, so the check below also fails if the callback was not run.
    std::optional<QString> failure = QStringLiteral("not run");
    EXPECT_TRUE(platform::testsupport::returnsWithoutWaitingOnThePipe(
        target, [&] { failure = ApplicationEntry::install(dataHome(), id, program, QByteArray("png")); }))
        << "install waited on the pipe";
    EXPECT_EQ(failure, std::nullopt);

    EXPECT_EQ(contents(victim), QByteArray("precious"));
    // Both paths are checked, whichever was blocked. isFile() follows links, so a link left to the
    // victim would pass it; isSymLink() catches that case.
    for (const QString &written : {entry(), icon}) {
        EXPECT_FALSE(QFileInfo(written).isSymLink()) << written.toStdString();
        EXPECT_TRUE(QFileInfo(written).isFile()) << written.toStdString();
    }
    EXPECT_EQ(command(), QStringList{program});
    EXPECT_EQ(contents(icon), QByteArray("png"));
}

INSTANTIATE_TEST_SUITE_P(Paths, ApplicationEntryIntruder,
                         ::testing::Values(IntruderRow{"NamedPipeAtTheEntry", Intruder::NamedPipe, false},
                                           IntruderRow{"NamedPipeAtTheIcon", Intruder::NamedPipe, true},
                                           IntruderRow{"LinkAtTheEntry", Intruder::LinkToAFile, false},
                                           IntruderRow{"LinkAtTheIcon", Intruder::LinkToAFile, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ApplicationEntryIdTest, AnIdentifierThatCouldNameAPathFallsBackToOndrels)
{
    // As a file name under applications, "../escape" would give applications/../escape.desktop, an
    // entry one directory up, and a line break would split the Icon line.
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("app.ferrick.Ondrel"), QStringLiteral("app.ferrick.Ondrel")},
        {QStringLiteral("org.example.Other"), QStringLiteral("org.example.Other")},
        {QString(), QStringLiteral("app.ferrick.Ondrel")},
        {QStringLiteral("../escape"), QStringLiteral("app.ferrick.Ondrel")},
        {QStringLiteral("a/b"), QStringLiteral("app.ferrick.Ondrel")},
        {QStringLiteral("line\nbreak"), QStringLiteral("app.ferrick.Ondrel")},
    };
    for (const auto &[identifier, expected] : rows)
        EXPECT_EQ(ApplicationEntry::desktopId(identifier), expected) << identifier.toStdString();
}

} // namespace
