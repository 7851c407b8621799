#pragma once

#include "FerrickShelf/ShelfItem.h"

#include "FerrickCoreTypes/Signal.h"

#include <functional>
#include <vector>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::shelf {

/// The bounded list of shelf items: newest first, at most `maxItems`, no item
/// holding more than `maxInlineBytes` in memory.
struct ShelfStore {
    std::vector<ShelfItem> items;
    int maxItems = 0;
    qint64 maxInlineBytes = 0;

    ShelfStore(int maxItems, qint64 maxInlineBytes)
        : maxItems(maxItems)
        , maxInlineBytes(maxInlineBytes)
    {
    }
    friend bool operator==(const ShelfStore &, const ShelfStore &) = default;

    int count() const { return int(items.size()); }
    /// Puts the item first and drops the oldest beyond `maxItems`; false (and
    /// nothing changed) when the item holds more than `maxInlineBytes`.
    bool add(ShelfItem item);
    void remove(const QUuid &id);
    void clear() { items.clear(); }
    void updateBookmark(const QUuid &id, const QByteArray &bookmark);
};

/// The one shelf of the process and its three settings. Nothing of the shelf
/// is saved: it is empty at every launch. Main thread only.
class ShelfController final
{
public:
    static constexpr int defaultMaxItems = 50;
    static constexpr qint64 defaultMaxInlineBytes = 26214400;
    static QString removeAfterDragOutKey() { return QStringLiteral("ferrick.shelf.removeAfterDragOut"); }
    static QString putCopiedImagesKey() { return QStringLiteral("ferrick.shelf.putCopiedImages"); }
    static QString hangScreenshotsKey() { return QStringLiteral("ferrick.shelf.hangScreenshots"); }

    ShelfController(std::function<double()> now, int maxItems, qint64 maxInlineBytes,
                    platform::DefaultsStore &defaults);
    ShelfController(const ShelfController &) = delete;
    ShelfController &operator=(const ShelfController &) = delete;

    const std::vector<ShelfItem> &items() const { return m_store.items; }
    int count() const { return m_store.count(); }
    int freeSlots() const { return std::max(0, m_store.maxItems - m_store.count()); }
    /// Successful adds since launch.
    int changeVersion() const { return m_changeVersion; }

    /// Adds an item made now with a fresh id (and a bookmark for a file); true when the shelf took it.
    bool add(ShelfItemKind kind);
    void remove(const QUuid &id);
    void clear();
    void refreshBookmark(const QUuid &id, const QByteArray &bookmark);
    /// A drag out of the shelf ended: removes the item after a success when removal is on.
    void handleDragOutOutcome(const QUuid &id, bool succeeded);

    bool removeAfterDragOut() const { return m_removeAfterDragOut; }
    bool putCopiedImages() const { return m_putCopiedImages; }
    bool hangsScreenshots() const { return m_hangsScreenshots; }
    void setRemoveAfterDragOut(bool on);
    void setPutCopiedImages(bool on);
    void setHangsScreenshots(bool on);

    /// After every add attempt, remove, clear and bookmark refresh.
    [[nodiscard]] core::Subscription observeItems(std::function<void()> handler)
    {
        return m_itemsChanged.connect(std::move(handler));
    }
    /// After a real change of one of the settings.
    [[nodiscard]] core::Subscription observeSettings(std::function<void()> handler)
    {
        return m_settingsChanged.connect(std::move(handler));
    }
    /// Called with the new value after setHangsScreenshots changed it.
    std::function<void(bool)> onHangsScreenshotsChange;

private:
    bool setSetting(bool &field, const QString &key, bool on);

    ShelfStore m_store;
    std::function<double()> m_now;
    platform::DefaultsStore &m_defaults;
    bool m_removeAfterDragOut = false;
    bool m_putCopiedImages = false;
    bool m_hangsScreenshots = false;
    int m_changeVersion = 0;
    core::Signal<> m_itemsChanged;
    core::Signal<> m_settingsChanged;
};

} // namespace ferrick::shelf
