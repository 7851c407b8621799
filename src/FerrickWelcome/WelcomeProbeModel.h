#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickWelcome/WelcomePolling.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace ferrick::welcome {

/// Notices when the person has tried the feature of the try-it step on
/// screen. It watches one step at a time against baselines taken when the
/// watch began, and records finished steps in `done` for the whole process
/// (nothing is stored). A finished step never moves the welcome on.
/// Main thread only; ticks hold the model weakly.
class WelcomeProbeModel final : public std::enable_shared_from_this<WelcomeProbeModel>
{
public:
    /// Where the model reads the world; each returns at once, and reports
    /// false, none or 0 when what it reads is missing.
    struct Sensors {
        std::function<bool()> isHubExpanded;
        /// The newest clipboard history item's preview text.
        std::function<std::optional<QString>()> latestClipboardText;
        std::function<qint64()> noteCount;
        /// Grows each time the window switcher shows.
        std::function<qint64()> switcherShownCount;
        std::function<bool()> isDockPreviewVisible;
        /// Dictation transcripts handled since launch.
        std::function<qint64()> dictationTranscriptsHandled;

        /// Sensors that report nothing; any member left empty reads as nothing too.
        static Sensors none();
    };

    static constexpr double pollIntervalSeconds = 0.5;

    static std::shared_ptr<WelcomeProbeModel> make(Sensors sensors, std::shared_ptr<WelcomePolling> poller);
    /// Reads nothing and never ticks: no step ever finishes.
    static std::shared_ptr<WelcomeProbeModel> inert();
    ~WelcomeProbeModel();

    /// The try-it steps finished during this process; only grows.
    const std::set<int> &done() const { return m_done; }
    bool isDone(int step) const { return m_done.count(step) != 0; }
    /// The try-it step watched now.
    std::optional<int> watching() const { return m_watching; }
    bool isPolling() const { return m_handle != nullptr; }

    /// Watches `step` when it is an unfinished try-it step; any other step
    /// only ends the current watch. Every call takes fresh baselines.
    void begin(int step);
    /// Stops watching.
    void end();
    /// The dictation try-it page's test box changed.
    void dictationFieldChanged(const QString &text);
    /// One poll step (the poller's tick).
    void tick();

    /// Fires after `done` or `watching` changed.
    core::Signal<> changed;

private:
    WelcomeProbeModel(Sensors sensors, std::shared_ptr<WelcomePolling> poller);
    bool answered(int step);
    void finish(int step);

    Sensors m_sensors;
    std::shared_ptr<WelcomePolling> m_poller;
    std::set<int> m_done;
    std::optional<int> m_watching;
    std::unique_ptr<WelcomePollHandle> m_handle;
    std::optional<QString> m_baselineClipboard;
    qint64 m_baselineNotes = 0;
    qint64 m_baselineSwitcher = 0;
    qint64 m_baselineTranscripts = 0;
    bool m_sawHubClosed = false;
};

} // namespace ferrick::welcome
