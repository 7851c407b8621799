#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ferrick::shelf {

class ShelfController;

/// Puts images copied in other programs onto the shelf as PNG while the shelf
/// module runs and its setting is on; skips Ondrel's own copies, undecodable
/// data and a repeat of the image taken last. Main thread only.
class CopiedImageShelfIntake final
{
public:
    CopiedImageShelfIntake(ShelfController &controller, std::optional<QString> ownBundleID);

    void start() { m_moduleStarted = true; }
    void stop() { m_moduleStarted = false; }
    bool isStarted() const { return m_moduleStarted; }

    /// One image the clipboard history just stored.
    void receive(const QByteArray &data, const std::optional<QString> &sourceBundleID);

    /// "module-off", "toggle-off", "own-app", "undecodable", "duplicate" or "added"; "" before any.
    const QString &lastDecision() const { return m_lastDecision; }
    int acceptedCount() const { return m_acceptedCount; }

private:
    ShelfController &m_controller;
    std::optional<QString> m_ownBundleID;
    bool m_moduleStarted = false;
    std::optional<QByteArray> m_lastAcceptedHash;
    QString m_lastDecision;
    int m_acceptedCount = 0;
};

} // namespace ferrick::shelf
