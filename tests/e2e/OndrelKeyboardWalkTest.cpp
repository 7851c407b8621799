// The whole hub walked with the keyboard alone, as a person who uses no
// pointer and a screen reader meets it. Every tab of the panel and every
// section of the settings page, in the notch and in the edge bubble:
// - forward Tab from the view's strip button (or the settings sidebar) visits
//   the view's controls in reading order (top to bottom, then left to right)
//   and comes back to the strip within the view's count of controls;
// - every control it stops on is named, announced as a control, lies whole
//   inside the panel, and draws a focus ring (its picture focused differs from
//   its picture a moment later, unfocused);
// - backward, Space on every control whose action stays in the page (not one
//   that opens a window, quits, restarts, erases, records or starts another
//   program: see `skipped` below) leaves the focus on that same control, as a
//   screen reader reads it; a switch is turned back with a second Space;
// - a chip's choice list, opened with Space, chooses the next value with Down
//   and Return, and the chip shows that value as the page built anew does.
// Every fault of a run is collected and reported together, each naming the
// view, the control and what went wrong, so one run shows every view that
// breaks the rule, including a view added later.
//
// Both walks run in the regular run; the walk of the panel's views takes some
// seven minutes a form on a busy machine.
#include "AccessibleCase.h"
#include "OndrelHubCase.h"
#include "SettingsPageDriver.h"

#include <QColor>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
/// How long a view may take to stand still after a key before it is read
/// anyway (a page with a live reading never stands still).
constexpr auto settleLimit = 5s;

// AT-SPI's state numbers.
constexpr int checkedState = 4;
constexpr int enabledState = 8;
constexpr int focusableState = 11;
constexpr int focusedState = 12;
constexpr int selectedState = 23;
constexpr int showingState = 25;
constexpr int visibleState = 30;

/// Controls the walk does not press, by the accessible name a screen reader
/// reads (the start of it), and why: their action leaves the page.
struct Skipped {
    const char *namePrefix;
    const char *reason;
};
const Skipped skipped[] = {
    {"Close panel", "closes the hub"},
    {"Shortcuts and settings", "the strip's gear, walked as its own view"},
    {"Quit", "quits Ondrel"},
    {"Restart", "restarts Ondrel"},
    {"Show the welcome", "opens the welcome window"},
    {"Show update", "opens the update window"},
    {"Send feedback", "opens the feedback window"},
    {"Report", "opens the feedback window"},
    {"Clear all", "erases stored data"},
    {"Clear history", "erases stored data"},
    {"Erase", "erases stored data"},
    {"Delete", "erases stored data"},
    {"Remove", "erases stored data"},
    {"Empty", "erases stored data"},
    {"Start dictation", "starts a dictation (records the microphone)"},
    {"Stop dictation", "ends a dictation"},
    {"Start recording", "records the microphone"},
    {"Transcribe", "opens a file chooser"},
    {"Choose", "opens a file chooser"},
    {"Open", "opens another program or window"},
    {"Connect calendar", "opens the calendar program"},
    {"Grant", "asks for a permission (opens the consent window)"},
    {"Enable Dock Previews", "asks for the screen recording permission (opens the consent window)"},
    {"Call mode", "asks for the calendar permission (opens the consent window, which takes the keyboard)"},
    {"Meeting indicator", "asks for the calendar permission (opens the consent window, which takes the keyboard)"},
    {"Allow", "asks for a permission (opens the consent window)"},
    {"Request", "asks for a permission (opens the consent window)"},
    {"Relaunch", "restarts Ondrel"},
    {"Download", "starts a model download from the network"},
    {"Paste", "pastes into another program"},
    {"Discard", "erases stored data"},
    {"Trash", "erases stored data"},
    {"trash", "erases stored data"},
    {"Show on", "moves the hub to another display (closes the panel)"},
    {"Round button", "changes the bubble's form, which closes the panel so the hub rests as that form"},
    {"Side notch", "changes the bubble's form, which closes the panel so the hub rests as that form"},
};

/// Controls a prefix above would skip whose action stays in the page: pressed all the same.
const char *const pressedAllTheSame[] = {
    "Open by hovering",    // a switch; turning it on adds the hover delay's row
    "Remove filler words", // a switch of how dictation writes; it erases nothing
};

/// Faults the walk accepts, each with its reason: the view (start of its
/// name), the control (start of its spoken name) and the fault (start of it).
struct Accepted {
    const char *view;
    const char *control;
    const char *fault;
    const char *reason;
};
const Accepted accepted[] = {
    {"Overview", "\"", "can be pressed but forward Tab never stops on it",
     "the overview's rows are one Tab stop; Up and Down move between them and Return opens one"},
    {"General settings", "\"Keep this computer awake\"", "Down and Return in its list left the chip as it was",
     "the walk's desktop has no login manager, so keeping awake is refused and the chip rightly shows Off again "
     "(its caption says the system refused); the keep-awake cases show a choice on a desktop with one"},
};

/// Roles a screen reader announces as a control one can press; Space is
/// tried on these only.
const QStringList pressableRoles{QStringLiteral("push button"), QStringLiteral("toggle button"),
                                 QStringLiteral("check box"),   QStringLiteral("radio button"),
                                 QStringLiteral("page tab"),    QStringLiteral("combo box")};
/// Roles that are no control: the focus on one is announced as a bare container.
const QStringList containerRoles{QStringLiteral("panel"),  QStringLiteral("filler"), QStringLiteral("unknown"),
                                 QStringLiteral("label"),  QStringLiteral("frame"),  QStringLiteral("window"),
                                 QStringLiteral("redundant object")};

