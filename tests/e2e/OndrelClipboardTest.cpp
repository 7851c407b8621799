// Clipboard history in the running Ondrel: what another program copies becomes
// a row of its kind in the history database as it is made, and a click on
// the notch opens the hub panel.
#include "FileWait.h"
#include "TargetPaths.h"
#include "PrivateDesktopTest.h"
#include "SpawnedProgram.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

struct CopyRow {
    const char *name;
    const char *target; ///< the one target xclip offers
    const char *kind;   ///< the row's kind in the history
};

void PrintTo(const CopyRow &row, std::ostream *out)
{
    *out << row.name;
}

class OndrelClipboard : public PrivateDesktopTest, public ::testing::WithParamInterface<CopyRow>
{
protected:
    /// The kinds of the history's rows, newest first ("" when unreadable).
    QStringList historyKinds()
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-readonly"), desktop().ondrelDataDirectory() + QStringLiteral("/clipboard.db"),
                      QStringLiteral("SELECT kind FROM clipboard_items ORDER BY created_at DESC;")});
        if (!sqlite.waitForFinished(10000))
            return {};
        return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    /// Re-reads the history until it has a row of `kind`, or the deadline passes.
    bool waitForRowOfKind(const QString &kind)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (historyKinds().contains(kind))
                return true;
            // The capture polls once a second; re-reading more often gains nothing.
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
};

TEST_P(OndrelClipboard, ACopyInAnotherProgramBecomesARowOfItsKind)
{
    const CopyRow &row = GetParam();
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline))
        << windows().describeAll().toStdString();
    ASSERT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();

    const QString content = desktop().rootPath() + QStringLiteral("/copied");
    if (QString::fromLatin1(row.kind) == QStringLiteral("image")) {
        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(content, "PNG"));
    } else {
        QFile file(content);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString::fromLatin1(row.kind) == QStringLiteral("file_url") ? "file:///etc/hostname\n"
                                                                                : "copied on the private desktop");
    }
    QString error;
    // -quiet keeps xclip in front, serving the copy until the desktop ends it.
    const auto xclip = desktop().startProgram(
        QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
         QString::fromLatin1(row.target), QStringLiteral("-i"), content},
        QStringLiteral("xclip"), {}, &error);
    ASSERT_TRUE(xclip) << error.toStdString();
    EXPECT_TRUE(waitForRowOfKind(QString::fromLatin1(row.kind))) << historyKinds().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Copies, OndrelClipboard,
                         ::testing::Values(CopyRow{"Text", "UTF8_STRING", "text"},
                                           CopyRow{"Image", "image/png", "image"},
                                           CopyRow{"FileList", "text/uri-list", "file_url"}),
                         [](const ::testing::TestParamInfo<CopyRow> &info) { return std::string(info.param.name); });

/// Copies from a program with a window (the fixture, which has a desktop entry
/// naming it "Copy Fixture"), with what becomes of each copy read back from the
/// history as "preview|source_bundle_id|source_app_name" rows.
class OndrelClipboardSources : public PrivateDesktopTest
{
protected:
    static QString fixtureID() { return QStringLiteral("ondrel-copy-fixture"); }

    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString applications = desktop().dataHome() + QStringLiteral("/applications");
        ASSERT_TRUE(QDir().mkpath(applications));
        QFile entry(applications + QLatin1Char('/') + fixtureID() + QStringLiteral(".desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Copy Fixture\nExec=" ONDREL_E2E_CLIPBOARD_FIXTURE
                    "\n");
    }

    void startOndrelWithNotch()
    {
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                             {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
        ASSERT_TRUE(ondrel.isStarted());
        const pid_t pid = ondrel.pid();
        m_ondrelPid = pid;
        ASSERT_TRUE(
            windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline))
            << windows().describeAll().toStdString();
        ASSERT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();
    }

