// Every tab of the hub shows its captions, buttons, labels and badges whole,
// in the Ondrel style and in Sarang and Manual, whose faces are wider and
// upper case, at 1366×768 and 1920×1080, in the panel of the notch and of the
// edge tab. Ondrel reads back, through its faces test channel, every text it
// draws with less room than the text takes in the face and case it is drawn
// in. The tabs carry the states with the most text: a copied line, a file on
// the shelf, notes, a meeting today, a playing track and sound, dictation
// idle, and the focus timer both ready and running. Every text also reads in
// its style's case, read back the same way: upper case where the style sets
// its role in capitals, also after a view changed it (the timer started, a
// preset chosen on the welcome, a model download's ticks on the welcome's
// card and in the Dictation section).
// Before the X11 headers, whose macros (Success, None …) clash with its names.
#include "HeldModelServer.h"

#include "AccessibleCase.h"
#include "CalendarSeed.h"
#include "PlayerFixtures.h"
#include "PrivateDesktopTest.h"
#include "Platform/EnvironmentGuard.h"
#include "PrivatePulseServer.h"
#include "SettingsPageDriver.h"
#include "WelcomeDesktopTest.h"
#include "support/UpdateTestFeed.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

/// Every text of a faces reading shown out of its style's case, as
/// "label: widget "text" reads READS".
QStringList miscasedIn(const QJsonObject &reading, const QString &label)
{
    QStringList found;
    for (const QJsonValue &window : reading.value(QStringLiteral("windows")).toArray()) {
        for (const QJsonValue &m : window[QStringLiteral("miscased")].toArray())
            found.append(QStringLiteral("%1: %2 \"%3\" reads %4")
                             .arg(label, m[QStringLiteral("widget")].toString(), m[QStringLiteral("text")].toString(),
                                  m[QStringLiteral("reads")].toString()));
    }
    return found;
}

struct PanelLook {
    const char *style;
    int width;
    int height;
    bool notch; ///< the notch's panel; otherwise the edge tab's
};
void PrintTo(const PanelLook &row, std::ostream *out)
{
    *out << row.style << row.width << (row.notch ? "notch" : "edge");
}

/// The hub in one style, on a display of one size, opened from the notch or the edge tab.
class OndrelTextsWhole : public PrivateDesktopTest, public ::testing::WithParamInterface<PanelLook>
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.monitorSize = QSize(GetParam().width, GetParam().height);
        return options;
    }

    void SetUp() override
    {
        // The meeting is seeded hours ahead of now, on today.
        CalendarSeed::keepMorning(m_zone);
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ONDREL_REQUIRE_PULSE(m_pulse);
        for (const char *key : {"FKTestFacesControl", "FKTestShelfControl", "FKTestCalendarControl",
                                "FKTestPomodoroControl"})
            ASSERT_TRUE(writeDefault(QString::fromLatin1(key), QStringLiteral("-bool"), QStringLiteral("true")));
        ASSERT_TRUE(answerPermission(QStringLiteral("calendar"), true));
    }

    void TearDown() override
    {
        m_tone.reset();
        m_player.reset();
        PrivateDesktopTest::TearDown();
    }

    OndrelProcess &start()
    {
        QMap<QString, QString> environment{{QStringLiteral("PULSE_SERVER"), m_pulse.server()}};
        if (GetParam().notch)
            environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
        EXPECT_TRUE(ondrel.isStarted());
        EXPECT_TRUE(waitForLaunched(ondrel.pid())) << windows().describeAll().toStdString();
        return ondrel;
    }

    /// Sends `command` to the test channel of `feature` and waits for the
    /// snapshot in which `answered` holds.
    std::optional<QJsonObject> ask(const QString &feature, const QList<std::pair<QString, QString>> &command,
                                   const std::function<bool(const QJsonObject &)> &answered)
    {
        if (!sendTestCommand(feature, command))
            return std::nullopt;
        return waitForJsonObject(snapshotPath(feature), answered, deadline);
    }

    /// Every cut text Ondrel reads back with the page `value` of `kind` ("tab"
    /// or "section") shown, as "label: widget "text" has room for need", once
    /// the page has settled: read again until two readings agree (a page
    /// fading out over the new one goes once its fade ends).
    QStringList cutTexts(const QString &kind, const QString &value, const QString &label,
                         QJsonObject *answered = nullptr)
    {
        QStringList cut;
        for (int reading = 0; reading < 20; ++reading) {
            const QString id = QString::number(++m_asked);
            QList<std::pair<QString, QString>> command{{QStringLiteral("command"), QStringLiteral("cuts")},
                                                       {QStringLiteral("id"), id}};
            if (reading == 0)
                command.append({kind, value});
            const std::optional<QJsonObject> answer = ask(QStringLiteral("faces"), command, [&id](const QJsonObject &s) {
                return s.value(QStringLiteral("id")).toString() == id;
            });
            if (!answer)
                return {label + QStringLiteral(": no answer from the faces channel")};
            if (answered)
                *answered = *answer;
            QStringList now;
            if (answer->value(kind).toString() != value)
                now.append(label + QStringLiteral(": the panel shows ") + answer->value(kind).toString());
            now += miscasedIn(*answer, label);
            for (const QJsonValue &window : answer->value(QStringLiteral("windows")).toArray()) {
                for (const QJsonValue &c : window[QStringLiteral("cuts")].toArray()) {
                    now.append(QStringLiteral("%1: %2 \"%3\" has %4 for %5")
                                   .arg(label, c[QStringLiteral("widget")].toString(),
                                        c[QStringLiteral("text")].toString())
                                   .arg(c[QStringLiteral("room")].toInt())
                                   .arg(c[QStringLiteral("needs")].toInt()));
                }
            }
            const bool settled = reading > 0 && now == cut;
            cut = now;
            if (settled)
                break;
        }
        // The page as a person sees it, once its fade has ended (a running clock never stands still).
        if (m_panel)
            waitUntilStill(*m_panel, 3s);
        saveScreenshot(label.toLower());
        return cut;
    }

    testsupport::EnvironmentGuard m_zone;
    testsupport::PrivatePulseServer m_pulse;
    std::unique_ptr<SpawnedProgram> m_player;
    std::unique_ptr<SpawnedProgram> m_tone;
    int m_asked = 0;
    std::optional<QRect> m_panel;
};

} // namespace

