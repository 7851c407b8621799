/*
 * Builds a settings page from keyed parts and keeps it in step with values read through callbacks.
 * A toggle, a grant press, a grant refresh or a changed cause ends in rebuild(), which lists the
 * parts that belong on the page now and lets KeyedColumn make, drop or update them.
 * refreshGrants() is the one writer of m_liveAX and m_liveSCR, which the grant rows, the switcher
 * section and the warning box read. The switcher section and the grant rows are themselves keyed
 * columns, made empty and filled by their show step. The delay slider stays outside this cycle and
 * updates its own label.
 */
#include "FerrickSettings/PreviewsTab.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickSettings/SettingsDivider.h"
#include "FerrickSettings/SettingsLabel.h"

#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLayout.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSlider.h"
#include "FerrickDesign/DSSwitch.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickHub/HubScrollArea.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace ferrick::settings {

namespace {

using design::DesignEnvironment;

SettingsLabel *text(const QString &value, double size, int weight, design::ThemeToken colour)
{
    auto *label = new SettingsLabel(value, design::DSFont::text(size, weight), design::DSInkRole::Secondary);
    label->setThemeColor(colour);
    return label;
}

SettingsLabel *caption(const QString &value, design::ThemeToken colour = design::DSColor::textMuted)
{
    return text(value, 10, design::DSWeight::regular, colour);
}

/// The status symbol of a grant row: a filled check in the success colour, or
/// a muted cross. Not spoken: the row's text says it.
class GrantStatusIcon final : public QWidget
{
public:
    explicit GrantStatusIcon(bool granted)
        : m_granted(granted)
    {
        // The granted state is fixed at construction, object name included, so a changed grant
        // needs a new icon; showGrantRow() sees to that by changing the header's key.
        setFixedSize(13, 13);
        setObjectName(granted ? QStringLiteral("grantedIcon") : QStringLiteral("missingIcon"));
        design::DSKit::setAccessibilityHidden(this, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The environment is looked up at each paint and not stored, so a repaint after a style
        // change picks up the new colours.
        const DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!m_granted)
            painter.setOpacity(0.6);
        design::DSSymbolCatalogue::paint(painter, QRectF(rect()),
                                         m_granted ? QStringLiteral("checkmark.circle.fill")
                                                   : QStringLiteral("xmark.circle"),
                                         env.themeColor(m_granted ? design::DSColor::success : design::DSColor::textMuted));
    }

private:
    bool m_granted;
};

/// The warning box of Dock previews that are on without their grants: a
/// warning-tinted plate of the style's `sm` shape with a thin warning border inside it.
class DeniedBox final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // One warning colour serves twice: the copy is taken before either alpha is set, so the
        // plate gets 8 % and the border 30 % of the same tint.
        QColor fill = env.themeColor(design::DSColor::warning);
        QColor stroke = fill;
        fill.setAlphaF(0.08f);
        stroke.setAlphaF(0.3f);
        design::DSRoundedRectangle(design::DSRadiusRole::Sm)
            .fill(fill)
            .strokeBorder(stroke, 1)
            .draw(painter, QRectF(rect()), env.styleTokens());
    }
};

/// A small warning triangle, not spoken.
class WarningGlyph final : public QWidget
{
public:
    WarningGlyph()
    {
        setFixedSize(11, 11);
        design::DSKit::setAccessibilityHidden(this, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        design::DSSymbolCatalogue::paint(painter, QRectF(rect()), QStringLiteral("exclamationmark.triangle.fill"),
                                         design::DesignScope::environment(this).themeColor(design::DSColor::warning));
    }
};

/// A grant button's face: its title at 11 medium in the accent's `on` colour,
/// 8 in from the sides and 4 from top and bottom, on an accent-filled plate
/// of the style's `sm` shape.
const design::DSFontSpec grantFont = design::DSFont::text(11, design::DSWeight::medium);

// The 16 and 8 added here are the insets of paintGrantFace() counted on both sides, so the two
// functions must change together. A title measured at 70 by 14 gives a face of 86 by 22.
QSize grantFaceSize(const QString &title, const DesignEnvironment &env)
{
    const QSizeF text = design::DSKit::textSize(design::DSKit::font(grantFont, env), title);
    return QSize(int(text.width()) + 16, int(text.height()) + 8);
}

void paintGrantFace(QPainter &painter, const QRectF &rect, const DesignEnvironment &env, const QString &title)
{
    design::DSRoundedRectangle(design::DSRadiusRole::Sm)
        .fill(env.accentColor(design::DSAccentRole::Fill))
        .draw(painter, rect, env.styleTokens());
    // The inner rectangle takes away what grantFaceSize() added, which leaves the title the room
    // it was measured for. The plate is drawn first because the title lies on top of it.
    design::DSKit::drawText(painter, rect.adjusted(8, 4, -8, -4), design::DSKit::font(grantFont, env), title,
                            env.accentColor(design::DSAccentRole::On), Qt::AlignCenter);
}

QString grantName(PreviewsTab::Grant grant)
{
    return grant == PreviewsTab::Grant::Accessibility ? QStringLiteral("Accessibility")
                                                      : QStringLiteral("Screen Recording");
}


/// A column of parts kept by key (see DSKeyedRows): `set` names the parts
/// shown now, each with how it is made when it comes and what is set on it
/// (new or kept) to show the current state.
class KeyedColumn final : public QWidget
{
public:
    struct Part {
        QString key;
        std::function<QWidget *()> make;
        // May stay empty for a part that never changes once made; set() then skips it.
        std::function<void(QWidget *)> show = {};
    };

