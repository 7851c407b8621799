/*
 * Shows the dictation page: a Start/Stop button in the header, then a status line, a file button,
 * kept recordings that were not recognized, and the transcript history, with the settings page
 * below. State comes in through the `Inputs` callbacks and observables; each observed change calls
 * `refresh()`, which redraws from current state and creates or drops only the keyed parts and rows
 * that came or went. `reload()` also re-reads the history store into `m_entries`, and runs when
 * the tab is shown or history is switched on. Delayed and background callbacks hold a weak
 * reference to `m_alive` and do nothing once the tab is destroyed.
 */
#include "FerrickSettings/DictationTab.h"

#include "FerrickSettings/DictationSettingsView.h"
#include "FerrickSettings/SettingsDivider.h"
#include "FerrickSettings/SettingsLabel.h"

#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSLayout.h"
#include "FerrickDesign/DSMonospacedDigits.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSReadingOrder.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DSSettingsPage.h"
#include "FerrickDesign/DSSwitch.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickHub/HubScrollArea.h"
#include "FerrickSTT/DictationHistoryPresentation.h"
#include "FerrickSTT/DictationHistoryStore.h"
#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/RecoveredRecordings.h"
#include "FerrickSTT/RecordingSpool.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace ferrick::settings {

namespace {

using design::DesignEnvironment;
using Tint = std::function<QColor(const DesignEnvironment &)>;

// Returns a function rather than a colour, so the token is looked up in the environment current at
// each paint and a theme change needs no new widget.
Tint themeTint(design::ThemeToken token)
{
    return [token](const DesignEnvironment &env) { return env.themeColor(token); };
}

/// A wrapping caption in a kit font and a theme colour.
class Caption final : public design::DSLabel
{
public:
    Caption(const QString &text, design::DSFontSpec font, design::ThemeToken colour)
        : design::DSLabel(text)
        , m_font(font)
        , m_colour(colour)
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        // The look sets the window-text colour; inside a button a label would
        // otherwise inherit the button's role and draw in the button-text colour,
        // which the design never sets (the "Clear all" label drew unseen).
        setForegroundRole(QPalette::WindowText);
        applyDesign();
    }

protected:
    bool event(QEvent *event) override
    {
        // The environment is found from the widget's place in the tree, so the look set in the
        // constructor, before there is a parent, may be the wrong one. Reparenting, polishing and
        // showing each apply it again, as does a change of the environment itself.
        if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange
            || event->type() == QEvent::Polish || event->type() == QEvent::Show)
            applyDesign();
        return QLabel::event(event);
    }

private:
    void applyDesign() { design::applyLabelLook(this, m_font, m_colour, design::DesignScope::environment(this)); }

    design::DSFontSpec m_font;
    design::ThemeToken m_colour;
};

