/*
 * Builds the audio page, one list of output devices and one list of mixer rows, and sends the
 * user's choices back to the two controllers. A change signal from either controller, or showing
 * the tab, runs rebuild, which reads both controllers, sets the keys of the two keyed row lists
 * and hands each row its present state. In the other direction a click on a device row selects
 * that device, while a mixer row writes each change to the mixer once per process key of its
 * program. Mixer rows keep no copy of mute, volume or routes: they ask the mixer for the first
 * process's profile whenever they draw, fill a menu or sync. Either controller may be null, in
 * which case its list shows the empty state.
 */
#include "FerrickApp/audio/AudioTab.h"

#include "FerrickAudio/AudioDevices.h"
#include "FerrickAudio/MixerController.h"
#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSEmptyState.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLayout.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DSSlider.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickHub/HubScrollArea.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ferrick::app {

namespace {

using design::DesignEnvironment;

/// The key of the empty state in a list of rows (never a device's or a program's).
const QString emptyKey = QStringLiteral("\n(empty)");

design::DSSectionLabel *sectionLabel(const QString &title, const QString &icon)
{
    // The colour is passed as a function of the environment, so it is looked up in whichever
    // environment the label hands in and not fixed when the label is built.
    return new design::DSSectionLabel(title, icon, [](const DesignEnvironment &env) {
        return env.themeColor(design::DSColor::textMuted);
    });
}

QWidget *emptyState(const QString &glyph, const QString &message)
{
    auto *box = new QWidget;
    auto *layout = design::DSLayout::column(box, 0);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->addWidget(new design::DSEmptyState(glyph, message));
    return box;
}

/// The row's hover fill at `progress` (0 clear … 1 the elevated colour).
void paintHover(QWidget *widget, QPainter &painter, double progress)
{
    // At rest nothing is drawn, so the paint handlers can call this on every repaint without
    // checking the hover state first.
    if (progress <= 0)
        return;
    const DesignEnvironment env = design::DesignScope::environment(widget);
    QColor fill = env.themeColor(design::DSColor::elevated);
    // Progress scales the theme colour's own alpha, so a translucent fill never ends up stronger
    // than the theme has it: alpha 0.8 at progress 0.5 gives 0.4, and progress above 1 counts as
    // 1.
    fill.setAlphaF(float(fill.alphaF() * std::min(progress, 1.0)));
    painter.fillPath(design::dsClipPath(QRectF(widget->rect()), env.styleTokens(), design::DSRadiusRole::Md), fill);
}

/// The hover ease of a row: ease-out over 0.15 s, redrawing the row.
QVariantAnimation *hoverEase(QWidget *row)
{
    return design::DSKit::progressAnimation(row, 150, QEasingCurve::OutQuad, [row] { row->update(); });
}

QJsonObject place(const QWidget *widget)
{
    // The position is in global screen coordinates, not relative to the tab, so places taken from
    // widgets with different parents can be compared directly.
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return {{QStringLiteral("x"), origin.x()},
            {QStringLiteral("y"), origin.y()},
            {QStringLiteral("width"), widget->width()},
            {QStringLiteral("height"), widget->height()},
            {QStringLiteral("visible"), widget->isVisible()},
            {QStringLiteral("enabled"), widget->isEnabled()}};
}

/// The mute symbol: speaker or crossed-out speaker.
class MuteButton final : public QAbstractButton
{
public:
    std::function<bool()> dimmed;
    bool muted = false;

    MuteButton()
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(20, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The callback is tested before the call because invoking an empty std::function throws.
        // It is asked on every paint, so a changed mute or lingering state needs only an update()
        // to show.
        const QColor ink = dimmed && dimmed() ? env.themeColor(design::DSColor::textMuted)
                                              : env.accentColor(design::DSAccentRole::Mark);
        // Centres the 14-point symbol: in the fixed 20 by 24 button its corner lies at (3, 5).
        design::DSSymbolCatalogue::paint(painter, QRectF((width() - 14) / 2.0, (height() - 14) / 2.0, 14, 14),
                                         audio::AudioAppFormatter::muteIconName(muted), ink);
    }
};

/// The row title: one line, cut at the tail, 112 points wide.
class RowTitle final : public QWidget
{
public:
    QString text;
    std::function<bool()> dimmed;