    explicit KeyedColumn(int spacing, int margin = 0)
    {
        m_rows = std::make_unique<design::DSKeyedRows>(design::DSLayout::column(this, spacing, margin));
    }

    // Works in two passes: setParts() first settles which widgets exist, then each show step runs
    // on its row, new or kept. Show steps therefore run on every call, while make is for keys that
    // were not there before. Keys must differ within one list, since a row is found by its key
    // alone.
    void set(const std::vector<Part> &parts)
    {
        std::vector<design::DSKeyedRows::Part> keyed;
        for (const Part &part : parts)
            keyed.push_back({part.key, part.make});
        m_rows->setParts(keyed);
        for (const Part &part : parts)
            if (part.show)
                part.show(m_rows->row(part.key));
    }

    QWidget *part(const QString &key) const { return m_rows->row(key); }

private:
    // Being a member, it is destroyed before the QWidget base deletes the layout and the child
    // widgets it works with.
    std::unique_ptr<design::DSKeyedRows> m_rows;
};

/// Holds `widget` at the leading edge of a column, at its own size.
QWidget *leading(QWidget *widget)
{
    // Adding `widget` to the line makes it a child of the holder, so both are deleted together;
    // the stretch takes up the spare width.
    auto *holder = new QWidget;
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(widget);
    line->addStretch(1);
    return holder;
}

} // namespace

// Turns seconds into the digits alone; callers append their own unit. For example 0.35 gives
// "350", and 0.0625 is 62.5 ms and gives "63".
QString PreviewsTab::milliseconds(double seconds)
{
    const double ms = seconds * 1000;
    // NaN and infinity are caught before the cast, because converting them to an integer is
    // undefined.
    if (!std::isfinite(ms))
        return QStringLiteral("0");
    return QString::number(qint64(std::round(ms))); // std::round: halves away from zero
}

// Only composes the text that noDialogHint() displays; nothing here runs it. With the default tool
// path and Accessibility it reads "ondrel-privacy reset accessibility".
QString PreviewsTab::resetCommand(const QString &toolPath, Grant grant)
{
    return toolPath + QStringLiteral(" reset ")
        + (grant == Grant::Accessibility ? QStringLiteral("accessibility") : QStringLiteral("screenRecording"));
}

PreviewsTab::PreviewsTab(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("previewsTab"));
    auto *outer = design::DSLayout::column(this, 0);
    outer->addWidget(new design::DSPageHeader(QStringLiteral("Previews")));
    auto *scroll = new hub::HubScrollArea;
    scroll->setObjectName(QStringLiteral("previewsScroll"));
    outer->addWidget(scroll, 1);
    // Has to be set before the subscriptions and the first rebuild(), which casts this pointer and
    // uses it without a null check.
    m_content = scroll;
    // The subscription is held in a member because its callback captures this page. Notices that
    // come before the first refreshGrants() are dropped; later ones read both grants again.
    if (m_inputs.observePermissions)
        m_permissions = m_inputs.observePermissions([this] {
            // The record's value when the page appears is read by the show itself.
            if (m_refreshedOnce)
                refreshGrants();
        });
    // A changed cause alters only what the page says, so it is redrawn without reading the grants
    // again.
    if (m_inputs.switcher && m_inputs.switcher->observeCause)
        m_cause = m_inputs.switcher->observeCause([this] { rebuild(); });
    // No grant has been read yet, so both live flags are false and the grant rows start out as
    // missing. The first show corrects them through refreshGrants().
    rebuild();
}

