#pragma once

#include "FerrickAudio/AudioApps.h"
#include "FerrickCoreTypes/Signal.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QWidget>

#include <functional>

class QVBoxLayout;

#include <memory>

class QVariantAnimation;

namespace ferrick::design {
class DSKeyedRows;
class DSMenuChip;
class DSSlider;
} // namespace ferrick::design
namespace ferrick::audio {
class AudioController;
class MixerController;
} // namespace ferrick::audio

namespace ferrick::app {

/// One output device: its transport symbol, its name and, for the current
/// output, a check mark; a click anywhere on it selects it.
class AudioDeviceRow final : public QAbstractButton
{
    Q_OBJECT
public:
    AudioDeviceRow(audio::AudioDevice device, bool isCurrent, QWidget *parent = nullptr);
    /// Shows the device's present state on the same row.
    void setDevice(audio::AudioDevice device, bool isCurrent);
    const audio::AudioDevice &device() const { return m_device; }
    bool isCurrent() const { return m_current; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    audio::AudioDevice m_device;
    bool m_current;
    /// The hover fill, eased in and out over 0.15 s.
    QVariantAnimation *m_hover = nullptr;

public:
    QVariantAnimation *hoverAnimation() const { return m_hover; }
};

/// One program's mixer row: mute, title, volume, output route and second
/// output. Every control writes to each process of the program; the row shows
/// the settings of its first process and dims while the program lingers after
/// it stopped. Redraws from the mixer controller (`sync`). Main thread.
class AppMixerRow final : public QWidget
{
    Q_OBJECT
public:
    AppMixerRow(audio::AudioAppGroup group, QString label, audio::MixerController &mixer,
                QList<audio::AudioDevice> devices, QWidget *parent = nullptr);

    const audio::AudioAppGroup &group() const { return m_group; }
    const QString &label() const { return m_label; }
    /// Shows the program's present processes, label and the output devices on
    /// the same row, then its profile (`sync`).
    void setGroup(audio::AudioAppGroup group, QString label, QList<audio::AudioDevice> devices);
    /// Shows the controller's profile and lingering state now.
    void sync();
    bool isLingering() const;
    audio::AppAudioProfile profile() const;

    QAbstractButton *muteButton() const { return m_mute; }
    design::DSSlider *slider() const { return m_slider; }
    design::DSMenuChip *routeChip() const { return m_route; }
    design::DSMenuChip *secondaryChip() const { return m_secondary; }

    // The controls' effects, as the menus and buttons run them.
    void toggleMute();
    void setVolume(double volume);
    void setRoute(const std::optional<QString> &route);
    void setSecondaryRoute(const std::optional<QString> &route);

    /// The route menu's items (name, checked) as it would open now.
    QList<std::pair<QString, bool>> routeItems() const;
    QList<std::pair<QString, bool>> secondaryItems() const;

    /// The chips' least width; each grows to show its longest value.
    static constexpr double chipWidth = 108;
    /// The slider's least width, which the chips leave to it.
    static constexpr double sliderMinimum = 80;
    /// The two chips' widths: each as wide as it wants (at least `chipWidth`),
    /// both within `room` when they cannot have it all: the narrower keeps its
    /// width and the wider takes what is left, or both share evenly. Pure.
    static std::pair<double, double> chipWidths(double routeWanted, double secondWanted, double room);
    /// The row's least width, with the chips at their least.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void fillRouteMenu();
    void fillSecondaryMenu();
    /// Sizes the chips for the row's width so the usual device names show whole.
    void fitChips();

    audio::AudioAppGroup m_group;
    QString m_label;
    audio::MixerController &m_mixer;
    QList<audio::AudioDevice> m_devices;
    QAbstractButton *m_mute = nullptr;
    QWidget *m_title = nullptr;
    design::DSSlider *m_slider = nullptr;
    design::DSMenuChip *m_route = nullptr;
    design::DSMenuChip *m_secondary = nullptr;
    /// The hover fill, eased in and out over 0.15 s.
    QVariantAnimation *m_hover = nullptr;

public:
    QVariantAnimation *hoverAnimation() const { return m_hover; }
};

/// The hub's Audio tab: the output devices (a click makes one the default
/// output) and one mixer row per program that plays or just stopped. Showing
/// it calls `onShown` (the assembly refreshes devices and applications and
/// follows the playing set). The rows are kept by key (a device, a program)
/// and change in place: a row is made only for a device or program that
/// comes and removed only when it goes, so a drag on a slider, an open route
/// menu and the keyboard focus survive every change. Main thread.
class AudioTab final : public QWidget
{
    Q_OBJECT
public:
    struct Inputs {
        audio::AudioController *audioController = nullptr;
        audio::MixerController *mixerController = nullptr;
        std::function<void()> onShown;
        std::function<void()> onHidden;
    };

    explicit AudioTab(Inputs inputs, QWidget *parent = nullptr);
    ~AudioTab() override;

    QList<AudioDeviceRow *> deviceRows() const;
    QList<AppMixerRow *> mixerRows() const;
    /// What a person sees, with each control's place on the screen (test channel).
    QJsonObject describe() const;

    /// The tab's texts for the empty states.
    static QString noDevicesText() { return QStringLiteral("No output devices"); }
    static QString noAppsText() { return QStringLiteral("No apps playing audio"); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();

    Inputs m_inputs;
    QVBoxLayout *m_devicesBox = nullptr;
    QVBoxLayout *m_appsBox = nullptr;
    std::unique_ptr<design::DSKeyedRows> m_deviceRows;
    std::unique_ptr<design::DSKeyedRows> m_appRows;
    core::Subscription m_audioWatch;
    core::Subscription m_mixerWatch;
};

} // namespace ferrick::app
