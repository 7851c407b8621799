/*
 * Drives a real media tab from both ends: JSON lines describing a track go in through the reader's
 * callback, and the commands the tab sends come back as text in the reader's call list. A manual
 * clock supplies the time, so positions move when a test advances it and calls tick(). Animations
 * are stepped with setCurrentTime() instead of being waited for, and looks are judged by grabbing
 * widgets into images and comparing pixels. The controller has to be started before a line is
 * sent, since starting hands over the callback. A separate test covers the settings switch for the
 * reader and its refusal message.
 */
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
#include "EasedPressCheck.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

// Plays the part of the media player: it keeps the line callback so that a test can speak for the
// player, and turns each command into a string so that kind, value and order can be compared at
// once.
class RecordingReader final : public media::MediaReading
{
public:
    // onLine is empty until this runs, and calling an empty std::function throws. The second
    // callback is not kept.
    void start(std::function<void(const QString &)> line, std::function<void()>) override { onLine = std::move(line); }
    void stop() override {}
    void send(media::MediaCommand command) override { calls.append(media::rawValue(command)); }
    // arg() prints a double in its short form, so 1.5 becomes "speed 1.5" and 50.0 in seek()
    // becomes "seek 50", without trailing zeros.
    void setSpeed(double rate) override { calls.append(QStringLiteral("speed %1").arg(rate)); }
    void seek(double seconds) override { calls.append(QStringLiteral("seek %1").arg(seconds)); }
    std::function<void(const QString &)> onLine;
    QStringList calls;
};

// A plain orange square encoded as PNG and then as base64, the form in which play() puts artwork
// into its JSON line.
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

