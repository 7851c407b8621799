// Text checking in the running Ondrel's notes editor, driven as a person
// would: typed words underlined a pause after the last key (the system
// dictionary and the resident grammar checker), a click on an underline
// offering the fix and applying it, a pasted Russian note checked by the own
// rules, an emptied note without underlines, and a grammar checker that hangs
// ending each check at its deadline while spelling still underlines.
#include "PrivateDesktopTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
/// The first start of the grammar checker loads its dictionary: seconds on a loaded machine.
constexpr auto checkerDeadline = 120s;

/// A stretch of underline on the screen.
struct Underline {
    int left = 0;
    int right = 0;
    int y = 0;
};

/// The underline's red as drawn over the editor's dark fill (a thin wave, partly covered).
bool isUnderlineRed(QRgb pixel)
{
    return qRed(pixel) > 120 && qRed(pixel) - qGreen(pixel) > 80 && qRed(pixel) - qBlue(pixel) > 80;
}

class OndrelTextCheck : public PrivateDesktopTest
{
protected:
    OndrelProcess &startOndrelAndWait(const QMap<QString, QString> &environment = {})
    {
        EXPECT_TRUE(writeDefault(QStringLiteral("ferrick.textcheck.isEnabled"), QStringLiteral("-bool"), QStringLiteral("true")));
        QMap<QString, QString> variables = environment;
        variables.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, variables});
        EXPECT_TRUE(ondrel.isStarted());
        m_pid = ondrel.pid();
        const pid_t pid = m_pid;
        EXPECT_TRUE(windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline));
        EXPECT_TRUE(waitForLaunched(pid));
        return ondrel;
    }

    std::optional<WindowInfo> openNotes()
    {
        const pid_t pid = m_pid;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (!input().pressChord(QStringLiteral("alt+super+n")))
                return std::nullopt;
            if (const auto panel = windows().waitForWindow(
                    [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, 2s))
                return panel;
        }
        return std::nullopt;
    }

    /// Types letters, digits and spaces key by key; a capital letter with Shift.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            QString chord = c == QLatin1Char(' ') ? QStringLiteral("space") : QString(c.toLower());
            if (c.isUpper())
                chord = QStringLiteral("shift+") + chord;
            ASSERT_TRUE(input().pressChord(chord));
        }
    }

    /// Puts `text` on the clipboard and pastes it over the whole note.
    void pasteOverNote(const QString &text)
    {
        ASSERT_TRUE(copyToClipboard(text));
        ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+v")));
    }

    /// The red underlines of the editor, left to right and line by line, in screen coordinates (the
    /// panel is the only thing on the private desktop drawn in that red). A line's underline columns
    /// are those with a trace of the red around it; two blank columns part two underlines (the space
    /// between words), while the wave's own troughs leave none.
    std::vector<Underline> underlines()
    {
        const QImage image = windows().grabScreen();
        const auto redness = [&](int x, int y) {
            const QRgb p = image.pixel(x, y);
            return qRed(p) - std::max(qGreen(p), qBlue(p));
        };
        // The lines: rows holding the strong red, at least 8 pixels apart.
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qRed(image.pixel(x, y)) > 120 && redness(x, y) > 80) {
                    if (rows.empty() || y - rows.back() >= 8)
                        rows.push_back(y);
                    break;
                }
        std::vector<Underline> found;
        for (const int row : rows) {
            int blank = 2;
            for (int x = 0; x < image.width(); ++x) {
                bool marked = false;
                for (int y = std::max(0, row - 1); y <= std::min(image.height() - 1, row + 3) && !marked; ++y)
                    marked = redness(x, y) > 15;
                if (!marked) {
                    ++blank;
                    continue;
                }
                if (blank >= 2)
                    found.push_back({x, x, row});
                found.back().right = x;
                blank = 0;
            }
        }
        // Specks (a red pixel of something else) are no underline.
        std::erase_if(found, [](const Underline &u) { return u.right - u.left < 6; });
        return found;
    }

    /// Waits for `count` underlines placed otherwise than `before` (the screen may still show the last check).
    std::vector<Underline> waitForUnderlines(std::size_t count, std::chrono::milliseconds timeout,
                                             const std::vector<Underline> &before = {})
    {
        const auto lefts = [](const std::vector<Underline> &lines) {
            std::vector<int> xs;
            for (const Underline &u : lines)
                xs.push_back(u.left);
            return xs;
        };
        std::vector<Underline> seen;
        const bool found = windows().waitUntil(
            [&] {
                seen = underlines();
                return seen.size() == count && (before.empty() || lefts(seen) != lefts(before));
            },
            timeout);
        if (!found)
            saveScreenshot(QStringLiteral("waiting-for-%1").arg(count));
        return seen;
    }

    QString describe(const std::vector<Underline> &lines)
    {
        QStringList parts;
        for (const Underline &u : lines)
            parts.append(QStringLiteral("%1-%2@%3").arg(u.left).arg(u.right).arg(u.y));
        return parts.join(u' ');
    }

    pid_t m_pid = 0;
    QTemporaryDir m_scratch;
};

