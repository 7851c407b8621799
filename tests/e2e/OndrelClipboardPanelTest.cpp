// The clipboard panel in the running Ondrel, driven as a person would: copies
// made in another program, the clipboard shortcut opening the panel with its
// search field focused, typing narrowing the list, Return pasting into the
// application that was in front (an editor that pastes the clipboard, and a
// terminal that pastes the primary selection on Shift+Insert), Escape handing
// the focus back, and a click on a row copying without pasting. The same road
// on GNOME Shell, in the edge bubble and in the notch: its window manager
// gives the keyboard only to a request that carries a fresh time.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "FileWait.h"
#include "TargetPaths.h"
#include "OndrelHubCase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
/// How far below the panel's top the middle of the second history row is.
constexpr int secondRowY = 281;

class OndrelClipboardPanel : public OndrelHubCase
{
protected:
    /// Starts Ondrel in the notch form (with a simulated notch) or, with
    /// `notch` false, in the edge bubble.
    void startOndrelAndWait(bool notch = true)
    {
        ASSERT_NO_FATAL_FAILURE(OndrelHubCase::startOndrelAndWait(notch));
        const pid_t pid = m_pid;
        ASSERT_TRUE(windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline))
            << windows().describeAll().toStdString();
    }

    /// Starts the paste fixture ("--editor" or "--terminal") and gives it the keyboard.
    void startFixture(const QString &mode)
    {
        QString error;
        m_fixture = desktop().startProgram(QStringLiteral(ONDREL_E2E_PASTE_FIXTURE_APP), {mode},
                                           QStringLiteral("paste-fixture"), {}, &error);
        ASSERT_TRUE(m_fixture) << error.toStdString();
        const pid_t pid = m_fixture->pid();
        const auto window =
            windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline);
        ASSERT_TRUE(window) << windows().describeAll().toStdString();
        m_fixtureWindow = *window;
        input().clickAt(window->geometry.center());
        ASSERT_TRUE(windows().waitUntil([this] { return windows().hasInputFocus(m_fixtureWindow); }, deadline));
    }

    QString fixtureOutput() { return desktop().logsPath() + QStringLiteral("/paste-fixture.out"); }

    /// Waits until the fixture reports exactly `text` as its content.
    bool waitForFixtureText(const QString &text)
    {
        return waitForLineInFile(fixtureOutput(), [&](const QString &line) { return line == QStringLiteral("text ") + text; },
                                 deadline)
            .has_value();
    }

    QString fixtureText()
    {
        QString last;
        for (const QString &line : readFileLines(fixtureOutput()))
            if (line.startsWith(QStringLiteral("text ")))
                last = line.mid(5);
        return last;
    }

    QStringList historyPreviews()
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-readonly"), desktop().ondrelDataDirectory() + QStringLiteral("/clipboard.db"),
                      QStringLiteral("SELECT preview FROM clipboard_items ORDER BY created_at DESC;")});
        if (!sqlite.waitForFinished(10000))
            return {};
        return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    /// Copies `text` in another program (xclip) and waits for its row.
    void copyElsewhere(const QString &text)
    {
        const QString content = desktop().rootPath() + QStringLiteral("/copy-%1").arg(m_copies.size());
        QFile file(content);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        QString error;
        auto xclip = desktop().startProgram(QStringLiteral("xclip"),
                                            {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                             QStringLiteral("clipboard"), QStringLiteral("-t"),
                                             QStringLiteral("UTF8_STRING"), QStringLiteral("-i"), content},
                                            QStringLiteral("xclip-%1").arg(m_copies.size()), {}, &error);
        ASSERT_TRUE(xclip) << error.toStdString();
        m_copies.push_back(std::move(xclip));
        ASSERT_TRUE(windows().waitUntil([&] { return historyPreviews().contains(text); }, deadline))
            << historyPreviews().join(u'|').toStdString();
    }

    /// Types `text` key by key (lower-case letters, digits and spaces).
    void type(const QString &text)
    {
        for (const QChar c : text)
            ASSERT_TRUE(input().pressChord(c == QLatin1Char(' ') ? QStringLiteral("space") : QString(c)));
    }

    std::optional<WindowInfo> waitForPanel()
    {
        const pid_t pid = m_pid;
        return windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    }

    bool waitForPanelGone()
    {
        const pid_t pid = m_pid;
        return windows().waitForNoWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    }

    void pasteRoad(const QString &mode, const QString &label, bool notch = true)
    {
        startOndrelAndWait(notch);
        startFixture(mode);
        copyElsewhere(QStringLiteral("alpha copied line"));
        copyElsewhere(QStringLiteral("beta copied line"));
        ASSERT_TRUE(windows().waitUntil([this] { return windows().hasInputFocus(m_fixtureWindow); }, deadline));

        ASSERT_TRUE(input().pressChord(QStringLiteral("super+shift+v")));
        const auto panel = waitForPanel();
        ASSERT_TRUE(panel) << windows().describeAll().toStdString();
        EXPECT_TRUE(windows().waitForInputFocus(*panel, deadline)) << "the hub does not hold the keyboard";
        if (m_accessibility) {
            // The search has the keyboard, as a person sees its caret before typing.
            AccessibleTree tree(m_accessibility->address(), m_pid);
            ASSERT_TRUE(tree.waitForFocusedField(deadline)) << "the search does not have the keyboard";
        }
        saveScreenshot(label + QStringLiteral("-open"));
        // The newest copy is first; typing narrows the list to the older one.
        type(QStringLiteral("alpha"));
        saveScreenshot(label + QStringLiteral("-search"));
        ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
        EXPECT_TRUE(waitForPanelGone());
        ASSERT_TRUE(waitForFixtureText(QStringLiteral("alpha copied line")))
            << "fixture has: " << fixtureText().toStdString();
        // Typing goes on where the person was; the text arrived exactly once.
        type(QStringLiteral("x"));
        EXPECT_TRUE(waitForFixtureText(QStringLiteral("alpha copied linex")))
            << "fixture has: " << fixtureText().toStdString();
        saveScreenshot(label + QStringLiteral("-pasted"));
        // A later copy is captured, and the paste before it added no row.
        copyElsewhere(QStringLiteral("gamma copied line"));
        EXPECT_EQ(historyPreviews(),
                  (QStringList{"gamma copied line", "beta copied line", "alpha copied line"}));
    }

    /// The accessibility bus ends before the desktop.
    void TearDown() override
    {
        m_accessibility.reset();
        OndrelHubCase::TearDown();
    }

    /// The desktop's accessibility bus, where a case started one.
    std::unique_ptr<AccessibilityBus> m_accessibility;
    std::unique_ptr<SpawnedProgram> m_fixture;
    WindowInfo m_fixtureWindow;
    std::vector<std::unique_ptr<SpawnedProgram>> m_copies;
};