TEST_P(OndrelTextsWhole, EveryTabShowsItsTextsWhole)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("style"), QStringLiteral("-string"), QString::fromLatin1(GetParam().style)));
    // A first run makes notes.db, then two notes go in: a long title and a list.
    {
        OndrelProcess &first = start();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(first.waitUntilCatches(SIGTERM, deadline));
        ASSERT_TRUE(first.terminate());
        ASSERT_TRUE(first.waitForExit(deadline));
    }
    const double created = double(QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(runOnNotesDatabase(
        QStringLiteral("INSERT INTO folders (uuid, name, created_at) VALUES "
                       "('F01DE500-0000-4000-8000-000000000001', 'Quarterly planning', %1);"
                       "INSERT INTO notes (uuid, body, created_at) VALUES "
                       "('A1FA0000-0000-4000-8000-000000000001', 'Agenda for the quarterly review with the north "
                       "region team' || char(10) || 'Budget, hiring, the new office', %1 - 300), "
                       "('5C0B0000-0000-4000-8000-000000000003', 'Shopping for the weekend', %1 - 200);"
                       "INSERT INTO note_items (uuid, note_uuid, text, checked, position) VALUES "
                       "('317C0000-0000-4000-8000-000000000005', '5C0B0000-0000-4000-8000-000000000003', "
                       "'Sparkling water', 0, 0);")
            .arg(created, 0, 'f', 0)));
    // A call about to start (it offers to join) and a meeting later today.
    const QDateTime now = QDateTime::currentDateTime();
    const QString link = QStringLiteral("DESCRIPTION:Join: https://acme.zoom.us/j/4242\r\n");
    ASSERT_TRUE(CalendarSeed::write(
        desktop(), QStringLiteral("work"), QStringLiteral("Work"),
        CalendarSeed::vevent(QStringLiteral("standup-1"), QStringLiteral("Standup with the design and research teams"),
                             now.addSecs(270), 15, link)
            + CalendarSeed::vevent(QStringLiteral("review-1"),
                                   QStringLiteral("Quarterly review with the north region team"), now.addSecs(2 * 3600),
                                   45, link)));
    // A track playing, and a program playing sound on the sound server.
    m_player = startMediaPlayer(desktop(), QStringLiteral("fixture"),
                                {QStringLiteral("--title"), QStringLiteral("Variations on a theme by Haydn"),
                                 QStringLiteral("--artist"), QStringLiteral("Berlin Philharmonic Orchestra")},
                                deadline);
    const QString tone = desktop().rootPath() + QStringLiteral("/tone.raw");
    ASSERT_TRUE(writeTone(tone, 120));
    m_tone = startTonePlayer(desktop(), QStringLiteral("Fixture Radio"), tone, m_pulse.server());

    OndrelProcess &ondrel = start();
    ASSERT_FALSE(HasFailure());
    const pid_t pid = ondrel.pid();
    // A copied line and a file on the shelf.
    ASSERT_TRUE(copyToClipboard(QStringLiteral("Quarterly figures for the north region, second draft")));
    const QString file = desktop().rootPath() + QStringLiteral("/Quarterly report (final).pdf");
    {
        QFile pdf(file);
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n");
    }
    ASSERT_TRUE(ask(QStringLiteral("shelf"), {{QStringLiteral("cmd"), QStringLiteral("drop")}, {QStringLiteral("path"), file}},
                    [](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() >= 1; }))
        << "the file did not reach the shelf";
    // The meeting is listed once the calendar service has read it.
    const auto listsTheMeeting = [](const QJsonObject &s) {
        return !s.value(QStringLiteral("state")).toObject().value(QStringLiteral("events")).toArray().isEmpty();
    };
    std::optional<QJsonObject> calendar;
    for (int attempt = 0; attempt < 30 && !calendar; ++attempt)
        calendar = ask(QStringLiteral("calendar"), {{QStringLiteral("cmd"), QStringLiteral("snapshot")}},
                       [&](const QJsonObject &s) {
                           return s.value(QStringLiteral("command")).toString() == QStringLiteral("snapshot")
                               && listsTheMeeting(s);
                       });
    EXPECT_TRUE(calendar) << "the meeting never reached the Focus tab";

    const std::optional<WindowInfo> panel = openHubByKeyboard(windows(), input(), pid, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    m_panel = panel->geometry;

    const QString tab = QStringLiteral("tab");
    QJsonObject first;
    QStringList cut = cutTexts(tab, QStringLiteral("Overview"), QStringLiteral("Overview"), &first);
    const QJsonArray tabs = first.value(QStringLiteral("tabs")).toArray();
    EXPECT_GE(tabs.size(), 10);
    for (qsizetype i = 1; i < tabs.size(); ++i)
        cut += cutTexts(tab, tabs.at(i).toString(), tabs.at(i).toString());
    // Every settings section, in the panel's own width.
    for (const QJsonValue &section : first.value(QStringLiteral("sections")).toArray())
        cut += cutTexts(QStringLiteral("section"), section.toString(), QStringLiteral("Settings ") + section.toString());
    // The focus timer running: its phase badge and its buttons change.
    ASSERT_TRUE(ask(QStringLiteral("pomodoro"),
                    {{QStringLiteral("cmd"), QStringLiteral("startSession")}, {QStringLiteral("workSeconds"), QStringLiteral("30")},
                     {QStringLiteral("restSeconds"), QStringLiteral("30")}},
                    [](const QJsonObject &s) { return s.value(QStringLiteral("running")).toBool(); }))
        << "the focus timer did not start";
    cut += cutTexts(tab, QStringLiteral("Focus"), QStringLiteral("Focus running"));
    cut.removeDuplicates();
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << " cut or miscased texts:\n" << cut.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Looks, OndrelTextsWhole,
                         ::testing::Values(PanelLook{"ondrel", 1366, 768, true}, PanelLook{"sarang", 1366, 768, true},
                                           PanelLook{"manual", 1366, 768, true}, PanelLook{"sarang", 1920, 1080, true},
                                           PanelLook{"manual", 1920, 1080, true}, PanelLook{"sarang", 1366, 768, false},
                                           PanelLook{"manual", 1366, 768, false},
                                           PanelLook{"sarang", 1920, 1080, false},
                                           PanelLook{"manual", 1920, 1080, false}),
                         [](const auto &info) {
                             return std::string(info.param.style) + std::to_string(info.param.width)
                                 + (info.param.notch ? "notch" : "edge");
                         });

} // namespace ferrick::e2e

