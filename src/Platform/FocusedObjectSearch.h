#pragma once

#include "Platform/AccessibleTreeReader.h"

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {

class MainQueue;

/// Finds the object that has the keyboard focus right now, for when no focus
/// event has said so yet (the field was focused before anyone listened).
/// From the desktop's root it reads the applications, their top-level
/// windows and the windows' states; below each active window it looks, breadth
/// first, for the object whose state has FOCUSED. Every read is asynchronous
/// with its own deadline, the walk is bounded in depth and in the number of
/// objects it reads, and the whole search by a ceiling. Main thread.
class FocusedObjectSearch final
{
public:
    struct Limits {
        /// Levels below an active window that are searched.
        int maxDepth = 12;
        /// Objects read in all (applications and windows included).
        int maxObjects = 500;
        /// Deadline of each read.
        double readTimeoutSeconds = 0.5;
        /// The whole search gives up after this. Generous: the search runs in
        /// the background, and this timer also counts the time the main thread
        /// was busy elsewhere (as it is while Ondrel starts).
        double ceilingSeconds = 5.0;
    };

    /// The focused object, or none when nothing focused was found in bounds
    /// and in time.
    using Done = std::function<void(std::optional<AccessibleObjectRef>)>;

    // AT-SPI state bits (AtspiStateType).
    static constexpr quint64 stateActive = 1ull << 1;
    static constexpr quint64 stateFocused = 1ull << 12;

    /// `done` runs once, on the main thread; destroying the search before
    /// that means it never runs.
    FocusedObjectSearch(AccessibleTreeReader &reader, MainQueue &queue, Limits limits, Done done);
    ~FocusedObjectSearch();
    FocusedObjectSearch(const FocusedObjectSearch &) = delete;
    FocusedObjectSearch &operator=(const FocusedObjectSearch &) = delete;

    /// Starts from the desktop's root object (its children are the applications).
    void start(const AccessibleObjectRef &desktop);
    bool isFinished() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace ferrick::platform