TEST_F(OndrelClipboardPanel, ReturnPastesTheMatchIntoTheEditorThatWasInFront)
{
    pasteRoad(QStringLiteral("--editor"), QStringLiteral("editor"));
}

TEST_F(OndrelClipboardPanel, ReturnPastesIntoATerminalThroughThePrimarySelection)
{
    pasteRoad(QStringLiteral("--terminal"), QStringLiteral("terminal"));
}

TEST_F(OndrelClipboardPanel, EscapeGivesTheFocusBackAndAClickCopiesWithoutPasting)
{
    startOndrelAndWait();
    startFixture(QStringLiteral("--editor"));
    copyElsewhere(QStringLiteral("one copied line"));
    copyElsewhere(QStringLiteral("two copied line"));

    ASSERT_TRUE(input().pressChord(QStringLiteral("super+shift+v")));
    ASSERT_TRUE(waitForPanel());
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    ASSERT_TRUE(waitForPanelGone());
    EXPECT_TRUE(windows().waitUntil([this] { return windows().hasInputFocus(m_fixtureWindow); }, deadline));
    type(QStringLiteral("q"));
    EXPECT_TRUE(waitForFixtureText(QStringLiteral("q")));

    ASSERT_TRUE(input().pressChord(QStringLiteral("super+shift+v")));
    const auto panel = waitForPanel();
    ASSERT_TRUE(panel);
    saveScreenshot(QStringLiteral("before-click"));
    // The second row ("one copied line"): below the tab strip, header, search
    // field, section label and the first row.
    const QPoint secondRow(panel->geometry.left() + panel->geometry.width() / 2,
                           panel->geometry.top() + secondRowY);
    ASSERT_TRUE(input().clickAt(secondRow));
    ASSERT_TRUE(waitForPanelGone());
    EXPECT_TRUE(windows().waitUntil([this] { return clipboardText() == QStringLiteral("one copied line"); }, deadline))
        << clipboardText().toStdString();
    EXPECT_TRUE(windows().waitUntil([this] { return windows().hasInputFocus(m_fixtureWindow); }, deadline));
    EXPECT_EQ(fixtureText(), QStringLiteral("q")) << "a click pastes nothing";
    EXPECT_EQ(historyPreviews().size(), 2);
}