namespace ferrick::e2e {

namespace {

/// The welcome still due, in an upper-case style: its texts and the
/// panel's while the views change them.
class OndrelTextsCase : public AccessibleCase<WelcomeDesktopTest>, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        AccessibleCase<WelcomeDesktopTest>::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(writeDefault(QStringLiteral("FKTestFacesControl"), QStringLiteral("-bool"), QStringLiteral("true")));
        ASSERT_TRUE(writeDefault(QStringLiteral("style"), QStringLiteral("-string"), QString::fromLatin1(GetParam())));
    }

    /// A generated model of 4 MiB served over loopback HTTPS, half of it at
    /// once and the rest when released, and the sources file that points
    /// this test build at it.
    std::unique_ptr<HeldModelServer> serveModel()
    {
        QString certificate, key;
        if (!update::testsupport::makeLoopbackCertificate(desktop().rootPath(), &certificate, &key))
            return nullptr;
        QByteArray model(4 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(49);
        for (char &byte : model)
            byte = char(generator.bounded(256));
        auto server = std::make_unique<HeldModelServer>(certificate, key, model);
        if (!server->isRunning()
            || !server->writeSources(sourcesPath(), certificate, QStringLiteral("whisper:large-v3-turbo"), QString()))
            return nullptr;
        return server;
    }
    QString sourcesPath() { return desktop().rootPath() + QStringLiteral("/model-sources.json"); }

    /// The texts Ondrel shows out of their style's case, read back through its
    /// faces channel, with the settings `section` opened first when given.
    QStringList miscased(const QString &label, const QString &section = QString())
    {
        const QString id = QString::number(++m_asked);
        QList<std::pair<QString, QString>> command{{QStringLiteral("command"), QStringLiteral("cuts")},
                                                   {QStringLiteral("id"), id}};
        if (!section.isEmpty())
            command.append({QStringLiteral("section"), section});
        if (!sendTestCommand(QStringLiteral("faces"), command))
            return {label + QStringLiteral(": the faces channel did not take the command")};
        const std::optional<QJsonObject> answer = waitForJsonObject(
            snapshotPath(QStringLiteral("faces")),
            [&id](const QJsonObject &s) { return s.value(QStringLiteral("id")).toString() == id; }, deadline);
        if (!answer)
            return {label + QStringLiteral(": no answer from the faces channel")};
        if (!section.isEmpty() && answer->value(QStringLiteral("section")).toString() != section)
            return {label + QStringLiteral(": the panel shows ") + answer->value(QStringLiteral("section")).toString()};
        saveScreenshot(label.toLower().replace(u' ', u'-'));
        QStringList found = miscasedIn(*answer, label);
        // And whole: the welcome's texts have the room they are drawn with.
        for (const QJsonValue &window : answer->value(QStringLiteral("windows")).toArray()) {
            for (const QJsonValue &c : window[QStringLiteral("cuts")].toArray())
                found.append(QStringLiteral("%1: %2 \"%3\" has %4 for %5")
                                 .arg(label, c[QStringLiteral("widget")].toString(), c[QStringLiteral("text")].toString())
                                 .arg(c[QStringLiteral("room")].toInt())
                                 .arg(c[QStringLiteral("needs")].toInt()));
        }
        return found;
    }

    int m_asked = 0;
};

} // namespace