/// One line of text with monospaced digits (dates, durations), cut at the tail
/// when it does not fit; an optional fixed width.
class DigitsText final : public QWidget
{
public:
    // No font is set here: it arrives with the first polish or parent change, in `event()`. Until
    // then `sizeHint()` measures with the widget's default font.
    DigitsText(const QString &text, design::DSFontSpec font, Tint tint, std::optional<double> fixedWidth = {})
        : m_text(text)
        , m_font(font.monospacedDigit())
        , m_tint(std::move(tint))
        , m_fixedWidth(fixedWidth)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // The size policy is fixed, so the layout follows `sizeHint()` alone; a new text therefore
    // needs `updateGeometry()` as well as a repaint, or it would be drawn into the old text's
    // width.
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Measured with the same digit layout that `paintEvent()` draws with, so the reserved
        // width matches the drawn text. Plain font metrics could give another width, because each
        // digit takes the same advance here. Both dimensions are rounded up so that a fraction of
        // a point is not cut off.
        const double width =
            m_fixedWidth ? *m_fixedWidth : design::DSMonospacedDigits::layout(m_text, design::DSMonospacedDigits::advanceOf(metrics)).width;
        return QSize(int(std::ceil(width)), int(std::ceil(metrics.height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        painter.setPen(m_tint(design::DesignScope::environment(this)));
        design::DSMonospacedDigits::draw(painter, QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

    bool event(QEvent *event) override
    {
        if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange
            || event->type() == QEvent::Polish) {
            // The resolved font is stored on the widget, since `sizeHint()` and `paintEvent()`
            // both read `font()`. The geometry is then out of date and has to be announced along
            // with the repaint.
            setFont(design::DSKit::font(m_font, design::DesignScope::environment(this)).font);
            updateGeometry();
            update();
        }
        return QWidget::event(event);
    }

private:
    QString m_text;
    design::DSFontSpec m_font;
    Tint m_tint;
    std::optional<double> m_fixedWidth;
};

/// The face of a history row, all three texts on one baseline: the date in a
/// fixed 64-point column, the entry's first line cut at the tail in the
/// remaining width, then the word count (or "copied" in the accent).
class HistoryRowLabel final : public QWidget
{
public:
    static constexpr double whenWidth = 64;
    static constexpr double gap = 6;

    HistoryRowLabel()
    {
        // Clicks pass through to the button this face lies in; without it the label would take the
        // mouse and the row could not be pressed by its text.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    /// Shows an entry's texts; repaints only when they changed.
    void set(QString when, QString line, QString trailing, bool copied)
    {
        // `refresh()` sets every listed row whenever anything changes, so unchanged rows leave
        // here without a repaint. The size hint does not depend on the texts, which is why no
        // geometry update follows.
        if (when == m_when && line == m_line && trailing == m_trailing && copied == m_copied)
            return;
        m_when = std::move(when);
        m_line = std::move(line);
        m_trailing = std::move(trailing);
        m_copied = copied;
        update();
    }

    QSize sizeHint() const override
    {
        const Fonts fonts = this->fonts();
        const double height = std::max(QFontMetricsF(fonts.small).height(), QFontMetricsF(fonts.line).height());
        // Width is the date column, two gaps and 120 for the line: 64 + 12 + 120 = 196. The
        // minimum below leaves 40 for the line, giving 116. The real width comes from the
        // expanding size policy, and the line is elided to whatever remains.
        return QSize(int(whenWidth + 2 * gap + 120), int(std::ceil(height)) + 4);
    }
    QSize minimumSizeHint() const override { return QSize(int(whenWidth + 2 * gap + 40), sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = design::DesignScope::environment(this);
        const Fonts fonts = this->fonts();
        const QFontMetricsF small(fonts.small);
        const QFontMetricsF line(fonts.line);
        const double ascent = std::max(small.ascent(), line.ascent());
        const double descent = std::max(small.descent(), line.descent());
        // Centres the taller of the two fonts and puts both on its baseline. With a height of 20,
        // an ascent of 10 and a descent of 3, the baseline is (20 - 13) / 2 + 10 = 13.5.
        const double baseline = (height() - (ascent + descent)) / 2 + ascent;
        // Gives a top-aligned text box whose top lies one ascent above the shared baseline, so
        // texts of different sizes still stand on the same line.
        const auto box = [&](double x, double w, const QFontMetricsF &m) {
            return QRectF(x, baseline - m.ascent(), w, m.height());
        };

        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The small texts in the style's case (the line is the person's own words, drawn as content).
        const QString trailing = design::DSKit::displayText(m_trailing, smallStyle());
        const double trailingWidth = small.horizontalAdvance(trailing);
        painter.setFont(fonts.small);
        painter.setPen(env.themeColor(design::DSColor::textMuted));
        design::DSMonospacedDigits::draw(painter, box(0, whenWidth, small), Qt::AlignLeft | Qt::AlignTop,
                                         design::DSKit::displayText(m_when, smallStyle()));

        const double lineX = whenWidth + gap;
        // What the date column and the trailing text leave over. At a width of 300 with a trailing
        // text of 50, that is 300 - 70 - 6 - 50 = 174. A row too narrow for all three gives 0
        // instead of a negative width.
        const double lineWidth = std::max(0.0, width() - lineX - gap - trailingWidth);
        painter.setFont(fonts.line);
        painter.setPen(env.themeColor(design::DSColor::text));
        painter.drawText(box(lineX, lineWidth, line), Qt::AlignLeft | Qt::AlignTop,
                         line.elidedText(m_line, Qt::ElideRight, lineWidth));

        painter.setFont(fonts.small);
        painter.setPen(m_copied ? env.accentColor(design::DSAccentRole::Text) : env.themeColor(design::DSColor::textMuted));
        painter.drawText(box(width() - trailingWidth, trailingWidth + 1, small), Qt::AlignLeft | Qt::AlignTop,
                         trailing);
    }

    bool event(QEvent *event) override
    {
        // Fonts and colours are looked up again at each paint and not stored, so a repaint is
        // enough to show the new environment.
        if (design::DSKit::isEnvironmentChange(event))
            update();
        return QWidget::event(event);
    }

private:
    struct Fonts {
        QFont small;
        QFont line;
    };
    design::DSStyledFont smallStyle() const
    {
        return design::DSKit::font(design::DSFont::text(10, design::DSWeight::regular).monospacedDigit(),
                                   design::DesignScope::environment(this));
    }
    Fonts fonts() const
    {
        const DesignEnvironment env = design::DesignScope::environment(this);
        return {smallStyle().font, design::DSKit::font(design::DSFont::content(11, design::DSWeight::regular), env).font};
    }

    QString m_when;
    QString m_line;
    QString m_trailing;
    bool m_copied = false;
};

/// A bordered button whose label is a symbol and a text, 6 points apart. Its
/// outline is the bordered style's (a design radius of 6 mapped into the
/// current style, so cut at 45 degrees where the style cuts its corners), and
/// while pressed it dims to the bordered style's 0.7, eased in and out as the
/// kit's pressable buttons are.
class SymbolBorderedButton final : public QAbstractButton
{
public:
    static constexpr int pressMs = design::DSPressableButton::animationMs;

    // The animation calls `update()` on each step, and `paintEvent()` reads its progress through
    // `opacity()`; no separate dim value is stored that could drift from it.
    SymbolBorderedButton(const QString &symbol, const QString &title)
        : m_symbol(symbol)
        , m_press(design::DSKit::progressAnimation(this, pressMs, QEasingCurve::OutQuad, [this] { update(); }))
    {
        setText(title);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        m_press->setObjectName(QStringLiteral("pressDim"));
        // Qt also emits these two signals when a held mouse leaves the button and comes back, so
        // the dimming follows whether letting go would count as a click.
        connect(this, &QAbstractButton::pressed, this, [this] { design::DSKit::animateTo(m_press, 1); });
        connect(this, &QAbstractButton::released, this, [this] { design::DSKit::animateTo(m_press, 0); });
    }

    /// The opacity the button is drawn at: 1 at rest, 0.7 fully pressed (a
    /// disabled button never dims).
    double opacity() const
    {
        if (!isEnabled())
            return 1;
        // Interpolates from 1 to the pressed opacity by the animation's progress. With a pressed
        // opacity of 0.7, half way through gives 1 + (0.7 - 1) * 0.5 = 0.85.
        return 1 + (design::DSBorderedButton::pressedOpacity - 1) * design::DSKit::progress(m_press);
    }

    QSize sizeHint() const override
    {
        const QSizeF text = design::DSKit::textSize(labelFont(), this->text());
        // Padding on both sides, the 12-point icon, the 6-point gap and the text, added up exactly
        // as `paintEvent()` lays them out. A change to the spacing has to be made in both places.
        return QSize(int(std::ceil(2 * design::DSBorderedButton::horizontalPadding + iconSize + 6 + text.width())),
                     int(design::DSBorderedButton::buttonHeight));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Paints from the back: fill, then icon and text, then the outline over the fill's edge, and
    // the focus ring last. Fill, outline and focus ring are given the same frame, radius and style
    // tokens, so that their corners agree.
    void paintEvent(QPaintEvent *) override
    {
        using design::DSBorderedButton;
        using design::DSRoundedRectangle;
        const DesignEnvironment env = design::DesignScope::environment(this);
        const design::StyleTokens &tokens = env.styleTokens();
        const DSBorderedButton::Paints paints = DSBorderedButton::paints(underMouse(), isDown(), isEnabled());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity());
        const QRectF frame = rect();
        const double radius = DSBorderedButton::cornerRadius;
        DSRoundedRectangle::scaled(radius).fill(env.paint(paints.fill)).draw(painter, frame, tokens);
        painter.save();
        // `setOpacity` replaces the painter's value and does not multiply it. That works because
        // `opacity()` is 1 for a disabled button. Only the icon and text are drawn at half
        // strength; the `restore()` below brings back full opacity for the outline.
        if (!isEnabled())
            painter.setOpacity(0.5);
        const QColor ink = env.paint(paints.label);
        double x = DSBorderedButton::horizontalPadding;
        design::DSSymbolCatalogue::paint(painter, QRectF(x, (height() - iconSize) / 2, iconSize, iconSize), m_symbol,
                                         ink);
        x += iconSize + 6;
        design::DSKit::drawText(painter, QRectF(x, 0, width() - x, height()), labelFont(), text(), ink);
        painter.restore();
        DSRoundedRectangle::scaled(radius)
            .strokeBorder(env.paint(paints.outline), DSBorderedButton::outlineWidth)
            .draw(painter, frame, tokens);
        if (design::DSKit::showsFocusRing(this))
            design::DSKit::paintFocusRing(painter, design::dsClipPathScaled(frame, tokens, radius), env,
                                          env.paint(paints.fill));
    }

    bool hitButton(const QPoint &pos) const override
    {
        // Tests the drawn shape and not the rectangle, so a click in a corner that the current
        // style cuts away does not press the button.
        return design::dsContentShapeScaledContains(rect(), design::DesignScope::environment(this).styleTokens(),
                                                    design::DSBorderedButton::cornerRadius, pos);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // Noted before the base class handles the event, because `paintEvent()` asks the kit
        // whether to show the focus ring.
        design::DSKit::noteFocusIn(this, event);
        QAbstractButton::focusInEvent(event);
    }

private:
    static constexpr double iconSize = 12;

    design::DSStyledFont labelFont() const
    {
        return design::DSKit::font(design::DSFont::buttonLabel, design::DesignScope::environment(this));
    }

    QString m_symbol;
    QVariantAnimation *m_press;
};

QWidget *sectionLabel(const QString &title, const QString &icon)
{
    auto *label = new design::DSSectionLabel(title, icon, themeTint(design::DSColor::textMuted));
    label->setAccessibleName(title);
    return label;
}

Caption *mutedCaption(const QString &text, double size = 10)
{
    return new Caption(text, design::DSFont::text(size, design::DSWeight::regular), design::DSColor::textMuted);
}

/// One kept recording of a failed dictation: when and how long, "Recognize
/// again" and "Discard", and under them the notes on it (cut short, a failed
/// retry). Made once per recording; `show` gives it the current state.
class RecoveredRow final : public QWidget
{
public:
    // The child widgets are made without a parent and pass to this row when the layouts take them.
    // The texts that depend on the recording stay empty until `present()` is called.
    explicit RecoveredRow(const QString &key)
        : m_when(new DigitsText(QString(), design::DSFont::text(10, design::DSWeight::regular),
                                themeTint(design::DSColor::textMuted)))
        , m_duration(new DigitsText(QString(), design::DSFont::text(11, design::DSWeight::regular),
                                    themeTint(design::DSColor::textSecondary)))
        , m_again(new design::DSBorderedButton(QStringLiteral("Recognize again")))
        , m_discard(new design::DSBorderedButton(QStringLiteral("Discard")))
        , m_incomplete(mutedCaption(stt::RecoveredRecordingPresentation::incompleteWarning))
        , m_failure(mutedCaption(QString()))
    {
        auto *layout = design::DSLayout::column(this, 4);
        auto *line = new QWidget;
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(6);
        lineLayout->addWidget(m_when);
        lineLayout->addWidget(m_duration);
        lineLayout->addStretch(1);
        // The key in the object name makes each row's buttons distinct, so
        // `DictationTab::button()` can find the one that belongs to a given recording.
        m_again->setObjectName(QStringLiteral("recognize:") + key);
        m_discard->setObjectName(QStringLiteral("discard:") + key);
        lineLayout->addWidget(m_again);
        lineLayout->addWidget(m_discard);
        layout->addWidget(line);
        // Both notes start hidden so that neither takes up space in the column before `present()`
        // has decided whether it applies.
        m_incomplete->hide();
        m_failure->hide();
        layout->addWidget(m_incomplete);
        layout->addWidget(m_failure);
    }

    QAbstractButton *again() const { return m_again; }
    QAbstractButton *discard() const { return m_discard; }

    // Sets the full state every time, including turning things back off, because the same row is
    // reused for as long as its recording is kept. `recognizing` is the id of the recording being
    // worked on, or empty when none is.
    void present(const stt::RecoveredRecording &r, const QString &when, const QString &spoken,
              const std::optional<QUuid> &recognizing, const std::optional<QString> &failure)
    {
        m_when->setText(when);
        m_duration->setText(stt::RecoveredRecordingPresentation::duration(r.seconds));
        // An empty `recognizing` never equals an id, so only the row under way changes its title,
        // while the enabling below affects all rows.
        const QString title = recognizing == r.id ? QStringLiteral("Recognizing\u2026") : QStringLiteral("Recognize again");
        if (m_again->text() != title)
            m_again->setText(title);
        setName(m_again, QStringLiteral("Recognize again. ") + spoken);
        setName(m_discard, QStringLiteral("Discard. ") + spoken);
        // One recording is recognised at a time: every row waits for it.
        m_again->setEnabled(!recognizing);
        m_discard->setEnabled(!recognizing);
        m_incomplete->setVisible(r.isIncomplete);
        // The text is replaced only when there is a failure. Otherwise the old text stays in the
        // hidden label, where it is not seen.
        if (failure)
            design::setLabelText(m_failure, *failure);
        m_failure->setVisible(failure.has_value());
    }

private:
    static void setName(QWidget *widget, const QString &name)
    {
        // Rows are presented again on each refresh, so an unchanged name is not set again; Qt
        // reports a name change to assistive technology when it is set.
        if (widget->accessibleName() != name)
            widget->setAccessibleName(name);
    }

    DigitsText *m_when;
    DigitsText *m_duration;
    design::DSBorderedButton *m_again;
    design::DSBorderedButton *m_discard;
    Caption *m_incomplete;
    Caption *m_failure;
};

const platform::Logger &tabLog()
{
    // Built on the first call and kept for the life of the program, so there is no dependence on
    // the order in which static objects are initialised.
    static const platform::Logger logger(QStringLiteral("app.ferrick.dictation"), QStringLiteral("history"));
    return logger;
}

} // namespace

QString DictationStartStopButton::title(bool isRecording)
{
    return isRecording ? QStringLiteral("Stop") : QStringLiteral("Start");
}

QString DictationStartStopButton::spokenLabel(bool isRecording)
{
    return isRecording ? QStringLiteral("Stop dictating") : QStringLiteral("Start dictating");
}

// The visible title stands for the recording state: when it already matches, the spoken name is
// taken to match too and neither is touched. The enabled state is set every time, as it depends on
// the engine and not on the title.
void DictationStartStopButton::update(design::DSButton &button, bool isRecording, bool engineAvailable)
{
    if (button.text() != title(isRecording)) {
        button.setText(title(isRecording));
        button.setAccessibleName(spokenLabel(isRecording));
    }
    button.setEnabled(engineAvailable);
}

design::DSButton *DictationStartStopButton::make(bool isRecording, bool engineAvailable, std::function<void()> action)
{
    auto *button = new design::DSButton(title(isRecording), design::DSButton::Variant::Primary,
                                        design::DSButton::Size::Compact);
    update(*button, isRecording, engineAvailable);
    // Needed although `update()` has just run: the button was constructed with the right title, so
    // `update()` saw no difference and did not set the spoken name.
    button->setAccessibleName(spokenLabel(isRecording));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The button owns the action through this connection, and the action may be empty, in which
    // case a click does nothing.
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

// Returns the text to show and the text to speak. They differ only in the last case, where the
// shortcut has a separate spoken form. The order of the tests matters: a missing engine is
// reported even if recording is said to be on.
std::pair<QString, QString> DictationTab::statusLine(bool engineAvailable, bool isRecording, const QString &shortcut,
                                                     const QString &shortcutSpoken)
{
    if (!engineAvailable) {
        const QString text = QStringLiteral("The speech engine did not ship with this build");
        return {text, text};
    }
    if (isRecording) {
        const QString text = QStringLiteral("Recording\u2026");
        return {text, text};
    }
    return {QStringLiteral("Press ") + shortcut + QStringLiteral(" anywhere"),
            QStringLiteral("Press ") + shortcutSpoken + QStringLiteral(" anywhere")};
}

QString DictationTab::fileButtonTitle(bool isTranscribingFile)
{
    return isTranscribingFile ? QStringLiteral("Transcribing a file\u2026") : QStringLiteral("Transcribe an audio file\u2026");
}

QString DictationTab::historyOffCaption()
{
    // The count is taken from the store's own default limit, so the caption changes with that
    // constant.
    return QStringLiteral("Off until you ask. When on, the last ") + QString::number(stt::DictationHistoryStore::defaultLimit)
        + QStringLiteral(" transcripts stay on this computer. ") + stt::RecoveredRecordingPresentation::retentionCaption();
}

// Builds the fixed frame once, then the parts, then the subscriptions, and lets `refresh()` fill
// in the state. The history is not read here: `m_entries` is empty until the first `showEvent()`
// calls `reload()`.
DictationTab::DictationTab(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_headerSlot(new QWidget)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *slotLayout = new QHBoxLayout(m_headerSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new design::DSPageHeader(QStringLiteral("Dictation"), m_headerSlot));

    // The scroll area brings the kit's edge fades and the empty space after the last item.
    auto *scroll = new hub::HubScrollArea;
    auto *content = new QWidget;
    auto *contentColumn = design::DSLayout::column(content, 16);
    auto *sectionsHost = new QWidget;
    auto *sectionsColumn = design::DSLayout::column(sectionsHost, 16);
    contentColumn->addWidget(sectionsHost);
    // Both the factory and the view it returns may be null; the tab then ends after its own
    // sections, with no divider.
    if (m_inputs.makeSettings) {
        if (DictationSettingsView *settings = m_inputs.makeSettings()) {
            // The tab lists the history itself.
            settings->setHidesHistory(true);
            m_settingsPage = settings;
            contentColumn->addWidget(new SettingsDivider);
            auto *page = new design::DSSettingsPage;
            page->addSection(settings);
            contentColumn->addWidget(page);
        }
    }
    contentColumn->addStretch(1);
    scroll->setPage(content);
    outer->addWidget(scroll, 1);

    // The status line, the file row and the history are always there; the
    // kept recordings only while there are some (or a reason none can be kept).
    m_status = new SettingsLabel(QString(), design::DSFont::text(11, design::DSWeight::regular),
                                 design::DSInkRole::Secondary);
    // These two calls also set `m_fileButton`, `m_clearAll`, `m_problem` and `m_historyRows`,
    // which `refresh()` uses without a null check. They must therefore come before the `refresh()`
    // that ends the constructor.
    QWidget *fileRow = makeFilePart();
    QWidget *history = makeHistoryPart();
    // Three of the keys hand back a widget made beforehand, which is valid only because
    // `refresh()` always lists them and they are never dropped. The recovered section does come
    // and go, so it is built anew each time its key appears.
    m_parts = std::make_unique<design::DSKeyedRows>(sectionsColumn, [this, fileRow, history](const QString &key) {
        if (key == QStringLiteral("status"))
            return static_cast<QWidget *>(m_status);
        if (key == QStringLiteral("file"))
            return fileRow;
        if (key == QStringLiteral("history"))
            return history;
        return makeRecoveredPart();
    });

    const auto redraw = [this] { refresh(); };
    if (m_inputs.observeRecording)
        m_subscriptions.push_back(m_inputs.observeRecording(redraw));
    if (m_inputs.observeFileTranscription)
        m_subscriptions.push_back(m_inputs.observeFileTranscription(redraw));
    if (stt::RecoveredRecordings *recovered = m_inputs.recovered) {
        m_subscriptions.push_back(recovered->items.observe([redraw](const auto &) { redraw(); }));
        m_subscriptions.push_back(recovered->recognizing.observe([redraw](const auto &) { redraw(); }));
        m_subscriptions.push_back(recovered->failures.observe([redraw](const auto &) { redraw(); }));
        m_subscriptions.push_back(recovered->cannotKeep.observe([redraw](const auto &) { redraw(); }));
    }
    // Other dictation settings do not affect what this tab draws, so only a change of the history
    // switch leads to a redraw.
    if (stt::DictationSettings *settings = m_inputs.settings) {
        m_subscriptions.push_back(settings->observe([redraw](stt::DictationSettings::Property property) {
            if (property == stt::DictationSettings::Property::KeepsHistory)
                redraw();
        }));
    }
    refresh();
}

// Cleared before the members and child widgets are destroyed, so a callback that still reaches the
// flag sees that the tab is going and leaves it alone.
DictationTab::~DictationTab()
{
    *m_alive = false;
}

QString DictationTab::statusText() const
{
    return m_status ? design::labelSourceText(m_status) : QString();
}

void DictationTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They are passed over, so that only a show made by the program re-reads the history
    // and clears an old erase message.
    if (!event->spontaneous())
        reload();
}

stt::DictationHistoryStore *DictationTab::historyStore() const
{
    return m_inputs.history ? m_inputs.history() : nullptr;
}

bool DictationTab::keepsHistory() const
{
    return m_inputs.settings && m_inputs.settings->keepsHistory();
}

double DictationTab::now() const
{
    // Seconds since the epoch with a fraction, so 1700000000500 milliseconds become 1700000000.5.
    // An injected clock has to use the same unit, as the value is used with the entries' and
    // recordings' times.
    return m_inputs.now ? m_inputs.now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void DictationTab::reload()
{
    // A fresh look at the history: an old erase failure no longer describes it.
    m_historyProblem.reset();
    if (m_inputs.recovered)
        m_inputs.recovered->refresh();
    // Filled on the side and moved into `m_entries` only at the end. With history off, no store,
    // or a failed read it stays empty, and so the rows listed before are dropped.
    std::vector<stt::DictationEntry> fresh;
    if (keepsHistory()) {
        if (stt::DictationHistoryStore *store = historyStore()) {
            try {
                fresh = store->recent();
            } catch (const std::exception &) {
                // An unreadable history lists nothing.
                fresh.clear();
            }
        }
    }
    m_entries = std::move(fresh);
    refresh();
}

// Hands over the text, then marks the entry so that its row reads "copied" in place of its word
// count. Without a main queue there is no timer, and the mark stays until another copy replaces
// it.
void DictationTab::copy(const stt::DictationEntry &entry)
{
    if (m_inputs.copyText)
        m_inputs.copyText(entry.text);
    m_justCopied = entry.id;
    refresh();
    if (!m_inputs.mainQueue)
        return;
    // Only the mark this copy set is cleared: a later copy moved it on.
    m_inputs.mainQueue->postAfter(copiedMarkSeconds, [alive = std::weak_ptr<bool>(m_alive), this, id = entry.id] {
        const auto living = alive.lock();
        // The order of these tests matters: `m_justCopied` belongs to the tab and may be read only
        // after the first two have shown that the tab still exists.
        if (!living || !*living || m_justCopied != id)
            return;
        m_justCopied.reset();
        refresh();
    });
}

QString DictationTab::notErasedText(const QString &reason)
{
    return QStringLiteral("Nothing was erased: ") + reason + QStringLiteral(".");
}

// Erases the stored transcripts in one of three ways: with no store only the list is emptied, with
// no main queue the erase runs here and blocks, and otherwise it runs in the background. The last
// two both end in `historyCleared()`.
void DictationTab::clearHistory()
{
    stt::DictationHistoryStore *store = historyStore();
    if (!store) {
        // Without a store the history read as empty: there is nothing to erase.
        m_entries.clear();
        m_historyProblem.reset();
        refresh();
        return;
    }
    if (!m_inputs.mainQueue) {
        std::optional<QString> failure;
        try {
            store->clear();
        } catch (const std::exception &error) {
            failure = stt::DictationHistoryStore::describeFailure(error);
        }
        historyCleared(failure);
        return;
    }
    // The erase waits on the history's own queue (another program may hold the
    // file for seconds); the rows stay listed until it has ended.
    m_clearing = true;
    // Drawn at once so that "Clear all" is disabled while the erase runs and a second one cannot
    // be started from it.
    refresh();
    store->clearInBackground(*m_inputs.mainQueue,
                             [alive = std::weak_ptr<bool>(m_alive), this](std::optional<QString> failure) {
                                 // The erase can outlast the tab, and `this` is captured as a
                                 // plain pointer. The flag is therefore tested before any member
                                 // is touched.
                                 const auto living = alive.lock();
                                 if (living && *living)
                                     historyCleared(failure);
                             });
}

// The single end of an erase, blocking or not. An empty `failure` means success, and only then are
// the listed entries dropped.
void DictationTab::historyCleared(const std::optional<QString> &failure)
{
    m_clearing = false;
    if (failure) {
        // The erase was rolled back: every row listed is still stored, so the
        // list stays and says why.
        tabLog().error(QStringLiteral("the dictation history could not be erased: %1").arg(*failure));
        m_historyProblem = notErasedText(*failure);
    } else {
        m_entries.clear();
        m_historyProblem.reset();
    }
    refresh();
}

// Turning history on lists what the store already holds; turning it off also erases it. The
// setting is written first because `reload()` and `refresh()` read it back through
// `keepsHistory()`.
void DictationTab::setKeepsHistory(bool on)
{
    if (!m_inputs.settings)
        return;
    m_inputs.settings->setKeepsHistory(on);
    if (on) {
        reload();
        return;
    }
    clearHistory();
}

// Brings every part in line with the current state, and can be called at any time after
// construction. It works in three steps: remember the focus, update the parts in place, then
// restore the focus and the tab order. It does not read the history store; `reload()` does that.
void DictationTab::refresh()
{
    const bool recording = m_inputs.isRecording && m_inputs.isRecording();
    // Where the keyboard focus is, and its neighbours in the tab, before
    // anything changes: a control that stays keeps it (the person's place,
    // for the keyboard and a screen reader alike); when its control goes or
    // can no longer take it, it goes to the nearest neighbour still there,
    // the one before first, never out of the page.
    QPointer<QWidget> focus = QApplication::focusWidget();
    // Focus elsewhere in the application is left alone: with `focus` cleared, the neighbour search
    // and the restoring step are both skipped.
    if (focus && !isAncestorOf(focus))
        focus = nullptr;
    // Read now because the control, and the property with it, may be gone by the time the focus is
    // passed on.
    const bool keyboardFocus = focus && focus->property("dsKeyboardFocus").toBool();
    std::vector<QPointer<QWidget>> neighbours;
    if (focus) {
        const QList<QWidget *> stops = design::DSReadingOrder::layoutStops(this);
        // Lists neighbours by preference: backwards from the focus, then forwards. For stops A, B,
        // C, D with the focus on C the order is B, A, D. If the focused widget is not a stop, `at`
        // is -1 and neither loop runs.
        const qsizetype at = stops.indexOf(focus.data());
        for (qsizetype i = at - 1; at >= 0 && i >= 0; --i)
            neighbours.emplace_back(stops[i]);
        for (qsizetype i = at + 1; at >= 0 && i < stops.size(); ++i)
            neighbours.emplace_back(stops[i]);
    }

    // The button stays and takes the new state, so the keyboard focus and a
    // press under way stay on it: Space on "Start", then Space again, stops.
    if (!m_button) {
        m_button = DictationStartStopButton::make(recording, m_inputs.engineAvailable, m_inputs.onToggleRecording);
        m_headerSlot->layout()->addWidget(m_button);
        // Shown explicitly because the button joins a header that was laid out earlier, and Qt
        // does not by itself show a child added to a visible parent.
        m_button->show();
    } else {
        DictationStartStopButton::update(*m_button, recording, m_inputs.engineAvailable);
    }

    // Every part changes in place: a part or row is made only when what it
    // shows comes, and removed only when it goes.
    const auto [line, spoken] =
        statusLine(m_inputs.engineAvailable, recording, m_inputs.shortcut, m_inputs.shortcutSpoken);
    design::setLabelText(m_status, line);
    m_status->setAccessibleName(spoken);
    updateFileRow();

    stt::RecoveredRecordings *recovered = m_inputs.recovered;
    // The section is also needed with no recordings at all, when there is a reason that none can
    // be kept; `updateRecovered()` then hides the rows and shows only that notice.
    const bool showsRecovered =
        recovered && (!recovered->items.value().isEmpty() || recovered->cannotKeep.value().has_value());
    QStringList parts{QStringLiteral("status"), QStringLiteral("file")};
    if (showsRecovered)
        parts << QStringLiteral("recovered");
    else
        m_recoveredRows.reset(); // the section goes, and its rows with it
    parts << QStringLiteral("history");
    // Must come before `updateRecovered()`, which looks up the section by its key and uses the
    // `m_recoveredRows` made along with it. The order of `parts` is the order on the page, so kept
    // recordings stand between the file row and the history.
    m_parts->setKeys(parts);
    if (showsRecovered)
        updateRecovered();
    updateHistory();

    if (focus) {
        // `isVisibleTo(this)` asks whether the control would be visible if the tab were, so the
        // choice is also right while the tab itself is hidden.
        const auto usable = [this](QWidget *w) {
            return w && w->isEnabled() && w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus);
        };
        // The old control comes first if it can still take focus. Otherwise the first usable
        // neighbour is taken, and if there is none the focus is left as it is.
        QWidget *target = usable(focus) ? focus.data() : nullptr;
        for (std::size_t i = 0; !target && i < neighbours.size(); ++i)
            if (usable(neighbours[i]))
                target = neighbours[i];
        // A click leaves no focus ring on the heir; keyboard focus keeps it.
        if (target && QApplication::focusWidget() != target)
            target->setFocus(keyboardFocus ? Qt::OtherFocusReason : Qt::MouseFocusReason);
    }
    // Tab walks the tab as it reads, whatever order its controls were made in.
    design::DSReadingOrder::chainLayout(this, design::DSReadingOrder::Entry::AtStart);
}

// Finds a control by object name, such as `fileButton`, `clearAll` or `discard:` followed by a
// recording's id. Returns null when no control of that name is currently part of the page.
QAbstractButton *DictationTab::button(const QString &name) const
{
    // Only the controls of the current drawing: a row on its way out is hidden
    // at once and deleted later.
    for (QAbstractButton *candidate : findChildren<QAbstractButton *>(name)) {
        bool kept = true;
        // Walks up to the tab, so a button inside a hidden section counts as gone too. Qt also
        // marks widgets as hidden before they are first shown; asking for an explicit hide as well
        // keeps those, so the lookup works before the tab has appeared.
        for (const QWidget *w = candidate; w && w != this && kept; w = w->parentWidget())
            kept = !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide));
        if (kept)
            return candidate;
    }
    return nullptr;
}

QWidget *DictationTab::makeFilePart()
{
    auto *row = new QWidget;
    auto *layout = design::DSLayout::column(row, 4);
    auto *button = new SymbolBorderedButton(QStringLiteral("waveform.and.mic"), fileButtonTitle(false));
    button->setObjectName(QStringLiteral("fileButton"));
    // A fixed spoken name: `updateFileRow()` changes the visible title while a file is being
    // transcribed but leaves this one as it is.
    button->setAccessibleName(QStringLiteral("Transcribe an audio file"));
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onTranscribeFile)
            m_inputs.onTranscribeFile();
    });
    m_fileButton = button;
    layout->addWidget(button, 0, Qt::AlignLeft);
    layout->addWidget(mutedCaption(fileCaption));
    return row;
}

