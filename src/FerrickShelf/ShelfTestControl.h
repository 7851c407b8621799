#pragma once

#include "FerrickShelf/ShelfPDFTools.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

/// The shelf's test-control channel, its pure half: the fixed names, the
/// command parser (paths must lie inside a temporary folder), the lexical path
/// normaliser and the outcome snapshot.
namespace ferrick::shelf {
struct ShelfServiceSuppression;
}

namespace ferrick::shelf::ShelfTestControl {

inline const QString defaultsKey = QStringLiteral("FKTestShelfControl");
inline const QString feature = QStringLiteral("shelf");

struct Drop {
    QString path;
    friend bool operator==(const Drop &, const Drop &) = default;
};
struct Locate {
    QString path;
    friend bool operator==(const Locate &, const Locate &) = default;
};
struct FindImage {
    QString sha256;
    friend bool operator==(const FindImage &, const FindImage &) = default;
};
struct DragOut {
    QUuid uuid;
    friend bool operator==(const DragOut &, const DragOut &) = default;
};
struct Remove {
    QUuid uuid;
    friend bool operator==(const Remove &, const Remove &) = default;
};
struct SuppressService {
    bool on = false;
    friend bool operator==(const SuppressService &, const SuppressService &) = default;
};
struct SuppressDrop {
    bool on = false;
    friend bool operator==(const SuppressDrop &, const SuppressDrop &) = default;
};
struct SuppressDragOut {
    bool on = false;
    friend bool operator==(const SuppressDragOut &, const SuppressDragOut &) = default;
};
struct PdfActions {
    QUuid uuid;
    friend bool operator==(const PdfActions &, const PdfActions &) = default;
};
struct PdfRun {
    ShelfPDFAction action = ShelfPDFAction::Rotate;
    QUuid uuid;
    friend bool operator==(const PdfRun &, const PdfRun &) = default;
};
struct SuppressPDF {
    bool on = false;
    friend bool operator==(const SuppressPDF &, const SuppressPDF &) = default;
};
using Command = std::variant<Drop, Locate, FindImage, SuppressService, DragOut, Remove, SuppressDrop, SuppressDragOut,
                             PdfActions, PdfRun, SuppressPDF>;

/// The command of one notification; none when malformed or outside the temporary folders.
std::optional<Command> parse(const QMap<QString, QString> &userInfo);
/// "." and ".." resolved without touching the file system; "/private/…" read as "/…".
QString canonicalPath(const QString &path);
/// The canonical temporary folder of the system, then "/tmp".
QStringList temporaryRoots();
/// Strictly inside one of the roots.
bool isInsideATemporaryDirectory(const QString &canonical);

/// The outcome of one command, with the state read when it is written.
struct Outcome {
    QString command;
    std::optional<QUuid> uuid;
    bool ok = false;
    int itemCount = 0;
    qint64 providerBytes = 0;
    QString digest;
    bool dropSuppressed = false;
    bool dragOutSuppressed = false;
    double timestamp = 0;
    std::optional<QUuid> locatedUUID;
    /// Raw values of the PDF actions offered, in order.
    QStringList pdfActions;
    bool pdfRan = false;
    bool pdfSuppressed = false;
    /// The item count before a PDF run; none: the count now.
    std::optional<int> shelfCountBefore;
    QString resultPath;
    std::optional<QUuid> resultUUID;
    bool imageLocated = false;
    std::optional<QUuid> imageUUID;
    qint64 imageBytes = 0;
    bool copiedImagesEnabled = false;
    QString imageIntakeDecision;
    int imageIntakeCount = 0;
    QString imageCaptureOutcome;
    /// The services entry's record; none: its starting values.
    const ShelfServiceSuppression *service = nullptr;
};
QJsonObject outcomeJSON(const Outcome &outcome);

} // namespace ferrick::shelf::ShelfTestControl
