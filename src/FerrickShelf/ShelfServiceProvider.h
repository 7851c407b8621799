#pragma once

#include "FerrickShelf/ShelfDrop.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace ferrick::shelf {

/// The switch that makes the services entry refuse, and what its last call
/// saw and did; shared by the shell, the provider and the test channel.
struct ShelfServiceSuppression {
    bool isOn = false;
    int calls = 0;
    int hits = 0;
    /// "suppressed", "no-files", "received" or "receive-false".
    QString lastOutcome = QStringLiteral("no-files");
    int lastURLCount = 0;
    QStringList lastTypes;
    QString lastPasteboardName;
    int lastItemCount = 0;
    /// "readObjects" (file URLs), "fileURLString" (file URLs as text), "filenames" (paths as text) or "none".
    QString lastReadPath = QStringLiteral("none");
    bool lastReceived = false;
    int lastShelfDelta = 0;
    std::optional<double> lastCallAt;
    std::optional<double> installedAt;
};

/// The services entry: takes what another program hands over (items of MIME
/// type → bytes), finds the files in it and passes them on as file items; a
/// refusal is a short sentence for the person. Main thread only.
class ShelfServiceProvider final
{
public:
    static inline const QString suppressedText = QStringLiteral("Adding to the shelf is currently unavailable");
    static inline const QString noFilesText = QStringLiteral("Nothing on the pasteboard can be added to the shelf");
    static inline const QString notAddedText = QStringLiteral("The files could not be added to the shelf");

    ShelfServiceProvider(std::function<bool(const QList<ShelfPasteboardItem> &)> receive,
                         std::function<bool()> isSuppressed, ShelfServiceSuppression &suppression,
                         std::function<double()> now);

    /// The refusal, or none when the shelf took the files.
    std::optional<QString> addToShelf(const QList<ShelfPasteboardItem> &items, const QString &pasteboardName);

private:
    std::function<bool(const QList<ShelfPasteboardItem> &)> m_receive;
    std::function<bool()> m_isSuppressed;
    ShelfServiceSuppression &m_suppression;
    std::function<double()> m_now;
};

} // namespace ferrick::shelf