// Ten copies of files that were deleted since, beside a crowded folder: looking
// for a gone file walks up to 50,000 folder entries, once per file. Opening
// the tab lists the rows at once and the search takes typing while the files
// are looked for; each row then tells its files are gone.
TEST_F(OndrelClipboardPanel, OpeningTheTabWithTenRowsOfDeletedFilesStaysAnswering)
{
    m_accessibility = std::make_unique<AccessibilityBus>(desktop(), true);
    if (m_accessibility->lacksProgram())
        GTEST_SKIP() << m_accessibility->failure().toStdString();
    ASSERT_TRUE(m_accessibility->isRunning()) << m_accessibility->failure().toStdString();
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());

    const QString place = desktop().rootPath() + QStringLiteral("/files");
    ASSERT_TRUE(QDir().mkpath(place + QStringLiteral("/crowd")));
    for (int i = 0; i < 50000; ++i) {
        QFile entry(place + QStringLiteral("/crowd/f%1").arg(i));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    }
    constexpr int rows = 10;
    constexpr int filesPerRow = 20;
    QStringList copied;
    for (int r = 0; r < rows; ++r) {
        QByteArray uris;
        for (int f = 0; f < filesPerRow; ++f) {
            const QString path = place + QStringLiteral("/gone-%1-%2.txt").arg(r).arg(f);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("soon gone");
            copied.append(path);
            uris += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
        }
        const QString content = desktop().rootPath() + QStringLiteral("/uris-%1").arg(r);
        QFile list(content);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(uris);
        list.close();
        QString error;
        auto xclip = desktop().startProgram(QStringLiteral("xclip"),
                                            {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                             QStringLiteral("clipboard"), QStringLiteral("-t"),
                                             QStringLiteral("text/uri-list"), QStringLiteral("-i"), content},
                                            QStringLiteral("xclip-files-%1").arg(r), {}, &error);
        ASSERT_TRUE(xclip) << error.toStdString();
        m_copies.push_back(std::move(xclip));
        const QString first = QStringLiteral("gone-%1-0.txt").arg(r);
        ASSERT_TRUE(windows().waitUntil(
            [&] {
                const QStringList previews = historyPreviews();
                return std::any_of(previews.begin(), previews.end(), [&](const QString &p) { return p.startsWith(first); });
            },
            deadline))
            << historyPreviews().join(u'|').toStdString();
    }
    for (const QString &path : copied)
        ASSERT_TRUE(QFile::remove(path));
    copyElsewhere(QStringLiteral("keep this line"));

    ASSERT_TRUE(input().pressChord(QStringLiteral("super+shift+v")));
    const auto panel = waitForPanel();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitForInputFocus(*panel, deadline));
    AccessibleTree tree(m_accessibility->address(), m_pid);
    ASSERT_TRUE(tree.waitForFocusedField(deadline)) << "the search does not have the keyboard";
    // The search narrows to the ten file rows while their files are looked for.
    type(QStringLiteral("gone"));
    ASSERT_TRUE(tree.waitFor(QStringLiteral("gone-0-0.txt"), deadline));
    const auto listed = [&] { return tree.findAll(QStringLiteral("gone-")); };
    const auto goneCount = [&] {
        int gone = 0;
        for (const AccessibleRef &row : listed())
            gone += tree.property(row, QStringLiteral("Description")) == QStringLiteral("The files of this copy are gone");
        return gone;
    };
    ASSERT_TRUE(windows().waitUntil([&] { return !tree.find(QStringLiteral("keep this line")); }, deadline))
        << "the search did not narrow the list";
    const int goneWhenNarrowed = goneCount();
    saveScreenshot(QStringLiteral("deleted-files-narrowed"));
    EXPECT_LT(goneWhenNarrowed, rows) << "the tab took the key only once every gone file had been looked for";
    // The answers come: each row tells its files are gone.
    EXPECT_TRUE(windows().waitUntil([&] { return goneCount() == rows; }, 240s)) << goneCount();
    saveScreenshot(QStringLiteral("deleted-files-answered"));
}

// MARK: GNOME Shell

enum class Form { Bubble, Notch };

class OndrelClipboardPanelOnGnome : public OndrelClipboardPanel, public ::testing::WithParamInterface<Form>
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.shell = PrivateDesktop::Shell::GnomeShell;
        return options;
    }
    void SetUp() override
    {
        OndrelClipboardPanel::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_accessibility = std::make_unique<AccessibilityBus>(desktop(), true);
        if (m_accessibility->lacksProgram())
            GTEST_SKIP() << m_accessibility->failure().toStdString();
        ASSERT_TRUE(m_accessibility->isRunning()) << m_accessibility->failure().toStdString();
    }
};

// Another program has the keyboard; the clipboard shortcut opens the hub,
// which takes the keys: the search narrows, Return pastes into that program.
TEST_P(OndrelClipboardPanelOnGnome, TheShortcutTakesTheKeyboardAndReturnPastesIntoTheEditor)
{
    pasteRoad(QStringLiteral("--editor"), QStringLiteral("editor"), GetParam() == Form::Notch);
}

