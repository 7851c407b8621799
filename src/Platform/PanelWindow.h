#pragma once

#include "FerrickCoreTypes/Geometry.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QWidget;

namespace ferrick::platform {

/// One item of a drag's data: MIME type → bytes.
using DragItem = QMap<QString, QByteArray>;

/// The items of one dropped data set (an X11 drag carries one): one item per
/// local file of its URL list, in order; without local files, one item with
/// every format it offers (web addresses, images, text).
QList<DragItem> dragItemsOf(const QMimeData *mime);

/// One scroll-wheel sample over a panel (points; positive deltaY = content moves down).
struct ScrollSample {
    double deltaY = 0;
    bool isMomentumPhase = false;
    /// The desktop inverts deltas (natural scrolling).
    bool isDirectionInvertedFromDevice = false;
};

/// The left-button gesture events and the secondary press a panel reports.
enum class PanelMouseEventKind { LeftDown, LeftDragged, LeftUp, RightDown };

/// A borderless hub panel: a frameless tool window that shows without taking
/// focus, sits at a numeric level above ordinary windows and takes the keyboard
/// only when its owner allows it. Frames are in the hub's screen coordinates.
///
/// The keyboard policy is shared (not virtual): the panel may become the key
/// window only while `acceptsKeyboard()` is true, never becomes main, and turns
/// Escape into `onCancel` when one is set. Main thread only.
class PanelWindow
{
public:
    /// Escape's key code in the stored vocabulary.
    static constexpr int escapeKeyCode = 53;

    virtual ~PanelWindow() = default;
    PanelWindow(const PanelWindow &) = delete;
    PanelWindow &operator=(const PanelWindow &) = delete;

    // Keyboard policy.
    bool acceptsKeyboard() const { return m_acceptsKeyboard; }
    void setAcceptsKeyboard(bool accepts);
    bool canBecomeKey() const { return m_acceptsKeyboard; }
    bool canBecomeMain() const { return false; }
    /// Makes the panel the key window when it may; false when refused or failed.
    bool makeKeyWindow();
    /// Gives key status back to the previous window, if the panel has it.
    void resignKeyWindow();
    /// A key press reached the panel; returns true when it was consumed
    /// (Escape with an `onCancel`), false when it goes on to the content.
    bool handleKeyDown(int keyCode);
    /// The content passed a cancel up (Escape in a text field); true when consumed.
    bool cancelOperation();

    /// The window's opacity, 0 … 1 (1 at first). Without a compositor the
    /// window shows fully whatever it is set to.
    double alphaValue() const { return m_alphaValue; }
    void setAlphaValue(double alpha);

    // Window operations.
    virtual void setFrame(const core::Rect &frame, bool animate) = 0;
    virtual core::Rect frame() const = 0;
    /// Shows the panel above others without activating the application;
    /// while it is hidden beside a full-screen window it only remembers to
    /// show when that ends.
    void orderFrontRegardless();
    void orderOut();
    virtual bool isVisible() const = 0;
    virtual bool isKeyWindow() const = 0;
    /// The identity that LocalMouseEvent::window carries for this panel.
    virtual const void *windowId() const = 0;
    virtual void setLevel(int level) = 0;
    virtual int level() const = 0;
    /// The collection-behaviour value (81 hides beside full-screen windows, 337 does not).
    virtual void setCollectionBehavior(int behavior) = 0;
    virtual int collectionBehavior() const = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    /// Where the panel takes the pointer, in content coordinates (y down);
    /// none: everywhere. Elsewhere the pointer reaches what lies below, while
    /// the panel still draws there (a shadow around a card).
    virtual void setInputArea(std::optional<QRect> area) = 0;
    virtual void setTitle(const QString &title) = 0;
    /// Dark (true) or light window appearance.
    virtual void setDarkAppearance(bool dark) = 0;
    /// Installs the content widget (the panel owns it); null removes the content.
    virtual void setContentWidget(QWidget *content) = 0;
    virtual QWidget *contentWidget() const = 0;
    /// Whether a drop target covers the content (spring-loading overlay).
    virtual void setAcceptsDrops(bool accepts) = 0;

    // Full-screen windows of other applications on the panel's display.
    /// Hides the panel while `hidden` is true, whatever orderFrontRegardless
    /// asks meanwhile; released, it shows again when it was shown or asked to
    /// show in between, and stays hidden when it was ordered out.
    void setHiddenBesideFullScreen(bool hidden);
    bool isHiddenBesideFullScreen() const { return m_hiddenBesideFullScreen; }
    /// Keeps the panel above `window` (another application's full-screen
    /// window, by its platform id) while it shows; 0 stops. The live panel
    /// re-applies it after every show.
    void keepAbove(quint64 window);
    quint64 keptAbove() const { return m_keptAbove; }

    // Events, called on the main thread.
    std::function<void()> onCancel;
    /// A mouse button went down inside the panel; location in window points (top left).
    std::function<void(core::Point locationInWindow)> onMouseDown;
    std::function<void(const ScrollSample &)> onScroll;
    /// Left down, dragged (moves with the left button held) and up, and right
    /// down inside the panel; a drag that leaves the panel keeps reporting
    /// until the release.
    std::function<void(PanelMouseEventKind)> onMouseEvent;
    /// Whether the pointer is over the panel (enter true, leave false).
    std::function<void(bool inside)> onHoverChanged;
    /// The panel lost key status.
    std::function<void()> onResignKey;
    /// Drag destination: entered, left, ended, dropped. `onDragEntered` gets
    /// the drag's MIME types and answers whether the drag is taken (as a copy);
    /// a refused drag gets no further calls. A drag that leaves the panel is
    /// only exited: X11 tells a drop target nothing about a drag that ends
    /// elsewhere, so `onDragEnded` follows only a drop on the panel.
    std::function<bool(const QStringList &formats)> onDragEntered;
    std::function<void()> onDragExited;
    std::function<void()> onDragEnded;
    /// Returns whether the drop was taken.
    std::function<bool(const QList<DragItem> &)> onDrop;

protected:
    PanelWindow() = default;
    virtual bool platformMakeKey() = 0;
    virtual void platformResignKey() = 0;
    virtual void platformOrderFront() = 0;
    virtual void platformOrderOut() = 0;
    /// Stacks the panel above `window` (0: as it was before); nothing by default.
    virtual void platformKeepAbove(quint64) {}
    /// Applies an opacity already clamped to 0 … 1; nothing by default.
    virtual void platformSetAlpha(double) {}

private:
    bool m_acceptsKeyboard = false;
    double m_alphaValue = 1;
    bool m_ordered = false;
    bool m_hiddenBesideFullScreen = false;
    quint64 m_keptAbove = 0;
};

/// Builds panels; the live factory makes Qt windows, tests a fake.
class PanelWindowFactory
{
public:
    virtual ~PanelWindowFactory() = default;
    virtual std::unique_ptr<PanelWindow> create(const core::Rect &contentRect) = 0;
};

} // namespace ferrick::platform
