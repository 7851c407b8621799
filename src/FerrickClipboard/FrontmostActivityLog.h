#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace ferrick::clipboard {

/// Which applications came to the front between two clipboard changes.
struct FrontmostActivityLog {
    /// In front when the log was last consulted.
    std::optional<QString> anchor;
    /// Activated since, each once, in order of first activation.
    QStringList since;
    QSet<QString> seen;
    std::optional<QString> latest;
    bool hasRecorded = false;

    void record(const std::optional<QString> &bundleID);
    /// The anchor, then every application activated since (anchor not
    /// repeated); starts a new period whose anchor is the latest activation.
    QStringList consult();
};

} // namespace ferrick::clipboard