TEST_F(OndrelTextCheck, TypedMistakesAreUnderlinedAndAFixFromTheMenuReplacesThem)
{
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();

    type(QStringLiteral("I has a speling eror"));
    // "has" (grammar), "speling" and "eror" (spelling), a pause after the last key.
    std::vector<Underline> lines = waitForUnderlines(3, checkerDeadline);
    saveScreenshot(QStringLiteral("underlined"));
    ASSERT_EQ(lines.size(), 3u) << describe(lines).toStdString();

    // A click on "speling" opens its menu at once: the checker's fix first.
    const Underline speling = lines[1];
    ASSERT_TRUE(input().clickAt({(speling.left + speling.right) / 2, speling.y - 6}));
    const auto menu = windows().waitForPopupMenu(m_pid, deadline);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("menu"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(windows().waitUntil([&] { return liveNoteBodies() == QStringList{QStringLiteral("I has a spelling eror")}; },
                                    deadline))
        << liveNoteBodies().join(u'|').toStdString();
    // Checked again at once: "spelling" is no longer underlined.
    lines = waitForUnderlines(2, checkerDeadline);
    saveScreenshot(QStringLiteral("replaced"));
    EXPECT_EQ(lines.size(), 2u) << describe(lines).toStdString();

    // A Russian note: fillers, a sentence starting in lower case, a doubled word.
    pasteOverNote(QStringLiteral("ну я как бы пошёл. это это"));
    lines = waitForUnderlines(3, checkerDeadline, lines);
    saveScreenshot(QStringLiteral("russian"));
    EXPECT_EQ(lines.size(), 3u) << describe(lines).toStdString();

    // A mixed note is checked per language: both halves get their underlines.
    pasteOverNote(QStringLiteral("a speling eror. это это"));
    lines = waitForUnderlines(3, checkerDeadline, lines);
    saveScreenshot(QStringLiteral("mixed"));
    EXPECT_EQ(lines.size(), 3u) << describe(lines).toStdString();

    // An emptied note keeps no underline.
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Delete")));
    lines = waitForUnderlines(0, deadline);
    EXPECT_TRUE(lines.empty()) << describe(lines).toStdString();
}

TEST_F(OndrelTextCheck, AHungGrammarCheckerEndsEachCheckAtItsDeadline)
{
    // A checker that never answers: each check ends after its ten seconds and
    // the dictionary's underlines come through; a later check runs too.
    const QString hung = m_scratch.filePath(QStringLiteral("harper-cli"));
    QFile file(hung);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexec sleep 600\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    startOndrelAndWait({{QStringLiteral("HARPER_CLI_PATH"), hung}});
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();

    type(QStringLiteral("a speling"));
    std::vector<Underline> lines = waitForUnderlines(1, 60s);
    EXPECT_EQ(lines.size(), 1u) << describe(lines).toStdString();
    type(QStringLiteral(" eror"));
    lines = waitForUnderlines(2, 60s);
    saveScreenshot(QStringLiteral("spelling-only"));
    EXPECT_EQ(lines.size(), 2u) << describe(lines).toStdString();
}

TEST_F(OndrelTextCheck, WithoutNodeTheDictionaryStillUnderlinesAndTheLogSaysWhyOnce)
{
    // Every program of /usr/bin but node on PATH.
    const QString bin = m_scratch.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    for (const QFileInfo &program : QDir(QStringLiteral("/usr/bin")).entryInfoList(QDir::Files | QDir::System)) {
        if (program.fileName() != QLatin1String("node") && program.fileName() != QLatin1String("nodejs"))
            QFile::link(program.absoluteFilePath(), bin + u'/' + program.fileName());
    }
    OndrelProcess &ondrel = startOndrelAndWait(
        {{QStringLiteral("PATH"), bin + QStringLiteral(":/usr/sbin")}, {QStringLiteral("ONDREL_DEBUG_LOG"), QStringLiteral("1")}});
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();

    type(QStringLiteral("a speling"));
    std::vector<Underline> lines = waitForUnderlines(1, 60s);
    EXPECT_EQ(lines.size(), 1u) << describe(lines).toStdString();
    type(QStringLiteral(" eror"));
    lines = waitForUnderlines(2, 60s);
    saveScreenshot(QStringLiteral("without-node"));
    EXPECT_EQ(lines.size(), 2u) << describe(lines).toStdString();
    EXPECT_EQ(ondrel.standardError().count(QStringLiteral("needs \"node\", which is not installed")), 1)
        << ondrel.standardError().right(3000).toStdString();
}

} // namespace

} // namespace ferrick::e2e
