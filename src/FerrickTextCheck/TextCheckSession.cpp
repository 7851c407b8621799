/*
 * Runs debounced text checks for an editor and publishes their findings. An edit schedules a check
 * on the main queue; the check records its text as the latest, sends segmenting and checking to a
 * serial queue, and takes the result back on the main queue. The latest text, shared under a
 * mutex, decides twice whether a check still counts: before its work starts and before its
 * findings are stored. A weak handle to the session keeps late callbacks from reaching a destroyed
 * one.
 */
#include "FerrickTextCheck/TextCheckSession.h"

#include "FerrickTextCheck/TextCheckSettings.h"
#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"

#include <algorithm>

namespace ferrick::textcheck {

namespace {

/// A check waiting on the main queue; cancelled by cancel() or when dropped.
class MainQueueScheduledWork final : public TextCheckScheduledWork
{
public:
    explicit MainQueueScheduledWork(platform::ScheduledTask task)
        : m_task(std::move(task))
    {
    }
    void cancel() override { m_task.reset(); }

private:
    platform::ScheduledTask m_task;
};

// Text made only of whitespace counts as blank too.
bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

// MARK: Production scheduling and dispatching

MainQueueTextCheckScheduling::MainQueueTextCheckScheduling(platform::MainQueue &mainQueue)
    : m_mainQueue(mainQueue)
{
}

std::unique_ptr<TextCheckScheduledWork> MainQueueTextCheckScheduling::schedule(double delaySeconds,
                                                                               std::function<void()> action)
{
    // The returned object owns the task, so the caller has to hold on to it until the action has
    // run; dropping it cancels the action.
    return std::make_unique<MainQueueScheduledWork>(
        platform::ScheduledTask(m_mainQueue, m_mainQueue.postAfter(delaySeconds, std::move(action))));
}

SerialQueueTextCheckDispatching::SerialQueueTextCheckDispatching(platform::MainQueue &mainQueue)
    : m_mainQueue(mainQueue)
    , m_queue(std::make_unique<platform::SerialQueue>(QStringLiteral("textcheck")))
{
}

SerialQueueTextCheckDispatching::~SerialQueueTextCheckDispatching() = default;

void SerialQueueTextCheckDispatching::dispatch(std::function<std::optional<TextFindings>()> work,
                                               std::function<void(std::optional<TextFindings>)> completion)
{
    // The job uses this object through a plain pointer, which holds because the destructor joins
    // the queue before the object is gone.
    m_queue->async([this, work = std::move(work), completion = std::move(completion)]() mutable {
        std::optional<TextFindings> result = work();
        // The completion is moved on to the main queue and may run there after the dispatcher has
        // been destroyed, so it must not rely on the dispatcher or its owner still existing.
        m_mainQueue.post([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    });
}

// MARK: Session

bool TextCheckSession::Latest::isLatest(const QString &candidate)
{
    // The worker thread calls this while the main thread may be replacing the text, hence the
    // lock. With no text set the answer is false, whatever the candidate.
    const std::lock_guard lock(mutex);
    return text && canonicallyEqual(*text, candidate);
}

// The segmenter is built from the detector member, not the parameter, which has been moved from by
// then. This needs the detector to stay declared before the segmenter in the class.
TextCheckSession::TextCheckSession(TextChecker checker, TextCheckSettings &settings,
                                   std::shared_ptr<const LanguageDetecting> languageDetector,
                                   std::unique_ptr<TextCheckScheduling> scheduler,
                                   std::unique_ptr<TextCheckDispatching> dispatcher, double debounceInterval)
    : m_checker(std::move(checker))
    , m_settings(settings)
    , m_languageDetector(std::move(languageDetector))
    , m_segmenter(m_languageDetector)
    , m_scheduler(std::move(scheduler))
    , m_dispatcher(std::move(dispatcher))
    , m_debounceInterval(debounceInterval)
    , m_alive(std::make_shared<TextCheckSession *>(this))
{
}

TextCheckSession::~TextCheckSession()
{
    cancelPending();
    // Jobs still queued see no latest text and skip their checks; the
    // dispatcher's queue then drains quickly and is joined.
    setLatest(std::nullopt);
    // Completions already posted, and those posted while the queue drains, find their weak handle
    // expired and leave the session alone.
    m_alive.reset();
    m_dispatcher.reset();
}

std::optional<QString> TextCheckSession::latestRequestedText() const
{
    const std::lock_guard lock(m_latest->mutex);
    return m_latest->text;
}

void TextCheckSession::setLatest(std::optional<QString> text)
{
    const std::lock_guard lock(m_latest->mutex);
    m_latest->text = std::move(text);
}

void TextCheckSession::cancelPending()
{
    if (m_pending)
        m_pending->cancel();
    m_pending.reset();
}

void TextCheckSession::setFindings(TextFindings findings)
{
    // An unchanged result is not announced, so observers are not called after a check that found
    // the same as before.
    if (findings == m_findings)
        return;
    // The new findings are stored before the signal goes out, so a handler that reads them sees
    // the new list.
    m_findings = std::move(findings);
    m_findingsChanged.emit();
}

void TextCheckSession::textDidChange(const QString &text)
{
    // Each edit drops the check still waiting, so a burst of typing leads to one check. With an
    // interval of 0.5 seconds, edits at 0, 0.2 and 0.4 give a single check at about 0.9.
    cancelPending();
    if (m_settings.isEnabled() && !isBlank(text)) {
        const std::weak_ptr<TextCheckSession *> alive = m_alive;
        m_pending = m_scheduler->schedule(m_debounceInterval, [alive, text] {
            if (const auto self = alive.lock()) {
                (*self)->m_pending.reset();
                (*self)->check(text);
            }
        });
        return;
    }
    // Forget the text asked for too, so a check still running for an earlier
    // text cannot put its findings back.
    setLatest(std::nullopt);
    setFindings({});
}

void TextCheckSession::checkNow(const QString &text)
{
    // Without this, a check still waiting for an earlier text would run later and replace the
    // findings of this one.
    cancelPending();
    check(text);
}

void TextCheckSession::check(const QString &text)
{
    std::vector<TextCheckLanguage> candidates;
    // The candidates take the order of the beta list, not that of the settings: with ru and de
    // enabled they are de, ru. The segmenter falls back to the first one that is not Russian.
    for (const TextCheckLanguage language : betaLanguages())
        if (m_settings.enabledLanguages().count(language))
            candidates.push_back(language);
    const bool hasLetter = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    // A text such as "123" has no letter and would give no segments, so its findings are cleared
    // at once without a trip through the queue.
    if (!m_settings.isEnabled() || isBlank(text) || candidates.empty() || !hasLetter) {
        setLatest(std::nullopt);
        setFindings({});
        return;
    }
    // This has to come before the dispatch, since the work compares its text with the latest and
    // skips itself when they differ.
    setLatest(text);
    const std::weak_ptr<TextCheckSession *> alive = m_alive;
    // Segmenting asks the language detector, which reads the spell checker's
    // dictionaries: that runs with the check, off the main thread.
    m_dispatcher->dispatch(
        [segmenter = m_segmenter, candidates, text, checker = m_checker,
         latest = m_latest]() -> std::optional<TextFindings> {
            // A newer text was asked for while this waited: its result would be dropped.
            if (!latest->isLatest(text))
                return std::nullopt;
            return checker.checkSegments(text, segmenter.segments(text, candidates));
        },
        [alive, text](std::optional<TextFindings> result) {
            const auto self = alive.lock();
            // The latest text is tested again because it may have changed while the check ran. A
            // skipped check brings no result and leaves the present findings as they are.
            if (!self || !result || !(*self)->m_latest->isLatest(text))
                return;
            (*self)->setFindings(std::move(*result));
        });
}

} // namespace ferrick::textcheck
