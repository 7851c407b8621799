// Text checking in the running Ondrel's notes editor, driven as a person
// would: typed words underlined a pause after the last key (the system
// dictionary and the resident grammar checker), a click on an underline
// offering the fix and applying it, a pasted Russian note checked by the own
// rules, an emptied note without underlines, and a grammar checker that hangs
// ending each check at its deadline while spelling still underlines.
#include "PrivateDesktopTest.h"

#include <QFile>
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

bool isUnderlineRed(QRgb pixel)
{
    return qRed(pixel) > 190 && qGreen(pixel) < 130 && qBlue(pixel) < 120 && qRed(pixel) - qGreen(pixel) > 100;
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
                    [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, 2s)) {
                m_panel = panel->geometry;
                return panel;
            }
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
        QFile file(m_scratch.filePath(QStringLiteral("paste.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        ASSERT_TRUE(runOnDesktop(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                           QStringLiteral("-i"), file.fileName()}));
        ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+v")));
    }

    /// The red underlines of the editor (the topmost band of underline red in the panel), left to right.
    std::vector<Underline> underlines()
    {
        const QImage image = windows().grab(m_panel);
        std::vector<QPoint> red;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (isUnderlineRed(image.pixel(x, y)))
                    red.push_back({x, y});
        std::vector<Underline> found;
        if (red.empty())
            return found;
        // The editor's lines: red pixels below the first one by less than 60 pixels.
        const int top = red.front().y();
        std::vector<std::pair<int, int>> columns; // x, y
        for (const QPoint &p : red)
            if (p.y() < top + 60)
                columns.push_back({p.x(), p.y()});
        std::sort(columns.begin(), columns.end());
        for (const auto &[x, y] : columns) {
            // One underline per line and run of columns.
            auto same = std::find_if(found.begin(), found.end(), [&](const Underline &u) {
                return std::abs(u.y - y) <= 4 && x <= u.right + 3;
            });
            if (same != found.end())
                same->right = std::max(same->right, x);
            else
                found.push_back({x, x, y});
        }
        std::sort(found.begin(), found.end(), [](const Underline &a, const Underline &b) {
            return a.y + 4 < b.y || (std::abs(a.y - b.y) <= 4 && a.left < b.left);
        });
        return found;
    }

    std::vector<Underline> waitForUnderlines(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::vector<Underline> seen;
        windows().waitUntil(
            [&] {
                seen = underlines();
                return seen.size() == count;
            },
            timeout);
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
    QRect m_panel;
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
    ASSERT_TRUE(input().clickAt({m_panel.left() + (speling.left + speling.right) / 2, m_panel.top() + speling.y - 6}));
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
    lines = waitForUnderlines(3, checkerDeadline);
    saveScreenshot(QStringLiteral("russian"));
    EXPECT_EQ(lines.size(), 3u) << describe(lines).toStdString();

    // A mixed note is checked per language: both halves get their underlines.
    pasteOverNote(QStringLiteral("a speling eror. это это"));
    lines = waitForUnderlines(3, checkerDeadline);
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

} // namespace

} // namespace ferrick::e2e