void DictationTab::updateFileRow()
{
    const bool busy = m_inputs.isTranscribingFile && m_inputs.isTranscribingFile();
    if (m_fileButton->text() != fileButtonTitle(busy))
        m_fileButton->setText(fileButtonTitle(busy));
    // Disabled without an engine and during a transcription, so a second file cannot be started
    // from here until the first has ended.
    m_fileButton->setEnabled(m_inputs.engineAvailable && !busy);
}

// Builds the empty section and the row factory; `updateRecovered()` fills both. The two captions
// and the rows' container are found again by object name, because the section is rebuilt whenever
// it returns and no member points into it.
QWidget *DictationTab::makeRecoveredPart()
{
    auto *section = new QWidget;
    auto *layout = design::DSLayout::column(section, 6);
    layout->addWidget(sectionLabel(QStringLiteral("Not recognized yet"), QStringLiteral("waveform")), 0, Qt::AlignLeft);
    auto *cannotKeep = mutedCaption(QString());
    cannotKeep->setObjectName(QStringLiteral("cannotKeep"));
    layout->addWidget(cannotKeep);
    auto *keptFor = mutedCaption(QString());
    keptFor->setObjectName(QStringLiteral("keptFor"));
    layout->addWidget(keptFor);
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("recoveredRows"));
    auto *rowsLayout = design::DSLayout::column(rows, 6);
    layout->addWidget(rows);
    stt::RecoveredRecordings *recovered = m_inputs.recovered;
    m_recoveredRows = std::make_unique<design::DSKeyedRows>(rowsLayout, [this, recovered](const QString &key) {
        auto *row = new RecoveredRow(key);
        // The key is the id written without braces, a form `QUuid::fromString` reads back, so the
        // key alone identifies the recording and the buttons need no pointer to its data.
        const QUuid id = QUuid::fromString(key);
        connect(row->again(), &QAbstractButton::clicked, this, [recovered, id] { recovered->recognizeAgain(id); });
        connect(row->discard(), &QAbstractButton::clicked, this, [recovered, id] { recovered->discard(id); });
        return row;
    });
    return section;
}

