/*
 * Plays event sounds by id. play() copies the id into a job on the serial queue, and the job opens
 * the shared context if needed before handing the id to libcanberra. Only those jobs open and use
 * the context, so its two fields carry no lock.
 */
#include "Platform/sound/CanberraSoundPlayer.h"

#include "Platform/Logger.h"
#include "Platform/SerialQueue.h"

#include <canberra.h>

namespace ferrick::platform {

struct CanberraSoundPlayer::Context {
    ca_context *context = nullptr;
    // Set by the first failed creation and not cleared again, so later sounds return at once and
    // the notice is logged once per player.
    bool failed = false;

    ~Context()
    {
        if (context)
            ca_context_destroy(context);
    }

    bool open()
    {
        if (context || failed)
            return context != nullptr;
        if (ca_context_create(&context) != CA_SUCCESS) {
            // Keeps the destructor from destroying a context that was not created.
            context = nullptr;
            failed = true;
            Logger(QStringLiteral("app.ferrick"), QStringLiteral("platform.sound"))
                .notice(QStringLiteral("no sound context; dictation sounds are skipped"));
            return false;
        }
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Ondrel", CA_PROP_APPLICATION_ID,
                                "app.ferrick.Ondrel", nullptr);
        return true;
    }
};

CanberraSoundPlayer::CanberraSoundPlayer()
    : m_context(std::make_shared<Context>())
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("app.ferrick.sounds")))
{
}

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    m_queue.reset();
}

void CanberraSoundPlayer::play(const QString &eventId)
{
    m_queue->async([context = m_context, id = eventId.toUtf8()] {
        if (!context->open())
            return;
        // Plays asynchronously inside libcanberra; a missing sound is an error
        // code, which is nothing to act on.
        ca_context_play(context->context, 0, CA_PROP_EVENT_ID, id.constData(), CA_PROP_MEDIA_ROLE, "event",
                        nullptr);
    });
}

} // namespace ferrick::platform