// Holds the whole chain from reader to window. The members are destroyed in reverse order, so the
// window and the tab inside it go before the controller, reader, clock and flag that the tab's
// inputs reach.
class MediaTabTest : public testing::Test
{
protected:
    MediaTabTest()
    {
        design::DSFontRegistry::registerBundled();
        // play() and pause() depend on the callback that RecordingReader::start() stores.
        controller.start();
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(12, 12, 12, 12);
        MediaTab::Inputs inputs;
        inputs.controller = &controller;
        inputs.now = [this] { return clock.now(); };
        // The ampersand in the readable name is there for the menu test, where it must not turn
        // into a mnemonic. Other ids come back unchanged.
        inputs.sourceName = [](const QString &id) { return id == QLatin1String("vlc") ? QStringLiteral("VLC & friends") : id; };
        // Recorded in the same list as the player commands, so a test can check the order between
        // them.
        inputs.raiseSource = [this] { reader.calls.append(QStringLiteral("raise")); };
        // Reads the member each time it is asked, which lets a test switch reduced motion on after
        // the tab has been built.
        inputs.reducesMotion = [this] { return reduceMotion; };
        tab = new MediaTab(std::move(inputs));
        // Adding the tab to the layout makes it a child of the host, which then deletes it; the
        // raw pointer below does not own it.
        layout->addWidget(tab);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, design::DesignScope::environment(&host).themeColor(design::DSColor::bg));
        host.setPalette(palette);
        host.resize(420, 380);
        host.show();
        QApplication::processEvents();
    }

    // Reports a playing track, 10 s into 200 s, so the bar stands at 0.05. The title may hold any
    // characters, but player and art are inserted unescaped and must not contain quotes or
    // backslashes.
    void play(const QString &title, const QString &player = QStringLiteral("vlc"), const QString &art = {})
    {
        // The title is escaped by writing it as a one-element JSON array and cutting off the
        // brackets: ["Track 1"] becomes "Track 1" with its quotes. Passing all three values to one
        // arg() call replaces them together, so a percent sign in the title is not taken for
        // another placeholder. Without art the artworkData key is left out entirely.
        reader.onLine(QStringLiteral(R"({"title":%1,"artist":"Artist A, Artist B","album":"Album","duration":200,)"
                                     R"("elapsedTime":10,"playing":true,"bundleIdentifier":"%2"%3})")
                          .arg(QString::fromUtf8(QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                               player, art.isEmpty() ? QString() : QStringLiteral(R"(,"artworkData":")") + art + u'"'));
        QApplication::processEvents();
    }
    // The name must belong to a label that exists, as the result of the search is used directly.
    QString label(const char *name) const { return tab->findChild<QLabel *>(QLatin1String(name))->text(); }
    // Finds the first descendant with this accessible name, or null. The play button is called
    // "Pause" while a track plays, so its name depends on the state.
    QWidget *button(const QString &accessibleName) const
    {
        for (QWidget *widget : tab->findChildren<QWidget *>())
            if (widget->accessibleName() == accessibleName)
                return widget;
        return nullptr;
    }
    // The same track at the same 10 s, but no longer playing and without artist or album. It
    // speaks for the player and does not press the button.
    void pause()
    {
        reader.onLine(QStringLiteral(R"({"title":"Track 1","duration":200,"elapsedTime":10,"playing":false,)"
                                     R"("bundleIdentifier":"vlc"})"));
        QApplication::processEvents();
    }
    // Writes a picture of the window into the build tree for looking at. A failed ASSERT leaves
    // this helper only; the calling test is marked failed but carries on.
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
    // No new line arrives from the player: the position comes from the last report plus the time
    // passed, 10 + 5 = 15 s.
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
    // A quarter of the bar is a quarter of the 200 s track, hence the seek to 50.
    const QPointF quarter(bar->width() / 4.0, bar->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, quarter, bar->mapToGlobal(quarter), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, quarter, bar->mapToGlobal(quarter), Qt::LeftButton, {}, {});
    QApplication::sendEvent(bar, &release);
    // Press and release at the same spot must give a single seek, not one for each event.
    EXPECT_EQ(reader.calls, QStringList{"seek 50"});
    // Letting go ends the drag, so the bar follows the playback position again.
    EXPECT_FALSE(bar->dragFraction());
}

TEST_F(MediaTabTest, ABrowserTabCannotSkipAndPlayerTextsStayPlain)
{
    play(QStringLiteral("<b>x</b> & y"), QStringLiteral("firefox"));
    EXPECT_EQ(label("mediaTitle"), "<b>x</b> & y");
    // Plain text format keeps Qt from guessing that the markup in the title is rich text and
    // showing a bold x.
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
        // A std::function, because a lambda held in auto could not call itself by name.
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *iface) {
            for (int i = 0; i < iface->childCount(); ++i) {
                QAccessibleInterface *child = iface->child(i);
                // Elements are picked by these words, so the titles in this test have to contain
                // "Song".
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
    // If the title fitted, the check below would pass even when the spoken name was taken from the
    // shortened label.
    ASSERT_NE(label("mediaTitle"), longTitle) << "the line on screen is cut";
    EXPECT_EQ(spoken(), (QList<std::pair<QAccessible::Role, QString>>{
                            {QAccessible::StaticText, longTitle + QStringLiteral(", Artist A, Artist B · Album")}}));

    reader.onLine(QStringLiteral(R"({"title":"Song 2","duration":200,"elapsedTime":1,"playing":true,"bundleIdentifier":"vlc"})"));
    QApplication::processEvents();
    // Without artist and album the title stands alone, with no comma left hanging after it.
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
    // Qt menus read a single ampersand as the mark of a shortcut letter, so the one in the name
    // has to be doubled to be shown.
    EXPECT_EQ(texts, (QStringList{"VLC && friends", "Open VLC && friends", "Playback speed"}));
    ASSERT_TRUE(speed);
    QStringList rates;
    for (QAction *action : speed->actions())
        rates.append(action->text());
    EXPECT_EQ(rates, (QStringList{"0.75×", "Normal", "1.25×", "1.5×", "2×"}));
    // Counting from zero, entry 3 of the speeds is 1.5× and entry 1 of the outer menu is the one
    // that opens the source.
    speed->actions().at(3)->trigger();
    menu.actions().at(1)->trigger();
    EXPECT_EQ(reader.calls, (QStringList{"speed 1.5", "raise"}));
}

// The widgets inside the tab that Tab stops on, in the window's order.
QList<QWidget *> tabStops(QWidget *tab)
{
    QList<QWidget *> stops;
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the tab. The tab itself is not examined.
    for (QWidget *widget = tab->nextInFocusChain(); widget != tab; widget = widget->nextInFocusChain()) {
        // Widgets outside the tab are passed over, as are those that Tab would not stop on:
        // hidden, disabled, without tab focus, or handing their focus to another widget.
        if (tab->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible()
            && widget->isEnabled() && !widget->focusProxy())
            stops.append(widget);
    }
    return stops;
}

// With the keyboard alone: Tab stops on Previous, Play/Pause, Next and the
// options, each named and drawn with the focus ring; Space and Return press
// each one; the options open their menu. Nothing playing leaves no stop.
TEST_F(MediaTabTest, TheTransportIsReachedByTabAndPressedByReturnAndSpace)
{
    // A widget reports hasFocus() only inside the active window.
    QApplication::setActiveWindow(&host);
    // The message is put together only when the check fails, so value(0) is then a real widget and
    // not the null of an empty list.
    EXPECT_TRUE(tabStops(tab).isEmpty()) << "an empty tab is a Tab stop: "
                                         << tabStops(tab).value(0)->metaObject()->className();
    play(QStringLiteral("Track 1"));
    QStringList names;
    for (QWidget *stop : tabStops(tab))
        names.append(stop->accessibleName());
    EXPECT_EQ(names, (QStringList{"Previous", "Pause", "Next", "More playback options"}));

    // One key press on one control, with the exact commands it must send.
    struct Press {
        const char *name;
        Qt::Key key;
        QStringList calls;
    };
    const QList<Press> presses{{"Previous", Qt::Key_Space, {"previous-track"}},
                               {"Pause", Qt::Key_Space, {"toggle-play-pause"}},
                               {"Pause", Qt::Key_Return, {"toggle-play-pause"}},
                               {"Next", Qt::Key_Return, {"next-track"}},
                               {"Next", Qt::Key_Enter, {"next-track"}}};
    for (const Press &press : presses) {
        SCOPED_TRACE(press.name);
        QWidget *control = button(QString::fromLatin1(press.name));
        ASSERT_NE(control, nullptr);
        // Pause comes up twice in a row and still has the focus from the first time; without this
        // the "unfocused" picture would already show the ring.
        control->clearFocus();
        const QImage unfocused = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_NE(control->grab().toImage(), unfocused) << "no focus ring";
        // Drops what earlier rows sent, so each row is compared with its own commands alone.
        reader.calls.clear();
        // Key_Enter is the key on the number pad, which Qt reports together with the keypad
        // modifier.
        QTest::keyClick(control, press.key, press.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(reader.calls, press.calls);
    }

    // The options open their menu from the keyboard too.
    QWidget *more = button(QStringLiteral("More playback options"));
    ASSERT_NE(more, nullptr);
    const QImage unfocused = more->grab().toImage();
    more->setFocus(Qt::TabFocusReason);
    EXPECT_NE(more->grab().toImage(), unfocused) << "no focus ring";
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        QStringList opened;
        // Queued before the key press because the list is checked straight after it: the menu has
        // to be read and closed while the press is still being handled. If no menu opens, the list
        // stays empty and the check fails.
        QTimer::singleShot(0, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    opened.append(action->text());
                // Closing the menu lets the key press finish and leaves nothing open for the next
                // key.
                menu->close();
            }
        });
        QTest::keyClick(more, key);
        EXPECT_TRUE(opened.contains(QStringLiteral("Playback speed"))) << opened.join(u'|').toStdString();
    }
}

TEST(MediaReaderSettingsSectionTest, TheSwitchWritesAndARefusalShowsUntilTurnedOff)
{
    design::DSFontRegistry::registerBundled();
    platform::MemoryDefaultsStore defaults;
    media::MediaReaderSettings settings(defaults);
    MediaReaderSettingsSection *shown = nullptr;
    settings::ExperimentalSettingsSection::Inputs experimental;
    // The outer section calls this to get its row; the assignment also keeps a pointer to it for
    // the checks below.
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
    // isHidden() looks at the label's own state, so the answer does not depend on whether its
    // parents are on screen.
    EXPECT_TRUE(section.refusalLabel()->isHidden());
    // Emits the switch's signal directly in place of a click. The setting must change, and the
    // switch must then show the new state although nothing set it here.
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
    // Turning the switch off takes the refusal away and also stores false, which is read back from
    // the defaults themselves.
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
    // The fraction has to stay below 1, since 1 would land one pixel past the right edge. Widget
    // coordinates serve as image pixels, which holds at a device pixel ratio of 1.
    const QImage image = bar->grab().toImage();
    return image.pixelColor(int(f * bar->width()), bar->height() / 2);
}

/// Whether `c` is nearer to `a` than to `b` (the knob's soft shadow shades what lies near it).
bool nearer(const QColor &c, const QColor &a, const QColor &b)
{
    // Adds up the differences in red, green and blue. A colour equally far from both counts as not
    // nearer.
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
    // Jumps to the end of any slide that play() started, so the test begins with the bar at rest
    // at 10 / 200 = 0.05.
    bar->motion()->setCurrentTime(bar->motion()->duration());
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 0.05);
    // Samples both colours well away from the knob at 0.05: 0.03 lies in the filled part and 0.9
    // in the empty one.
    const QColor fill = barPixel(bar, 0.03);
    const QColor track = barPixel(bar, 0.9);
    ASSERT_NE(fill, track);

    clock.advance(30);
    tab->tick(clock.now()); // 40 s: 0.2
    QVariantAnimation *motion = bar->motion();
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    EXPECT_EQ(motion->duration(), 900);
    motion->setCurrentTime(450);
    // Half of the way from 0.05 to 0.2: 0.05 + 0.15 / 2 = 0.125.
    EXPECT_NEAR(bar->shownFraction(), 0.125, 1e-9);
    // 0.09 was empty at the start and is filled now that the edge is at 0.125, while 0.18 is
    // reached only near the end.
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
    // Ends any movement the new line may have set off, so that the state below is the result of
    // the tick alone.
    motion->setCurrentTime(motion->duration());
    clock.advance(1);
    tab->tick(clock.now());
    EXPECT_NE(motion->state(), QAbstractAnimation::Running);
}

