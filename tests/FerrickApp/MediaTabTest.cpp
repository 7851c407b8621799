#include "FerrickApp/media/MediaReaderSettingsSection.h"
#include "FerrickApp/media/MediaTab.h"
#include "FerrickMedia/MediaReaderSettings.h"
#include "FerrickSettings/ExperimentalSettingsSection.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSShadow.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickMedia/MediaController.h"
#include "FerrickMedia/MediaReading.h"
#include "Platform/fake/ManualClock.h"
#include "BuildTree.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

class RecordingReader final : public media::MediaReading
{
public:
    void start(std::function<void(const QString &)> line, std::function<void()>) override { onLine = std::move(line); }
    void stop() override {}
    void send(media::MediaCommand command) override { calls.append(media::rawValue(command)); }
    void setSpeed(double rate) override { calls.append(QStringLiteral("speed %1").arg(rate)); }
    void seek(double seconds) override { calls.append(QStringLiteral("seek %1").arg(seconds)); }
    std::function<void(const QString &)> onLine;
    QStringList calls;
};

QString artBase64()
{
    QImage art(64, 64, QImage::Format_RGB32);
    art.fill(QColor(0xE0, 0x60, 0x20));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    art.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

class MediaTabTest : public testing::Test
{
protected:
    MediaTabTest()
    {
        design::DSFontRegistry::registerBundled();
        controller.start();
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(12, 12, 12, 12);
        MediaTab::Inputs inputs;
        inputs.controller = &controller;
        inputs.now = [this] { return clock.now(); };
        inputs.sourceName = [](const QString &id) { return id == QLatin1String("vlc") ? QStringLiteral("VLC & friends") : id; };
        inputs.raiseSource = [this] { reader.calls.append(QStringLiteral("raise")); };
        inputs.reducesMotion = [this] { return reduceMotion; };
        tab = new MediaTab(std::move(inputs));
        layout->addWidget(tab);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, design::DesignScope::environment(&host).themeColor(design::DSColor::bg));
        host.setPalette(palette);
        host.resize(420, 380);
        host.show();
        QApplication::processEvents();
    }

    void play(const QString &title, const QString &player = QStringLiteral("vlc"), const QString &art = {})
    {
        reader.onLine(QStringLiteral(R"({"title":%1,"artist":"Artist A, Artist B","album":"Album","duration":200,)"
                                     R"("elapsedTime":10,"playing":true,"bundleIdentifier":"%2"%3})")
                          .arg(QString::fromUtf8(QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                               player, art.isEmpty() ? QString() : QStringLiteral(R"(,"artworkData":")") + art + u'"'));
        QApplication::processEvents();
    }
    QString label(const char *name) const { return tab->findChild<QLabel *>(QLatin1String(name))->text(); }
    QWidget *button(const QString &accessibleName) const
    {
        for (QWidget *widget : tab->findChildren<QWidget *>())
            if (widget->accessibleName() == accessibleName)
                return widget;
        return nullptr;
    }
    void save(const QString &name)
    {
        const QString dir = buildtree::binaryDir() + QStringLiteral("/media-renders");
        QDir().mkpath(dir);
        ASSERT_TRUE(host.grab().toImage().save(dir + u'/' + name + QStringLiteral(".png")));
    }

    bool reduceMotion = false;
    platform::ManualClock clock{1'800'000'000};
    RecordingReader reader;
    media::MediaController controller{reader, clock};
    QWidget host;
    MediaTab *tab = nullptr;
};

TEST_F(MediaTabTest, ShowsTheTrackAndMovesWithTheClock)
{
    EXPECT_TRUE(tab->findChild<QWidget *>()->isVisible());
    save(QStringLiteral("nothing-playing"));
    play(QStringLiteral("Track 1"), QStringLiteral("vlc"), artBase64());
    EXPECT_EQ(label("mediaTitle"), "Track 1");
    EXPECT_EQ(label("mediaSubtitle"), "Artist A, Artist B · Album");
    EXPECT_EQ(label("mediaElapsed"), "0:10");
    clock.advance(5);
    tab->tick(clock.now());
    EXPECT_EQ(label("mediaElapsed"), "0:15");
    EXPECT_EQ(button(QStringLiteral("Pause"))->isEnabled(), true);
    save(QStringLiteral("playing"));
}

TEST_F(MediaTabTest, AClickAtAQuarterOfTheBarSeeksThere)
{
    play(QStringLiteral("Track 1"));
    MediaProgressBar *bar = tab->progressBar();
    const QPointF quarter(bar->width() / 4.0, bar->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, quarter, bar->mapToGlobal(quarter), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, quarter, bar->mapToGlobal(quarter), Qt::LeftButton, {}, {});
    QApplication::sendEvent(bar, &release);
    EXPECT_EQ(reader.calls, QStringList{"seek 50"});
    EXPECT_FALSE(bar->dragFraction());
}

TEST_F(MediaTabTest, ABrowserTabCannotSkipAndPlayerTextsStayPlain)
{
    play(QStringLiteral("<b>x</b> & y"), QStringLiteral("firefox"));
    EXPECT_EQ(label("mediaTitle"), "<b>x</b> & y");
    EXPECT_EQ(tab->findChild<QLabel *>(QStringLiteral("mediaTitle"))->textFormat(), Qt::PlainText);
    EXPECT_FALSE(button(QStringLiteral("Next"))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("Next"))->toolTip().endsWith(QStringLiteral(" — not supported for a browser tab")));
    EXPECT_TRUE(button(QStringLiteral("Pause"))->isEnabled());
    save(QStringLiteral("browser-literal-title"));
}

TEST_F(MediaTabTest, TitleAndArtistLineAreOneSpokenElementInFull)
{
    // Every element that names the track, as a screen reader meets them.
    auto spoken = [this] {
        QList<std::pair<QAccessible::Role, QString>> found;
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *iface) {
            for (int i = 0; i < iface->childCount(); ++i) {
                QAccessibleInterface *child = iface->child(i);
                if (child->text(QAccessible::Name).contains(QStringLiteral("Song"))
                    || child->text(QAccessible::Name).contains(QStringLiteral("Artist")))
                    found.append({child->role(), child->text(QAccessible::Name)});
                walk(child);
            }
        };
        walk(QAccessible::queryAccessibleInterface(tab));
        return found;
    };
    const QString longTitle = QStringLiteral("Song with a title far too long for one line of the media tab at this width");
    play(longTitle);
    ASSERT_NE(label("mediaTitle"), longTitle) << "the line on screen is cut";
    EXPECT_EQ(spoken(), (QList<std::pair<QAccessible::Role, QString>>{
                            {QAccessible::StaticText, longTitle + QStringLiteral(", Artist A, Artist B · Album")}}));

    reader.onLine(QStringLiteral(R"({"title":"Song 2","duration":200,"elapsedTime":1,"playing":true,"bundleIdentifier":"vlc"})"));
    QApplication::processEvents();
    EXPECT_EQ(spoken(), (QList<std::pair<QAccessible::Role, QString>>{{QAccessible::StaticText, QStringLiteral("Song 2")}}));
}

TEST_F(MediaTabTest, OptionsMenuOffersTheSourceAndSpeeds)
{
    play(QStringLiteral("Track 1"));
    QMenu menu;
    tab->fillOptionsMenu(menu);
    QStringList texts;
    QMenu *speed = nullptr;
    for (QAction *action : menu.actions()) {
        texts.append(action->text());
        if (action->menu())
            speed = action->menu();
    }
    EXPECT_EQ(texts, (QStringList{"VLC && friends", "Open VLC && friends", "Playback speed"}));
    ASSERT_TRUE(speed);
    QStringList rates;
    for (QAction *action : speed->actions())
        rates.append(action->text());
    EXPECT_EQ(rates, (QStringList{"0.75×", "Normal", "1.25×", "1.5×", "2×"}));
    speed->actions().at(3)->trigger();
    menu.actions().at(1)->trigger();
    EXPECT_EQ(reader.calls, (QStringList{"speed 1.5", "raise"}));
}

TEST(MediaReaderSettingsSectionTest, TheSwitchWritesAndARefusalShowsUntilTurnedOff)
{
    design::DSFontRegistry::registerBundled();
    platform::MemoryDefaultsStore defaults;
    media::MediaReaderSettings settings(defaults);
    MediaReaderSettingsSection *shown = nullptr;
    settings::ExperimentalSettingsSection::Inputs experimental;
    experimental.mediaReaderRows = [&]() -> QWidget * { return shown = new MediaReaderSettingsSection(settings); };
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(new settings::ExperimentalSettingsSection(experimental));
    layout->addStretch(1);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, design::DesignScope::environment(&host).themeColor(design::DSColor::bg));
    host.setPalette(palette);
    host.resize(460, 220);
    host.show();
    ASSERT_TRUE(shown);
    MediaReaderSettingsSection &section = *shown;
    EXPECT_TRUE(section.refusalLabel()->isHidden());
    Q_EMIT section.toggle()->toggled(true);
    EXPECT_TRUE(settings.isEnabled());
    EXPECT_TRUE(section.toggle()->isOn());
    settings.noteRefusal(media::MediaReaderRefusal::UnreadableAnswer);
    EXPECT_FALSE(section.refusalLabel()->isHidden());
    EXPECT_EQ(section.refusalLabel()->text(), media::message(media::MediaReaderRefusal::UnreadableAnswer));
    QApplication::processEvents();
    const QString dir = buildtree::binaryDir() + QStringLiteral("/media-renders");
    QDir().mkpath(dir);
    host.grab().toImage().save(dir + QStringLiteral("/reader-refused.png"));
    Q_EMIT section.toggle()->toggled(false);
    EXPECT_TRUE(section.refusalLabel()->isHidden());
    EXPECT_EQ(defaults.boolValue(media::MediaReaderSettings::key()), false);
}

} // namespace
} // namespace ferrick::app