/// One object as the walk meets it.
struct Node {
    AccessibleRef ref;
    QString name;
    QString role;
    QRect place;
    quint64 states = 0;
    bool has(int state) const { return (states >> state) & 1u; }
};

QString describe(const Node &node)
{
    const QString name = node.name.isEmpty() ? QStringLiteral("(no name)") : QLatin1Char('"') + node.name + QLatin1Char('"');
    return name + QStringLiteral(" (") + (node.role.isEmpty() ? QStringLiteral("no role") : node.role)
        + QStringLiteral(")");
}

/// How many pixels of two pictures of one place differ enough to be seen
/// (a channel apart by more than 24 of 255); every pixel when the sizes differ.
int visiblyDifferingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return std::max(a.width() * a.height(), b.width() * b.height());
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            if (std::abs(qRed(p[column]) - qRed(q[column])) > 24 || std::abs(qGreen(p[column]) - qGreen(q[column])) > 24
                || std::abs(qBlue(p[column]) - qBlue(q[column])) > 24)
                ++count;
        }
    }
    return count;
}

enum class Form { Notch, Bubble };
void PrintTo(Form form, std::ostream *out) { *out << (form == Form::Notch ? "Notch" : "Bubble"); }

/// The walker: reads the focus over AT-SPI inside one window (the panel, or
/// the welcome) and records every fault it meets.
class KeyboardWalkCase : public AccessibleCase<OndrelHubCase>
{
protected:
    // MARK: Reading the panel as a screen reader does

    AccessibleTree &objects() { return tree(m_pid); }

    Node read(const AccessibleRef &ref, quint64 states)
    {
        Node node{ref, objects().name(ref), objects().roleName(ref), objects().extents(ref).value_or(QRect()), states};
        return node;
    }

    /// The panel's window among Ondrel's accessible windows: the one lying over the panel.
    std::optional<AccessibleRef> findPanelRoot()
    {
        std::optional<AccessibleRef> best;
        int bestArea = 0;
        for (const AccessibleRef &window : objects().windows()) {
            const std::optional<QRect> place = objects().extents(window);
            if (!place)
                continue;
            const QRect overlap = place->intersected(m_panel);
            if (overlap.width() * overlap.height() > bestArea) {
                bestArea = overlap.width() * overlap.height();
                best = window;
            }
        }
        return best;
    }

