#pragma once

#include "FerrickAudio/LaneExecutor.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace ferrick::audio {

/// Reads of the sound server made off the main thread: each read runs on the
/// executor's worker and its answer is taken on the main thread. An answer to
/// an earlier request that arrives after the answer to a later one was taken
/// is dropped, so what is shown never steps back; once this object is gone no
/// answer is taken. `after` runs once the answer arrived, taken or dropped
/// (a dropped one was overtaken by a later answer taken before), unless this
/// object is gone. A read still waiting for the worker when this object goes,
/// or `cancel` is called, is not made, so an owner that goes away never keeps
/// its worker (or a quit joining it) busy with reads nobody wants. Main thread
/// (the reads themselves run on the worker and must touch nothing the main
/// thread changes).
class LatestAnswers
{
public:
    explicit LatestAnswers(LaneExecutor &executor)
        : m_executor(executor)
    {
    }
    LatestAnswers(const LatestAnswers &) = delete;
    LatestAnswers &operator=(const LatestAnswers &) = delete;

    template<typename T>
    void run(std::function<T()> read, std::function<void(T)> take, std::function<void()> after = {})
    {
        const quint64 ticket = ++m_state->issued;
        auto answer = std::make_shared<std::optional<T>>();
        m_executor.run(
            [read = std::move(read), answer, wanted = std::weak_ptr<State>(m_state)] {
                if (wanted.expired())
                    return false;
                answer->emplace(read());
                return true;
            },
            [state = std::weak_ptr<State>(m_state), ticket, answer, take = std::move(take),
             after = std::move(after)](bool) {
                std::shared_ptr<State> s = state.lock();
                if (!s || !answer->has_value())
                    return;
                if (ticket > s->taken) {
                    s->taken = ticket;
                    take(std::move(**answer));
                }
                // The take may have ended the owner.
                s.reset();
                if (after && !state.expired())
                    after();
            });
    }

    /// Drops every read asked for so far: those not made yet are not made,
    /// and no answer of theirs is taken.
    void cancel() { m_state = std::make_shared<State>(); }

private:
    struct State {
        quint64 issued = 0;
        quint64 taken = 0;
    };
    LaneExecutor &m_executor;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace ferrick::audio
