#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickDesign/DSPressableButton.h"

#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class QVariantAnimation;

namespace ferrick::media {
class MediaController;
struct TrackInfo;
} // namespace ferrick::media

namespace ferrick::app {

class MediaArtworkView;
class MediaLineLabel;
class MediaPlayButton;
class MediaProgressBar;
class MediaSkipButton;

/// The hub's Media tab: the artwork, title and "artist · album" of what plays,
/// a bar that seeks on a click or drag, previous / play-pause / next, and a
/// menu of playback speeds and "Open <player>"; "Nothing playing" without a
/// track. Its clock ticks once a second (the shown position and the seek
/// confirmation follow it). Player texts are shown as plain text. Main thread.
class MediaTab final : public QWidget
{
    Q_OBJECT
public:
    struct Inputs {
        media::MediaController *controller = nullptr;
        /// The current time, seconds since 1970.
        std::function<double()> now;
        /// The name people know the player by (its desktop entry's name), else the id.
        std::function<QString(const QString &identifier)> sourceName;
        /// Brings the player's window forward.
        std::function<void()> raiseSource;
        /// Adds the output-device entries ("Play through") to the options menu;
        /// empty: there is no such entry yet.
        std::function<void(QMenu &)> addPlayThrough;
        /// Whether motion is reduced (the bar then jumps); empty: it is not.
        std::function<bool()> reducesMotion;
    };

    explicit MediaTab(Inputs inputs, QWidget *parent = nullptr);
    ~MediaTab() override;

    /// The options menu as it stands now (also the transport row's context menu).
    void fillOptionsMenu(QMenu &menu);
    /// One tick of the clock, at `now` (seconds since 1970).
    void tick(double now);
    MediaProgressBar *progressBar() const { return m_bar; }
    MediaSkipButton *previousButton() const { return m_previous; }
    MediaSkipButton *nextButton() const { return m_next; }
    MediaPlayButton *playPauseButton() const { return m_playPause; }
    /// What a person sees, for the test channel: the texts, the artwork's middle
    /// pixel, and each control's state and place on the screen.
    QJsonObject describe() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void applyShadows();
    void refreshProgress();

    Inputs m_inputs;
    double m_nowTick = 0;
    core::Subscription m_currentWatch;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_playing = nullptr;
    MediaArtworkView *m_artwork = nullptr;
    QWidget *m_titleBlock = nullptr;
    MediaLineLabel *m_title = nullptr;
    MediaLineLabel *m_subtitle = nullptr;
    MediaProgressBar *m_bar = nullptr;
    MediaLineLabel *m_elapsed = nullptr;
    MediaLineLabel *m_total = nullptr;
    MediaSkipButton *m_previous = nullptr;
    MediaPlayButton *m_playPause = nullptr;
    MediaSkipButton *m_next = nullptr;
    QWidget *m_more = nullptr;
    QTimer *m_ticker = nullptr;
};

/// A skip button (previous, next): the symbol in the secondary text colour;
/// while the pointer is over an enabled button it grows to 1.12 and turns to
/// the text colour, eased out over 0.15 s both ways. Disabled, it stands at
/// 0.35 opacity without hover. The kit's press feedback sits on top.
class MediaSkipButton final : public design::DSPressableButton
{
    Q_OBJECT
public:
    static constexpr double hoverScale = 1.12;
    static constexpr int hoverMs = 150;
    static constexpr double disabledOpacity = 0.35;

    MediaSkipButton(QString symbol, int size, std::function<bool()> reducesMotion);

    /// 0 at rest … 1 hovered, as drawn now.
    double hoverProgress() const;
    QVariantAnimation *hoverAnimation() const { return m_hover; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followHover();
    void paintFace(QPainter &painter, const QRectF &rect, const design::DesignEnvironment &env) const;

    QString m_symbol;
    int m_size;
    QVariantAnimation *m_hover;
    bool m_hovering = false;
};

/// The play/pause button: a 48-point accent circle with the symbol on it. A
/// new symbol replaces the old one: the old shrinks and fades out while the
/// new grows in from the middle (at once under reduce motion or off screen).
class MediaPlayButton final : public design::DSPressableButton
{
    Q_OBJECT
public:
    static constexpr int side = 48;
    static constexpr int symbolSize = 19;
    static constexpr int replaceMs = 300;
    /// How far the disc stands in from its edge while the focus ring shows.
    static constexpr double focusGap = 4;

    /// How the outgoing and the incoming symbol are drawn at a replace progress (0…1).
    struct ReplaceLook {
        double outgoingScale;
        double outgoingOpacity;
        double incomingScale;
        double incomingOpacity;
    };
    static ReplaceLook replaceLook(double progress);

    MediaPlayButton(QString symbol, std::function<bool()> reducesMotion);

    /// Shows `symbol`; with `animated`, a change from the one shown runs the replace effect.
    void setSymbol(const QString &symbol, bool animated = true);
    QString symbol() const { return m_symbol; }
    /// 0 just replaced … 1 settled, as drawn now.
    double replaceProgress() const;
    QVariantAnimation *replaceAnimation() const { return m_replace; }

private:
    void paintFace(QPainter &painter, const QRectF &rect, const design::DesignEnvironment &env) const;

    QString m_symbol;
    QString m_outgoing;
    QVariantAnimation *m_replace;
};

/// The seek bar: a track, its fill up to the position and a knob with a soft
/// shadow. A new position is reached over 0.9 s, linearly (at once when motion
/// is reduced or the bar is not on screen); a press seeks at once (a click
/// seeks too); a drag follows the pointer without delay and seeks on release.
/// Nothing happens while the duration is not positive.
class MediaProgressBar final : public QWidget
{
    Q_OBJECT
public:
    explicit MediaProgressBar(QWidget *parent = nullptr);

    /// How long the bar takes to reach a new position.
    static constexpr int motionMs = 900;
    /// The bar's own height; the bar itself is 9 high in its middle, the rest
    /// is room for the knob's shadow.
    static constexpr int shadowRoom = 4;

    void setFraction(double fraction);
    /// The position drawn now (0…1): the drag's, else where the motion stands.
    double shownFraction() const;
    QVariantAnimation *motion() const { return m_motion; }
    std::function<bool()> reducesMotion;
    void setDuration(double duration) { m_duration = duration; }
    /// The bar position under the pointer while a drag runs; none otherwise.
    std::optional<double> dragFraction() const { return m_dragFraction; }
    /// The seconds a pointer at `x` points to.
    double target(double x) const;

    std::function<void(double seconds)> onSeek;
    std::function<void()> onDragChanged;

    QSize sizeHint() const override { return {200, 9 + 2 * shadowRoom}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double m_fraction = 0;
    double m_duration = 0;
    QVariantAnimation *m_motion = nullptr;
    std::optional<double> m_dragFraction;
    bool m_pressed = false;
};

} // namespace ferrick::app
