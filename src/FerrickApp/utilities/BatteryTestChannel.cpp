/*
 * Lets a test hide the battery reading and measure how the battery row is drawn. Commands arrive
 * through the control channel and reach handle(), which either switches suppression or runs a
 * probe; both end in a snapshot. All readings go through one switchable reader, so a probe sees
 * the same suppression the channel has set. A failsafe timer lifts a suppression that nobody ends.
 */
#include "FerrickApp/utilities/BatteryTestChannel.h"

#include "FerrickApp/utilities/MachineFooter.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickSysMon/BatteryHealth.h"
#include "FerrickSysMon/BatteryTestControl.h"
#include "FerrickSysMon/SystemReadout.h"
#include "Platform/Clock.h"
#include "Platform/TestControlChannel.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace ferrick::app {

namespace {

/// The channel's reader is shared with the probe's readout, which reads it by reference.
class SharedReader final : public sysmon::BatteryHealthReading
{
public:
    explicit SharedReader(std::shared_ptr<sysmon::SwitchableBatteryReader> reader)
        : m_reader(std::move(reader))
    {
    }
    std::optional<sysmon::BatteryHealth> read() override { return m_reader->read(); }

private:
    std::shared_ptr<sysmon::SwitchableBatteryReader> m_reader;
};

} // namespace

// The battery source is moved out of m_sources into the shared reader, so m_sources must be
// initialised first and its `battery` must not be used afterwards.
BatteryTestChannel::BatteryTestChannel(Sources sources)
    : m_sources(std::move(sources))
    , m_reader(std::make_shared<sysmon::SwitchableBatteryReader>(std::move(m_sources.battery)))
{
}

BatteryTestChannel::~BatteryTestChannel()
{
    stop();
}

std::unique_ptr<BatteryTestChannel> BatteryTestChannel::make(Sources sources, bool channelsAllowed,
                                                             const platform::DefaultsStore &armingDefaults,
                                                             platform::DistributedNotificationCenter &center,
                                                             const QString &snapshotPath)
{
    std::unique_ptr<BatteryTestChannel> channel(new BatteryTestChannel(std::move(sources)));
    // The object stays at this address when the unique_ptr is handed to the caller, so the
    // callback can keep the plain pointer.
    BatteryTestChannel *self = channel.get();
    channel->m_channel = platform::TestControlChannel::make(
        sysmon::BatteryTestControl::feature, channelsAllowed, armingDefaults, sysmon::BatteryTestControl::defaultsKey,
        center,
        [self](const platform::NotificationUserInfo &userInfo) {
            if (const auto command = sysmon::BatteryTestControl::parse(userInfo))
                self->handle(*command);
        },
        snapshotPath);
    // Without a control channel there is nothing to serve. The object is destroyed here, which is
    // why stop() has to cope with a null m_channel.
    if (!channel->m_channel)
        return nullptr;
    channel->writePlain(QStringLiteral("armed"));
    return channel;
}

void BatteryTestChannel::stop()
{
    // Commands end first, so none can suppress the reader again after the last line has lifted it.
    if (m_channel)
        m_channel->stop();
    m_failsafe.reset();
    m_reader->setSuppressed(false);
}

bool BatteryTestChannel::suppressed() const
{
    return m_reader->suppressed();
}

void BatteryTestChannel::handle(const sysmon::BatteryTestControl::Command &command)
{
    using Kind = sysmon::BatteryTestControl::Command::Kind;
    if (command.kind == Kind::Probe) {
        probe();
        return;
    }
    m_reader->setSuppressed(command.suppress);
    // Every suppression command drops the pending timer, on or off. Otherwise the timer of an
    // earlier command could lift a newer suppression too soon; a repeated one gets the full time
    // again.
    m_failsafe.reset();
    if (command.suppress) {
        m_failsafe = platform::schedule(*m_sources.mainQueue, failsafeSeconds, [this] {
            m_reader->setSuppressed(false);
            m_failsafe = {};
            writePlain(QStringLiteral("failsafe"));
        });
    }
    // Written for switching on and off alike; the "suppressed" field added in write() tells which.
    writePlain(QStringLiteral("suppressRead"));
}

// Gives 0 when there is no width source or it has no value; probe() then measures nothing and
// reports "ok" as false.
double BatteryTestChannel::panelWidth() const
{
    const std::optional<double> width = m_sources.panelContentWidth ? m_sources.panelContentWidth() : std::nullopt;
    return width.value_or(0);
}

