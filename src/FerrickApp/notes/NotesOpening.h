#pragma once

#include <QString>

#include <exception>

namespace ferrick::app {

/// Where opening notes.db stands while Notes are not open, and what the Notes
/// tab says about it: what stops it and what the person can do.
struct NotesOpening {
    enum class Stage {
        /// The first try is under way.
        Opening,
        /// Another program holds notes.db; tried again every second.
        Busy,
        /// notes.db refused for another reason; tried again after a pause.
        Failed,
    };
    Stage stage = Stage::Opening;
    QString title;
    QString detail;

    static NotesOpening opening();
    /// What `failure` (thrown while opening notes.db in `folder`) stops, and
    /// what to do: a damaged file names the damage and how to start afresh,
    /// since no restart mends it.
    static NotesOpening failed(const std::exception_ptr &failure, const QString &folder);

    friend bool operator==(const NotesOpening &, const NotesOpening &) = default;
};

} // namespace ferrick::app