// Expects `m_inputs.recovered` to be set and the section to exist; `refresh()` calls it only when
// both hold.
void DictationTab::updateRecovered()
{
    stt::RecoveredRecordings *recovered = m_inputs.recovered;
    QWidget *section = m_parts->row(QStringLiteral("recovered"));
    const std::optional<QString> cannotKeep = recovered->cannotKeep.value();
    const QList<stt::RecoveredRecording> items = recovered->items.value();
    if (auto *caption = section->findChild<QLabel *>(QStringLiteral("cannotKeep"))) {
        if (cannotKeep)
            design::setLabelText(caption, stt::RecoveredRecordings::cannotKeepNotice(*cannotKeep));
        caption->setVisible(cannotKeep.has_value());
    }
    if (auto *caption = section->findChild<QLabel *>(QStringLiteral("keptFor"))) {
        if (!items.isEmpty()) {
            // A notice about surplus recordings takes the place of the usual caption on how long
            // they are kept; the two share one label and never appear together.
            const std::optional<QString> surplus = stt::RecoveredRecordings::surplusNotice(int(items.size()));
            design::setLabelText(caption, surplus ? *surplus : stt::RecoveredRecordingPresentation::keptForCaption());
        }
        caption->setVisible(!items.isEmpty());
    }

    QStringList keys;
    for (const stt::RecoveredRecording &r : items)
        keys << r.id.toString(QUuid::WithoutBraces);
    // Rows must match the items before the loop below, which looks up one row for each item and
    // uses it without a null check.
    m_recoveredRows->setKeys(keys);
    if (QWidget *rows = section->findChild<QWidget *>(QStringLiteral("recoveredRows")))
        rows->setVisible(!items.isEmpty());

    const double now = this->now();
    const std::optional<QUuid> recognizing = recovered->recognizing.value();
    const QMap<QUuid, QString> failures = recovered->failures.value();
    for (const stt::RecoveredRecording &r : items) {
        const QString when = stt::DictationHistoryPresentation::when(r.recordedAt, now, m_inputs.timeZone, m_inputs.locale);
        const auto failure = failures.constFind(r.id);
        // The cast holds because the factory in `makeRecoveredPart()` makes nothing but
        // `RecoveredRow`. The absent failure becomes an empty optional, which hides the row's
        // failure note.
        static_cast<RecoveredRow *>(m_recoveredRows->row(r.id.toString(QUuid::WithoutBraces)))
            ->present(r, when, stt::RecoveredRecordingPresentation::accessibilityLabel(r, when), recognizing,
                   failure == failures.constEnd() ? std::optional<QString>() : std::optional<QString>(*failure));
    }
}