PreviewsTab::~PreviewsTab() = default;

// Runs on every show and not just the first, since a grant can be changed in the system's settings
// while the page is hidden.
void PreviewsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshGrants();
}

// The order matters: the flags are read first, then handed to Dock previews, then the switcher
// re-checks its keys, and the page is rebuilt last. showSwitcher() asks for the cause during that
// rebuild, so it gets the answer that holds after reconcile.
void PreviewsTab::refreshGrants()
{
    m_refreshedOnce = true;
    // Without an isGranted callback both grants count as missing.
    m_liveAX = m_inputs.isGranted && m_inputs.isGranted(Grant::Accessibility);
    m_liveSCR = m_inputs.isGranted && m_inputs.isGranted(Grant::ScreenRecording);
    if (m_inputs.setDockGrants)
        m_inputs.setDockGrants(m_liveAX, m_liveSCR);
    if (m_inputs.switcher && m_inputs.switcher->reconcile)
        m_inputs.switcher->reconcile();
    rebuild();
}

bool PreviewsTab::askedFor(Grant grant) const
{
    // These flags are set by pressGrant() and never cleared, so they last as long as the page.
    return grant == Grant::Accessibility ? m_askedAX : m_askedSCR;
}

// The flag is raised before the request, so that a rebuild set off by the request itself already
// knows that the person asked.
void PreviewsTab::pressGrant(Grant grant)
{
    (grant == Grant::Accessibility ? m_askedAX : m_askedSCR) = true;
    if (m_inputs.requestIfNeeded)
        m_inputs.requestIfNeeded(grant);
    // Needed even when no grant changed: the hint for an unanswered request appears only through a
    // rebuild.
    rebuild();
}

void PreviewsTab::rebuild()
{
    // Made once and kept by key: a switch or grant button the person presses
    // is the same object afterwards, and a part is made or removed only when
    // it comes or goes (a grant that changes, the asked-for hint, the box of
    // missing grants), so the focus and a screen reader's place stay.
    auto *scroll = static_cast<hub::HubScrollArea *>(m_content);
    // Taken on the first call, which comes from the constructor. Later calls find the same column
    // and change only its parts, so the scroll area keeps its page.
    if (!m_page) {
        m_page = new KeyedColumn(12);
        m_page->setObjectName(QStringLiteral("previewsPage"));
        scroll->setPage(m_page);
    }
    // The header knows this member only as a QWidget, because KeyedColumn is local to the unnamed
    // namespace above. The cast holds as nothing else is ever assigned to m_page.
    auto *page = static_cast<KeyedColumn *>(m_page);
    const auto divider = [] { return new SettingsDivider; };
    std::vector<KeyedColumn::Part> parts;
    // The show step sets the switch from the stored value and not from the last click, so a setter
    // that declines a change puts the switch back.
    parts.push_back({QStringLiteral("enable"), [this] { return enableRow(); }, [this](QWidget *row) {
                         static_cast<design::DSSettingsToggleRow *>(row)->setOn(m_inputs.dockPreviewsEnabled
                                                                                && m_inputs.dockPreviewsEnabled());
                     }});
    parts.push_back({QStringLiteral("divider.delay"), divider});
    // Has no show step: the row reads the delay when it is made and afterwards follows its own
    // slider, so a rebuild leaves the slider as it is.
    parts.push_back({QStringLiteral("delay"), [this] { return hoverDelayRow(); }});
    // showSwitcher() dereferences the optional without a check of its own and relies on this
    // condition.
    if (m_inputs.switcher) {
        parts.push_back({QStringLiteral("divider.switcher"), divider});
        parts.push_back({QStringLiteral("switcher"), [this] { return switcherSection(); },
                         [this](QWidget *section) { showSwitcher(section); }});
    }
    parts.push_back({QStringLiteral("divider.permissions"), divider});
    parts.push_back({QStringLiteral("permissions"), [] {
                         return new design::DSSectionLabel(QStringLiteral("Permissions"), QStringLiteral("lock.shield"),
                                                           [](const DesignEnvironment &env) {
                                                               return env.themeColor(design::DSColor::textMuted);
                                                           });
                     }});
    // `grant` is captured by value, because these functions are called from set() and on later
    // rebuilds, after the loop variable is gone.
    for (const Grant grant : {Grant::Accessibility, Grant::ScreenRecording})
        parts.push_back({grant == Grant::Accessibility ? QStringLiteral("grant.accessibility")
                                                       : QStringLiteral("grant.screenRecording"),
                         [this, grant] { return grantRow(grant); },
                         [this, grant](QWidget *row) { showGrantRow(row, grant); }});
    const bool dockOn = m_inputs.dockPreviewsEnabled && m_inputs.dockPreviewsEnabled();
    // The box needs the feature on and at least one grant missing; turning previews off removes it
    // even when both grants are missing.
    if (dockOn && !(m_liveAX && m_liveSCR)) {
        parts.push_back({QStringLiteral("divider.denied"), divider});
        // Keyed by what it lists: it has no control, and a grant that comes
        // makes it anew with the one bullet left.
        parts.push_back({QStringLiteral("denied.%1%2").arg(m_liveAX).arg(m_liveSCR), [this] { return deniedStateView(); }});
    }
    // Blank space after the last row, kept as a part so that it stays last when the warning box
    // comes or goes.
    parts.push_back({QStringLiteral("air"), [] {
                         auto *air = new QWidget;
                         air->setFixedHeight(12);
                         return air;
                     }});
    page->set(parts);
}

