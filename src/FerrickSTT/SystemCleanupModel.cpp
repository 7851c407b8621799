/*
 * Rewrites transcripts through a local model service over HTTP: one request learns which model is
 * loaded, a second sends the text. What the service last said is kept in m_known, which running
 * requests share, so a rewrite can skip the first request when a model is already known. Answers
 * to the model-list request update it, whether an availability check or a rewrite asked. The
 * callbacks hold shared state and not the object itself, so they can arrive after it is gone.
 */
#include "FerrickSTT/SystemCleanupModel.h"

#include "FerrickSTT/CleanupPrompt.h"
#include "FerrickSTT/LocalModelProtocol.h"
#include "FerrickSTT/LocalHttpModule.h"

#include <chrono>
#include <condition_variable>

namespace ferrick::stt {

namespace {

/// The request for the service's model list.
LocalHttpRequest modelList(const LocalModelEndpoint &endpoint)
{
    return {endpoint.url(LocalModelProtocol::modelsPath), std::nullopt, SystemCleanupModel::probeSeconds,
            1024 * 1024};
}

/// A rewrite in two steps (which model, then the rewrite); cancelling stops
/// whichever step is running.
struct RewriteSteps {
    // Guards the two fields below, so a cancel and a newly started step cannot miss each other.
    std::mutex mutex;
    bool cancelled = false;
    TranscriptCleanupModel::Cancel current;

    /// Keeps `cancel` as the running step's; false (and cancels it) when the
    /// rewrite was cancelled meanwhile.
    bool running(TranscriptCleanupModel::Cancel cancel)
    {
        std::unique_lock lock(mutex);
        if (cancelled) {
            // Released before calling out, since a cancel that led back into this object would
            // deadlock on the mutex.
            lock.unlock();
            if (cancel)
                cancel();
            return false;
        }
        current = std::move(cancel);
        return true;
    }
    void cancel()
    {
        TranscriptCleanupModel::Cancel step;
        {
            std::lock_guard lock(mutex);
            // The flag covers a cancel that lands between the two requests: no running step is
            // left to stop then, but running() sees the flag and cancels the next one as it is
            // handed over.
            cancelled = true;
            step = std::move(current);
        }
        if (step)
            step();
    }
};

} // namespace

SystemCleanupModel::SystemCleanupModel(std::optional<QString> instructions, std::optional<LocalModelEndpoint> endpoint,
                                       std::shared_ptr<LocalHttpClient> client)
    : m_instructions(std::move(instructions))
    , m_endpoint(std::move(endpoint))
    , m_client(std::move(client))
{
    // No request is made here. Until one is answered, the known state is the reason found locally
    // or, failing that, ModelNotReady.
    m_known->availability =
        CleanupAvailability::unavailable(reasonBeforeAsking().value_or(CleanupUnavailableReason::ModelNotReady));
}

std::shared_ptr<SystemCleanupModel> SystemCleanupModel::bundled(const QString &storedEndpoint)
{
    return std::make_shared<SystemCleanupModel>(CleanupPrompt::text(), LocalModelEndpoint::fromPreference(storedEndpoint),
                                                LocalHttpModule::client());
}

// A missing prompt is reported ahead of a missing endpoint or client. An empty result also
// guarantees that all three are present, which look() and clean() rely on when they dereference
// them.
std::optional<CleanupUnavailableReason> SystemCleanupModel::reasonBeforeAsking() const
{
    if (!m_instructions || m_instructions->isEmpty())
        return CleanupUnavailableReason::PromptMissing;
    if (!m_endpoint || !m_client)
        return CleanupUnavailableReason::ModelNotReady;
    return std::nullopt;
}

CleanupAvailability SystemCleanupModel::knownAvailability() const
{
    std::lock_guard lock(m_known->mutex);
    return m_known->availability;
}

// With a reason already known, `done` runs before this returns and the returned cancel is empty.
// Otherwise `done` runs from the client's answer.
SystemCleanupModel::Cancel SystemCleanupModel::look(std::function<void(CleanupAvailability)> done) const
{
    if (const auto reason = reasonBeforeAsking()) {
        done(m_known->remember(CleanupAvailability::unavailable(*reason)));
        return {};
    }
    return m_client->send(modelList(*m_endpoint), [known = m_known, done = std::move(done)](LocalHttpAnswer answer) {
        done(known->rememberModel(LocalModelProtocol::firstModel(answer)));
    });
}

void SystemCleanupModel::refreshAvailability(std::function<void(CleanupAvailability)> done) const
{
    (void)look(std::move(done));
}

// Blocks until the answer or the time limit. The answer must be able to arrive on another thread;
// called on the thread that delivers it, this would wait out the whole limit.
CleanupAvailability SystemCleanupModel::availability() const
{
    // Shared with the callback, so an answer after the time limit still writes to a live object.
    struct Wait {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<CleanupAvailability> found;
    };
    const auto wait = std::make_shared<Wait>();
    const Cancel cancel = look([wait](CleanupAvailability availability) {
        std::lock_guard lock(wait->mutex);
        wait->found = availability;
        wait->changed.notify_all();
    });
    // Locked only after look() returned, because look() may run the callback at once and the
    // callback takes this same mutex.
    std::unique_lock lock(wait->mutex);
    // The client gives up after probeSeconds itself; the margin only covers
    // a client that never answers.
    const auto limit = std::chrono::duration<double>(probeSeconds + 1.0);
    // The predicate catches an answer that came before the wait began and ignores spurious
    // wake-ups.
    if (wait->changed.wait_for(lock, limit, [&] { return wait->found.has_value(); }))
        return *wait->found;
    // Released first, so that a cancel which runs the callback can take the mutex.
    lock.unlock();
    if (cancel)
        cancel();
    return m_known->remember(CleanupAvailability::unavailable(CleanupUnavailableReason::ModelNotReady));
}

/// One rewrite's inputs and its cancellable steps.
struct SystemCleanupModel::Rewrite {
    explicit Rewrite(LocalModelEndpoint at)
        : endpoint(std::move(at))
    {
    }