    QStringList historyRows()
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-readonly"), desktop().ondrelDataDirectory() + QStringLiteral("/clipboard.db"),
                      QStringLiteral("SELECT substr(preview, 1, 40), source_bundle_id, source_app_name "
                                     "FROM clipboard_items ORDER BY created_at DESC;")});
        if (!sqlite.waitForFinished(10000))
            return {};
        return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    /// Re-reads the history until a row starts with `preview`, or the deadline passes.
    std::optional<QString> waitForRow(const QString &preview)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            for (const QString &row : historyRows()) {
                if (row.startsWith(preview + QLatin1Char('|')))
                    return row;
            }
            std::this_thread::sleep_for(200ms);
        }
        return std::nullopt;
    }

    /// Starts the fixture with `arguments` (from `program`, a path that leads
    /// to it) and waits until its copy is offered.
    std::unique_ptr<SpawnedProgram> copyFromFixture(const QStringList &arguments, const QString &logName,
                                                    const QString &program = QStringLiteral(ONDREL_E2E_CLIPBOARD_FIXTURE))
    {
        QString error;
        auto fixture = desktop().startProgram(program, arguments, logName, {}, &error);
        EXPECT_TRUE(fixture) << error.toStdString();
        EXPECT_TRUE(waitForLineInFile(desktop().logsPath() + QLatin1Char('/') + logName + QStringLiteral(".out"),
                                      [](const QString &line) { return line == QStringLiteral("copied"); },
                                      deadline));
        return fixture;
    }

    /// Copies `text` with xclip (which has no window) and waits for its row.
    std::optional<QString> copyWithXclipAndWait(const QString &text)
    {
        const QString content = desktop().rootPath() + QStringLiteral("/xclip-copy");
        QFile file(content);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return std::nullopt;
        file.write(text.toUtf8());
        file.close();
        m_xclip = desktop().startProgram(QStringLiteral("xclip"),
                                         {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-i"), content},
                                         QStringLiteral("xclip"));
        return waitForRow(text);
    }

    bool historyHasRowStartingWith(const QString &preview)
    {
        const QStringList rows = historyRows();
        return std::any_of(rows.begin(), rows.end(), [&](const QString &row) { return row.startsWith(preview); });
    }

    pid_t m_ondrelPid = 0;

private:
    std::unique_ptr<SpawnedProgram> m_xclip;
};

TEST_F(OndrelClipboardSources, ACopyFromAProgramWithAWindowNamesItOnItsRow)
{
    startOndrelWithNotch();
    auto fixture = copyFromFixture({QStringLiteral("--text"), QStringLiteral("named copy")}, QStringLiteral("fixture"));
    const auto row = waitForRow(QStringLiteral("named copy"));
    ASSERT_TRUE(row) << historyRows().join(u'\n').toStdString();
    EXPECT_EQ(*row, QStringLiteral("named copy|ondrel-copy-fixture|Copy Fixture"));
}

struct KeptOutCopy {
    const char *name;
    QStringList arguments;
    bool ignoreTheFixture;
};

void PrintTo(const KeptOutCopy &copy, std::ostream *out)
{
    *out << copy.name;
}

class OndrelClipboardKeptOut : public OndrelClipboardSources, public ::testing::WithParamInterface<KeptOutCopy>
{
protected:
    void ignoreTheFixture()
    {
        QProcess defaults;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), desktop().configHome());
        defaults.setProcessEnvironment(environment);
        defaults.start(OndrelProcess::applicationFolder() + QStringLiteral("/Contents/MacOS/ondrel-defaults"),
                       {QStringLiteral("write"), QStringLiteral("ferrick.ignoredBundleIDs"), QStringLiteral("-array"),
                        fixtureID()});
        ASSERT_TRUE(defaults.waitForFinished(10000));
        ASSERT_EQ(defaults.exitCode(), 0) << defaults.readAllStandardError().toStdString();
    }

    std::unique_ptr<SpawnedProgram> m_other;
};

TEST_P(OndrelClipboardKeptOut, TheCopyIsNotKept)
{
    if (GetParam().ignoreTheFixture)
        ignoreTheFixture();
    startOndrelWithNotch();
    auto fixture = copyFromFixture(GetParam().arguments, QStringLiteral("fixture"));
    if (GetParam().ignoreTheFixture) {
        // A copy without a window of its own counts as the front program's, and
        // the fixture is in front: once Ondrel has read the fixture's copy, the
        // person goes to another program, so that the later copy is not the
        // ignored program's too.
        ASSERT_TRUE(waitForLineInFile(desktop().logsPath() + QStringLiteral("/fixture.out"),
                                      [](const QString &line) { return line == QStringLiteral("asked"); },
                                      deadline));
        m_other = desktop().startProgram(QStringLiteral(ONDREL_E2E_FIXTURE_APP), {QStringLiteral("--window")},
                                         QStringLiteral("other"));
        ASSERT_TRUE(m_other);
        const pid_t otherPid = m_other->pid();
        const auto other = windows().waitForWindow(
            [otherPid](const WindowInfo &w) { return w.pid == otherPid && w.isViewable; }, deadline);
        ASSERT_TRUE(other) << windows().describeAll().toStdString();
        ASSERT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(*other); }, deadline));
    }
    // A later copy's row shows the poll has been past the fixture's.
    ASSERT_TRUE(copyWithXclipAndWait(QStringLiteral("a later copy"))) << historyRows().join(u'\n').toStdString();
    EXPECT_FALSE(historyHasRowStartingWith(QStringLiteral("kept out"))) << historyRows().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Copies, OndrelClipboardKeptOut,
    ::testing::Values(
        KeptOutCopy{"Concealed", {QStringLiteral("--text"), QStringLiteral("kept out"), QStringLiteral("--concealed")},
                    false},
        KeptOutCopy{"OfAnIgnoredProgram", {QStringLiteral("--text"), QStringLiteral("kept out")}, true}),
    [](const ::testing::TestParamInfo<KeptOutCopy> &info) { return std::string(info.param.name); });