    RowTitle()
    {
        setFixedWidth(112);
        setMinimumHeight(20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        const auto font = design::DSKit::font(design::DSFont::text(13, design::DSWeight::regular), env);
        design::DSKit::drawText(painter, QRectF(rect()), font, text,
                                env.themeColor(dimmed && dimmed() ? design::DSColor::textMuted : design::DSColor::text));
    }
};

void addItem(QMenu *menu, const QString &name, bool checked, std::function<void()> action)
{
    QString shown = name;
    // Qt menus read a single ampersand as a shortcut marker and hide it, so each one is doubled:
    // "R&B" is stored as "R&&B" and shows as "R&B". The replacement edits the local copy because
    // name is const.
    QAction *item = menu->addAction(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
    item->setCheckable(true);
    item->setChecked(checked);
    // The menu is the connection's context object, so the action cannot run once the menu is
    // destroyed.
    QObject::connect(item, &QAction::triggered, menu, std::move(action));
}

} // namespace

// MARK: output device row

AudioDeviceRow::AudioDeviceRow(audio::AudioDevice device, bool isCurrent, QWidget *parent)
    : QAbstractButton(parent)
    , m_device(std::move(device))
    , m_current(isCurrent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The animation must exist before the first paint, since paintEvent reads its progress.
    m_hover = hoverEase(this);
    // Running the setter on the members gives a new row its accessibility texts by the same path
    // as later updates. The arguments are passed by value, so the setter moves from copies and not
    // from the members themselves.
    setDevice(m_device, m_current);
}

void AudioDeviceRow::setDevice(audio::AudioDevice device, bool isCurrent)
{
    m_device = std::move(device);
    m_current = isCurrent;
    setAccessibleName(m_device.name);
    setAccessibleDescription(isCurrent ? QStringLiteral("Current output device")
                                       : QStringLiteral("Switch to this output device"));
    design::DSKit::setAccessibleSelected(this, isCurrent);
    update();
}

QSize AudioDeviceRow::sizeHint() const
{
    // The height is 36: a 24-point line between margins of 6. The Fixed vertical policy set in the
    // constructor makes this hint binding, while the width may grow.
    return {200, 6 + 24 + 6};
}

void AudioDeviceRow::enterEvent(QEnterEvent *event)
{
    design::DSKit::animateTo(m_hover, 1);
    QAbstractButton::enterEvent(event);
}

void AudioDeviceRow::leaveEvent(QEvent *event)
{
    design::DSKit::animateTo(m_hover, 0);
    QAbstractButton::leaveEvent(event);
}

void AudioDeviceRow::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintHover(this, painter, design::DSKit::progress(m_hover));
    const QColor accent = env.accentColor(design::DSAccentRole::Mark);
    const double mid = height() / 2.0;
    // The 16-point symbol sits in the middle of a 24-point slot that starts at the left padding of
    // 10, hence x = 14.
    design::DSSymbolCatalogue::paint(painter, QRectF(10 + 4, mid - 8, 16, 16),
                                     audio::AudioDeviceFormatter::transportIcon(m_device.transport),
                                     m_current ? accent : env.themeColor(design::DSColor::textSecondary));
    const double nameX = 10 + 24 + 8;
    // Room for the check mark and its gap is taken from the name only on the current device. In a
    // row 300 wide the name gets 300 - 42 - 10 - 20 = 228 points there and 248 in other rows.
    const double checkWidth = m_current ? 12 + 8 : 0;
    const auto font = design::DSKit::font(
        design::DSFont::text(13, m_current ? design::DSWeight::semibold : design::DSWeight::regular), env);
    design::DSKit::drawContentText(painter, QRectF(nameX, 0, width() - nameX - 10 - checkWidth, height()), font,
                                   m_device.name,
                                   env.themeColor(m_current ? design::DSColor::text : design::DSColor::textSecondary));
    if (m_current)
        design::DSSymbolCatalogue::paint(painter, QRectF(width() - 10 - 12, mid - 6, 12, 12),
                                         QStringLiteral("checkmark"), accent);
}

// MARK: mixer row

AppMixerRow::AppMixerRow(audio::AudioAppGroup group, QString label, audio::MixerController &mixer,
                         QList<audio::AudioDevice> devices, QWidget *parent)
    : QWidget(parent)
    , m_group(std::move(group))
    , m_label(std::move(label))
    , m_mixer(mixer)
    , m_devices(std::move(devices))
    , m_hover(hoverEase(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);

    auto *mute = new MuteButton;
    // The state is read through the row at paint time, so the button holds no copy that could go
    // stale. The title below uses the same test, which makes both dim together.
    mute->dimmed = [this] { return profile().isMuted || isLingering(); };
    mute->setObjectName(QStringLiteral("mute"));
    connect(mute, &QAbstractButton::clicked, this, [this] { toggleMute(); });
    m_mute = mute;
    row->addWidget(mute);

    auto *title = new RowTitle;
    title->dimmed = [this] { return profile().isMuted || isLingering(); };
    m_title = title;
    row->addWidget(title);

    m_slider = new design::DSSlider(1.0, {0, 1});
    m_slider->setObjectName(QStringLiteral("volume"));
    m_slider->setMinimumWidth(80);
    connect(m_slider, &design::DSSlider::valueEdited, this, [this](double value) { setVolume(value); });
    row->addWidget(m_slider, 1);

    m_route = new design::DSMenuChip(QString(), QStringLiteral("airplayaudio"), chipWidth);
    m_route->setObjectName(QStringLiteral("route"));
    // The menu is filled at each request and not when the row changes, so its check marks come
    // from the profile at that moment.
    connect(m_route, &design::DSMenuChip::menuRequested, this, [this] { fillRouteMenu(); });
    row->addWidget(m_route);

    m_secondary = new design::DSMenuChip(QString(), QStringLiteral("speaker.wave.2.circle"), chipWidth);
    m_secondary->setObjectName(QStringLiteral("secondary"));
    connect(m_secondary, &design::DSMenuChip::menuRequested, this, [this] { fillSecondaryMenu(); });
    row->addWidget(m_secondary);
    // The stored devices are passed back unchanged, so this first call finds no difference and
    // skips fitChips; the chips get their first widths from resizeEvent.
    setGroup(m_group, m_label, m_devices);
}

void AppMixerRow::setGroup(audio::AudioAppGroup group, QString label, QList<audio::AudioDevice> devices)
{
    // Must be computed before the moves below, which overwrite the old list and empty the new one.
    const bool devicesChanged = devices != m_devices;
    m_group = std::move(group);
    m_label = std::move(label);
    m_devices = std::move(devices);
    auto *title = static_cast<RowTitle *>(m_title);
    title->text = m_label;
    title->setToolTip(m_label);
    m_slider->setAccessibleName(m_label + QStringLiteral(" volume"));
    // Chip widths depend on the device names and the row's width, not on the label or the chosen
    // route, so other changes need no new measuring.
    if (devicesChanged)
        fitChips();
    sync();
}

audio::AppAudioProfile AppMixerRow::profile() const
{
    // Only the first process is asked. Processes of one program whose settings differ are
    // therefore shown with that one's values until a control writes the same value to all of them.
    return m_mixer.profile(m_group.primary().pidKey);
}

bool AppMixerRow::isLingering() const
{
    return m_group.isLingering(m_mixer.recentlyFinishedAppIDs());
}

void AppMixerRow::sync()
{
    // One copy of the profile serves the whole pass, so the mute symbol, slider and chips all
    // describe the same state.
    const audio::AppAudioProfile p = profile();
    const bool lingering = isLingering();
    auto *mute = static_cast<MuteButton *>(m_mute);
    mute->muted = p.isMuted;
    mute->setAccessibleName((p.isMuted ? QStringLiteral("Unmute ") : QStringLiteral("Mute ")) + m_label);
    mute->setToolTip(p.isMuted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    design::DSKit::setAccessibleChecked(mute, p.isMuted);
    mute->update();
    m_title->update();
    m_slider->setValue(p.volume);
    m_slider->setMuted(p.isMuted);
    // Only the slider is disabled while the program lingers; the mute button and the two chips
    // still take input.
    m_slider->setEnabled(!lingering);
    const QString route = audio::AudioAppFormatter::routeLabel(p.routeDeviceID, m_devices);
    m_route->setValueText(route);
    m_route->setAccessibleName(m_label + QStringLiteral(" output route: ") + route);
    m_route->setToolTip(route);
    const QString second = audio::AudioAppFormatter::secondaryRouteLabel(p.secondaryRouteDeviceID, m_devices);
    // The prefix is part of the chip's text, so fitChips has to measure with the same "Also: " or
    // longer names would no longer fit.
    m_secondary->setValueText(QStringLiteral("Also: ") + second);
    m_secondary->setAccessibleName(m_label + QStringLiteral(" second output: ") + second);
    m_secondary->setToolTip(QStringLiteral("Play ") + m_label
                            + QStringLiteral("'s audio through this device at the same time as the output above. Now: ")
                            + second + QStringLiteral("."));
    // Whether the second output is offered depends on the main route, so this has to be decided
    // again after every route change; setRoute does so by calling sync.
    m_secondary->setVisible(audio::AudioAppFormatter::showsSecondaryOutputControl(p.routeDeviceID));
}

void AppMixerRow::toggleMute()
{
    // The new state is taken once, so every process of the program ends alike.
    const bool muted = !profile().isMuted;
    // The loop also evens out mixed states: if the first process is unmuted and the second already
    // muted, both end up muted.
    for (const QString &pid : m_group.pidKeys())
        m_mixer.setMuted(muted, pid);
    sync();
}

void AppMixerRow::setVolume(double volume)
{
    // Unlike the mute and route setters, this one does not sync: during a drag the value comes
    // from the slider, which already shows it.
    for (const QString &pid : m_group.pidKeys())
        m_mixer.setVolume(float(volume), pid);
}

void AppMixerRow::setRoute(const std::optional<QString> &route)
{
    // An empty optional stands for the system default and is passed on as it is; the menu's first
    // entry uses it to clear a chosen route.
    for (const QString &pid : m_group.pidKeys())
        m_mixer.setRoute(route, pid);
    sync();
}

void AppMixerRow::setSecondaryRoute(const std::optional<QString> &route)
{
    for (const QString &pid : m_group.pidKeys())
        m_mixer.setSecondaryRoute(route, pid);
    sync();
}

QList<std::pair<QString, bool>> AppMixerRow::routeItems() const
{
    const audio::AppAudioProfile p = profile();
    // An empty optional equals no device id, so without a route only the first item is checked. If
    // the stored route names a device that is not in the list, no item is checked at all.
    QList<std::pair<QString, bool>> items{{QStringLiteral("System Default"), !p.routeDeviceID}};
    for (const audio::AudioDevice &device : m_devices)
        items.append({device.name, p.routeDeviceID == device.id});
    return items;
}

QList<std::pair<QString, bool>> AppMixerRow::secondaryItems() const
{
    const audio::AppAudioProfile p = profile();
    QList<std::pair<QString, bool>> items{{QStringLiteral("Off"), !p.secondaryRouteDeviceID}};
    // The candidates depend on the main route, so this list can be shorter than the one in
    // routeItems. It must use the same filter as fillSecondaryMenu to match what the menu shows.
    for (const audio::AudioDevice &device : audio::AudioAppFormatter::selectableSecondaryDevices(p.routeDeviceID, m_devices))
        items.append({device.name, p.secondaryRouteDeviceID == device.id});
    return items;
}

void AppMixerRow::fillRouteMenu()
{
    QMenu *menu = m_route->menu();
    // The chip's menu is reused between openings, so the old entries have to go first or each
    // opening would add a second set.
    menu->clear();
    const audio::AppAudioProfile p = profile();
    addItem(menu, QStringLiteral("System Default"), !p.routeDeviceID, [this] { setRoute(std::nullopt); });
    // Returning here keeps a separator with nothing below it out of the menu.
    if (m_devices.isEmpty())
        return;
    menu->addSeparator();
    // The id is copied into the action because the action outlives this loop, and setGroup may
    // replace m_devices while the menu is still open.
    for (const audio::AudioDevice &device : m_devices)
        addItem(menu, device.name, p.routeDeviceID == device.id, [this, id = device.id] { setRoute(id); });
}

void AppMixerRow::fillSecondaryMenu()
{
    QMenu *menu = m_secondary->menu();
    menu->clear();
    const audio::AppAudioProfile p = profile();
    addItem(menu, QStringLiteral("Off"), !p.secondaryRouteDeviceID, [this] { setSecondaryRoute(std::nullopt); });
    // Offers only devices that can go with the main route as it is now, so the choices may differ
    // from one opening to the next.
    const QList<audio::AudioDevice> choices =
        audio::AudioAppFormatter::selectableSecondaryDevices(p.routeDeviceID, m_devices);
    if (choices.isEmpty())
        return;
    menu->addSeparator();
    for (const audio::AudioDevice &device : choices)
        addItem(menu, device.name, p.secondaryRouteDeviceID == device.id,
                [this, id = device.id] { setSecondaryRoute(id); });
}

// Wishes that fit the room are granted in full. With room 300, wishes of 120 and 250 exceed it;
// 120 is below the half of 150 and is kept, leaving 180 for the other. Wishes of 200 and 260 are
// both above the half, so each gets 150.
std::pair<double, double> AppMixerRow::chipWidths(double routeWanted, double secondWanted, double room)
{
    double route = std::max(routeWanted, chipWidth);
    double second = std::max(secondWanted, chipWidth);
    if (route + second > room) {
        const double half = room / 2;
        if (route <= half)
            second = room - route;
        else if (second <= half)
            route = room - second;
        else
            route = second = half;
    }
    // The least width wins over the room: with room 180 the even share would be 90, yet both come
    // back as 108, or 216 together. This also covers a room of zero or less, as fitChips passes
    // for a very narrow row.
    return {std::max(route, chipWidth), std::max(second, chipWidth)};
}

namespace {

/// The row's fixed parts: padding, mute button, title, the slider at its
/// least and the four gaps between the five controls.
constexpr double rowFixedWidth = 10 + 20 + 112 + AppMixerRow::sliderMinimum + 10 + 4 * 8;

} // namespace

// The fixed parts add up to 264 and the two least chips to 216, so the row asks for at least 480.
// At that width the chips have exactly 216 to share and the slider keeps its 80. The second chip
// is counted even while hidden, so the least width does not jump when it appears.
QSize AppMixerRow::minimumSizeHint() const
{
    return {int(std::ceil(rowFixedWidth + 2 * chipWidth)), QWidget::minimumSizeHint().height()};
}

void AppMixerRow::fitChips()
{
    // Each chip is as wide as its longest value (any device, or the default),
    // so the rows' chips line up and keep their width when a choice changes.
    const DesignEnvironment env = design::DesignScope::environment(this);
    // Gives the widest of the text shown without a choice and every device name, each measured
    // with its prefix and icon. With no devices the text without a choice alone decides.
    const auto wanted = [&](const QString &prefix, const QString &none, const QString &icon) {
        double width = design::DSMenuChipLabel::naturalWidth(prefix + none, icon, env);
        for (const audio::AudioDevice &device : m_devices)
            width = std::max(width, design::DSMenuChipLabel::naturalWidth(prefix + device.name, icon, env));
        return width;
    };
    // The room is what the fixed parts leave: a row 600 wide gives the chips 336 to share.
    const auto [route, second] =
        chipWidths(wanted({}, QStringLiteral("Default"), QStringLiteral("airplayaudio")),
                   wanted(QStringLiteral("Also: "), QStringLiteral("Off"), QStringLiteral("speaker.wave.2.circle")),
                   width() - rowFixedWidth);
    // setFixedWidth sets the minimum too, so minimumWidth tells the width fitted last, and an
    // unchanged chip causes no new layout pass during a resize. Cutting to whole points rounds
    // down, so two shares of 150.5 become 150 each and stay within the room.
    for (const auto &[chip, fitted] : {std::pair{m_route, route}, std::pair{m_secondary, second}})
        if (chip->minimumWidth() != int(fitted))
            chip->setFixedWidth(int(fitted));
}

void AppMixerRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The room for the chips follows from the row's width, so every resize has to share it out
    // again.
    fitChips();
}

void AppMixerRow::enterEvent(QEnterEvent *event)
{
    design::DSKit::animateTo(m_hover, 1);
    QWidget::enterEvent(event);
}

void AppMixerRow::leaveEvent(QEvent *event)
{
    design::DSKit::animateTo(m_hover, 0);
    QWidget::leaveEvent(event);
}

void AppMixerRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintHover(this, painter, design::DSKit::progress(m_hover));
}