    std::shared_ptr<RewriteSteps> steps = std::make_shared<RewriteSteps>();
    std::shared_ptr<LocalHttpClient> client;
    std::shared_ptr<Known> known;
    LocalModelEndpoint endpoint;
    QString instructions;
    QString text;
    std::function<void(CleanupModelReply)> reply;
};

// The closure holds `run`, which keeps the inputs alive until the answer. The result of running()
// can be ignored, as it has already cancelled the request when it returns false.
void SystemCleanupModel::askForModel(const std::shared_ptr<Rewrite> &run)
{
    run->steps->running(run->client->send(modelList(run->endpoint), [run](LocalHttpAnswer answer) {
        const std::optional<QString> model = LocalModelProtocol::firstModel(answer);
        run->known->rememberModel(model);
        if (!model) {
            run->reply(CleanupModelError{CleanupModelError::Kind::Failed, QStringLiteral("no model is loaded")});
            return;
        }
        // The model was asked for just now, so a refusal this time is final; passing false is what
        // prevents an endless loop.
        rewrite(run, *model, false);
    }));
}

// With `mayAskAgain`, a 404 leads to askForModel() and a second rewrite without it, whose own 404
// then becomes the reply. Status 0 and 200 go straight to chatReply() and are not retried.
void SystemCleanupModel::rewrite(const std::shared_ptr<Rewrite> &run, const QString &model, bool mayAskAgain)
{
    const LocalHttpRequest request{run->endpoint.url(LocalModelProtocol::chatPath),
                                   LocalModelProtocol::chatBody(model, run->instructions, run->text), rewriteSeconds,
                                   1024 * 1024};
    run->steps->running(run->client->send(request, [run, mayAskAgain](LocalHttpAnswer answer) {
        // The service answered but would not run the request: the model it
        // had may be gone; ask which one it has now and try once more.
        if (mayAskAgain && answer.status != 0 && answer.status != 200) {
            askForModel(run);
            return;
        }
        run->reply(LocalModelProtocol::chatReply(answer));
    }));
}

SystemCleanupModel::Cancel SystemCleanupModel::clean(const QString &text, std::function<void(CleanupModelReply)> reply)
{
    // The refusal is delivered before this returns, so the caller must be ready for `reply` to run
    // inside the call.
    if (reasonBeforeAsking()) {
        reply(CleanupModelError{CleanupModelError::Kind::Refused, QStringLiteral("no local language model")});
        return {};
    }
    // Each call gets its own inputs and steps, so cancelling one rewrite leaves others running.
    auto run = std::make_shared<Rewrite>(*m_endpoint);
    run->client = m_client;
    run->known = m_known;
    run->instructions = *m_instructions;
    run->text = text;
    run->reply = std::move(reply);
    // The remembered model may have been unloaded since, hence the one permitted retry.
    if (const std::optional<QString> model = m_known->knownModel())
        rewrite(run, *model, true);
    else
        askForModel(run);
    // Holds only the steps, so a caller that keeps the cancel does not keep the text and the reply
    // callback alive with it.
    return [steps = run->steps] { steps->cancel(); };
}

} // namespace ferrick::stt
