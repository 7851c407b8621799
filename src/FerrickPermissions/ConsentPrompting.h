#pragma once

#include "FerrickPermissions/PermissionKind.h"

#include <functional>

namespace ferrick::permissions {

/// How the person answered Ondrel's permission dialog.
enum class ConsentPromptAnswer {
    Allow,
    Deny,
    Dismissed, ///< closed without answering, or no dialog could be shown
};

/// Ondrel's own permission dialog: the stand-in for the system's prompt.
class ConsentPrompting
{
public:
    virtual ~ConsentPrompting() = default;
    /// Shows the question for `kind`; `answer` runs exactly once on the main
    /// thread (at once with Dismissed when no dialog can be shown). Showing
    /// never blocks: the dialog is an ordinary window, not a nested loop.
    virtual void ask(PermissionKind kind, std::function<void(ConsentPromptAnswer)> answer) = 0;
};

} // namespace ferrick::permissions