struct PhoneCopy {
    const char *name;
    bool fromPhoneLink; ///< the copying process goes by the phone link's name
    bool switchedOff;   ///< "Record copies from your phone" is off
    bool recorded;
    /// The copy comes from a helper without a window that exits as soon as it
    /// has handed the text over.
    bool handedOverByAHelper = false;
};

void PrintTo(const PhoneCopy &copy, std::ostream *out)
{
    *out << copy.name;
}

class OndrelClipboardPhoneCopies : public OndrelClipboardSources, public ::testing::WithParamInterface<PhoneCopy>
{
protected:
    /// The fixture as KDE Connect's daemon: a link named after it, so the
    /// process's command is "kdeconnectd".
    QString phoneLinkProgram()
    {
        const QString folder = desktop().rootPath() + QStringLiteral("/phone-link");
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString link = folder + QStringLiteral("/kdeconnectd");
        EXPECT_TRUE(QFile::exists(link) || QFile::link(QStringLiteral(ONDREL_E2E_CLIPBOARD_FIXTURE), link));
        return link;
    }
};

TEST_P(OndrelClipboardPhoneCopies, TheCopyIsRecordedAsTheSwitchSays)
{
    const PhoneCopy &copy = GetParam();
    if (copy.switchedOff) {
        ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.clipboard.recordUniversalClipboard"), QStringLiteral("-bool"),
                                 QStringLiteral("false")));
    }
    startOndrelWithNotch();
    const QString program = copy.fromPhoneLink ? phoneLinkProgram() : QStringLiteral(ONDREL_E2E_CLIPBOARD_FIXTURE);
    auto fixture = copyFromFixture({copy.handedOverByAHelper ? QStringLiteral("--hand-over") : QStringLiteral("--text"),
                                    QStringLiteral("copied on the phone")},
                                   QStringLiteral("fixture"), program);
    if (copy.recorded) {
        EXPECT_TRUE(waitForRow(QStringLiteral("copied on the phone"))) << historyRows().join(u'\n').toStdString();
        return;
    }
    // Ondrel has read the copy; a later copy's row shows it has judged it too.
    ASSERT_TRUE(waitForLineInFile(desktop().logsPath() + QStringLiteral("/fixture.out"),
                                  [](const QString &line) { return line == QStringLiteral("asked"); }, deadline));
    ASSERT_TRUE(copyWithXclipAndWait(QStringLiteral("a later copy"))) << historyRows().join(u'\n').toStdString();
    EXPECT_FALSE(historyHasRowStartingWith(QStringLiteral("copied on the phone")))
        << historyRows().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Copies, OndrelClipboardPhoneCopies,
    ::testing::Values(PhoneCopy{"FromThePhoneLinkWhileTheSwitchIsOn", true, false, true},
                      PhoneCopy{"FromThePhoneLinkWithTheSwitchOff", true, true, false},
                      PhoneCopy{"FromAnOrdinaryProgramWithTheSwitchOff", false, true, true},
                      PhoneCopy{"HandedOverByAPhoneLinkThatExitsWhileTheSwitchIsOn", true, false, true, true},
                      PhoneCopy{"HandedOverByAPhoneLinkThatExitsWithTheSwitchOff", true, true, false, true}),
    [](const ::testing::TestParamInfo<PhoneCopy> &info) { return std::string(info.param.name); });

struct DifficultOwner {
    const char *name;
    QStringList arguments;
};

void PrintTo(const DifficultOwner &owner, std::ostream *out)
{
    *out << owner.name;
}

class OndrelClipboardDifficultOwners : public OndrelClipboardSources,
                                       public ::testing::WithParamInterface<DifficultOwner>
{
};

