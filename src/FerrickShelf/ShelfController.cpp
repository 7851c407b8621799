/*
 * Keeps a bounded list of items in memory, newest first, together with three stored switches, and
 * tells observers when either changes. A new item gets its id, time and, for a file, bookmark in
 * the controller; the store then checks its size and trims the list. The list signal fires after
 * each list operation, even one that altered nothing, while the settings signal needs a real
 * change and comes after the new value is stored.
 */
#include "FerrickShelf/ShelfController.h"

#include "Platform/DefaultsStore.h"

#include <algorithm>

namespace ferrick::shelf {

bool ShelfStore::add(ShelfItem item)
{
    if (item.inlineByteSize() > maxInlineBytes)
        return false;
    // Inserting in front makes the resize below cut the oldest: with a limit of 50 and 50 items
    // held, the new one takes index 0 and the last one falls off.
    items.insert(items.begin(), std::move(item));
    if (int(items.size()) > maxItems)
        items.resize(std::size_t(std::max(0, maxItems)));
    return true;
}

void ShelfStore::remove(const QUuid &id)
{
    std::erase_if(items, [&](const ShelfItem &item) { return item.id == id; });
}

void ShelfStore::updateBookmark(const QUuid &id, const QByteArray &bookmark)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const ShelfItem &item) { return item.id == id; });
    if (it != items.end())
        it->fileBookmark = bookmark;
}

ShelfController::ShelfController(std::function<double()> now, int maxItems, qint64 maxInlineBytes,
                                 platform::DefaultsStore &defaults)
    : m_store(maxItems, maxInlineBytes)
    , m_now(std::move(now))
    , m_defaults(defaults)
    , m_removeAfterDragOut(defaults.boolValue(removeAfterDragOutKey()).value_or(false))
    , m_putCopiedImages(defaults.boolValue(putCopiedImagesKey()).value_or(false))
    , m_hangsScreenshots(defaults.boolValue(hangScreenshotsKey()).value_or(false))
{
}

bool ShelfController::add(ShelfItemKind kind)
{
    std::optional<QByteArray> bookmark;
    // The path has to be read here, because the statement that builds the item moves the kind
    // away.
    if (const auto *file = std::get_if<ShelfFile>(&kind))
        bookmark = ShelfFileLocator::bookmark(file->path);
    const bool taken = m_store.add(ShelfItem{QUuid::createUuid(), std::move(kind), m_now(), std::move(bookmark)});
    if (taken)
        ++m_changeVersion;
    m_itemsChanged.emit();
    return taken;
}

void ShelfController::remove(const QUuid &id)
{
    m_store.remove(id);
    m_itemsChanged.emit();
}

void ShelfController::clear()
{
    m_store.clear();
    m_itemsChanged.emit();
}

void ShelfController::refreshBookmark(const QUuid &id, const QByteArray &bookmark)
{
    m_store.updateBookmark(id, bookmark);
    m_itemsChanged.emit();
}

void ShelfController::handleDragOutOutcome(const QUuid &id, bool succeeded)
{
    if (succeeded && m_removeAfterDragOut)
        remove(id);
}

bool ShelfController::setSetting(bool &field, const QString &key, bool on)
{
    // Setting the value already held writes nothing and, through the false result, emits nothing.
    if (field == on)
        return false;
    field = on;
    m_defaults.setValue(key, on);
    return true;
}

void ShelfController::setRemoveAfterDragOut(bool on)
{
    if (setSetting(m_removeAfterDragOut, removeAfterDragOutKey(), on))
        m_settingsChanged.emit();
}

void ShelfController::setPutCopiedImages(bool on)
{
    if (setSetting(m_putCopiedImages, putCopiedImagesKey(), on))
        m_settingsChanged.emit();
}

void ShelfController::setHangsScreenshots(bool on)
{
    if (!setSetting(m_hangsScreenshots, hangScreenshotsKey(), on))
        return;
    // Runs before the settings observers; the field and the store already hold the new value. The
    // check is needed because calling an empty std::function throws.
    if (onHangsScreenshotsChange)
        onHangsScreenshotsChange(on);
    m_settingsChanged.emit();
}

} // namespace ferrick::shelf
