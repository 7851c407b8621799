#include "Platform/FocusedObjectSearch.h"

#include "Platform/MainQueue.h"

#include <set>
#include <utility>

namespace ferrick::platform {

struct FocusedObjectSearch::State {
    AccessibleTreeReader &reader;
    Limits limits;
    Done done;
    /// Reads asked and not answered yet.
    int outstanding = 0;
    /// Objects read so far, against `limits.maxObjects`.
    int objectsRead = 0;
    /// Objects already read: a tree that names an ancestor again is not walked twice.
    std::set<std::pair<QString, QString>> seen;
    ScheduledTask ceiling;
    bool finished = false;
};

namespace {

using State = FocusedObjectSearch::State;

void finish(State &state, std::optional<AccessibleObjectRef> found)
{
    if (state.finished)
        return;
    state.finished = true;
    state.ceiling.reset();
    if (FocusedObjectSearch::Done done = std::exchange(state.done, {}))
        done(std::move(found));
}

/// Takes one object into the walk; false when it was read before or the
/// budget is spent.
bool admit(State &state, const AccessibleObjectRef &object)
{
    if (state.objectsRead >= state.limits.maxObjects)
        return false;
    if (!state.seen.insert({object.service, object.path}).second)
        return false;
    ++state.objectsRead;
    return true;
}

/// Runs `handle` with an answer unless the search has finished (or is gone);
/// when the last outstanding read is answered without a find, the search ends
/// empty.
template<typename Answer>
std::function<void(Answer)> answering(const std::shared_ptr<State> &state,
                                      std::function<void(const std::shared_ptr<State> &, Answer)> handle)
{
    ++state->outstanding;
    std::weak_ptr<State> weak = state;
    return [weak, handle = std::move(handle)](Answer answer) {
        const std::shared_ptr<State> alive = weak.lock();
        if (!alive || alive->finished)
            return;
        handle(alive, std::move(answer));
        if (--alive->outstanding == 0)
            finish(*alive, std::nullopt);
    };
}

using Children = std::vector<AccessibleObjectRef>;
using StateBits = std::optional<quint64>;

/// Visits each child with `visitOne` until the search finishes.
template<typename Visit>
void readChildrenThen(const std::shared_ptr<State> &state, const AccessibleObjectRef &object, Visit visitOne)
{
    state->reader.readChildren(object, state->limits.readTimeoutSeconds,
                               answering<Children>(state, [visitOne](const std::shared_ptr<State> &alive, Children children) {
                                   for (const AccessibleObjectRef &child : children) {
                                       if (alive->finished)
                                           return;
                                       visitOne(alive, child);
                                   }
                               }));
}

void visit(const std::shared_ptr<State> &state, const AccessibleObjectRef &object, int depth)
{
    if (!admit(*state, object))
        return;
    state->reader.readState(
        object, state->limits.readTimeoutSeconds,
        answering<StateBits>(state, [object, depth](const std::shared_ptr<State> &alive, StateBits bits) {
            if (bits && (*bits & FocusedObjectSearch::stateFocused)) {
                finish(*alive, object);
                return;
            }
            if (depth < alive->limits.maxDepth)
                readChildrenThen(alive, object, [depth](const std::shared_ptr<State> &s, const AccessibleObjectRef &child) {
                    visit(s, child, depth + 1);
                });
        }));
}

/// A top-level window: searched below only while it is the active one.
void visitWindow(const std::shared_ptr<State> &state, const AccessibleObjectRef &window)
{
    if (!admit(*state, window))
        return;
    state->reader.readState(
        window, state->limits.readTimeoutSeconds,
        answering<StateBits>(state, [window](const std::shared_ptr<State> &alive, StateBits bits) {
            if (!bits || !(*bits & FocusedObjectSearch::stateActive))
                return;
            if (*bits & FocusedObjectSearch::stateFocused) {
                finish(*alive, window);
                return;
            }
            readChildrenThen(alive, window, [](const std::shared_ptr<State> &s, const AccessibleObjectRef &child) {
                visit(s, child, 1);
            });
        }));
}

void visitApplication(const std::shared_ptr<State> &state, const AccessibleObjectRef &application)
{
    if (!admit(*state, application))
        return;
    readChildrenThen(state, application, visitWindow);
}

} // namespace

FocusedObjectSearch::FocusedObjectSearch(AccessibleTreeReader &reader, MainQueue &queue, Limits limits, Done done)
    : m_state(std::make_shared<State>(State{reader, limits, std::move(done)}))
{
    std::weak_ptr<State> weak = m_state;
    m_state->ceiling = schedule(queue, limits.ceilingSeconds, [weak] {
        if (const auto alive = weak.lock())
            finish(*alive, std::nullopt);
    });
}

FocusedObjectSearch::~FocusedObjectSearch()
{
    // Late answers find the state gone; the ceiling is cancelled with it.
    m_state->finished = true;
    m_state->done = {};
}

void FocusedObjectSearch::start(const AccessibleObjectRef &desktop)
{
    readChildrenThen(m_state, desktop, visitApplication);
}

bool FocusedObjectSearch::isFinished() const
{
    return m_state->finished;
}

} // namespace ferrick::platform
