#pragma once

#include "PrivateDesktopTest.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <chrono>
#include <functional>
#include <utility>

namespace ferrick::e2e {

/// The base of the welcome's desktop cases: fresh folders whose welcome is
/// still due, Ondrel started as a person would, its welcome window, its stored
/// progress and the keyboard given to the welcome.
class WelcomeDesktopTest : public PrivateDesktopTest
{
protected:
    static constexpr std::chrono::seconds welcomeDeadline {30};
    static inline const QString welcomeTitle = QStringLiteral("Ondrel \u2014 Welcome");
    static inline const QString stepKey = QStringLiteral("permissions.welcomeStep");
    static inline const QString completedKey = QStringLiteral("permissions.hasCompletedWelcome");
    static inline const QString dismissedKey = QStringLiteral("permissions.welcomeDismissCount");

    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.welcomeCompleted = false;
        return options;
    }

    OndrelProcess &start(QMap<QString, QString> environment = {})
    {
        environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
        return startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
    }

    /// The welcome window of a process `ofProcess` accepts.
    std::optional<WindowInfo> waitForWelcome(const std::function<bool(pid_t)> &ofProcess)
    {
        return windows().waitForWindow(
            [&](const WindowInfo &w) { return ofProcess(w.pid) && w.isViewable && w.title == welcomeTitle; },
            welcomeDeadline);
    }
    std::optional<WindowInfo> waitForWelcome(pid_t pid)
    {
        return waitForWelcome([pid](pid_t p) { return p == pid; });
    }
    /// The welcome window once it stands still (the same place at two looks
    /// in a row): on a try-it page it slides to its corner.
    std::optional<WindowInfo> waitForStillWelcome(pid_t pid)
    {
        std::optional<WindowInfo> now;
        QRect lastLook;
        windows().waitUntil(
            [&] {
                now = waitForWelcome(pid);
                return now && now->geometry == std::exchange(lastLook, now->geometry);
            },
            welcomeDeadline);
        return now;
    }
    bool waitForNoWelcome(pid_t pid, std::chrono::milliseconds timeout = welcomeDeadline)
    {
        return windows().waitForNoWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == welcomeTitle; }, timeout);
    }

    /// One of Ondrel's stored values, read from its defaults file (tagged JSON).
    QJsonValue storedValue(const QString &key)
    {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject tagged = QJsonDocument::fromJson(file.readAll()).object().value(key).toObject();
        return tagged.isEmpty() ? QJsonValue() : *tagged.begin();
    }

    bool waitForStored(const QString &key, const QJsonValue &value)
    {
        return windows().waitUntil([&] { return storedValue(key) == value; }, welcomeDeadline);
    }

    /// Gives the welcome the keyboard (a click beside its heading) and, once it
    /// has it, presses `key`.
    void press(const WindowInfo &window, const QString &key)
    {
        input().clickAt(window.geometry.topLeft() + QPoint(window.geometry.width() - 40, 30));
        EXPECT_TRUE(windows().waitForInputFocus(window, welcomeDeadline)) << "the welcome did not take the keyboard";
        input().pressChord(key);
    }
};

} // namespace ferrick::e2e