// MARK: tab

AudioTab::AudioTab(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    auto *outer = design::DSLayout::column(this, 0);
    outer->addWidget(new design::DSPageHeader(QStringLiteral("Audio")));
    auto *scroll = new hub::HubScrollArea;
    auto *content = new QWidget;
    auto *stack = design::DSLayout::column(content, 16);

    auto *outputs = new QWidget;
    auto *outputsColumn = design::DSLayout::column(outputs, 6);
    outputsColumn->addWidget(sectionLabel(QStringLiteral("Output Device"), QStringLiteral("hifispeaker")));
    auto *devices = new QWidget;
    // This layout is kept because the keyed rows fill it and deviceRows and describe read the rows
    // back from it.
    m_devicesBox = design::DSLayout::column(devices, 4);
    outputsColumn->addWidget(devices);
    stack->addWidget(outputs);

    auto *mixer = new QWidget;
    auto *mixerColumn = design::DSLayout::column(mixer, 6);
    mixerColumn->addWidget(sectionLabel(QStringLiteral("App Mixer"), QStringLiteral("slider.horizontal.3")));
    auto *apps = new QWidget;
    m_appsBox = design::DSLayout::column(apps, 4);
    mixerColumn->addWidget(apps);
    stack->addWidget(mixer);
    // The stretch takes the spare height, so both sections stay at the top when the lists are
    // short.
    stack->addStretch(1);
    scroll->setPage(content);
    outer->addWidget(scroll, 1);

    // The factory makes a blank row and learns only the key; rebuild gives it its device straight
    // after setKeys. The key for the empty state gets a message box in place of a row.
    m_deviceRows = std::make_unique<design::DSKeyedRows>(m_devicesBox, [this](const QString &key) -> QWidget * {
        if (key == emptyKey)
            return emptyState(QStringLiteral("hifispeaker"), noDevicesText());
        auto *row = new AudioDeviceRow({}, false);
        // The device is read from the row at click time and not captured, because the same row may
        // have been given newer device data since it was made.
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            if (m_inputs.audioController)
                m_inputs.audioController->select(row->device());
        });
        return row;
    });
    m_appRows = std::make_unique<design::DSKeyedRows>(m_appsBox, [this](const QString &key) -> QWidget * {
        if (key == emptyKey)
            return emptyState(QStringLiteral("speaker.slash"), noAppsText());
        return new AppMixerRow({QString(), std::nullopt, {audio::AudioApp{}}}, QString(), *m_inputs.mixerController, {});
    });
    // The watches are connected after both keyed row lists exist, since rebuild uses them at once.
    // The subscriptions are kept as members so that they last as long as the tab.
    if (m_inputs.audioController)
        m_audioWatch = m_inputs.audioController->changed.connect([this] { rebuild(); });
    if (m_inputs.mixerController)
        m_mixerWatch = m_inputs.mixerController->changed.connect([this] { rebuild(); });
    rebuild();
}