void BatteryTestChannel::probe()
{
    // The readout keeps a reference to this reader, so the reader is declared first and outlives
    // it.
    SharedReader reader(m_reader);
    sysmon::SystemReadout readout(*m_sources.stats, reader, *m_sources.defaults, *m_sources.mainQueue,
                                  *m_sources.wallClock);
    readout.start();
    // All values are taken before stop(), without returning to the event loop, so the probe
    // reports only what the readout has by then.
    const std::optional<QString> batteryLine = readout.batteryLine();
    const QString batterySpoken = readout.batterySpokenLine().value_or(QString());
    const bool hasFooterContent = readout.line().has_value() || batteryLine.has_value();
    readout.stop();

    const double width = panelWidth();
    bool ok = false;
    int atPanel = -1;
    int wide = -1;
    int icon = -1;
    if (width > 0) {
        // An empty line leaves just the icon, whose right edge is the baseline for telling whether
        // any text was drawn.
        const std::optional<int> iconInk = measureRow(QString(), QString(), wideWidth);
        ok = iconInk.has_value();
        icon = iconInk.value_or(-1);
        // Without a battery line both text measurements stay at -1, and "ok" depends on the icon
        // alone.
        if (batteryLine) {
            const std::optional<int> panelInk = measureRow(*batteryLine, batterySpoken, int(width));
            const std::optional<int> wideInk = measureRow(*batteryLine, batterySpoken, wideWidth);
            ok = ok && panelInk && wideInk;
            atPanel = panelInk.value_or(-1);
            wide = wideInk.value_or(-1);
        }
    }
    // Text counts as drawn when the wide row reaches more than 8 pixels past the icon, and as cut
    // off when the panel row ends more than 2 pixels before the wide one. With the icon at 14,
    // wide at 150 and panel at 118, both are true; with wide and panel at -1, both are false.
    write(QJsonObject{
        {QStringLiteral("command"), QStringLiteral("probe")},
        {QStringLiteral("ok"), ok},
        {QStringLiteral("readLine"), batteryLine ? QJsonValue(*batteryLine) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("rowDrawn"), icon + 8 < wide},
        {QStringLiteral("hasFooterContent"), hasFooterContent},
        {QStringLiteral("panelWidth"), width},
        {QStringLiteral("inkRightAtPanelWidth"), atPanel},
        {QStringLiteral("inkRightWide"), wide},
        {QStringLiteral("iconInkRight"), icon},
        {QStringLiteral("truncated"), wide - atPanel > 2},
    });
}

// Uses the same keys as a probe, with -1 and false for what was not measured, so a reader finds
// one shape for every command.
void BatteryTestChannel::writePlain(const QString &command)
{
    write(QJsonObject{
        {QStringLiteral("command"), command},
        {QStringLiteral("ok"), true},
        {QStringLiteral("readLine"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("rowDrawn"), false},
        {QStringLiteral("hasFooterContent"), false},
        {QStringLiteral("panelWidth"), panelWidth()},
        {QStringLiteral("inkRightAtPanelWidth"), -1},
        {QStringLiteral("inkRightWide"), -1},
        {QStringLiteral("iconInkRight"), -1},
        {QStringLiteral("truncated"), false},
    });
}

void BatteryTestChannel::write(QJsonObject snapshot)
{
    // Read at the moment of writing, so the snapshot shows the state after the command has taken
    // effect.
    snapshot.insert(QStringLiteral("suppressed"), m_reader->suppressed());
    snapshot.insert(QStringLiteral("hasBattery"), m_sources.hasBattery && m_sources.hasBattery());
    snapshot.insert(QStringLiteral("timestamp"), m_sources.wallClock->now());
    // A failed write is not reported: the driver sees the old snapshot.
    m_channel->writeSnapshot(snapshot);
}

// Draws one footer row off screen and returns the column of its rightmost dark pixel, -1 if there
// is none. No value means the width was not positive or the image could not be created.
std::optional<int> BatteryTestChannel::measureRow(const QString &line, const QString &spoken, int width)
{
    if (width <= 0)
        return std::nullopt;
    QWidget frame;
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.setFixedSize(width, 20);
    // A fixed light scheme gives dark ink on white whatever the user's appearance; the pixel test
    // below depends on it.
    design::DesignEnvironment light;
    light.colorScheme = design::ColorScheme::Light;
    design::DesignScope::install(&frame)->setEnvironment(light);
    FooterLine row(QStringLiteral("battery.100percent"), QStringLiteral("Battery: "), &frame);
    row.setLine(line, spoken.isEmpty() ? std::nullopt : std::optional(spoken));
    row.show();
    row.setGeometry(0, (20 - int(FooterLine::height)) / 2, width, int(FooterLine::height));

    QImage image(width, 20, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        row.render(&painter, row.pos(), QRegion(), QWidget::DrawChildren);
    }
    int rightmost = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *pixels = reinterpret_cast<const uchar *>(image.constScanLine(y));
        // Only columns right of the best one so far can change the result: once a line has ink at
        // 40, the next starts at 41.
        for (int x = rightmost + 1; x < image.width(); ++x) {
            const uchar *p = pixels + 4 * x;
            // Ink is any pixel whose weighted brightness is under half of 255. A grey of 127
            // counts and one of 128 does not, so faint smoothed edges are left out.
            if (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2] < 127.5)
                rightmost = x;
        }
    }
    return rightmost;
}

} // namespace ferrick::app
