#pragma once

#include "Platform/Pasteboard.h"

#include <QByteArray>

#include <memory>

namespace ferrick::platform {

/// The X11 CLIPBOARD selection.
///
/// Three parts, each X thread on its own connection with its own error trap:
/// - the owner thread watches CLIPBOARD through XFixes (a new owner that is not
///   Ondrel and not the clipboard manager keeping a quitting application's
///   copy counts as one change) and serves Ondrel's own content for CLIPBOARD
///   and PRIMARY, large content through INCR;
/// - the reader thread runs one read at a time for the calling queue: TARGETS
///   or one target, with a deadline, the INCR protocol and the byte cap checked
///   before each piece is fetched. A read that times out or goes over the cap
///   abandons its window, so the owner's late data lands nowhere;
/// - the calling thread only waits for its answer.
/// Both threads are stopped and joined by the destructor.
class X11Pasteboard final : public Pasteboard
{
public:
    /// `displayName` empty: $DISPLAY.
    explicit X11Pasteboard(const QByteArray &displayName = {});
    ~X11Pasteboard() override;

    /// Whether the display was reachable and XFixes present (without it the
    /// change count never moves and reads fail).
    bool isAvailable() const;

    qint64 changeCount() const override;
    qint64 ownerProcessId() const override;
    PasteboardTypesRead readTypes(Deadline deadline) override;
    PasteboardRead readData(const QString &type, Deadline deadline, qint64 maxBytes) override;
    qint64 write(std::vector<PasteboardRepresentation> item) override;

    /// Targets a read never asks an owner for: asking for DELETE makes the
    /// owner erase its selection, MULTIPLE and INSERT_* make it change
    /// properties, SAVE_TARGETS hands the content to a clipboard manager.
    static bool isForbiddenTarget(const QString &type);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ferrick::platform