QWidget *PreviewsTab::enableRow()
{
    // Only the starting state of the switch; the show step in rebuild() sets it from then on. A
    // missing callback counts as off.
    const bool on = m_inputs.dockPreviewsEnabled && m_inputs.dockPreviewsEnabled();
    auto *row = new design::DSSettingsToggleRow(enableTitle, enableCaption, on, false);
    row->setObjectName(QStringLiteral("dockPreviewsToggle"));
    row->setAccessibilityHint(enableCaption);
    connect(row, &design::DSSettingsToggleRow::toggled, this, [this](bool turnedOn) {
        if (turnedOn) {
            // Asks for both grants first (the coordinator shows nothing for one it holds).
            if (m_inputs.requestIfNeeded) {
                // These requests leave m_askedAX and m_askedSCR alone, so the "nothing appeared"
                // hint follows only a press on a grant button.
                m_inputs.requestIfNeeded(Grant::Accessibility);
                m_inputs.requestIfNeeded(Grant::ScreenRecording);
            }
        }
        if (m_inputs.setDockPreviewsEnabled)
            m_inputs.setDockPreviewsEnabled(turnedOn);
        // Brings or removes the warning box to match the new setting. The row that sends this
        // signal outlives the rebuild, because "enable" is in every list of parts.
        rebuild();
    });
    return row;
}

QWidget *PreviewsTab::hoverDelayRow()
{
    auto *box = new QWidget;
    auto *layout = design::DSLayout::column(box, 6);
    auto *header = new QWidget;
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    auto *title = text(delayTitle, 13, design::DSWeight::medium, design::DSColor::text);
    title->setWordWrap(false);
    line->addWidget(title);
    line->addStretch(1);
    // Half a second stands in when no reader is given; both the label and the slider start from
    // this value.
    const double seconds = m_inputs.hoverDelaySeconds ? m_inputs.hoverDelaySeconds() : 0.5;
    auto *value = new SettingsLabel(milliseconds(seconds) + QStringLiteral(" ms"),
                                    design::DSFont::mono(11, design::DSWeight::regular), design::DSInkRole::Secondary);
    value->setThemeColor(design::DSColor::textMuted);
    value->setObjectName(QStringLiteral("delayValue"));
    value->setWordWrap(false);
    line->addWidget(value);
    // Kept for the slider's handler below. The raw pointer stays valid because the "delay" part is
    // listed in every rebuild and so is not removed.
    m_delayValue = value;
    layout->addWidget(header);

    // The slider works in seconds: its range of 0.0 to 1.5 reads as 0 to 1500 ms in the label.
    auto *slider = new design::DSSlider(seconds, {0.0, 1.5}, 0.05);
    slider->setObjectName(QStringLiteral("delaySlider"));
    slider->setAccessibleName(delayTitle);
    design::DSKit::setAccessibleValue(slider, QAccessible::Slider, milliseconds(seconds) + QStringLiteral(" milliseconds"));
    connect(slider, &design::DSSlider::valueEdited, this, [this, slider](double edited) {
        if (m_inputs.setHoverDelay)
            m_inputs.setHoverDelay(edited);
        // The value is read back after it is written, so a setter that limits or rounds it has the
        // kept value shown and not the dragged one. Without a reader the edited value is shown:
        // 0.35 gives "350 ms". No rebuild follows, as no other part depends on the delay.
        const double stored = m_inputs.hoverDelaySeconds ? m_inputs.hoverDelaySeconds() : edited;
        if (auto *label = qobject_cast<QLabel *>(m_delayValue))
            design::setLabelText(label, milliseconds(stored) + QStringLiteral(" ms"));
        design::DSKit::setAccessibleValue(slider, QAccessible::Slider, milliseconds(stored) + QStringLiteral(" milliseconds"));
    });
    layout->addWidget(slider);
    auto *note = caption(QStringLiteral("How long to hover a Dock icon before its window previews appear."));
    note->setWordWrap(true);
    layout->addWidget(note);
    return box;
}