TEST_F(MediaTabTest, WithReducedMotionTheBarJumps)
{
    // Set before the first track arrives, so the bar's first placing falls under it too.
    reduceMotion = true;
    play(QStringLiteral("Track 1"));
    clock.advance(30);
    tab->tick(clock.now());
    MediaProgressBar *bar = tab->progressBar();
    EXPECT_NE(bar->motion()->state(), QAbstractAnimation::Running);
    // The full 40 / 200 right after the tick, with no animation stepped.
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 0.2);
}

// Sends the enter or leave event straight to the widget, so the tests need no real pointer and do
// not depend on where it is.
void hover(QWidget *widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

/// The pixels of `image` that differ from its corner (the background).
int inkPixels(const QImage &image)
{
    // The corner must be plain background. The comparison is exact, so faint pixels at the edges
    // of a shape count as well.
    const QColor background = image.pixelColor(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) != background;
    return count;
}

/// The pixel of `image` that stands out most from its corner: the ink at full strength.
QColor strongestInk(const QImage &image)
{
    // Smoothed edge pixels are blends with the background and therefore lie closer to it than the
    // pure colour does. An image of one colour gives back that colour.
    const QColor background = image.pixelColor(0, 0);
    QColor best = background;
    int bestDistance = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                          + std::abs(c.blue() - background.blue());
            if (d > bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    return best;
}

// The skip symbol grows to 1.12 and turns from the secondary to the text colour
// on hover, eased out over 0.15 s each way; the press eases in and out on top.
TEST_F(MediaTabTest, SkipButtonsEaseTheirHoverAndPress)
{
    play(QStringLiteral("Track 1"));
    MediaSkipButton *next = tab->nextButton();
    const design::DesignEnvironment env = design::DesignScope::environment(next);
    const QImage rest = next->grab().toImage();
    // The exact match needs at least one pixel that the symbol covers completely.
    EXPECT_EQ(strongestInk(rest), env.themeColor(design::DSColor::textSecondary));

    hover(next, true);
    // This name hides the fixture's manual clock for the rest of the test; here it is the hover
    // animation.
    QVariantAnimation *clock = next->hoverAnimation();
    ASSERT_EQ(clock->state(), QAbstractAnimation::Running);
    EXPECT_EQ(clock->duration(), MediaSkipButton::hoverMs);
    clock->setCurrentTime(clock->duration() / 2);
    // Easing out covers most of the way early, so half the time gives more than half the progress;
    // a linear course would give exactly 0.5.
    EXPECT_GT(next->hoverProgress(), 0.5) << "eased out";
    EXPECT_LT(next->hoverProgress(), 1);
    const QImage half = next->grab().toImage();
    clock->setCurrentTime(clock->duration());
    EXPECT_DOUBLE_EQ(next->hoverProgress(), 1);
    const QImage hovered = next->grab().toImage();
    // A larger symbol covers more pixels, so the count has to rise from rest to half way to fully
    // hovered.
    EXPECT_GT(inkPixels(half), inkPixels(rest));
    EXPECT_GT(inkPixels(hovered), inkPixels(half)) << "the symbol grows through the ease";
    EXPECT_EQ(strongestInk(hovered), env.themeColor(design::DSColor::text));

    hover(next, false);
    ASSERT_EQ(clock->state(), QAbstractAnimation::Running);
    clock->setCurrentTime(clock->duration());
    EXPECT_DOUBLE_EQ(next->hoverProgress(), 0);
    // The way back must end on the very same pixels, with no trace of scale or colour left over.
    EXPECT_EQ(next->grab().toImage(), rest);

    testsupport::expectEasedPress(next);

    // A player that cannot skip shows no hover at all.
    play(QStringLiteral("Track 2"), QStringLiteral("firefox"));
    // The same button object stays in use for the new player, now disabled, and the hover event is
    // sent to it all the same.
    ASSERT_FALSE(next->isEnabled());
    hover(next, true);
    EXPECT_NE(clock->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(next->hoverProgress(), 0);
}

// Play and pause swap symbols with the replace effect: the old one shrinks and
// fades while the new one grows in; a rebuild that keeps the symbol runs nothing.
TEST_F(MediaTabTest, PlayPauseReplacesItsSymbolAndEasesItsPress)
{
    play(QStringLiteral("Track 1"));
    MediaPlayButton *playPause = tab->playPauseButton();
    // Hides the fixture's manual clock in this test: this is the animation that swaps the two
    // symbols.
    QVariantAnimation *clock = playPause->replaceAnimation();
    EXPECT_EQ(playPause->symbol(), QStringLiteral("pause.fill"));
    EXPECT_NE(clock->state(), QAbstractAnimation::Running) << "a transport coming into view shows its symbol as it is";
    const QImage pausing = playPause->grab().toImage();

    // The symbol shows what a press would do, so a paused player shows play.
    pause();
    EXPECT_EQ(playPause->symbol(), QStringLiteral("play.fill"));
    ASSERT_EQ(clock->state(), QAbstractAnimation::Running);
    EXPECT_EQ(clock->duration(), MediaPlayButton::replaceMs);
    // The swap runs in two parts. At a quarter the old symbol is shrinking but still visible and
    // the new one has not begun.
    clock->setCurrentTime(clock->duration() / 4);
    const MediaPlayButton::ReplaceLook early = MediaPlayButton::replaceLook(playPause->replaceProgress());
    EXPECT_LT(early.outgoingScale, 1);
    EXPECT_GT(early.outgoingOpacity, 0);
    EXPECT_DOUBLE_EQ(early.incomingOpacity, 0) << "the new symbol waits for the old one to shrink";
    const QImage shrinking = playPause->grab().toImage();
    // At three quarters the old symbol is gone and the new one is visible but not yet at full
    // size.
    clock->setCurrentTime(clock->duration() * 3 / 4);
    const MediaPlayButton::ReplaceLook late = MediaPlayButton::replaceLook(playPause->replaceProgress());
    EXPECT_DOUBLE_EQ(late.outgoingOpacity, 0);
    EXPECT_GT(late.incomingOpacity, 0);
    EXPECT_LT(late.incomingScale, 1);
    const QImage growing = playPause->grab().toImage();
    clock->setCurrentTime(clock->duration());
    const QImage playing = playPause->grab().toImage();
    EXPECT_NE(shrinking, pausing);
    EXPECT_NE(growing, playing);
    EXPECT_NE(pausing, playing);
    // The + 1 allows equality: the shrinking symbol may cover as many pixels as before, but not
    // more.
    EXPECT_LT(inkPixels(shrinking), inkPixels(pausing) + 1);

    // A repeated report must not start the swap again, or the button would flicker with each line
    // from the player.
    pause(); // the same state again
    EXPECT_NE(clock->state(), QAbstractAnimation::Running);
    EXPECT_EQ(playPause->grab().toImage(), playing);

    testsupport::expectEasedPress(playPause);
    EXPECT_EQ(reader.calls, QStringList{}) << "sliding off before letting go sends nothing";
}

TEST_F(MediaTabTest, WithReducedMotionTheTransportSwitchesAtOnce)
{
    reduceMotion = true;
    play(QStringLiteral("Track 1"));
    MediaSkipButton *previous = tab->previousButton();
    hover(previous, true);
    EXPECT_NE(previous->hoverAnimation()->state(), QAbstractAnimation::Running);
    // Hover still has its full effect, only without the way there.
    EXPECT_DOUBLE_EQ(previous->hoverProgress(), 1);
    testsupport::expectEasedPress(previous, true);
    pause();
    EXPECT_NE(tab->playPauseButton()->replaceAnimation()->state(), QAbstractAnimation::Running);
    // A progress of 1 means the swap is complete as soon as the pause has been handled.
    EXPECT_DOUBLE_EQ(tab->playPauseButton()->replaceProgress(), 1);
    testsupport::expectEasedPress(tab->playPauseButton(), true);
}

// The options button is a plain face in the muted colour: nothing grows on hover.
TEST_F(MediaTabTest, TheOptionsFaceIsMutedAndStaysStillOnHover)
{
    play(QStringLiteral("Track 1"));
    QWidget *more = button(QStringLiteral("More playback options"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->width(), 22);
    const QImage rest = more->grab().toImage();
    // Drawn three times larger, the symbol's thin strokes cover whole pixels.
    QImage large(more->size() * 3, QImage::Format_ARGB32_Premultiplied);
    // The background is painted by hand because the render call below leaves it out, and
    // strongestInk() needs it in the corner.
    large.fill(design::DesignScope::environment(more).themeColor(design::DSColor::bg));
    {
        // The painter has to be finished before the image is read, which the inner scope takes
        // care of.
        QPainter painter(&large);
        painter.scale(3, 3);
        more->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    EXPECT_EQ(strongestInk(large), design::DesignScope::environment(more).themeColor(design::DSColor::textMuted));
    hover(more, true);
    // Gives a hover effect the chance to start and repaint before the picture is compared.
    QApplication::processEvents();
    EXPECT_EQ(more->grab().toImage(), rest);
}

TEST_F(MediaTabTest, TallContentScrollsAndTheArtworkAndPlayButtonCastShadows)
{
    play(QStringLiteral("Track 1"), QStringLiteral("vlc"), artBase64());
    auto *scroll = tab->findChild<QScrollArea *>(QStringLiteral("mediaScroll"));
    ASSERT_NE(scroll, nullptr);
    // A maximum of 0 means there is nothing to scroll at the fixture's height of 380.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "short content sits in the page";
    // The design environment may resolve the small shadow to nothing, so the button must have an
    // effect exactly when there is a shadow to draw.
    const bool shadows = design::DSShadow::resolved(design::DSShadowStyle::sm, design::DesignScope::environment(tab)).has_value();
    EXPECT_EQ(button(QStringLiteral("Pause"))->graphicsEffect() != nullptr, shadows);
    host.resize(420, 150);
    // Lets the layout take up the new height of 150, from which the scroll range is worked out.
    QApplication::processEvents();
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "a short page scrolls";
    save(QStringLiteral("short-page"));
}

} // namespace
} // namespace ferrick::app