namespace ferrick::app {
namespace {

/// The bar's colour at a fraction `f` of its width, on its middle line.
QColor barPixel(MediaProgressBar *bar, double f)
{
    const QImage image = bar->grab().toImage();
    return image.pixelColor(int(f * bar->width()), bar->height() / 2);
}

/// Whether `c` is nearer to `a` than to `b` (the knob's soft shadow shades what lies near it).
bool nearer(const QColor &c, const QColor &a, const QColor &b)
{
    const auto distance = [](const QColor &x, const QColor &y) {
        return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) + std::abs(x.blue() - y.blue());
    };
    return distance(c, a) < distance(c, b);
}

// Between two ticks the bar travels linearly to the new position in 0.9 s:
// half way at half time, there at the end, and no animation left running.
TEST_F(MediaTabTest, TheBarSlidesToTheNextPositionInNineTenthsOfASecond)
{
    play(QStringLiteral("Track 1")); // 10 s of 200
    MediaProgressBar *bar = tab->progressBar();
    bar->motion()->setCurrentTime(bar->motion()->duration());
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 0.05);
    const QColor fill = barPixel(bar, 0.03);
    const QColor track = barPixel(bar, 0.9);
    ASSERT_NE(fill, track);

    clock.advance(30);
    tab->tick(clock.now()); // 40 s: 0.2
    QVariantAnimation *motion = bar->motion();
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    EXPECT_EQ(motion->duration(), 900);
    motion->setCurrentTime(450);
    EXPECT_NEAR(bar->shownFraction(), 0.125, 1e-9);
    EXPECT_TRUE(nearer(barPixel(bar, 0.09), fill, track)) << "the fill has grown past where it was";
    EXPECT_TRUE(nearer(barPixel(bar, 0.18), track, fill)) << "and not yet to where it goes";
    motion->setCurrentTime(900);
    EXPECT_EQ(motion->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 0.2);
    EXPECT_TRUE(nearer(barPixel(bar, 0.14), fill, track));

