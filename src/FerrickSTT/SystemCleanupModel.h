#pragma once

#include "FerrickSTT/LocalHttpClient.h"
#include "FerrickSTT/LocalModelEndpoint.h"
#include "FerrickSTT/TranscriptCleanupModel.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace ferrick::stt {

/// The production clean-up model: a language model service on this computer
/// that speaks the chat-completions interface (at a loopback address only,
/// so the text never leaves the computer), given the bundled instructions.
/// Without its instructions it reports PromptMissing; with no service
/// answering, a refused address or no model loaded, ModelNotReady.
class SystemCleanupModel final : public TranscriptCleanupModel
{
public:
    /// How long a look at the service's model list may take.
    static constexpr double probeSeconds = 2.0;
    /// A backstop for one rewrite; the run's own deadline stops it sooner.
    static constexpr double rewriteSeconds = 60.0;

    /// `endpoint` none: the stored address was refused.
    SystemCleanupModel(std::optional<QString> instructions, std::optional<LocalModelEndpoint> endpoint,
                       std::shared_ptr<LocalHttpClient> client);

    /// With CleanupPrompt::text(), the address `storedEndpoint` (the default
    /// one when empty) and a client over Qt's network access.
    static std::shared_ptr<SystemCleanupModel> bundled(const QString &storedEndpoint);

    /// Asks the service and waits up to about probeSeconds: never on the main
    /// thread (use refreshAvailability there).
    CleanupAvailability availability() const override;
    /// Rewrites with the model the last look at the service found (a service
    /// with one model loaded lists just that one); the list is asked first
    /// only when no look found one, and again when the service refuses a
    /// rewrite with the remembered model, which then runs once more with the
    /// model the service lists now.
    Cancel clean(const QString &text, std::function<void(CleanupModelReply)> reply) override;

    /// What the last look found, without waiting; ModelNotReady before any
    /// look (PromptMissing at once when the instructions are missing).
    CleanupAvailability knownAvailability() const;
    /// Looks again without waiting; `done` gets the answer on any thread.
    void refreshAvailability(std::function<void(CleanupAvailability)> done) const;

    /// The address in use; empty when the stored one was refused.
    QString endpointAddress() const { return m_endpoint ? m_endpoint->address() : QString(); }

private:
    /// Why the service is not even asked; none when it is.
    std::optional<CleanupUnavailableReason> reasonBeforeAsking() const;
    Cancel look(std::function<void(CleanupAvailability)> done) const;
    /// The last look's finding, shared with the looks in flight: whether a
    /// model is loaded, and which one the service lists first.
    struct Known {
        std::mutex mutex;
        CleanupAvailability availability;
        std::optional<QString> model;

        CleanupAvailability remember(CleanupAvailability found)
        {
            std::lock_guard lock(mutex);
            availability = found;
            return found;
        }
        /// Remembers the model a model list names (none: no model loaded).
        CleanupAvailability rememberModel(std::optional<QString> found)
        {
            std::lock_guard lock(mutex);
            model = std::move(found);
            availability = model ? CleanupAvailability::available()
                                 : CleanupAvailability::unavailable(CleanupUnavailableReason::ModelNotReady);
            return availability;
        }
        std::optional<QString> knownModel()
        {
            std::lock_guard lock(mutex);
            return model;
        }
    };
    struct Rewrite;
    static void askForModel(const std::shared_ptr<Rewrite> &run);
    static void rewrite(const std::shared_ptr<Rewrite> &run, const QString &model, bool mayAskAgain);

    std::optional<QString> m_instructions;
    std::optional<LocalModelEndpoint> m_endpoint;
    std::shared_ptr<LocalHttpClient> m_client;
    std::shared_ptr<Known> m_known = std::make_shared<Known>();
};

} // namespace ferrick::stt