// Called once, from the constructor. It sets up the header, the erase message and the row factory;
// `updateHistory()` later decides what is visible and which rows exist.
QWidget *DictationTab::makeHistoryPart()
{
    auto *section = new QWidget;
    auto *layout = design::DSLayout::column(section, 6);

    auto *header = new QWidget;
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(sectionLabel(QStringLiteral("History"), QStringLiteral("clock.arrow.circlepath")), 0,
                            Qt::AlignVCenter);
    headerLayout->addStretch(1);
    auto *clear = new design::DSTextButton(
        design::DSTextButtonSize::Row,
        new Caption(QStringLiteral("Clear all"), design::DSFont::text(10, design::DSWeight::regular),
                    design::DSColor::danger));
    clear->setObjectName(QStringLiteral("clearAll"));
    clear->setAccessibleName(QStringLiteral("Clear the whole dictation history"));
    clear->hide();
    connect(clear, &QAbstractButton::clicked, this, [this] { clearHistory(); });
    headerLayout->addWidget(clear, 0, Qt::AlignVCenter);
    m_clearAll = clear;
    layout->addWidget(header);

    auto *problem =
        new Caption(QString(), design::DSFont::text(10, design::DSWeight::regular), design::DSColor::danger);
    problem->setObjectName(QStringLiteral("historyProblem"));
    problem->hide();
    m_problem = problem;
    layout->addWidget(problem);

    auto *body = new QWidget;
    auto *bodyLayout = design::DSLayout::column(body, 6);
    layout->addWidget(body);
    m_historyRows = std::make_unique<design::DSKeyedRows>(bodyLayout, [this](const QString &key) -> QWidget * {
        // Keys are of three kinds: "off", "empty", or an entry's id. An id written without braces
        // is 36 characters long, so it cannot be mistaken for either word.
        if (key == QStringLiteral("off")) {
            auto *off = new QWidget;
            auto *offLayout = design::DSLayout::column(off, 4);
            auto *toggle = new design::DSSwitch(historySwitchLabel, true);
            toggle->setObjectName(QStringLiteral("historySwitch"));
            toggle->setAccessibleName(historySwitchLabel);
            toggle->setChecked(false);
            // Without settings there is nowhere to store the choice, and `setKeepsHistory()` would
            // return without doing anything.
            toggle->setEnabled(m_inputs.settings != nullptr);
            // Connected to `clicked`, which Qt emits for the person's action but not for
            // `setChecked()`. `updateHistory()` can thus reset the switch without changing the
            // setting.
            connect(toggle, &QAbstractButton::clicked, this, [this](bool on) { setKeepsHistory(on); });
            offLayout->addWidget(toggle);
            offLayout->addWidget(mutedCaption(historyOffCaption()));
            return off;
        }
        if (key == QStringLiteral("empty"))
            return mutedCaption(emptyHistoryText, 11);
        // A history row copies the entry it shows now (its key is the entry's id).
        auto *label = new HistoryRowLabel;
        auto *row = new design::DSTextButton(design::DSTextButtonSize::Row, label);
        row->setObjectName(QStringLiteral("history:") + key);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The face spans the whole row (the button centres its label otherwise).
        row->layout()->setAlignment(label, Qt::AlignVCenter);
        const QUuid id = QUuid::fromString(key);
        // Looks the entry up by id at the time of the click, since `m_entries` is replaced on each
        // reload while the row stays. A pointer or index taken when the row was made could then be
        // stale.
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                            [&](const stt::DictationEntry &e) { return e.id == id; });
            if (entry != m_entries.end())
                copy(stt::DictationEntry(*entry));
        });
        return row;
    });
    return section;
}

