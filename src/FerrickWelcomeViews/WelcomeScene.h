#pragma once

#include "FerrickCore/HubSurfaceID.h"
#include "FerrickDesign/DesignEnvironment.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <array>

class QTimer;

namespace ferrick::welcome {

/// The welcome's small illustration of one tool: the menu bar with the notch
/// (or the edge tab of the bubble), the panel opening, a pointer clicking, the
/// dictation pill, the clipboard list, the window switcher, the Dock with a
/// preview, a note being typed. Drawn from kit shapes, symbols and a few
/// texts; everything that moves is a function of one phase that swings
/// between 0 and 1 in 1.8 s each way (ease in and out) while the scene is on
/// screen, drawn about 30 times a second and only where something moves. With reduce motion the scene shows its phase-1 pose and stays
/// still. Decorative: hidden from accessibility, no input, no state of the
/// features. The animation stops while the scene is hidden.
class WelcomeScene final : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Intro, Hub, Dictation, Clipboard, Switcher, Dock, Notes };
    static constexpr std::array<Kind, 7> allKinds
        = {Kind::Intro, Kind::Hub, Kind::Dictation, Kind::Clipboard, Kind::Switcher, Kind::Dock, Kind::Notes};
    /// One swing from pose 0 to pose 1 (and again back).
    static constexpr int swingMs = 1800;

    /// The scene's fixed height for a kind, in points.
    static int height(Kind kind);
    /// Whether a kind has moving parts at all (the clipboard list does not).
    static bool moves(Kind kind);
    /// The kind a try-it page shows for its step: 5 hub, 6 dictation,
    /// 7 clipboard, 8 switcher, 9 Dock, any other notes.
    static Kind kindForProbeStep(int step);
    /// The height of the i-th waveform bar at full height (i = 0…21).
    static double barHeight(int index);
    /// The bar's height at a phase (half its height, at least 6, at 0).
    static double barHeight(int index, double phase);
    /// The part of a scene in `rect` that its motion repaints; empty for a still kind.
    static QRectF motionRect(Kind kind, core::HubSurfaceID surface, const QRectF &rect);
    /// A frame of the swing comes this often.
    static constexpr int frameIntervalMs = 33;
    /// The phase after `elapsedMs` of swinging: 0 → 1 in one swing, back in the next.
    static double phaseAt(qint64 elapsedMs);

    /// The web address on the clipboard list's third row.
    static QString sampleLink();

    /// The introduction panel's tools: "Dictation", "Clipboard", "Window switcher", "Notes".
    static const QStringList &allIntroTools();

    /// Draws the scene of `kind` at `phase` (0…1) into `rect`; the
    /// introduction lists `introTools` (of allIntroTools()), the first highlighted.
    static void paint(QPainter &painter, const QRectF &rect, Kind kind, core::HubSurfaceID surface, double phase,
                      const design::DesignEnvironment &environment, const QStringList &introTools = allIntroTools());

    WelcomeScene(Kind kind, core::HubSurfaceID surface, bool reduceMotion, QWidget *parent = nullptr);
    ~WelcomeScene() override;

    /// The tools the introduction panel lists (all four by default).
    void setIntroTools(QStringList tools);

    Kind kind() const { return m_kind; }
    core::HubSurfaceID surface() const { return m_surface; }
    bool reduceMotion() const { return m_reduceMotion; }
    /// The phase drawn now, 0…1.
    double phase() const { return m_phase; }
    /// Whether the swing is running.
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startMotion();
    void advance();

    Kind m_kind;
    core::HubSurfaceID m_surface;
    bool m_reduceMotion;
    double m_phase = 0;

    QStringList m_introTools = allIntroTools();
    /// The swing's clock: its time runs only while the scene shows.
    QTimer *m_frames = nullptr;
    QElapsedTimer m_running;
    qint64 m_swungMs = 0;
};

} // namespace ferrick::welcome
