#include "Platform/x11/QtWindowAppearance.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace ferrick::platform::QtWindowAppearance {

namespace {

/// On a window given an appearance: true for dark.
constexpr const char *appearanceKey = "ferrickDarkAppearance";
/// On a pop-up given its window's appearance (it follows later changes).
constexpr const char *followsKey = "ferrickFollowsAppearance";

QPalette darkPalette()
{
    // Light text on dark greys, with the usual bevel shades below the button
    // colour; selection and links keep the light palette's blue.
    const QPalette light = QApplication::style()->standardPalette();
    QPalette p(QColor(0x3a, 0x3a, 0x3a), QColor(0x2d, 0x2d, 0x2d));
    const QColor text(0xee, 0xee, 0xee);
    const QColor disabledText(0x80, 0x80, 0x80);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
        p.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        p.setColor(group, QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
        p.setColor(group, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        p.setColor(group, QPalette::Light, QColor(0x55, 0x55, 0x55));
        p.setColor(group, QPalette::Midlight, QColor(0x48, 0x48, 0x48));
        p.setColor(group, QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
        p.setColor(group, QPalette::Dark, QColor(0x20, 0x20, 0x20));
        p.setColor(group, QPalette::Shadow, QColor(0x10, 0x10, 0x10));
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(group, role, disabled ? disabledText : text);
        p.setColor(group, QPalette::BrightText, QColor(0xff, 0x55, 0x55));
        p.setColor(group, QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
        p.setColor(group, QPalette::ToolTipBase, QColor(0x2d, 0x2d, 0x2d));
        p.setColor(group, QPalette::ToolTipText, text);
        for (const QPalette::ColorRole role :
             {QPalette::Highlight, QPalette::HighlightedText, QPalette::Link, QPalette::LinkVisited})
            p.setColor(group, role, light.color(group, role));
    }
    return p;
}

/// A pop-up and the window whose appearance it took.
struct Follower {
    QPointer<QWidget> popup;
    QPointer<QWidget> window;
};

std::vector<Follower> &followers()
{
    static std::vector<Follower> list;
    return list;
}

/// Parentless pop-ups named for a window at their next showing.
std::vector<Follower> &claims()
{
    static std::vector<Follower> list;
    return list;
}

/// The window whose appearance `popup` took when it last showed; null: none.
QWidget *followedWindow(const QWidget *popup)
{
    for (const Follower &f : followers())
        if (f.popup == popup)
            return f.window;
    return nullptr;
}

/// The window with an appearance that holds `from`: up its windows' parents;
/// a pop-up on the way counts as the window it follows (a tip in a menu).
QWidget *appearanceWindowOf(QWidget *from)
{
    for (int depth = 0; from && depth < 32; ++depth) {
        QWidget *window = from->window();
        if (window->property(appearanceKey).isValid())
            return window;
        if (QWidget *followed = followedWindow(window))
            return followed;
        from = window->parentWidget();
    }
    return nullptr;
}

/// The window with an appearance that `popup` belongs to as it shows: up its
/// parents' windows; for a parentless pop-up, the window it was named for
/// (the name is used up), or, for a submenu, the window of the menu it opens
/// from. Never the window that has the focus: a shared menu opened from a
/// panel that does not take the keyboard would follow whichever program has it.
QWidget *appearanceOwner(QWidget *popup)
{
    if (QWidget *parent = popup->parentWidget())
        return appearanceWindowOf(parent);
    auto &named = claims();
    const auto claim = std::find_if(named.begin(), named.end(), [popup](const Follower &f) { return f.popup == popup; });
    if (claim != named.end()) {
        QWidget *window = claim->window ? appearanceWindowOf(claim->window) : nullptr;
        named.erase(claim);
        return window;
    }
    // A submenu shows while the menu it opens from is the open pop-up.
    auto *menu = qobject_cast<QMenu *>(popup);
    auto *opener = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (menu && opener && opener != menu && opener->actions().contains(menu->menuAction()))
        return followedWindow(opener);
    return nullptr;
}

void follow(QWidget &popup, QWidget &window)
{
    // A tip sets the tip palette on itself each time; any other pop-up that
    // chose a palette of its own keeps it.
    const bool following = popup.property(followsKey).toBool();
    if (!following && popup.testAttribute(Qt::WA_SetPalette) && popup.windowType() != Qt::ToolTip)
        return;
    popup.setPalette(palette(window.property(appearanceKey).toBool()));
    auto &list = followers();
    std::erase_if(list, [&popup](const Follower &f) { return !f.popup || !f.window || f.popup == &popup; });
    popup.setProperty(followsKey, true);
    list.push_back({&popup, &window});
}

/// A pop-up that followed a window and now shows for none goes back to the
/// toolkit's palette.
void unfollow(QWidget &popup)
{
    if (!popup.property(followsKey).toBool())
        return;
    popup.setProperty(followsKey, QVariant());
    std::erase_if(followers(), [&popup](const Follower &f) { return !f.popup || !f.window || f.popup == &popup; });
    popup.setPalette(QPalette());
}

/// Gives each pop-up window its owner's appearance as it shows.
class PopupWatcher final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow() || widget->property(appearanceKey).isValid())
            return false;
        if (QWidget *window = appearanceOwner(widget))
            follow(*widget, *window);
        else
            unfollow(*widget);
        return false;
    }
};

void watchPopups()
{
    static PopupWatcher *watcher = [] {
        auto *created = new PopupWatcher(qApp);
        qApp->installEventFilter(created);
        return created;
    }();
    (void)watcher;
}

} // namespace

QPalette palette(bool dark)
{
    return dark ? darkPalette() : QApplication::style()->standardPalette();
}

void apply(QWidget &window, bool dark)
{
    watchPopups();
    const std::optional<bool> before = appearanceOf(window);
    window.setProperty(appearanceKey, dark);
    if (before == dark)
        return;
    window.setPalette(palette(dark));
    for (const Follower &f : followers())
        if (f.popup && f.window == &window)
            f.popup->setPalette(palette(dark));
}

void belongsTo(QWidget &popup, QWidget *inside)
{
    watchPopups();
    auto &named = claims();
    std::erase_if(named, [&popup](const Follower &f) { return !f.popup || f.popup == &popup; });
    named.push_back({&popup, inside});
}

std::optional<bool> appearanceOf(const QWidget &window)
{
    const QVariant value = window.property(appearanceKey);
    return value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

} // namespace ferrick::platform::QtWindowAppearance