void DictationTab::updateHistory()
{
    const bool keeps = keepsHistory();
    m_clearAll->setEnabled(!m_clearing);
    // Offered only when there are rows to erase and history is on. With history off the entries
    // are not listed, even if some are still held while a background erase runs.
    m_clearAll->setVisible(keeps && !m_entries.empty());
    if (m_historyProblem) {
        design::setLabelText(m_problem, *m_historyProblem);
        m_problem->setAccessibleName(*m_historyProblem);
    }
    // Does not depend on the history being on: switching it off starts an erase, and if that fails
    // the reason has to appear beside the switch.
    m_problem->setVisible(m_historyProblem.has_value());

    // Exactly one of the three kinds of content is listed at a time, so moving from one to another
    // removes the old rows and makes the new ones.
    QStringList keys;
    if (!keeps)
        keys << QStringLiteral("off");
    else if (m_entries.empty())
        keys << QStringLiteral("empty");
    else
        for (const stt::DictationEntry &entry : m_entries)
            keys << entry.id.toString(QUuid::WithoutBraces);
    m_historyRows->setKeys(keys);
    if (!keeps) {
        // The switch exists only while history is off. Setting it back here covers a click that
        // did not turn the setting on, which would otherwise leave it looking switched on.
        if (auto *toggle = m_historyRows->row(QStringLiteral("off"))->findChild<QAbstractButton *>())
            toggle->setChecked(false);
        return;
    }

    // Read once for the whole pass, so that all rows describe their dates relative to the same
    // moment.
    const double now = this->now();
    for (const stt::DictationEntry &entry : m_entries) {
        auto *row = m_historyRows->row<design::DSTextButton>(entry.id.toString(QUuid::WithoutBraces));
        if (!row)
            continue;
        const bool copied = m_justCopied == entry.id;
        // The cast relies on the factory, which gives every entry row a `HistoryRowLabel` as its
        // label. The row itself stays the same widget, so a change such as "copied" does not
        // disturb a press or the focus.
        static_cast<HistoryRowLabel *>(row->label())
            ->set(stt::DictationHistoryPresentation::when(entry.createdAt, now, m_inputs.timeZone, m_inputs.locale),
                  entry.displayLine(),
                  copied ? QStringLiteral("copied") : stt::DictationHistoryPresentation::size(entry.text), copied);
        const QString name = QStringLiteral("Copy this dictation. ")
            + stt::DictationHistoryPresentation::accessibilityLabel(entry, now, m_inputs.timeZone, m_inputs.locale);
        if (row->accessibleName() != name)
            row->setAccessibleName(name);
    }
}

} // namespace ferrick::settings