TEST_P(OndrelTextsCase, EveryTextKeepsItsStylesCaseAsTheViewsChangeIt)
{
    testsupport::PrivatePulseServer pulse;
    ONDREL_REQUIRE_PULSE(pulse);
    const auto server = serveModel();
    ASSERT_TRUE(server);
    ASSERT_TRUE(writeDefault(stepKey, QStringLiteral("-int"), QStringLiteral("3")));
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = start({{QStringLiteral("PULSE_SERVER"), pulse.server()},
                                   {QStringLiteral("ONDREL_TEST_MODEL_SOURCES"), sourcesPath()}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto welcome = waitForWelcome(pid);
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(pid);
    QStringList found;

    // The modules page, then a preset chosen: its count line changes.
    ASSERT_TRUE(objects.waitFor(QStringLiteral("Writing, "), deadline)) << "no preset cards on the modules page";
    found += miscased(QStringLiteral("Modules"));
    ASSERT_TRUE(pressAccessible(objects, QStringLiteral("Writing, "), deadline));
    ASSERT_TRUE(objects.waitFor(QString(), deadline, [&](const AccessibleRef &ref) {
        // Read as given, or as shown where a label speaks its shown text.
        const QString name = objects.name(ref).toLower();
        return name.endsWith(QStringLiteral(" on")) && name.contains(QStringLiteral(" of "))
            && !name.startsWith(QStringLiteral("9 of"));
    })) << "the preset did not change the count";
    found += miscased(QStringLiteral("Modules preset"));

    // The setup page: the model card's lines change with the download's ticks.
    press(*welcome, QStringLiteral("Return"));
    ASSERT_TRUE(waitForStored(stepKey, 4)) << "Return did not reach the setup page";
    ASSERT_TRUE(pressAccessible(objects, QStringLiteral("Download Large v3 Turbo"), deadline));
    ASSERT_TRUE(server->waitForHalf(deadline)) << "the model was not asked for";
    ASSERT_TRUE(objects.waitFor(QString(), deadline, [&](const AccessibleRef &ref) {
        const QString name = objects.name(ref).toLower();
        return name.endsWith(QStringLiteral("% downloaded")) && !name.startsWith(QStringLiteral("0%"));
    })) << "no progress shown";
    found += miscased(QStringLiteral("Setup downloading"));

    // The same download in the Dictation section of the panel's settings.
    const std::optional<WindowInfo> panel = openHubByKeyboard(windows(), input(), pid, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    found += miscased(QStringLiteral("Dictation downloading"), QStringLiteral("dictation"));
    server->release();
    found.removeDuplicates();
    EXPECT_TRUE(found.isEmpty()) << found.size() << " texts out of their style's case:\n"
                                 << found.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(UpperCaseStyles, OndrelTextsCase, ::testing::Values("sarang", "manual"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace ferrick::e2e