// Returns the column empty; showSwitcher() fills it within the same set() call that made it.
QWidget *PreviewsTab::switcherSection()
{
    auto *box = new KeyedColumn(6);
    box->setObjectName(QStringLiteral("switcherSection"));
    return box;
}

void PreviewsTab::showSwitcher(QWidget *section)
{
    const Switcher &switcher = *m_inputs.switcher;
    // Read once for the whole pass, so the switch and the lines below it agree with each other.
    const bool on = switcher.isEnabled && switcher.isEnabled();
    std::vector<KeyedColumn::Part> parts;
    parts.push_back({QStringLiteral("toggle"),
                     [this, on] {
                         auto *toggle = new design::DSSettingsToggleRow(switcherTitle, switcherCaption, on, false);
                         toggle->setObjectName(QStringLiteral("switcherToggle"));
                         toggle->setAccessibilityHint(QStringLiteral("Hold Alt and press Tab to see every open window"));
                         // Captures only the page and goes back to m_inputs, because the local
                         // reference `switcher` is gone by the time someone toggles.
                         connect(toggle, &design::DSSettingsToggleRow::toggled, this, [this](bool turnedOn) {
                             if (m_inputs.switcher->setEnabled)
                                 m_inputs.switcher->setEnabled(turnedOn);
                             rebuild();
                         });
                         return toggle;
                     },
                     [on](QWidget *toggle) { static_cast<design::DSSettingsToggleRow *>(toggle)->setOn(on); }});
    // Captured by value in the functions below, which gives each of them its own copy to call.
    const auto wrapped = [](const QString &text, design::ThemeToken colour) {
        auto *line = caption(text, colour);
        line->setWordWrap(true);
        return line;
    };
    // While the switcher is off, nothing is said about causes or grants; only the toggle and the
    // closing note remain.
    if (on) {
        // The key stays the same while the wording changes, so a new cause rewrites the line in
        // place, and an empty one removes it.
        if (const QString cause = switcher.cause ? switcher.cause() : QString(); !cause.isEmpty())
            parts.push_back({QStringLiteral("cause"),
                             [wrapped, cause] {
                                 auto *line = wrapped(cause, design::DSColor::warning);
                                 line->setObjectName(QStringLiteral("switcherCause"));
                                 return line;
                             },
                             [cause](QWidget *line) { design::setLabelText(static_cast<QLabel *>(line), cause); }});
        // Shown in the warning colour, because the switcher cannot catch its shortcut without this
        // grant. The lack of Screen Recording below is muted, as it only swaps window pictures for
        // app icons.
        if (!m_liveAX) {
            parts.push_back({QStringLiteral("needsAccessibility"),
                             [wrapped] { return wrapped(switcherNeedsAccessibility, design::DSColor::warning); }});
            // The empty hint makes grantButton() set no accessible description.
            parts.push_back({QStringLiteral("grantAccessibility"),
                             [this] { return leading(grantButton(Grant::Accessibility, {})); }});
        }
        if (!m_liveSCR) {
            parts.push_back({QStringLiteral("withoutScreenRecording"),
                             [wrapped] { return wrapped(switcherWithoutScreenRecording, design::DSColor::textMuted); }});
            parts.push_back({QStringLiteral("grantScreenRecording"),
                             [this] { return leading(grantButton(Grant::ScreenRecording, {})); }});
        }
    }
    parts.push_back({QStringLiteral("note"), [wrapped] { return wrapped(switcherClosingNote, design::DSColor::textMuted); }});
    static_cast<KeyedColumn *>(section)->set(parts);
}

