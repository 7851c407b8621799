#pragma once

// A desktop case around one Ondrel and its hub: started in the notch or the
// edge bubble form, and its windows waited for by their place and size.
#include "PrivateDesktopTest.h"

#include <QMap>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace ferrick::e2e {

class OndrelHubCase : public PrivateDesktopTest
{
protected:
    static constexpr std::chrono::seconds hubDeadline{30};

    /// Starts Ondrel (with a simulated notch: the notch form; without: the
    /// edge bubble) and waits until its shortcuts are installed.
    void startOndrelAndWait(bool notch)
    {
        QMap<QString, QString> environment;
        if (notch)
            environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
        ASSERT_TRUE(ondrel.isStarted());
        m_pid = ondrel.pid();
        ASSERT_TRUE(waitForLaunched(m_pid)) << windows().describeAll().toStdString();
    }

    /// A shown window of this Ondrel whose geometry `matches`.
    std::optional<WindowInfo> waitForOndrelWindow(const std::function<bool(const QRect &)> &matches)
    {
        const pid_t pid = m_pid;
        return windows().waitForWindow(
            [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && matches(w.geometry); }, hubDeadline);
    }

    pid_t m_pid = 0;
};

} // namespace ferrick::e2e