// Another program is clicked while the hub opens from the clipboard shortcut:
// the person chose that program last, so what they type goes there, never
// back into the program the hub was opened from. Ten rounds, each from the
// program clicked in the round before; in half of them the click comes as
// soon as the panel shows, in the other half once it holds the keyboard.
// Off in the regular run: in about one run in four the first round fails
// for another reason. After the hub's first opening the shell (on this
// loaded, software-drawn desktop) leaves windows unlaid-out and unpainted and
// handles the click or the keys only half a minute later; its log then names
// window actors that "need an allocation".
TEST_P(OndrelClipboardPanelOnGnome, DISABLED_AProgramClickedWhileTheHubOpensGetsTheTyping)
{
    startOndrelAndWait(GetParam() == Form::Notch);
    ASSERT_FALSE(HasFatalFailure());
    struct Editor {
        QString name;
        std::unique_ptr<SpawnedProgram> program;
        WindowInfo window;
        QString typed;
    };
    Editor editors[2] = {{QStringLiteral("editor-a"), {}, {}, {}}, {QStringLiteral("editor-b"), {}, {}, {}}};
    const QString places[2] = {QStringLiteral("60,560"), QStringLiteral("60,800")};
    for (int i = 0; i < 2; ++i) {
        QString error;
        editors[i].program = desktop().startProgram(QStringLiteral(ONDREL_E2E_PASTE_FIXTURE_APP),
                                                    {QStringLiteral("--editor"), QStringLiteral("--at"), places[i]},
                                                    editors[i].name, {}, &error);
        ASSERT_TRUE(editors[i].program) << error.toStdString();
        const pid_t pid = editors[i].program->pid();
        const auto window =
            windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline);
        ASSERT_TRUE(window) << windows().describeAll().toStdString();
        editors[i].window = *window;
    }
    ASSERT_FALSE(editors[0].window.geometry.intersects(editors[1].window.geometry))
        << windows().describeAll().toStdString();
    const auto textOf = [this](const Editor &editor) {
        QString last;
        const QString output = desktop().logsPath() + QLatin1Char('/') + editor.name + QStringLiteral(".out");
        for (const QString &line : readFileLines(output))
            if (line.startsWith(QStringLiteral("text ")))
                last = line.mid(5);
        return last;
    };
    ASSERT_TRUE(input().clickAt(editors[0].window.geometry.center()));

    int roundsAstray = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        Editor &from = editors[round % 2];
        Editor &clicked = editors[1 - round % 2];
        ASSERT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(from.window); }, deadline));
        ASSERT_TRUE(input().pressChord(QStringLiteral("super+shift+v")));
        const auto panel = waitForPanel();
        if (!panel)
            saveScreenshot(QStringLiteral("no-panel-%1").arg(round + 1));
        ASSERT_TRUE(panel) << windows().describeAll().toStdString();
        if (round % 2 == 1)
            ASSERT_TRUE(windows().waitForInputFocus(*panel, deadline)) << "the hub does not take the keyboard";
        ASSERT_TRUE(input().clickAt(clicked.window.geometry.center()));
        ASSERT_TRUE(waitForPanelGone());
        // The person goes on typing: each key lands in one of the two programs.
        bool astray = false;
        for (int key = 0; key < 2; ++key) {
            const QString letter(QChar(u'a' + (2 * round + key) % 26));
            ASSERT_TRUE(input().pressChord(letter));
            ASSERT_TRUE(windows().waitUntil(
                [&] { return textOf(clicked) == clicked.typed + letter || textOf(from) == from.typed + letter; },
                deadline))
                << "the key reached neither program";
            if (textOf(clicked) == clicked.typed + letter) {
                clicked.typed += letter;
            } else {
                from.typed += letter;
                astray = true;
            }
        }
        roundsAstray += astray;
        if (astray) {
            saveScreenshot(QStringLiteral("astray-%1").arg(round + 1));
            // The next round starts from the program clicked in this one.
            ASSERT_TRUE(input().clickAt(clicked.window.geometry.center()));
        }
    }
    EXPECT_EQ(roundsAstray, 0) << "in " << roundsAstray
                               << " of 10 rounds the typing went back to the program the hub was opened from";
}

INSTANTIATE_TEST_SUITE_P(Forms, OndrelClipboardPanelOnGnome, ::testing::Values(Form::Bubble, Form::Notch),
                         [](const auto &info) { return info.param == Form::Notch ? "Notch" : "Bubble"; });

} // namespace

} // namespace ferrick::e2e
