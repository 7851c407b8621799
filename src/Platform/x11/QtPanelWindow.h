#pragma once

#include "Platform/NaturalScrolling.h"
#include "Platform/PanelWindow.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QWidget;

namespace ferrick::platform {

/// The live panel: a frameless, translucent Qt tool window that stays on top,
/// shows without activating and accepts keyboard focus only while its owner
/// allows it (the X11 input hint is flipped and the window manager asked to
/// activate it). Input pass-through uses the window's transparent-for-input
/// flag. Frames are converted from the hub's coordinates with the primary
/// screen's Qt geometry. Main thread only; the window ends with this object.
class QtPanelWindow final : public PanelWindow
{
public:
    explicit QtPanelWindow(std::function<core::Rect()> primaryQtGeometry);
    ~QtPanelWindow() override;

    void setFrame(const core::Rect &frame, bool animate) override;
    core::Rect frame() const override { return m_frame; }
    bool isVisible() const override;
    bool isKeyWindow() const override;
    const void *windowId() const override;
    void setLevel(int level) override;
    int level() const override { return m_level; }
    void setCollectionBehavior(int behavior) override { m_behavior = behavior; }
    int collectionBehavior() const override { return m_behavior; }
    void setIgnoresMouseEvents(bool ignores) override;
    void setInputArea(std::optional<QRect> area) override;
    void setTitle(const QString &title) override;
    /// The toolkit's own drawing in the panel and in the pop-ups it opens
    /// (menus, lists, tips, scroll bars) takes that appearance.
    void setDarkAppearance(bool dark) override;
    void setContentWidget(QWidget *content) override;
    QWidget *contentWidget() const override;
    void setAcceptsDrops(bool accepts) override;

    /// Where a scroll sample's direction is read (Qt's X11 backend never marks
    /// a wheel event inverted); null: as Qt reports it.
    void setNaturalScrolling(std::shared_ptr<NaturalScrollingReading> reading) { m_naturalScrolling = std::move(reading); }

    /// The top-level widget (tests grab it; the benchmark watches its paints).
    QWidget *widget() const;

    /// An animated frame change moves like a critically damped spring of
    /// 0.3 s response, settled (to within 0.1 %) after this time.
    static constexpr int frameAnimationMs = 440;
    /// The spring's progress at `t` in 0…1 of `frameAnimationMs`; 0 at the
    /// start, exactly 1 at the end.
    static double springProgress(double t);
    /// The running or last frame animation, null before the first one (tests
    /// drive it with setCurrentTime).
    QPropertyAnimation *frameAnimation() const { return m_frameAnimation; }
    /// Whether a newly shown panel is kept transparent until its first frame is drawn.
    bool isAwaitingFirstFrame() const { return m_awaitingFirstFrame; }
    /// The longest a shown panel stays transparent waiting for its first exposure.
    static constexpr int firstFrameWaitMs = 250;
    /// Whether a shown panel is still arriving: waiting for its first frame or
    /// moving to a new frame.
    bool isArriving() const;
    /// Whether any panel of the process is arriving.
    static bool anyArriving();

protected:
    bool platformMakeKey() override;
    void platformResignKey() override;
    void platformSetAlpha(double alpha) override;
    void platformOrderFront() override;
    void platformOrderOut() override;
    /// X11: the panel becomes transient for the full-screen window, which is
    /// what lets window managers stack it above a window in full-screen mode
    /// (a keep-above state does not); 0 puts back the transient-for Qt set.
    void platformKeepAbove(quint64 window) override;

private:
    class Widget;
    std::unique_ptr<Widget> m_widget;
    std::function<core::Rect()> m_primaryQtGeometry;
    std::shared_ptr<NaturalScrollingReading> m_naturalScrolling;
    QPropertyAnimation *m_frameAnimation = nullptr;
    core::Rect m_frame;
    int m_level = 0;
    int m_behavior = 0;
    double m_alpha = 1;
    bool m_awaitingFirstFrame = false;
    void revealFirstFrame();
    /// WM_TRANSIENT_FOR as Qt left it, while the panel is kept above another window.
    std::optional<unsigned long> m_ownTransientFor;
    /// What setInputArea() last asked for.
    std::optional<QRect> m_inputArea;
    /// Changes one of the window's flags, then puts the panel's input area back.
    void setWindowFlag(Qt::WindowType flag, bool on);
    void applyInputArea();
};

/// Builds QtPanelWindows.
class QtPanelWindowFactory final : public PanelWindowFactory
{
public:
    /// Every panel reads its scroll direction from `naturalScrolling`.
    explicit QtPanelWindowFactory(std::function<core::Rect()> primaryQtGeometry,
                                  std::shared_ptr<NaturalScrollingReading> naturalScrolling = nullptr)
        : m_primaryQtGeometry(std::move(primaryQtGeometry))
        , m_naturalScrolling(std::move(naturalScrolling))
    {
    }
    std::unique_ptr<PanelWindow> create(const core::Rect &contentRect) override;

private:
    std::function<core::Rect()> m_primaryQtGeometry;
    std::shared_ptr<NaturalScrollingReading> m_naturalScrolling;
};

} // namespace ferrick::platform