QAbstractButton *PreviewsTab::grantButton(Grant grant, const QString &accessibilityHint)
{
    const QString title = grant == Grant::Accessibility ? grantAccessibilityTitle : grantScreenRecordingTitle;
    // The face is measured in the tab's environment, since the button has no parent yet. The
    // painting function holds its own copy of the title.
    auto *button = new design::DSPressableButton(
        [title](QPainter &painter, const QRectF &rect, const DesignEnvironment &env) {
            paintGrantFace(painter, rect, env, title);
        },
        grantFaceSize(title, design::DesignScope::environment(this)));
    // The face is painted from the captured title; this text is what event() measures again and
    // what shownTexts() lists.
    button->setText(title);
    // The mark by which event() picks these buttons out from the others on the page.
    button->setProperty("grantButton", true);
    button->setFixedSize(button->sizeHint());
    button->setObjectName(grant == Grant::Accessibility ? QStringLiteral("grantAccessibility")
                                                        : QStringLiteral("grantScreenRecording"));
    if (!accessibilityHint.isEmpty())
        button->setAccessibleDescription(accessibilityHint);
    // If the press leads to the grant being held, the rebuild drops this very button while its
    // click is still being handled. That works because a part that leaves is deleted a turn later
    // and not at once.
    connect(button, &QAbstractButton::clicked, this, [this, grant] { pressGrant(grant); });
    return button;
}

bool PreviewsTab::event(QEvent *event)
{
    // Another style measures the titles anew: each grant button keeps its title whole.
    if (design::DSKit::isEnvironmentChange(event)) {
        const DesignEnvironment env = design::DesignScope::environment(this);
        // The search covers the whole tree, so buttons in the grant rows and in the switcher
        // section are both found. Unmarked buttons yield an invalid property, which reads as
        // false. A title that grows from 100 to 112 wide takes its button from 116 to 128.
        for (auto *button : findChildren<QAbstractButton *>())
            if (button->property("grantButton").toBool())
                button->setFixedSize(grantFaceSize(button->text(), env));
    }
    return QWidget::event(event);
}

QWidget *PreviewsTab::grantRow(Grant grant)
{
    // Starts empty, like the switcher's column; showGrantRow() adds the header, note and hint.
    auto *box = new KeyedColumn(6);
    box->setObjectName(grant == Grant::Accessibility ? QStringLiteral("accessibilityRow")
                                                     : QStringLiteral("screenRecordingRow"));
    return box;
}

// Lists the row's parts for the current state. A missing grant gives "header.missing" and "note";
// a press on its button that brings nothing adds "hint"; once the grant is held, only
// "header.granted" is left.
void PreviewsTab::showGrantRow(QWidget *row, Grant grant)
{
    const bool ax = grant == Grant::Accessibility;
    const bool live = ax ? m_liveAX : m_liveSCR;
    const bool asked = ax ? m_askedAX : m_askedSCR;
    std::vector<KeyedColumn::Part> parts;
    // The header shows "Granted" or the grant button: it is made anew when
    // the grant comes or goes, and kept while it stays.
    parts.push_back({live ? QStringLiteral("header.granted") : QStringLiteral("header.missing"), [this, grant, ax, live] {
                         auto *header = new QWidget;
                         auto *line = new QHBoxLayout(header);
                         line->setContentsMargins(0, 0, 0, 0);
                         line->addWidget(new GrantStatusIcon(live));
                         auto *name = text(grantName(grant), 13, design::DSWeight::medium, design::DSColor::text);
                         name->setWordWrap(false);
                         line->addWidget(name);
                         line->addStretch(1);
                         if (live) {
                             auto *granted = text(QStringLiteral("Granted"), 11, design::DSWeight::medium,
                                                  design::DSColor::success);
                             granted->setWordWrap(false);
                             line->addWidget(granted);
                         } else {
                             // Unlike the buttons in the switcher section, this one gets a spoken
                             // description, which says what the press leads to.
                             line->addWidget(grantButton(
                                 grant, ax ? QStringLiteral("Opens Settings to grant Accessibility permission")
                                           : QStringLiteral("Opens Settings to grant Screen Recording permission. "
                                                            "Requires relaunch to take effect.")));
                         }
                         return header;
                     }});
    if (!live)
        parts.push_back({QStringLiteral("note"), [ax] {
                             auto *note = caption(
                                 ax ? QStringLiteral("Lets Ondrel see which Dock icon you're hovering. Enable Ondrel "
                                                     "under Settings \u25B8 Permissions \u25B8 Accessibility.")
                                    : QStringLiteral("Captures window thumbnails for the Dock preview panel. After "
                                                     "granting, quit and reopen Ondrel for it to take effect."));
                             note->setWordWrap(true);
                             return note;
                         }});
    // The asked flag outlives the grant, so if a grant is held for a while and then lost, the hint
    // returns at once without a new press.
    if (asked && !live)
        parts.push_back({QStringLiteral("hint"), [this, grant] { return noDialogHint(grant); }});
    static_cast<KeyedColumn *>(row)->set(parts);
}

