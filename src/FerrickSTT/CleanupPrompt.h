#pragma once

#include <QString>

#include <optional>

namespace ferrick::stt {

/// The instructions given to the clean-up model: "cleanup-prompt.txt" in the
/// speech module's resource folder.
namespace CleanupPrompt {

/// Read once per process on first use; none when the file is missing,
/// unreadable or blank.
const std::optional<QString> &text();

/// The trimmed text of "cleanup-prompt.txt" in `resourceFolder`; none when it
/// is missing, not a regular file, unreadable or blank.
std::optional<QString> load(const QString &resourceFolder);

} // namespace CleanupPrompt

} // namespace ferrick::stt
