#pragma once

#include "FerrickShelf/ShelfItem.h"
#include "FerrickShelf/ShelfItemAction.h"

#include "FerrickCoreTypes/Signal.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QMimeData;
class QVBoxLayout;
class QVariantAnimation;

namespace ferrick::design {
class DSStaggeredEntrance;
}

namespace ferrick::shelf {

class ShelfController;
class ShelfPDFCoordinator;

/// What the Shelf tab asks of the application.
struct ShelfTabServices {
    /// Runs a quick action on a file item.
    std::function<void(const ShelfItem &, ShelfItemAction)> runAction;
    /// Whether a transcription can be offered for the item now (absent: never).
    std::function<bool(const ShelfItem &)> canTranscribe;
    /// "Transcribing…" while the item is being transcribed (absent: never).
    std::function<bool(const QUuid &)> isTranscribing;
    /// The private copy a file drag hands out; none when it cannot be made.
    /// Used only where `startCopy` is absent (it copies in place).
    std::function<std::optional<QString>(const QString &path)> materialize;
    /// A file's bytes are handed to a receiver in memory, under the file's
    /// own type, only up to this size; larger files go by their path only.
    static constexpr qint64 dragBytesLimit = 26214400;
    /// Starts the private copy a file drag hands out without waiting on the
    /// disk: `locate` runs on a worker (it may search for a moved file), and
    /// the copy is made there; `finished` runs later on the main thread with
    /// the copy's path once it is whole (none when the file is gone or the
    /// copy failed), a fresher bookmark when the old one was stale and, when
    /// `withBytes` asked for them, the copy's bytes read there (none when it
    /// is not a file of at most dragBytesLimit bytes). False when no copy
    /// can start (at a quit).
    using CopyFinished = std::function<void(std::optional<QString> copy, std::optional<QByteArray> refreshed,
                                            std::optional<QByteArray> bytes)>;
    std::function<bool(std::function<std::optional<ResolvedFile>()> locate, bool withBytes, CopyFinished finished)>
        startCopy;
    /// Runs `locate` on a worker (it may search for a moved file) and `found`
    /// with its answer on the main thread. The tab asks it for its file rows
    /// whenever it shows (and for rows added while it shows), so a moved
    /// file's bookmark is fresh and the file's size known before a drag
    /// starts; absent: nothing is looked for ahead.
    std::function<void(std::function<std::optional<ResolvedFile>()> locate,
                       std::function<void(std::optional<ResolvedFile>)> found)>
        locateInBackground;
    /// Tells of changes of the transcription's state (absent: none).
    std::function<core::Subscription(std::function<void()>)> observeTranscription;
    /// Runs the PDF actions; absent: rows offer none.
    ShelfPDFCoordinator *pdf = nullptr;
    /// Whether motion is reduced (rows and the drop look change at once); empty: it is not.
    std::function<bool()> reducesMotion;
};

/// The Shelf tab: the items newest first, drops of files, texts and images
/// anywhere over it, Clear, and the note that the shelf empties at quit. Each
/// row shows the item's tile, name and kind, its actions (menu button and
/// right-click menu), a remove button, and drags out as a copy. Main thread only.
class ShelfTab final : public QWidget
{
public:
    ShelfTab(ShelfController &controller, ShelfTabServices services, QWidget *parent = nullptr);
    ~ShelfTab() override;

    bool isHovering() const { return m_hovering; }
    /// The drop look easing towards a drag over the tab (0 rest, 1 hovered; for tests).
    QVariantAnimation *hoverMotion() const { return m_hoverMotion; }
    /// The rows' entrance when the tab first shows (for tests).
    design::DSStaggeredEntrance *entrance() const { return m_entrance; }
    /// The row widgets, top first (for tests).
    QList<QWidget *> rows() const;
    /// The labels of a row's menu entries, menu-button order (for tests).
    QStringList menuEntries(const QUuid &id) const;
    /// The row's kind or busy label (for tests).
    QString kindLabel(const QUuid &id) const;
    /// Chooses a menu entry of a row by its label, as a click would (for tests).
    bool chooseMenuEntry(const QUuid &id, const QString &label);
    /// The rectangle whose inside the drop zone's outline follows (for tests).
    QRectF zoneRect() const;
    /// Starts the drag-out of the row's item as a drag would; returns the data
    /// offered (for tests), without running a drag loop.
    QMimeData *dragOutData(const QUuid &id);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    class Row;
    /// Asks the worker to find the files of `items` (see locateInBackground).
    void locateFiles(const std::vector<ShelfItem> &items);
    void rebuild();
    /// The item with this id as the shelf holds it now; null once it is gone.
    const ShelfItem *itemOnShelf(const QUuid &id) const;
    void setHovering(bool hovering);
    bool reducesMotion() const;
    void startDragOut(Row *row);
    struct DragOutState {
        bool running = false;
        bool fetched = false;
        bool reported = false;
    };
    QMimeData *makeDragData(const ShelfItem &item, Row *row, std::shared_ptr<DragOutState> state);

    ShelfController &m_controller;
    ShelfTabServices m_services;
    bool m_hovering = false;
    bool m_appeared = false;
    QVariantAnimation *m_hoverMotion = nullptr;
    design::DSStaggeredEntrance *m_entrance = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_zone = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QWidget *m_listHeader = nullptr;
    QAbstractButton *m_clear = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<Row *> m_rows;
    /// The size of each file item's file as the worker last saw it (files
    /// only, folders have none): whether a drag offers its bytes in memory
    /// is decided from it, with no look at the disk when the drag starts.
    QHash<QUuid, qint64> m_fileSizes;
    /// File items asked about since the tab last showed.
    QSet<QUuid> m_located;
    core::Subscription m_itemsSubscription;
    core::Subscription m_transcriptionSubscription;
    core::Subscription m_pdfSubscription;
    std::shared_ptr<ShelfTab *> m_self;
};

} // namespace ferrick::shelf