// Needs no show step: its text depends only on the grant and the tool path, and neither changes
// while the hint is up.
QWidget *PreviewsTab::noDialogHint(Grant grant)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("noDialogHint"));
    auto *layout = design::DSLayout::column(box, 2);
    auto *title = text(noDialogTitle, 10, design::DSWeight::medium, design::DSColor::warning);
    title->setWordWrap(false);
    layout->addWidget(title);
    auto *explanation = caption(QStringLiteral("Ondrel's record of privacy answers may still hold an earlier answer. "
                                               "Clear it in a terminal, then reopen the app:"));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto *command = new SettingsLabel(resetCommand(m_inputs.privacyToolPath, grant),
                                      design::DSFont::mono(10, design::DSWeight::regular), design::DSInkRole::Text,
                                      true);
    command->setThemeColor(design::DSColor::text);
    command->setWordWrap(true);
    command->setContentsMargins(0, 1, 0, 0);
    layout->addWidget(command);
    return box;
}

// Reads the live flags only while it is being made; the key in rebuild() carries both of them, so
// a change replaces the box. It is made only when a grant is missing, so at least one bullet is
// present.
QWidget *PreviewsTab::deniedStateView()
{
    auto *box = new DeniedBox;
    box->setObjectName(QStringLiteral("deniedState"));
    auto *layout = design::DSLayout::column(box, 6, 8);
    auto *header = new QWidget;
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(new WarningGlyph);
    auto *title = text(deniedTitle, 11, design::DSWeight::medium, design::DSColor::warning);
    title->setWordWrap(false);
    line->addWidget(title);
    line->addStretch(1);
    layout->addWidget(header);
    if (!m_liveAX) {
        auto *bullet = caption(deniedAccessibility);
        bullet->setWordWrap(true);
        layout->addWidget(bullet);
    }
    if (!m_liveSCR) {
        auto *bullet = caption(deniedScreenRecording);
        bullet->setWordWrap(true);
        layout->addWidget(bullet);
    }
    return box;
}

QStringList PreviewsTab::shownTexts() const
{
    QStringList texts;
    QWidget *page = static_cast<hub::HubScrollArea *>(m_content)->widget();
    if (!page)
        return texts;
    const QList<QWidget *> all = page->findChildren<QWidget *>();
    // Each widget adds at most one text, taken from the first kind that matches. A button without
    // text falls through to the later checks and adds no empty entry.
    for (QWidget *widget : all) {
        // A part that left is hidden at once and deleted a turn later.
        if (!widget->isVisibleTo(page))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty())
            texts << button->text();
        else if (auto *row = qobject_cast<design::DSSettingsToggleRow *>(widget))
            texts << row->accessibilityName();
        else if (auto *section = dynamic_cast<design::DSSectionLabel *>(widget))
            texts << section->title();
    }
    return texts;
}

// Gives the first visible match, or null when there is none. Names can repeat: with the switcher
// on and Accessibility missing, both its section and the grant row hold a "grantAccessibility"
// button.
QWidget *PreviewsTab::control(const QString &objectName) const
{
    QWidget *page = static_cast<hub::HubScrollArea *>(m_content)->widget();
    if (!page)
        return nullptr;
    // Visibility is judged relative to the page, so a control counts even while the window itself
    // is not on screen.
    for (QWidget *widget : page->findChildren<QWidget *>(objectName))
        if (widget->isVisibleTo(page))
            return widget;
    return nullptr;
}

} // namespace ferrick::settings