    /// Walks the visible objects below the panel depth first: each goes to
    /// `visit`, which returns true to stop the walk.
    void walkShowing(const std::function<bool(const AccessibleRef &, quint64)> &visit)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!m_root)
                m_root = findPanelRoot();
            if (!m_root)
                return;
            bool any = false;
            bool stop = false;
            std::function<void(const AccessibleRef &)> walk = [&](const AccessibleRef &ref) {
                for (const AccessibleRef &child : objects().children(ref)) {
                    if (stop)
                        return;
                    const std::optional<quint64> states = objects().states(child);
                    // Visible, not only showing: a control scrolled out of its page is still one.
                    if (!states || !((*states >> visibleState) & 1u))
                        continue;
                    any = true;
                    if (visit(child, *states)) {
                        stop = true;
                        return;
                    }
                    walk(child);
                }
            };
            walk(*m_root);
            if (any)
                return;
            m_root.reset(); // the window was made anew: find it again
        }
    }

    /// The object that has the keyboard focus, as a screen reader reads it. A
    /// container that hands its focus to a control inside it (a text field's
    /// frame, a page to its search field) reports the focus as well; a screen
    /// reader hears that control, which the focus events name.
    std::optional<Node> focused()
    {
        std::optional<AccessibleRef> found;
        quint64 foundStates = 0;
        walkShowing([&](const AccessibleRef &ref, quint64 states) {
            if ((states >> focusedState) & 1u) {
                found = ref;
                foundStates = states;
            }
            return found.has_value();
        });
        if (!found)
            return std::nullopt;
        std::function<bool(const AccessibleRef &)> inner = [&](const AccessibleRef &ref) {
            for (const AccessibleRef &child : objects().children(ref)) {
                const std::optional<quint64> states = objects().states(child);
                if (!states || !((*states >> visibleState) & 1u))
                    continue;
                if ((*states >> focusedState) & 1u) {
                    found = child;
                    foundStates = *states;
                    return true;
                }
                if (inner(child))
                    return true;
            }
            return false;
        };
        while (containerRoles.contains(objects().roleName(*found)) && inner(*found)) {
        }
        return read(*found, foundStates);
    }

    /// Every showing object that can take the focus.
    std::vector<Node> focusables()
    {
        std::vector<Node> all;
        walkShowing([&](const AccessibleRef &ref, quint64 states) {
            if ((states >> focusableState) & 1u)
                all.push_back(read(ref, states));
            return false;
        });
        return all;
    }

    bool inStrip(const Node &node) const { return m_strip.contains(node.place.center()); }

    /// Waits until the focus is on an object other than `previous`; none when
    /// it stayed there (or on nothing) until the deadline.
    std::optional<Node> waitForFocusOtherThan(const AccessibleRef &previous)
    {
        std::optional<Node> now;
        windows().waitUntil(
            [&] {
                now = focused();
                return now && !(now->ref == previous);
            },
            deadline);
        return now && !(now->ref == previous) ? now : std::nullopt;
    }

    /// Waits until the panel stands still after a key (bounded: a live reading never does).
    void settle() { windows().waitUntilStill(m_panel, settleLimit); }

    QImage grabAround(const QRect &place)
    {
        return windows().grab(place.adjusted(-4, -4, 4, 4).intersected(m_panel));
    }

    /// The picture of a control once it stands still; null when it never did.
    QImage stillPicture(const QRect &place)
    {
        const QRect area = place.adjusted(-4, -4, 4, 4).intersected(m_panel);
        if (area.isEmpty() || !windows().waitUntilStill(area, settleLimit))
            return {};
        return windows().grab(area);
    }

    bool press(const QString &chord)
    {
        const bool pressed = input().pressChord(chord);
        if (!pressed)
            fail(QStringLiteral("(the walk)"), QStringLiteral("the key %1 could not be pressed").arg(chord));
        return pressed;
    }

    void fail(const QString &control, const QString &what)
    {
        for (const Accepted &entry : accepted) {
            if (m_view.startsWith(QLatin1String(entry.view)) && control.startsWith(QString::fromUtf8(entry.control))
                && what.startsWith(QLatin1String(entry.fault))) {
                std::cout << "  accepted [" << m_view.toStdString() << "] " << control.toStdString() << ": "
                          << entry.reason << std::endl;
                return;
            }
        }
        const QString line = QStringLiteral("[%1] %2: %3").arg(m_view, control, what);
        std::cout << "  FAULT " << line.toStdString() << std::endl;
        m_faults << line;
    }

    static const Skipped *skipFor(const QString &name)
    {
        for (const char *kept : pressedAllTheSame) {
            if (name == QLatin1String(kept))
                return nullptr;
        }
        for (const Skipped &entry : skipped) {
            if (name.startsWith(QLatin1String(entry.namePrefix)))
                return &entry;
        }
        return nullptr;
    }

    // MARK: Opening the panel and finding its strip

    /// Opens the hub with the clipboard shortcut and reads its strip.
    bool openPanel()
    {
        const std::optional<WindowInfo> panel = openHubByKeyboard(windows(), input(), m_pid, deadline);
        if (!panel || !windows().waitForInputFocus(*panel, deadline))
            return false;
        // The pointer rests far from the panel, so no hover paints over a ring.
        input().moveTo(desktop().monitorGeometries().first().bottomLeft() + QPoint(4, -4));
        if (!waitUntilStill(panel->geometry, deadline))
            return false;
        m_panel = panel->geometry;
        m_panelWindow = panel;
        m_root.reset();
        const auto gear = objects().waitForNamed(QStringLiteral("Shortcuts and settings"), deadline);
        const auto close = objects().waitForNamed(QStringLiteral("Close panel"), deadline);
        if (!gear || !close)
            return false;
        const QRect gearPlace = objects().extents(*gear).value_or(QRect());
        const QRect closePlace = objects().extents(*close).value_or(QRect());
        m_strip = QRect(m_panel.left(), std::min(gearPlace.top(), closePlace.top()) - 6, m_panel.width(),
                        std::max(gearPlace.height(), closePlace.height()) + 12);
        m_tabs.clear();
        walkShowing([&](const AccessibleRef &ref, quint64 states) {
            Node node = read(ref, states);
            if (node.role == u"push button" && m_strip.contains(node.place.center())
                && node.place.right() < gearPlace.left())
                m_tabs.push_back(node);
            return false;
        });
        std::sort(m_tabs.begin(), m_tabs.end(), [](const Node &a, const Node &b) { return a.place.x() < b.place.x(); });
        m_gear = read(*gear, objects().states(*gear).value_or(0));
        QStringList names;
        for (const Node &tab : m_tabs)
            names << tab.name;
        std::cout << "panel " << m_panel.width() << "x" << m_panel.height() << " tabs: " << names.join(u", ").toStdString()
                  << std::endl;
        return !m_tabs.empty();
    }

    /// Moves the focus along the strip with Tab or Shift+Tab until it is on
    /// the strip button named `name`.
    bool focusStripButton(const QString &name)
    {
        for (int step = 0; step < 80; ++step) {
            const std::optional<Node> now = focused();
            if (now && now->name == name && inStrip(*now))
                return true;
            // Inside the strip: toward the button; in a page: forward, which
            // leads back to the strip's first button.
            bool forward = true;
            if (now && inStrip(*now)) {
                const auto at = [&](const QString &n) {
                    if (n == m_gear.name)
                        return int(m_tabs.size());
                    if (n == u"Close panel")
                        return int(m_tabs.size()) + 1;
                    for (std::size_t i = 0; i < m_tabs.size(); ++i)
                        if (m_tabs[i].name == n)
                            return int(i);
                    return -1;
                };
                forward = at(now->name) < at(name);
            }
            if (!press(forward ? QStringLiteral("Tab") : QStringLiteral("shift+Tab")))
                return false;
            if (!waitForFocusOtherThan(now ? now->ref : AccessibleRef{}))
                return false;
        }
        return false;
    }

    // MARK: The walk of one view

    /// Forward Tab from the entry (the strip button or the sidebar, which has
    /// the focus) through the view to the strip: order, names, roles, rings.
    /// Returns the view's controls in the order Tab met them.
    std::vector<Node> walkForward(const std::function<bool(const Node &)> &isPage)
    {
        std::vector<Node> page;
        std::vector<Node> all = focusables();
        const int count = int(std::count_if(all.begin(), all.end(), [&](const Node &n) { return isPage(n); }));
        // A bound only: a walk that repeats is caught when it comes back to a control.
        const int limit = 2 * count + 10;
        std::optional<Node> previous = focused();
        if (!previous) {
            fail(QStringLiteral("(entry)"), QStringLiteral("nothing has the focus when the view shows"));
            return page;
        }
        std::cout << "  from " << describe(*previous).toStdString() << " at " << previous->place.x() - m_panel.x()
                  << "," << previous->place.y() - m_panel.y() << " " << previous->place.width() << "x"
                  << previous->place.height() << std::endl;
        QImage previousPicture;
        QRect previousPicturePlace;
        // A window without a strip: Tab goes round it, back to where it began.
        const AccessibleRef entry = previous->ref;
        if (m_strip.isEmpty()) {
            checkAnnounced(*previous);
            previousPicture = stillPicture(previous->place);
            previousPicturePlace = previous->place;
            page.push_back(*previous);
        }
        m_wrapAllowed = m_strip.isEmpty();
        bool left = false;
        bool enteredPage = false;
        int strideInStrip = 0;
        for (int step = 0; step < limit + 16; ++step) {
            if (!press(QStringLiteral("Tab")))
                break;
            const std::optional<Node> now = waitForFocusOtherThan(previous->ref);
            if (!now) {
                fail(describe(*previous), focused() ? QStringLiteral("Tab did not move the focus on")
                                                    : QStringLiteral("Tab put the focus on nothing"));
                break;
            }
            // The control Tab left: its ring is gone now.
            if (!previousPicture.isNull()) {
                const QRect place = objects().extents(previous->ref).value_or(QRect());
                if (place == previousPicturePlace) {
                    const QImage unfocused = stillPicture(place);
                    if (!unfocused.isNull() && visiblyDifferingPixels(unfocused, previousPicture) < 12)
                        fail(describe(*previous), QStringLiteral("draws no focus ring (its picture focused and "
                                                                 "unfocused are the same)"));
                }
            }
            previousPicture = QImage();
            if (m_strip.isEmpty() && now->ref == entry) {
                left = true;
                break;
            }
            if (!isPage(*now)) {
                if (enteredPage || inStrip(*now) == false) {
                    left = true;
                    break;
                }
                // Still on the strip's buttons after a tab button: on to the page.
                if (++strideInStrip > int(m_tabs.size()) + 3) {
                    left = true; // the view has no control: Tab came round the strip
                    break;
                }
                previous = now;
                continue;
            }
            enteredPage = true;
            if (std::any_of(page.begin(), page.end(), [&](const Node &n) { return n.ref == now->ref; })) {
                fail(describe(*now), QStringLiteral("Tab comes back to it after %1 stops: forward Tab never "
                                                    "leaves the view")
                                         .arg(page.size()));
                return page;
            }
            if (int(page.size()) >= limit) {
                fail(describe(*now), QStringLiteral("Tab is still in the view after %1 stops (it has %2 controls)")
                                         .arg(page.size())
                                         .arg(count));
                return page;
            }
            checkAnnounced(*now);
            if (!page.empty() && !(page.size() == 1 && page.front().ref == entry)) {
                // Reading order, both read now (a scroll moved both alike).
                const QRect before = objects().extents(page.back().ref).value_or(QRect());
                if (!before.isEmpty() && !now->place.isEmpty())
                    checkReadingOrder(page, page.back(), before, *now);
            }
            previousPicture = stillPicture(now->place);
            previousPicturePlace = now->place;
            page.push_back(*now);
            previous = now;
        }
        if (!left)
            fail(QStringLiteral("(the view)"), QStringLiteral("forward Tab did not come back to where it began"));
        // Every control a pointer can press is a Tab stop.
        walkShowing([&](const AccessibleRef &ref, quint64 states) {
            if (!((states >> enabledState) & 1u)
                || std::any_of(page.begin(), page.end(), [&](const Node &n) { return n.ref == ref; }))
                return false;
            const QString role = objects().roleName(ref);
            if (!pressableRoles.contains(role))
                return false;
            const Node node = read(ref, states);
            if (isPage(node) && !node.place.isEmpty())
                fail(describe(node), QStringLiteral("can be pressed but forward Tab never stops on it"));
            return false;
        });
        return page;
    }

    void checkAnnounced(const Node &node)
    {
        if (node.name.trimmed().isEmpty())
            fail(describe(node), QStringLiteral("a Tab stop without a name (a screen reader reads nothing)"));
        if (containerRoles.contains(node.role))
            fail(describe(node), QStringLiteral("a Tab stop announced as a %1, not as a control").arg(node.role));
        const QRect visible = m_strip.isEmpty() ? m_panel : m_panel.adjusted(0, m_strip.bottom() - m_panel.top(), 0, 0);
        if (!visible.contains(node.place.adjusted(2, 2, -2, -2)))
            fail(describe(node), QStringLiteral("has the focus but lies partly outside the panel (%1,%2 %3x%4; the "
                                                "page shows %5..%6): not scrolled into view")
                                     .arg(node.place.x())
                                     .arg(node.place.y())
                                     .arg(node.place.width())
                                     .arg(node.place.height())
                                     .arg(visible.top())
                                     .arg(visible.bottom()));
    }

    /// Top to bottom, then left to right: a control in the same row as the
    /// one before lies right of it; one in a later row lies below it; moving
    /// up is right only into a new column right of everything met so far.
    void checkReadingOrder(const std::vector<Node> &page, const Node &previous, const QRect &before, const Node &now)
    {
        constexpr int tolerance = 4;
        const QRect after = now.place;
        const int overlap = std::min(before.bottom(), after.bottom()) - std::max(before.top(), after.top());
        int rightmost = 0;
        for (const Node &n : page)
            rightmost = std::max(rightmost, objects().extents(n.ref).value_or(n.place).right());
        if (after.left() >= rightmost - tolerance)
            return; // a new column
        if (overlap > tolerance) {
            if (after.left() < before.left() - tolerance)
                fail(describe(now), QStringLiteral("comes after %1 but lies left of it in the same row (Tab order "
                                                   "is not reading order)")
                                        .arg(describe(previous)));
            return;
        }
        if (after.top() < before.top() - tolerance && m_wrapAllowed) {
            m_wrapAllowed = false; // a window without a strip: Tab wraps from its end to its top once
            return;
        }
        if (after.top() < before.top() - tolerance)
            fail(describe(now), QStringLiteral("comes after %1 but lies above it (Tab order is not reading order)")
                                    .arg(describe(previous)));
    }

    std::optional<Node> settledFocus()
    {
        settle();
        return focused();
    }

    /// After a press of `control`: the focus must still be on it, as the same object.
    void checkFocusStayed(const Node &control, const QString &what)
    {
        const std::optional<Node> now = settledFocus();
        if (!now)
            fail(describe(control), what + QStringLiteral(" put the focus on nothing") +
                                        (m_panelWindow && !windows().hasInputFocus(*m_panelWindow)
                                             ? QStringLiteral(" (the panel lost the keyboard)")
                                             : QString()));
        else if (inStrip(*now))
            fail(describe(control), what + QStringLiteral(" threw the focus to the tab strip (%1)").arg(describe(*now)));
        else if (!m_panel.contains(now->place.center()))
            fail(describe(control), what + QStringLiteral(" put the focus outside the panel (%1)").arg(describe(*now)));
        else if (now->ref == control.ref)
            return;
        else if (now->role == control.role && (now->name == control.name || now->place == control.place))
            fail(describe(control), what + QStringLiteral(" remade the control: the focus is on a new object of the "
                                                          "same name (a screen reader loses its place)"));
        else if (stillShows(control))
            fail(describe(control), what + QStringLiteral(" moved the focus to %1").arg(describe(*now)));
        else { // its action took it away (a switch whose part goes when on): its neighbour in the page has the focus
            std::cout << "    gone after its action: " << describe(control).toStdString() << "; the focus is on "
                      << describe(*now).toStdString() << std::endl;
            checkAnnounced(*now);
        }
    }

    /// Whether `control` is still in the view (visible, showing) after an action.
    bool stillShows(const Node &control)
    {
        const std::optional<quint64> states = objects().states(control.ref);
        return states && ((*states >> visibleState) & 1u) && ((*states >> showingState) & 1u);
    }

    struct ChosenChip {
        QString name;
        QSize size;
        QImage picture;
    };

    /// Space on the focused `control` as its kind asks; the focus stays on it.
    void pressInPage(const Node &control, std::vector<ChosenChip> &chips, std::optional<Node> &chipToPicture)
    {
        if (!pressableRoles.contains(control.role) || !control.has(enabledState))
            return;
        if (const Skipped *skip = skipFor(control.name)) {
            std::cout << "    not pressed: " << describe(control).toStdString() << ": " << skip->reason << std::endl;
            return;
        }
        if (control.role == u"combo box") {
            const QImage before = stillPicture(control.place);
            if (!press(QStringLiteral("space")))
                return;
            const std::optional<WindowInfo> menu = windows().waitForPopupMenu(m_pid, deadline);
            if (!menu) {
                fail(describe(control), QStringLiteral("Space did not open its choice list"));
                return;
            }
            if (!windows().waitUntil([&] { return input().isKeyboardGrabbed() || input().isPointerGrabbed(); },
                                     deadline)
                || !windows().waitUntilStill(menu->geometry, deadline)) {
                fail(describe(control), QStringLiteral("its choice list did not take the keys"));
            }
            const QImage menuBefore = windows().grab(menu->geometry);
            press(QStringLiteral("Down"));
            windows().waitUntil([&] { return differingPixels(windows().grab(menu->geometry), menuBefore) > 0; },
                                deadline);
            press(QStringLiteral("Return"));
            if (!windows().waitForNoWindow([&](const WindowInfo &w) { return w.id == menu->id && w.isViewable; },
                                           deadline)) {
                fail(describe(control), QStringLiteral("Return did not close its choice list"));
                press(QStringLiteral("Escape"));
                return;
            }
            checkFocusStayed(control, QStringLiteral("a choice in its list"));
            const QImage after = stillPicture(objects().extents(control.ref).value_or(control.place));
            if (!before.isNull() && !after.isNull() && visiblyDifferingPixels(before, after) == 0)
                fail(describe(control), QStringLiteral("Down and Return in its list left the chip as it was: the list "
                                                       "did not open on the current choice, or the chip does not "
                                                       "show the choice"));
            chipToPicture = control; // pictured once the focus has left it
            return;
        }
        const bool isSwitch = control.role == u"check box" || control.role == u"toggle button";
        if (!press(QStringLiteral("space")))
            return;
        if (isSwitch) {
            const bool wasOn = control.has(checkedState);
            windows().waitUntil(
                [&] {
                    const std::optional<quint64> states = objects().states(control.ref);
                    return !states || bool((*states >> checkedState) & 1u) != wasOn;
                },
                deadline);
            checkFocusStayed(control, QStringLiteral("Space"));
            // Turned back, as it was: the focus must still be there for it.
            const std::optional<Node> now = focused();
            if (now && now->name == control.name && now->role == control.role) {
                press(QStringLiteral("space"));
                windows().waitUntil(
                    [&] {
                        const std::optional<quint64> states = objects().states(now->ref);
                        return !states || bool((*states >> checkedState) & 1u) == wasOn;
                    },
                    deadline);
                checkFocusStayed(*now, QStringLiteral("a second Space"));
            }
            return;
        }
        settle();
        // A button that opens a menu of actions: the menu closed with Escape
        // (none of its items is chosen), then the focus is looked at.
        if (const std::optional<WindowInfo> menu = windows().waitForPopupMenu(m_pid, 0ms)) {
            std::cout << "    opens a menu: " << describe(control).toStdString() << std::endl;
            windows().waitUntil([&] { return input().isKeyboardGrabbed() || input().isPointerGrabbed(); }, deadline);
            press(QStringLiteral("Escape"));
            if (!windows().waitForNoWindow([&](const WindowInfo &w) { return w.id == menu->id && w.isViewable; },
                                           deadline))
                fail(describe(control), QStringLiteral("Escape did not close the menu that Space opened"));
            checkFocusStayed(control, QStringLiteral("Space (and Escape out of its menu)"));
            return;
        }
        checkFocusStayed(control, QStringLiteral("Space"));
        // A shortcut recorder listens after Space and takes every key: Escape ends its listening.
        if (control.name.contains(QStringLiteral("click to change"))) {
            press(QStringLiteral("Escape"));
            settle();
        }
    }

    /// Backward from the strip through the view, pressing each control.
    std::vector<ChosenChip> walkBackwardPressing(const std::function<bool(const Node &)> &isPage)
    {
        std::vector<ChosenChip> chips;
        std::vector<AccessibleRef> met;
        std::optional<Node> previous = focused();
        std::optional<Node> chipToPicture;
        const int limit = int(focusables().size()) + 8;
        for (int step = 0; step < limit && previous; ++step) {
            if (!press(QStringLiteral("shift+Tab")))
                break;
            const std::optional<Node> now = waitForFocusOtherThan(previous->ref);
            if (chipToPicture) {
                const QRect place = objects().extents(chipToPicture->ref).value_or(QRect());
                if (!place.isEmpty())
                    chips.push_back({chipToPicture->name, place.size(), stillPicture(place)});
                chipToPicture.reset();
            }
            if (!now) {
                fail(describe(*previous), QStringLiteral("Shift+Tab did not move the focus on"));
                break;
            }
            if (!isPage(*now))
                break;
            if (std::find(met.begin(), met.end(), now->ref) != met.end()) {
                fail(describe(*now), QStringLiteral("Shift+Tab comes back to it: backward Tab never leaves the view"));
                break;
            }
            met.push_back(now->ref);
            pressInPage(*now, chips, chipToPicture);
            previous = focused();
            if (!previous)
                break;
            if (!isPage(*previous)) {
                // The press threw the focus out: on from the control before it, found again forward.
                break;
            }
        }
        return chips;
    }

    /// Compares each chosen chip with the same chip in the view built anew.
    void checkChipsAfterRebuild(const std::vector<ChosenChip> &chips)
    {
        for (const ChosenChip &chip : chips) {
            const auto again = objects().find(chip.name, [&](const AccessibleRef &ref) {
                return objects().name(ref) == chip.name && objects().roleName(ref) == u"combo box"
                    && objects().hasState(ref, showingState);
            });
            if (!again)
                continue;
            const QRect place = objects().extents(*again).value_or(QRect());
            const QRect visible = m_panel.adjusted(0, m_strip.bottom() - m_panel.top() + 24, 0, -24);
            if (!visible.contains(place))
                continue; // out of view in the new page: not compared
            const QImage fresh = stillPicture(place);
            if (fresh.isNull() || chip.picture.isNull())
                continue;
            if (place.size() != chip.size || visiblyDifferingPixels(fresh, chip.picture) > 20)
                fail(QLatin1Char('"') + chip.name + QStringLiteral("\" (combo box)"),
                     QStringLiteral("after a choice the chip showed another value than the page built anew shows "
                                    "(it kept an old value)"));
        }
    }

    void walkView(const QString &view, const std::function<bool(const Node &)> &isPage,
                  const std::function<void()> &rebuild)
    {
        m_view = view;
        std::cout << "view " << view.toStdString() << std::endl;
        const std::vector<Node> page = walkForward(isPage);
        for (const Node &n : page)
            std::cout << "    " << describe(n).toStdString() << " at " << n.place.x() - m_panel.x() << ","
                      << n.place.y() - m_panel.y() << " " << n.place.width() << "x" << n.place.height() << std::endl;
        saveScreenshot(QString(view).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")), QStringLiteral("_")));
        const std::optional<Node> now = focused();
        if (!now || !inStrip(*now))
            return; // the walk did not come back to the strip: the faults say why
        const std::vector<ChosenChip> chips = walkBackwardPressing(isPage);
        if (!chips.empty() && rebuild) {
            rebuild();
            checkChipsAfterRebuild(chips);
        }
    }

    /// When a press left the focus on nothing, the keyboard's way back: Escape
    /// closes the panel and the clipboard shortcut opens it again.
    bool recoverFocus()
    {
        if (focused())
            return true;
        const pid_t pid = m_pid;
        const QRect panel = m_panel;
        press(QStringLiteral("Escape"));
        if (!windows().waitForNoWindow(
                [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry == panel; }, deadline)) {
            fail(QStringLiteral("(the walk)"), QStringLiteral("the panel has no focused control and Escape does not "
                                                              "close it (it lost the keyboard): the walk ends here"));
            return false;
        }
        return openPanel() && windows().waitUntil([&] { return focused().has_value(); }, deadline);
    }

    /// The window walked (the panel or the welcome) and its tab strip (none in the welcome).
    QRect m_panel;
    std::optional<WindowInfo> m_panelWindow;
    QRect m_strip;
    std::optional<AccessibleRef> m_root;
    std::vector<Node> m_tabs;
    Node m_gear;
    QString m_view;
    QStringList m_faults;
    bool m_wrapAllowed = false;
};