// Defined here and not in the header, where DSKeyedRows is only declared: destroying the
// unique_ptr members needs the complete type.
AudioTab::~AudioTab() = default;

void AudioTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The hook runs before rebuild, so whatever it refreshes at once is already in the lists read
    // below.
    if (m_inputs.onShown)
        m_inputs.onShown();
    rebuild();
}

void AudioTab::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_inputs.onHidden)
        m_inputs.onHidden();
}

void AudioTab::rebuild()
{
    // A missing controller counts as an empty list, so the code below needs no further null
    // checks.
    const QList<audio::AudioDevice> devices =
        m_inputs.audioController ? m_inputs.audioController->devices() : QList<audio::AudioDevice>{};
    const std::optional<audio::AudioDevice> current =
        m_inputs.audioController ? m_inputs.audioController->current() : std::nullopt;
    const QList<audio::AudioAppGroup> groups =
        m_inputs.mixerController ? audio::AudioAppGroup::group(m_inputs.mixerController->runningApps())
                                 : QList<audio::AudioAppGroup>{};

    // Every row stays while its device or program does and shows the new
    // state in place, so a slider being dragged stays under the pointer, an
    // open route menu stays open, and the keyboard focus stays where it is.
    QStringList deviceKeys;
    // The prefix keeps an id from ever equalling the empty state's key, which begins with a line
    // break.
    for (const audio::AudioDevice &device : devices)
        deviceKeys.append(QStringLiteral("device:") + device.id);
    if (devices.isEmpty())
        deviceKeys.append(emptyKey);
    // The keys must be set before the loop below, which looks up a row for each device and uses
    // the result without a null check.
    m_deviceRows->setKeys(deviceKeys);
    for (const audio::AudioDevice &device : devices)
        m_deviceRows->row<AudioDeviceRow>(QStringLiteral("device:") + device.id)
            ->setDevice(device, current && *current == device);

    QStringList appKeys;
    // Keyed by the group's id and not by a process key, so a program keeps its row when one of its
    // processes starts or ends.
    for (const audio::AudioAppGroup &group : groups)
        appKeys.append(QStringLiteral("app:") + group.id);
    if (groups.isEmpty())
        appKeys.append(emptyKey);
    m_appRows->setKeys(appKeys);
    // Each row also gets the full device list, so its route labels, chip widths and menus follow a
    // device that was plugged in or removed.
    for (const audio::AudioAppGroup &group : groups)
        m_appRows->row<AppMixerRow>(QStringLiteral("app:") + group.id)
            ->setGroup(group, audio::AudioAppFormatter::rowLabel(group.primary()), devices);
}