TEST_P(OndrelClipboardDifficultOwners, TheNextCopyIsStillCaptured)
{
    startOndrelWithNotch();
    auto owner = copyFromFixture(GetParam().arguments, QStringLiteral("owner"));
    // Ondrel has asked the owner for its text before the next copy is made.
    ASSERT_TRUE(waitForLineInFile(desktop().logsPath() + QStringLiteral("/owner.out"),
                                  [](const QString &line) { return line == QStringLiteral("asked"); }, deadline));
    EXPECT_TRUE(copyWithXclipAndWait(QStringLiteral("the next copy"))) << historyRows().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Owners, OndrelClipboardDifficultOwners,
    ::testing::Values(DifficultOwner{"NeverAnswers", {QStringLiteral("--never-answer")}},
                      DifficultOwner{"Copies200MB", {QStringLiteral("--bytes"), QStringLiteral("209715200")}}),
    [](const ::testing::TestParamInfo<DifficultOwner> &info) { return std::string(info.param.name); });

/// A person clicking the notch while another program copies 20 MB texts, one
/// after the other. Each click must open or dismiss the panel within a bound
/// far above what a person notices and far below the seconds for which judging
/// such a copy on the main thread held the interface; every copy still becomes
/// its row.
class OndrelClipboardLargeCopies : public OndrelClipboardSources
{
protected:
    static constexpr qsizetype copyBytes = 20'000'000;

    /// The byte sizes of the text rows.
    QStringList textByteSizes()
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-readonly"), desktop().ondrelDataDirectory() + QStringLiteral("/clipboard.db"),
                      QStringLiteral("SELECT byte_size FROM clipboard_items WHERE kind = 'text';")});
        if (!sqlite.waitForFinished(10000))
            return {};
        return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::vector<std::unique_ptr<SpawnedProgram>> m_copies;
};

TEST_F(OndrelClipboardLargeCopies, ClicksOnTheNotchAnswerWhile20MBTextsAreCopied)
{
    constexpr auto answer = 3s;
    startOndrelWithNotch();
    const pid_t pid = m_ondrelPid;
    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();
    const auto isPanel = [pid](const WindowInfo &w) {
        return w.pid == pid && w.isViewable && w.geometry.height() > 200;
    };
    const QPoint away(40, 1040); // the empty desktop, far from the notch and the panel

    for (int copy = 1; copy <= 3; ++copy) {
        const QString label = QStringLiteral("large copy %1").arg(copy);
        const QString content = desktop().rootPath() + QStringLiteral("/large-%1").arg(copy);
        {
            QFile file(content);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            const QByteArray words = "plain words, nothing secret in them; ";
            QByteArray text = label.toUtf8() + ' ';
            text += words.repeated((copyBytes - text.size()) / words.size() + 1);
            text.truncate(copyBytes);
            file.write(text);
        }
        QString error;
        m_copies.push_back(desktop().startProgram(
            QStringLiteral("xclip"),
            {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
             QStringLiteral("UTF8_STRING"), QStringLiteral("-i"), content},
            QStringLiteral("xclip-%1").arg(copy), {}, &error));
        ASSERT_TRUE(m_copies.back()) << error.toStdString();

        // Click until the copy is stored: the clicks span its read, its
        // judging and its storing.
        const auto end = std::chrono::steady_clock::now() + deadline;
        int clicks = 0;
        bool stored = false;
        while (!stored && std::chrono::steady_clock::now() < end) {
            ASSERT_TRUE(input().clickAt(notch->geometry.center()));
            ASSERT_TRUE(windows().waitForWindow(isPanel, answer))
                << "click " << clicks << " during copy " << copy << " opened no panel";
            if (copy == 1 && clicks == 0)
                saveScreenshot(QStringLiteral("panel-during-copy"));
            ASSERT_TRUE(input().clickAt(away));
            ASSERT_TRUE(windows().waitForNoWindow(isPanel, answer))
                << "click " << clicks << " during copy " << copy << " did not dismiss the panel";
            ++clicks;
            stored = historyHasRowStartingWith(label);
        }
        EXPECT_TRUE(stored) << label.toStdString() << ": " << historyRows().join(u'\n').toStdString();
    }
    EXPECT_EQ(textByteSizes(), QStringList(3, QString::number(copyBytes)));
}

class OndrelHubPanel : public PrivateDesktopTest
{
};

TEST_F(OndrelHubPanel, AClickOnTheNotchOpensThePanel)
{
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();

    input().clickAt(notch->geometry.center());
    const auto panel = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    saveScreenshot(QStringLiteral("panel"));
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
}

} // namespace

} // namespace ferrick::e2e