    // Paused: the position stands, so nothing moves and no timer runs.
    reader.onLine(QStringLiteral(R"({"title":"Track 1","duration":200,"elapsedTime":40,"playing":false,)"
                                 R"("bundleIdentifier":"vlc"})"));
    QApplication::processEvents();
    motion->setCurrentTime(motion->duration());
    clock.advance(1);
    tab->tick(clock.now());
    EXPECT_NE(motion->state(), QAbstractAnimation::Running);
}

TEST_F(MediaTabTest, WithReducedMotionTheBarJumps)
{
    reduceMotion = true;
    play(QStringLiteral("Track 1"));
    clock.advance(30);
    tab->tick(clock.now());
    MediaProgressBar *bar = tab->progressBar();
    EXPECT_NE(bar->motion()->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 0.2);
}

TEST_F(MediaTabTest, TallContentScrollsAndTheArtworkAndPlayButtonCastShadows)
{
    play(QStringLiteral("Track 1"), QStringLiteral("vlc"), artBase64());
    auto *scroll = tab->findChild<QScrollArea *>(QStringLiteral("mediaScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "short content sits in the page";
    const bool shadows = design::DSShadow::resolved(design::DSShadowStyle::sm, design::DesignScope::environment(tab)).has_value();
    EXPECT_EQ(button(QStringLiteral("Pause"))->graphicsEffect() != nullptr, shadows);
    host.resize(420, 150);
    QApplication::processEvents();
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "a short page scrolls";
    save(QStringLiteral("short-page"));
}

} // namespace
} // namespace ferrick::app