class OndrelKeyboardWalk : public KeyboardWalkCase, public ::testing::WithParamInterface<Form>
{
};

TEST_P(OndrelKeyboardWalk, EveryViewKeepsThePersonsPlace)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    // Granted before the start, so a switch that needs a grant turns in its page
    // instead of opening the consent window.
    ASSERT_TRUE(answerPermission(QStringLiteral("accessibility"), true));
    ASSERT_TRUE(answerPermission(QStringLiteral("inputMonitoring"), true));
    ASSERT_NO_FATAL_FAILURE(startOndrelAndWait(GetParam() == Form::Notch));
    ASSERT_TRUE(openPanel()) << windows().describeAll().toStdString();
    const pid_t pid = m_pid;
    const auto panelIsOpen = [&] {
        return windows()
            .waitForWindow([&](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry == m_panel; },
                           0ms)
            .has_value();
    };
    // A press that closed the panel is a fault; the walk opens it again and goes on.
    const auto reopenIfClosed = [&] {
        if (panelIsOpen())
            return true;
        fail(QStringLiteral("(the panel)"), QStringLiteral("the panel closed during the walk"));
        return openPanel();
    };

    // Every tab, chosen with Space on its strip button.
    const std::vector<Node> tabs = m_tabs;
    for (const Node &tab : tabs) {
        if (!reopenIfClosed() || !recoverFocus())
            break;
        m_view = tab.name + QStringLiteral(" tab");
        if (!focusStripButton(tab.name)) {
            fail(describe(tab), QStringLiteral("Tab and Shift+Tab never reached its strip button"));
            // The panel's shortcut for the tab, then the strip again.
            const int position = int(&tab - tabs.data());
            if (position > 9 || !press(QStringLiteral("ctrl+%1").arg((position + 1) % 10)) || !focusStripButton(tab.name))
                continue;
        }
        press(QStringLiteral("space"));
        windows().waitUntil(
            [&] {
                const auto b = objects().find(tab.name, [&](const AccessibleRef &ref) {
                    return objects().name(ref) == tab.name && m_strip.contains(objects().extents(ref).value_or(QRect()).center());
                });
                return b && objects().hasState(*b, selectedState);
            },
            deadline);
        settle();
        // A page may take the focus as it comes on screen (the Notes editor,
        // the clipboard's search): the walk starts from the strip button.
        if (!focusStripButton(tab.name))
            fail(describe(tab), QStringLiteral("Tab and Shift+Tab never came back to its strip button"));
        const auto isPage = [&](const Node &n) { return !inStrip(n) && m_panel.contains(n.place.center()); };
        walkView(m_view, isPage, [&] {
            // Away to the Overview and back, with the keyboard.
            const QString back = tab.name;
            const QString away = tabs.front().name == back ? tabs.back().name : tabs.front().name;
            if (focusStripButton(away) && press(QStringLiteral("space")) && focusStripButton(back)
                && press(QStringLiteral("space")))
                settle();
        });
    }

    // The settings page: the gear, then each section with the sidebar's arrows.
    m_view = QStringLiteral("Settings");
    ASSERT_TRUE(reopenIfClosed() && recoverFocus());
    const auto openSettings = [&] {
        return focusStripButton(m_gear.name) && press(QStringLiteral("space"));
    };
    ASSERT_TRUE(openSettings()) << m_faults.join(u'\n').toStdString();
    const auto sidebarRows = [&] {
        std::vector<Node> rows;
        walkShowing([&](const AccessibleRef &ref, quint64 states) {
            const Node node = read(ref, states);
            if (node.name.endsWith(QStringLiteral(" settings")) && !inStrip(node) && m_panel.contains(node.place))
                rows.push_back(node);
            return false;
        });
        std::sort(rows.begin(), rows.end(), [](const Node &a, const Node &b) { return a.place.y() < b.place.y(); });
        return rows;
    };
    std::vector<Node> sections;
    windows().waitUntil(
        [&] {
            sections = sidebarRows();
            return !sections.empty();
        },
        deadline);
    ASSERT_FALSE(sections.empty()) << "the settings page shows no sections";
    settle();
    for (std::size_t index = 0; index < sections.size(); ++index) {
        if (!panelIsOpen()) {
            fail(QStringLiteral("(the panel)"), QStringLiteral("the panel closed during the walk"));
            break;
        }
        const QString view = sections[index].name;
        m_view = view;
        // The sidebar takes the focus: from the strip forward, its first stop.
        const auto focusSidebar = [&] {
            for (int step = 0; step < 40; ++step) {
                const std::optional<Node> now = focused();
                if (!now)
                    return now;
                if (!inStrip(*now) && now->place.intersects(sections.front().place))
                    return now;
                press(QStringLiteral("Tab"));
                if (!waitForFocusOtherThan(now->ref))
                    return std::optional<Node>();
            }
            return std::optional<Node>();
        };
        std::optional<Node> sidebar = focusSidebar();
        int downs = index > 0 ? 1 : 0;
        if (!sidebar) {
            // Lost (a press left the focus on nothing): back with the keyboard, and down to this section.
            if (!recoverFocus() || !openSettings()
                || !windows().waitUntil([&] { return !sidebarRows().empty(); }, deadline)) {
                fail(QStringLiteral("(the walk)"), QStringLiteral("the keyboard did not bring the settings page back: "
                                                                  "the sections from here on were not walked"));
                break;
            }
            settle();
            sidebar = focusSidebar();
            downs = int(index);
        }
        if (!sidebar) {
            fail(QStringLiteral("(sidebar)"), QStringLiteral("forward Tab from the strip never reached the sidebar"));
            break;
        }
        for (int down = 0; down < downs; ++down) {
            const QImage before = windows().grab(m_panel);
            press(QStringLiteral("Down"));
            windows().waitUntil([&] { return differingPixels(windows().grab(m_panel), before) > 500; }, deadline);
            settle();
        }
        // The page lies right of the sidebar's rows (the sidebar's own stop may span more).
        int sidebarRight = 0;
        for (const Node &row : sections)
            sidebarRight = std::max(sidebarRight, row.place.right());
        if (index == 0)
            checkAnnounced(*sidebar);
        const auto isPage = [&](const Node &n) {
            return !inStrip(n) && m_panel.contains(n.place.center()) && n.place.left() > sidebarRight;
        };
        walkView(view, isPage, [&] {
            // Up and down again in the sidebar: the section built anew.
            for (int step = 0; step < 40; ++step) {
                const std::optional<Node> now = focused();
                if (!now || now->ref == sidebar->ref)
                    break;
                press(QStringLiteral("Tab"));
                if (!waitForFocusOtherThan(now->ref))
                    break;
            }
            press(index > 0 ? QStringLiteral("Up") : QStringLiteral("Down"));
            settle();
            press(index > 0 ? QStringLiteral("Down") : QStringLiteral("Up"));
            settle();
        });
    }

    EXPECT_TRUE(m_faults.isEmpty()) << m_faults.size() << " faults met walking with the keyboard alone:\n"
                                    << m_faults.join(u'\n').toStdString();
}

