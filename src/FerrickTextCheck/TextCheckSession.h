#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickTextCheck/TextCheckLanguage.h"
#include "FerrickTextCheck/TextChecker.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ferrick::platform {
class MainQueue;
class SerialQueue;
} // namespace ferrick::platform

namespace ferrick::textcheck {

class TextCheckSettings;

using TextFindings = std::vector<TextFinding>;

/// A scheduled action; after cancel() returns it does not start.
class TextCheckScheduledWork
{
public:
    virtual ~TextCheckScheduledWork() = default;
    virtual void cancel() = 0;
};

/// Runs an action once on the main thread after a delay.
class TextCheckScheduling
{
public:
    virtual ~TextCheckScheduling() = default;
    virtual std::unique_ptr<TextCheckScheduledWork> schedule(double delaySeconds, std::function<void()> action) = 0;
};

/// Runs work off the main thread and hands its result to the completion on
/// the main thread. Work answers none when it was skipped.
class TextCheckDispatching
{
public:
    virtual ~TextCheckDispatching() = default;
    virtual void dispatch(std::function<std::optional<TextFindings>()> work,
                          std::function<void(std::optional<TextFindings>)> completion) = 0;
};

/// Scheduling on the main queue.
class MainQueueTextCheckScheduling final : public TextCheckScheduling
{
public:
    explicit MainQueueTextCheckScheduling(platform::MainQueue &mainQueue);
    std::unique_ptr<TextCheckScheduledWork> schedule(double delaySeconds, std::function<void()> action) override;

private:
    platform::MainQueue &m_mainQueue;
};

/// Dispatching on one serial queue of its own (joined by the destructor,
/// after the jobs still queued have run), results through the main queue.
class SerialQueueTextCheckDispatching final : public TextCheckDispatching
{
public:
    explicit SerialQueueTextCheckDispatching(platform::MainQueue &mainQueue);
    ~SerialQueueTextCheckDispatching() override;
    void dispatch(std::function<std::optional<TextFindings>()> work,
                  std::function<void(std::optional<TextFindings>)> completion) override;

private:
    platform::MainQueue &m_mainQueue;
    std::unique_ptr<platform::SerialQueue> m_queue;
};

/// Checks the note being typed: after a pause in typing (the debounce) it cuts
/// the text into language segments and checks each segment, both off the main
/// thread (the language detector reads the spell checker), and publishes the findings on the main thread, only while they belong to
/// the latest text asked for. A queued check whose text is no longer the
/// latest is skipped. Main thread only.
class TextCheckSession
{
public:
    TextCheckSession(TextChecker checker, TextCheckSettings &settings,
                     std::shared_ptr<const LanguageDetecting> languageDetector,
                     std::unique_ptr<TextCheckScheduling> scheduler, std::unique_ptr<TextCheckDispatching> dispatcher,
                     double debounceInterval);
    /// Queued checks are skipped; one still running ends on its own.
    ~TextCheckSession();
    TextCheckSession(const TextCheckSession &) = delete;
    TextCheckSession &operator=(const TextCheckSession &) = delete;

    TextCheckSettings &settings() const { return m_settings; }
    const TextFindings &findings() const { return m_findings; }
    /// Called after `findings` changed.
    [[nodiscard]] core::Subscription observe(std::function<void()> handler)
    {
        return m_findingsChanged.connect(std::move(handler));
    }

    /// Every edit, with the whole text: checks after the pause, or clears the
    /// findings (and forgets the text asked for) when checking is off or the text blank.
    void textDidChange(const QString &text);
    /// Checks `text` at once (after a replacement was applied).
    void checkNow(const QString &text);

    /// The text of the latest dispatched check; none when none counts.
    std::optional<QString> latestRequestedText() const;

private:
    /// The latest requested text, shared with the queued work.
    struct Latest {
        std::mutex mutex;
        std::optional<QString> text;
        bool isLatest(const QString &candidate);
    };

    void check(const QString &text);
    void setFindings(TextFindings findings);
    void setLatest(std::optional<QString> text);
    void cancelPending();

    TextChecker m_checker;
    TextCheckSettings &m_settings;
    std::shared_ptr<const LanguageDetecting> m_languageDetector;
    ScriptLanguageSegmenter m_segmenter;
    std::unique_ptr<TextCheckScheduling> m_scheduler;
    std::unique_ptr<TextCheckDispatching> m_dispatcher;
    double m_debounceInterval;
    std::unique_ptr<TextCheckScheduledWork> m_pending;
    std::shared_ptr<Latest> m_latest = std::make_shared<Latest>();
    TextFindings m_findings;
    core::Signal<> m_findingsChanged;
    std::shared_ptr<TextCheckSession *> m_alive;
};

} // namespace ferrick::textcheck