QList<AudioDeviceRow *> AudioTab::deviceRows() const
{
    QList<AudioDeviceRow *> rows;
    // Reads the rows in layout order, which is the order on screen. The cast yields null for the
    // empty state's plain widget and for items without a widget, so those are passed over and an
    // empty list results.
    for (int i = 0; i < m_devicesBox->count(); ++i)
        if (auto *row = qobject_cast<AudioDeviceRow *>(m_devicesBox->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

QList<AppMixerRow *> AudioTab::mixerRows() const
{
    QList<AppMixerRow *> rows;
    for (int i = 0; i < m_appsBox->count(); ++i)
        if (auto *row = qobject_cast<AppMixerRow *>(m_appsBox->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

QJsonObject AudioTab::describe() const
{
    QJsonArray devices;
    for (const AudioDeviceRow *row : deviceRows()) {
        QJsonObject entry = place(row);
        entry.insert(QStringLiteral("name"), row->device().name);
        entry.insert(QStringLiteral("current"), row->isCurrent());
        devices.append(entry);
    }
    QJsonArray apps;
    for (const AppMixerRow *row : mixerRows()) {
        // Mute and volume describe the first process only, while "pids" lists every process of the
        // program.
        const audio::AppAudioProfile p = row->profile();
        QJsonObject entry = place(row);
        entry.insert(QStringLiteral("label"), row->label());
        entry.insert(QStringLiteral("pids"), QJsonArray::fromStringList(row->group().pidKeys()));
        entry.insert(QStringLiteral("muted"), p.isMuted);
        entry.insert(QStringLiteral("volume"), double(p.volume));
        entry.insert(QStringLiteral("lingering"), row->isLingering());
        entry.insert(QStringLiteral("mute"), place(row->muteButton()));
        entry.insert(QStringLiteral("slider"), place(row->slider()));
        entry.insert(QStringLiteral("route"), place(row->routeChip()));
        entry.insert(QStringLiteral("secondary"), place(row->secondaryChip()));
        apps.append(entry);
    }
    QStringList empty;
    // The message widget sits inside the padded box made by emptyState, so it has to be searched
    // for among the children. Device messages come before program messages, following the order of
    // the two layouts.
    for (QVBoxLayout *box : {m_devicesBox, m_appsBox})
        for (int i = 0; i < box->count(); ++i)
            if (QWidget *widget = box->itemAt(i)->widget())
                if (const auto *state = widget->findChild<design::DSEmptyState *>())
                    empty.append(state->message());
    return {{QStringLiteral("devices"), devices},
            {QStringLiteral("apps"), apps},
            {QStringLiteral("empty"), QJsonArray::fromStringList(empty)},
            {QStringLiteral("visible"), isVisible()}};
}

} // namespace ferrick::app
