/*
 * Chooses the icon for a window's process without making the caller wait. image() answers from the
 * cache or with a fallback, and on a process's first request starts a read of the window's own
 * icon; the answer replaces the cached fallback and fires `changed`, after which a new call to
 * image() returns it. The start time in the key separates two processes that used the same id one
 * after the other.
 */
#include "FerrickDock/SwitcherAppIcon.h"

#include "FerrickDesign/DSSymbolCatalogue.h"
#include "Platform/ProcessStartTime.h"

#include <QFileInfo>
#include <QIcon>
#include <QPainter>

namespace ferrick::dock {

SwitcherAppIcon::SwitcherAppIcon(Sources sources)
    : m_sources(std::move(sources))
{
}

SwitcherAppIcon::~SwitcherAppIcon() = default;

QImage SwitcherAppIcon::generic(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol fills the middle 80 percent: at side 64 it is a 51.2 square with a margin of 6.4.
    design::DSSymbolCatalogue::paint(painter, QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8),
                                     QStringLiteral("app.dashed"), QColor(0x8E, 0x8E, 0x93));
    return image;
}

QImage SwitcherAppIcon::themeIcon(const QString &nameOrPath, int side)
{
    if (nameOrPath.isEmpty())
        return {};
    const QIcon icon = QFileInfo(nameOrPath).isAbsolute() ? QIcon(nameOrPath) : QIcon::fromTheme(nameOrPath);
    if (icon.isNull())
        return {};
    // The picture can be smaller than `side`, since QIcon does not enlarge what it has.
    return icon.pixmap(side, side).toImage();
}

std::optional<qint64> SwitcherAppIcon::liveProcessStartTime(std::int32_t pid)
{
    const std::optional<quint64> start = platform::processStartTime(pid);
    return start ? std::optional(qint64(*start)) : std::nullopt;
}

// Tries the desktop entry's icon, and falls to the generic symbol when the id, the entry's icon
// value or the image itself is missing.
QImage SwitcherAppIcon::fallback(const SwitcherWindow &window)
{
    if (window.bundleID && !window.bundleID->isEmpty() && m_sources.entryIcon) {
        if (const std::optional<QString> name = m_sources.entryIcon(*window.bundleID)) {
            const QImage image = themeIcon(*name, side);
            if (!image.isNull())
                return image;
        }
    }
    // Drawn on first use and then shared; copying a QImage shares its pixels.
    static const QImage genericIcon = generic(side);
    return genericIcon;
}

QImage SwitcherAppIcon::image(const SwitcherWindow &window)
{
    // Asked on every call, cached or not, because the key cannot be formed without it.
    const std::optional<qint64> start =
        m_sources.processStartTime ? m_sources.processStartTime(window.ownerPID) : std::nullopt;
    // A process that is gone, or no process at all, is not kept: its id may
    // come back for another program.
    if (window.ownerPID <= 0 || !start)
        return fallback(window);
    const Key key{window.ownerPID, *start};
    // A hit may still be the fallback, either while the read runs or because the window had no
    // icon. No further read starts for that process, so the first window asked about decides its
    // icon.
    if (const auto found = m_cache.find(key); found != m_cache.end())
        return found->second;
    QImage image = fallback(window);
    // Stored before the read starts: an answer arriving within the call would otherwise be
    // overwritten by the fallback.
    m_cache[key] = image;
    if (m_sources.windowIcon && m_reading.insert(key).second) {
        m_sources.windowIcon(window.windowID, side,
                             [this, alive = std::weak_ptr<int>(m_alive), key](std::optional<QImage> icon) {
                                 if (!alive.lock())
                                     return;
                                 m_reading.erase(key);
                                 if (!icon || icon->isNull())
                                     return;
                                 // Replaced before the signal, so that a listener calling image()
                                 // at once gets the new icon.
                                 m_cache[key] = *icon;
                                 changed.emit();
                             });
    }
    return image;
}

} // namespace ferrick::dock
