#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace ferrick::app {

/// Which of the optional safe-mode doors the installed bundle allows.
namespace SafeModeDoors {

struct Doors {
    /// Updates are possible: the bundle has a path and a usable update key.
    bool updates = false;
    /// The usable feedback address, trimmed.
    std::optional<QString> feedbackAddress;
    friend bool operator==(const Doors &, const Doors &) = default;
};

/// Updates when `bundlePath` is not empty and "SUPublicEDKey" is text that
/// decodes as strict Base64 to 32 bytes (not the placeholder); the feedback
/// address from "FKFeedbackEmail" when it is text and usable after trimming.
Doors resolve(const QString &bundlePath, const QVariantMap &infoDictionary);

/// Whether an update-signature public key is usable: not empty, not the
/// placeholder "REPLACE_WITH_SUPublicEDKey", strict Base64 of exactly 32 bytes.
bool isUsablePublicKey(const QString &key);

} // namespace SafeModeDoors

} // namespace ferrick::app
