#pragma once

#include "Platform/NearbySender.h"

#include <QStringList>

namespace ferrick::platform {

/// Sends files over Bluetooth through the desktop's `bluetooth-sendto`,
/// found on the search path at each send (so one installed while Ondrel runs
/// counts), given the file's absolute path as its one argument (no shell) and
/// started detached.
class BluetoothSendtoSender final : public NearbySender
{
public:
    /// `searchPaths` empty: the PATH of the process.
    explicit BluetoothSendtoSender(QStringList searchPaths = {},
                                   QString programName = QStringLiteral("bluetooth-sendto"));

    bool send(const QString &path) override;

    /// The sender's full path, or empty when there is none.
    QString program() const;

private:
    QStringList m_searchPaths;
    QString m_programName;
};

} // namespace ferrick::platform