/// A first start: the welcome shows before the hub is ever opened.
class OndrelKeyboardWalkWelcome : public KeyboardWalkCase
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.welcomeCompleted = false;
        return options;
    }

    /// The step the welcome stored last (0 before any).
    int storedStep()
    {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QJsonObject tagged =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("permissions.welcomeStep")).toObject();
        return tagged.isEmpty() ? 0 : tagged.begin()->toInt();
    }
};

// Each page of the welcome walked forward with Tab (Return goes on to the
// next page; a try-it page that waits for its try is left with Space on its
// primary button or "Skip this probe"): every control reached, named, in
// reading order, with a ring.
TEST_F(OndrelKeyboardWalkWelcome, EveryPageIsWalkedWithTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    ASSERT_NO_FATAL_FAILURE(startOndrelAndWait(true));
    const QString title = QStringLiteral("Ondrel \u2014 Welcome");
    const pid_t pid = m_pid;
    const auto welcome = [&] {
        std::optional<WindowInfo> now;
        QRect lastLook;
        windows().waitUntil(
            [&] {
                now = windows().waitForWindow(
                    [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == title; }, 0ms);
                return now && now->geometry == std::exchange(lastLook, now->geometry);
            },
            deadline);
        return now;
    };
    std::optional<WindowInfo> window = welcome();
    ASSERT_TRUE(window) << windows().describeAll().toStdString();
    // The welcome is given the keyboard as the welcome's own cases do: a click beside its heading.
    if (!windows().waitForInputFocus(*window, 2s))
        input().clickAt(window->geometry.topLeft() + QPoint(window->geometry.width() - 40, 30));
    ASSERT_TRUE(windows().waitForInputFocus(*window, deadline)) << "the welcome did not take the keyboard";
    input().moveTo(desktop().monitorGeometries().first().bottomLeft() + QPoint(4, -4));
    for (int page = 1; page <= 12 && window; ++page) {
        m_panel = window->geometry;
        m_strip = QRect();
        m_root.reset();
        settle();
        const int step = storedStep();
        if (!windows().waitUntil([&] { return focused().has_value(); }, deadline)) {
            m_view = QStringLiteral("Welcome page %1").arg(page);
            fail(QStringLiteral("(the page)"), QStringLiteral("nothing has the focus when the page shows"));
            break;
        }
        walkView(QStringLiteral("Welcome page %1 (step %2)").arg(page).arg(step),
                 [&](const Node &n) { return m_panel.contains(n.place.center()); }, {});
        // On to the next page with Return (the page's primary button).
        const auto movedOn = [&] {
            return windows().waitUntil(
                [&] {
                    return storedStep() != step
                        || !windows().waitForWindow(
                            [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == title; },
                            0ms);
                },
                deadline);
        };
        press(QStringLiteral("Return"));
        if (!movedOn()) {
            // A page Return does not leave (a try-it page's test box takes
            // Return; the page waits for its try): Tab to its primary button,
            // else to "Skip this probe", and Space.
            bool pressed = false;
            for (const QString &way : {QStringLiteral("Continue"), QStringLiteral("Skip this")}) {
                for (int stop = 0; stop < 30 && !pressed; ++stop) {
                    const std::optional<Node> now = focused();
                    if (now && now->name.startsWith(way) && now->has(enabledState)) {
                        pressed = press(QStringLiteral("space"));
                        break;
                    }
                    press(QStringLiteral("Tab"));
                    if (!waitForFocusOtherThan(now ? now->ref : AccessibleRef{}))
                        break;
                }
                if (pressed && movedOn())
                    break;
                pressed = false;
            }
            if (!pressed) {
                m_view = QStringLiteral("Welcome page %1").arg(page);
                fail(QStringLiteral("(the page)"), QStringLiteral("neither Return nor Space on its primary button or "
                                                                  "\"Skip this probe\" leaves it"));
                break;
            }
        }
        window = windows().waitForWindow(
            [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == title; }, 0ms);
        if (window)
            window = welcome();
    }
    EXPECT_TRUE(m_faults.isEmpty()) << m_faults.size() << " faults met walking the welcome with the keyboard alone:\n"
                                    << m_faults.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Forms, OndrelKeyboardWalk, ::testing::Values(Form::Notch, Form::Bubble),
                         [](const auto &info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

} // namespace

} // namespace ferrick::e2e
