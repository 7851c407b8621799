#include "FerrickApp/calendar/FocusTab.h"

#include "FerrickCalendar/CalendarController.h"
#include "FerrickCalendar/MeetingIndicator.h"
#include "FerrickCalendar/QuickEventParser.h"
#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKeyboardReach.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSReadingOrder.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickHub/HubScrollArea.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGraphicsEffect>
#include <QParallelAnimationGroup>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <QPointer>
#include <QPushButton>
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace ferrick::app {

namespace {

using design::DesignScope;
using design::ThemeToken;
using Colour = std::function<QColor(const design::DesignEnvironment &)>;

Colour theme(ThemeToken token, double opacity = 1)
{
    return [token, opacity](const design::DesignEnvironment &env) {
        QColor c = env.themeColor(token);
        c.setAlphaF(c.alphaF() * opacity);
        return c;
    };
}

Colour accent(design::DSAccentRole role, double opacity = 1)
{
    return [role, opacity](const design::DesignEnvironment &env) {
        QColor c = env.accentColor(role);
        c.setAlphaF(c.alphaF() * opacity);
        return c;
    };
}

/// A label that keeps its design look (font and theme colour) and takes it
/// again when the design environment changes, so a part kept across changes
/// follows the theme and style as a remade one would.
class LookLabel final : public design::DSLabel
{
public:
    LookLabel(const QString &text, design::DSFontSpec font, ThemeToken colour)
        : design::DSLabel(text)
        , m_font(std::move(font))
        , m_colour(colour)
    {
        setTextFormat(Qt::PlainText);
    }
    void setLook(const design::DSFontSpec &font, ThemeToken colour)
    {
        m_font = font;
        m_colour = colour;
        apply();
    }
    void apply() { design::applyLabelLook(this, m_font, m_colour, DesignScope::environment(this)); }

protected:
    bool event(QEvent *event) override
    {
        if (design::DSKit::isEnvironmentChange(event))
            apply();
        return QLabel::event(event);
    }

private:
    design::DSFontSpec m_font;
    ThemeToken m_colour;
};

LookLabel *label(const QString &text, const design::DSFontSpec &font, ThemeToken colour, QWidget *owner, bool wraps = false)
{
    auto *l = new LookLabel(text, font, colour);
    l->setWordWrap(wraps);
    design::applyLabelLook(l, font, colour, DesignScope::environment(owner));
    return l;
}

/// A button whose face is one symbol; it carries its own spoken label and
/// tooltip. The keyboard reaches it as the kit's buttons (Tab, Return and
/// Space, the focus ring; a click leaves the focus where it was).
class SymbolButton final : public QAbstractButton
{
public:
    SymbolButton(QString symbol, Colour colour, double size, const QString &spoken, const QString &tip)
        : m_symbol(std::move(symbol))
        , m_colour(std::move(colour))
        , m_size(size)
    {
        setAccessibleName(spoken);
        setToolTip(tip);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(int(std::ceil(size)) + 8, int(std::ceil(size)) + 8);
        setFocusPolicy(Qt::TabFocus);
        design::DSKeyboardReach::makeReachable(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const design::DesignEnvironment env = DesignScope::environment(this);
        const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
        design::DSSymbolCatalogue::paint(painter, box, m_symbol, m_colour(env));
        // The face is clear: the ring lies on the page.
        if (design::DSKit::showsFocusRing(this))
            design::DSKit::paintFocusRing(painter, design::dsClipPath(QRectF(rect()), env.styleTokens(),
                                                                      design::DSRadiusRole::Sm),
                                          env);
    }

private:
    QString m_symbol;
    Colour m_colour;
    double m_size;
};

/// A borderless menu button whose face is a short text in the muted colour.
class TextMenuButton final : public QAbstractButton
{
public:
    explicit TextMenuButton(const QString &tip)
    {
        setToolTip(tip);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        design::DSKeyboardReach::makeReachable(this);
    }
    void setFace(const QString &face)
    {
        if (face == text())
            return;
        setText(face);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QSizeF size = design::DSKit::textSize(styled(), text());
        return {int(std::ceil(size.width())) + 4, std::max(18, int(std::ceil(size.height())))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const design::DesignEnvironment env = DesignScope::environment(this);
        design::DSKit::drawText(painter, QRectF(rect()).adjusted(2, 0, -2, 0), styled(), text(),
                                env.themeColor(ThemeToken::Text3));
        if (design::DSKit::showsFocusRing(this))
            design::DSKit::paintFocusRing(painter, design::dsClipPath(QRectF(rect()), env.styleTokens(),
                                                                      design::DSRadiusRole::Sm),
                                          env);
    }

private:
    design::DSStyledFont styled() const
    {
        return design::DSKit::font(design::DSFont::text(10, QFont::Normal), DesignScope::environment(this));
    }
};

/// A decorative symbol, left out for assistive technologies.
class SymbolView final : public QWidget
{
public:
    SymbolView(QString symbol, Colour colour, double size)
        : m_symbol(std::move(symbol))
        , m_colour(std::move(colour))
    {
        setFixedSize(int(size), int(size));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        design::DSKit::setAccessibilityHidden(this, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        design::DSSymbolCatalogue::paint(painter, QRectF(rect()), m_symbol, m_colour(DesignScope::environment(this)));
    }

private:
    QString m_symbol;
    Colour m_colour;
};

/// One event row: a click outside its buttons opens the event; the next
/// event has the accent bar and the outline. The undo bar is a row with the
/// bar alone.
class EventRow : public QWidget
{
public:
    enum class Mark { None, Bar, BarAndOutline };
    EventRow(Mark mark, std::function<void()> open, std::function<void(QMenu &)> fillMenu)
        : m_mark(mark)
        , m_open(std::move(open))
        , m_fillMenu(std::move(fillMenu))
    {
        setCursor(Qt::PointingHandCursor);
    }
    void setMark(Mark mark)
    {
        if (mark == m_mark)
            return;
        m_mark = mark;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_mark == Mark::None)
            return;
        const design::DesignEnvironment env = DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 4, 2, height() - 8), 1, 1);
        painter.fillPath(bar, env.accentColor(design::DSAccentRole::Mark));
        if (m_mark != Mark::BarAndOutline)
            return;
        QColor outline = env.accentColor(design::DSAccentRole::Mark);
        outline.setAlphaF(outline.alphaF() * 0.35);
        design::DSRoundedRectangle(design::DSRadiusRole::Sm)
            .strokeBorder(outline, 1)
            .draw(painter, QRectF(rect()), env.styleTokens());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_open();
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu(this);
        m_fillMenu(menu);
        menu.exec(event->globalPos());
    }

private:
    Mark m_mark;
    std::function<void()> m_open;
    std::function<void(QMenu &)> m_fillMenu;
};

/// A plain text button ("Undo", "Connect calendar"): its title in the design
/// text font of 11 points, semibold, in the accent's text colour. The kit's
/// press look and keyboard reach (Tab stop, Return and Space, focus ring).
class TextButton final : public design::DSPressableButton
{
public:
    explicit TextButton(const QString &title)
        : design::DSPressableButton(
              [this](QPainter &painter, const QRectF &rect, const design::DesignEnvironment &env) {
                  design::DSKit::drawText(painter, rect, styled(env), text(), env.accentColor(design::DSAccentRole::Text),
                                          Qt::AlignCenter);
              },
              QSize())
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFocusRingRole(design::DSRadiusRole::Sm);
    }
    QSize sizeHint() const override
    {
        const QSizeF size = design::DSKit::textSize(styled(DesignScope::environment(this)), text());
        return {int(std::ceil(size.width())) + 8, int(std::ceil(size.height())) + 4};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    static design::DSStyledFont styled(const design::DesignEnvironment &env)
    {
        return design::DSKit::font(design::DSFont::text(11, design::DSWeight::semibold), env);
    }
};

/// The quick-add field row: a borderless field on a rounded fill of the
/// muted text colour.
class QuickAddRow final : public QWidget
{
public:
    explicit QuickAddRow(QLineEdit *field)
        : m_field(field)
    {
        m_field->setFrame(false);
        m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
        applyDesign();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::DesignEnvironment env = DesignScope::environment(this);
        QPainter painter(this);
        QColor fill = env.themeColor(ThemeToken::Text3);
        fill.setAlphaF(fill.alphaF() * 0.1);
        design::DSRoundedRectangle(design::DSRadiusRole::Sm).fill(fill).draw(painter, QRectF(rect()), env.styleTokens());
    }
    bool event(QEvent *event) override
    {
        if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange)
            applyDesign();
        return QWidget::event(event);
    }

private:
    void applyDesign()
    {
        const design::DesignEnvironment env = DesignScope::environment(this);
        m_field->setFont(design::DSKit::font(design::DSFont::text(13, QFont::Normal), env).font);
        QPalette palette = m_field->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, env.themeColor(ThemeToken::Text));
        palette.setColor(QPalette::PlaceholderText, env.themeColor(ThemeToken::Text3));
        m_field->setPalette(palette);
        update();
    }

    QLineEdit *m_field;
};

/// The event's dot: decorative, left out for assistive technologies.
class Dot final : public QWidget
{
public:
    explicit Dot(Colour colour)
        : m_colour(std::move(colour))
    {
        setFixedSize(6, 6);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        design::DSKit::setAccessibilityHidden(this, true);
    }
    void setColour(Colour colour)
    {
        m_colour = std::move(colour);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour(DesignScope::environment(this)));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    Colour m_colour;
};

/// The standard separator line, in the theme's hairline colour.
class Separator final : public QWidget
{
public:
    Separator() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), DesignScope::environment(this).themeColor(ThemeToken::Hairline));
    }
};

/// A row on its way in: drawn at `progress` opacity, shifted
/// `FocusTab::entranceShift × (1 − progress)` to the left.
class EntranceEffect final : public QGraphicsEffect
{
public:
    explicit EntranceEffect(QObject *parent)
        : QGraphicsEffect(parent)
    {
    }
    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }
    QRectF boundingRectFor(const QRectF &rect) const override
    {
        return rect.adjusted(-FocusTab::entranceShift, 0, 0, 0);
    }

protected:
    void draw(QPainter *painter) override
    {
        if (m_progress <= 0)
            return;
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(painter->opacity() * std::min(m_progress, 1.0));
        painter->drawPixmap(QPointF(offset) - QPointF(FocusTab::entranceShift * (1 - m_progress), 0), pixmap);
        painter->restore();
    }

private:
    double m_progress = 0;
};

QString startText(double start)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(start * 1000)));
    return QLocale().toString(time, QStringLiteral("ddd d MMM, HH:mm"));
}

} // namespace

FocusTab::FocusTab(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("focusTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new design::DSPageHeader(QStringLiteral("Focus")));
    // Below the header the page scrolls: the panel's height is its own, and
    // the events with the timer section may need more than it leaves.
    auto *scroll = new hub::HubScrollArea;
    scroll->setObjectName(QStringLiteral("focusScroll"));
    auto *body = new QWidget;
    auto *page = new QVBoxLayout(body);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *events = new QWidget;
    m_events = new QVBoxLayout(events);
    m_events->setContentsMargins(0, 0, 0, 0);
    m_events->setSpacing(8);
    page->addWidget(events);
    m_quickAdd = buildQuickAdd();
    m_parts = std::make_unique<design::DSKeyedRows>(m_events, [this](const QString &key) -> QWidget * {
        if (key == QStringLiteral("header"))
            return buildHeader();
        if (key == QStringLiteral("quickAdd"))
            return m_quickAdd;
        if (key == QStringLiteral("undo"))
            return buildUndoBar();
        if (key == QStringLiteral("list"))
            return buildList();
        if (key == QStringLiteral("unavailable"))
            return buildUnavailable();
        return buildEmpty(key == QStringLiteral("noAccess"));
    });
    if (m_in.timerSection) {
        page->addSpacing(12);
        auto *line = new Separator;
        line->setObjectName(QStringLiteral("focusSeparator"));
        page->addWidget(line);
        page->addSpacing(12);
        if (QWidget *timer = m_in.timerSection(this)) {
            page->addWidget(timer);
            // Buttons the timer's next state brings take their place in the Tab order.
            timer->installEventFilter(this);
        }
        page->addSpacing(12);
    }
    page->addStretch(1);
    scroll->setPage(body);
    design::DSScrollEdgeFadeModifier::addEndAir(body, page);
    outer->addWidget(scroll, 1);
    if (m_in.calendar)
        m_changes = m_in.calendar->observe([this] {
            if (m_rebuildQueued)
                return;
            m_rebuildQueued = true;
            QMetaObject::invokeMethod(this, &FocusTab::rebuild, Qt::QueuedConnection);
        });
    // Ondrel becoming the active application while the tab shows reloads it.
    connect(qApp, &QApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible() && m_in.calendar)
            m_in.calendar->loadIfAuthorized();
    });
    rebuild();
}

FocusTab::~FocusTab() = default;

double FocusTab::entranceProgress(double seconds)
{
    if (seconds <= 0)
        return 0;
    // A critically damped spring (damping fraction 1) of the given response.
    const double omega = 2 * std::numbers::pi / entranceResponse;
    return 1 - (1 + omega * seconds) * std::exp(-omega * seconds);
}

QAbstractAnimation *FocusTab::entrance() const
{
    return m_entrance && m_entrance->state() != QAbstractAnimation::Stopped ? m_entrance.data() : nullptr;
}

bool FocusTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded && !m_orderQueued) {
        m_orderQueued = true;
        QMetaObject::invokeMethod(this, &FocusTab::orderTabStops, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void FocusTab::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // An entrance cut short ends at once: its rows draw on their own again.
    if (m_entrance)
        m_entrance->setCurrentTime(m_entrance->totalDuration());
    // The entrance plays again the next time the tab comes on screen.
    m_onScreen = false;
    m_appeared = false;
}

void FocusTab::animateEntrance(const QList<QWidget *> &rows, QWidget *owner)
{
    if (m_entrance)
        m_entrance->setCurrentTime(m_entrance->totalDuration());
    auto *all = new QParallelAnimationGroup(owner);
    all->setObjectName(QStringLiteral("rowsEntrance"));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QWidget *row = rows[i];
        auto *effect = new EntranceEffect(row);
        row->setGraphicsEffect(effect);
        row->setProperty("entrance", 0.0);
        auto *one = new QSequentialAnimationGroup(all);
        one->addPause(int(std::lround(double(i) * entranceStagger * 1000)));
        auto *move = new QVariantAnimation(one);
        move->setDuration(entranceMs);
        move->setStartValue(0.0);
        move->setEndValue(1.0);
        QEasingCurve spring;
        spring.setCustomType([](qreal t) {
            return t >= 1 ? 1.0 : FocusTab::entranceProgress(t * FocusTab::entranceMs / 1000.0);
        });
        move->setEasingCurve(spring);
        one->addAnimation(move);
        connect(move, &QVariantAnimation::valueChanged, row, [row, effect](const QVariant &value) {
            row->setProperty("entrance", value.toDouble());
            effect->setProgress(value.toDouble());
        });
        // Once in place the row draws on its own again.
        connect(move, &QAbstractAnimation::finished, row, [row] {
            row->setProperty("entrance", 1.0);
            row->setGraphicsEffect(nullptr);
        });
    }
    m_entrance = all;
    all->start(QAbstractAnimation::DeleteWhenStopped);
}

void FocusTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_onScreen = true;
    // The list built while hidden is built again on screen, with its entrance.
    if (!m_appeared)
        rebuild();
    if (m_in.calendar)
        m_in.calendar->loadIfAuthorized();
}

bool FocusTab::event(QEvent *event)
{
    if (design::DSKit::isEnvironmentChange(event))
        QMetaObject::invokeMethod(this, &FocusTab::rebuild, Qt::QueuedConnection);
    return QWidget::event(event);
}

QString FocusTab::quickAddText() const
{
    return m_field->text();
}

void FocusTab::setQuickAddText(const QString &text)
{
    m_field->setText(text);
    updateReading();
}

QString FocusTab::readingLine() const
{
    return m_reading->isVisible() || !m_reading->isHidden() ? design::labelSourceText(m_reading) : QString();
}

void FocusTab::rebuild()
{
    m_rebuildQueued = false;
    calendar::CalendarController *c = m_in.calendar;
    // A store that cannot read any calendar shows why: its empty day is no
    // real one, and a grant would not bring one.
    const std::optional<QString> unavailable = c ? c->unavailableReason() : std::nullopt;
    const bool access = c && c->hasAccess() && !unavailable;
    m_emptyState = unavailable ? QStringLiteral("unavailable")
        : !access             ? QStringLiteral("noAccess")
        : c->events().isEmpty() ? QStringLiteral("noEvents")
                                : QString();

    // The parts change in place: a part is made only when it comes and
    // removed only when it goes (then the focus goes to the part in its
    // place), so the focus, a screen reader's place and the list's scroll
    // position survive every change of the controller.
    const QString lower = m_emptyState.isEmpty() ? QStringLiteral("list") : m_emptyState;
    QStringList keys{QStringLiteral("header"), QStringLiteral("quickAdd")};
    if (c && c->pendingUndo())
        keys.append(QStringLiteral("undo"));
    keys.append(lower);
    if (lower != QStringLiteral("list"))
        m_rows.reset(); // the list goes, and its rows with it
    m_parts->setKeys(keys);

    updateHeader();
    if (access != !m_quickAdd->isHidden()) {
        // The field and its choice go with access; the focus they held goes to the part below.
        if (!access && m_quickAdd->isAncestorOf(QApplication::focusWidget()))
            if (QWidget *heir = design::DSKeyedRows::firstFocusable(m_parts->row(keys.value(2))))
                heir->setFocus(Qt::OtherFocusReason);
        m_quickAdd->setVisible(access);
    }
    if (c && c->pendingUndo())
        updateUndoBar();
    if (unavailable) {
        if (auto *reason = m_parts->row(lower)->findChild<QLabel *>(QStringLiteral("unavailableReason")))
            design::setLabelText(reason, *unavailable);
    } else if (lower == QStringLiteral("list")) {
        updateList();
    }
    updateReading();
    orderTabStops();
}

void FocusTab::orderTabStops()
{
    m_orderQueued = false;
    design::DSReadingOrder::chainLayout(this);
}

QWidget *FocusTab::buildHeader()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("todayHeader"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::DSSectionLabel(QStringLiteral("Today"), QStringLiteral("calendar"),
                                                 accent(design::DSAccentRole::Mark)));
    layout->addStretch(1);
    auto *button = new SymbolButton(QStringLiteral("line.3.horizontal.decrease.circle"), theme(ThemeToken::Text3), 10,
                                    QStringLiteral("Choose which calendars show events"),
                                    QStringLiteral("Choose which calendars show events here"));
    button->setObjectName(QStringLiteral("calendarVisibilityMenu"));
    connect(button, &QAbstractButton::clicked, button, [this, button] {
        calendar::CalendarController *c = m_in.calendar;
        if (!c)
            return;
        QMenu menu(button);
        for (const calendar::CalendarInfo &info : c->allCalendars()) {
            QAction *item = menu.addAction(QString(info.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
            item->setCheckable(true);
            item->setChecked(!c->isCalendarHidden(info.id));
            connect(item, &QAction::toggled, button, [c, id = info.id](bool on) { c->setCalendarHidden(id, !on); });
        }
        menu.exec(button->mapToGlobal(QPoint(0, button->height())));
    });
    button->hide();
    layout->addWidget(button);
    return row;
}

void FocusTab::updateHeader()
{
    calendar::CalendarController *c = m_in.calendar;
    auto *menu = m_parts->row(QStringLiteral("header"))->findChild<QWidget *>(QStringLiteral("calendarVisibilityMenu"));
    menu->setVisible(c && c->allCalendars().size() >= 2);
}

QWidget *FocusTab::buildQuickAdd()
{
    // Owned by the tab while the events section does not show it.
    auto *box = new QWidget(this);
    box->hide();
    box->setObjectName(QStringLiteral("quickAdd"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_field = new QLineEdit;
    m_field->setPlaceholderText(QStringLiteral("Add an event \u2014 \"call tomorrow at 3\""));
    m_field->setObjectName(QStringLiteral("quickAddField"));
    m_field->setAccessibleName(QStringLiteral("Add an event"));
    connect(m_field, &QLineEdit::textEdited, this, [this] { updateReading(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { commitQuickAdd(); });
    auto *fieldRow = new QuickAddRow(m_field);
    fieldRow->setObjectName(QStringLiteral("quickAddRow"));
    auto *row = new QHBoxLayout(fieldRow);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    row->addWidget(new SymbolView(QStringLiteral("plus.circle"), theme(ThemeToken::Text3), 13));
    row->addWidget(m_field, 1);
    auto *choice = new TextMenuButton(QStringLiteral("Choose which calendar quick-add writes into"));
    choice->setObjectName(QStringLiteral("calendarChoiceMenu"));
    m_calendarChoice = choice;
    connect(choice, &QAbstractButton::clicked, choice, [this, choice] {
        calendar::CalendarController *c = m_in.calendar;
        if (!c)
            return;
        QMenu menu(choice);
        connect(menu.addAction(QStringLiteral("Default")), &QAction::triggered, choice,
                [c] { c->setSelectedCalendarIdentifier(std::nullopt); });
        menu.addSeparator();
        for (const calendar::WritableCalendarInfo &info : c->writableCalendars())
            connect(menu.addAction(QString(info.title).replace(QLatin1Char('&'), QStringLiteral("&&"))),
                    &QAction::triggered, choice, [c, id = info.id] { c->setSelectedCalendarIdentifier(id); });
        menu.exec(choice->mapToGlobal(QPoint(0, choice->height())));
    });
    row->addWidget(choice);
    column->addWidget(fieldRow);
    m_reading = label(QString(), design::DSFont::text(10, QFont::Normal), ThemeToken::Text3, this, true);
    m_reading->setObjectName(QStringLiteral("quickAddReading"));
    m_reading->hide();
    column->addWidget(m_reading);
    return box;
}

void FocusTab::updateReading()
{
    calendar::CalendarController *c = m_in.calendar;
    if (!c)
        return;
    const QList<calendar::WritableCalendarInfo> writable = c->writableCalendars();
    QString chosen = QStringLiteral("Default");
    if (const auto id = c->selectedCalendarIdentifier())
        for (const auto &info : writable)
            if (info.id == *id) {
                chosen = info.title;
                break;
            }
    m_calendarChoice->setVisible(writable.size() >= 2);
    static_cast<TextMenuButton *>(m_calendarChoice)->setFace(chosen);
    m_calendarChoice->setAccessibleName(QStringLiteral("Calendar for new events: ") + chosen);

    const design::DesignEnvironment env = DesignScope::environment(this);
    auto show = [&](const QString &text, ThemeToken colour, bool oneLine) {
        design::applyLabelLook(m_reading, design::DSFont::text(10, QFont::Normal), colour, env);
        m_reading->setWordWrap(!oneLine);
        design::setLabelText(m_reading, text);
        m_reading->show();
    };
    if (const auto error = c->lastWriteError())
        return show(*error, ThemeToken::Warning, false);
    const QString text = m_field->text();
    if (text.trimmed().isEmpty() || QString(text).remove(QLatin1Char(' ')).remove(QLatin1Char('\t')).isEmpty()) {
        m_reading->hide();
        m_reading->clear();
        return;
    }
    const calendar::QuickEventParse parse = calendar::QuickEventParser::parse(text);
    if (const auto *parsed = std::get_if<calendar::QuickEventParse::Parsed>(&parse.value))
        return show(parsed->title + QStringLiteral(" \u00B7 ") + startText(parsed->start) + QStringLiteral(" \u00B7 ")
                        + QString::number(qint64(parsed->duration / 60)) + QStringLiteral(" min"),
                    ThemeToken::Success, true);
    if (std::holds_alternative<calendar::QuickEventParse::NoDate>(parse.value))
        return show(QStringLiteral("No time recognised \u2014 name a day too, like \"tomorrow at 3pm\""), ThemeToken::Text3,
                    false);
    if (std::holds_alternative<calendar::QuickEventParse::NoTitle>(parse.value))
        return show(QStringLiteral("Add a few words to call it"), ThemeToken::Text3, false);
    show(QStringLiteral("The day wasn't fully recognised. Nothing will be added. Try the date in English, like \"call "
                        "tomorrow at 3pm\", or add the event in Calendar."),
         ThemeToken::Warning, false);
}

void FocusTab::commitQuickAdd()
{
    calendar::CalendarController *c = m_in.calendar;
    if (!c)
        return;
    const calendar::QuickEventParse parse = calendar::QuickEventParser::parse(m_field->text());
    const auto *parsed = std::get_if<calendar::QuickEventParse::Parsed>(&parse.value);
    if (!parsed)
        return;
    const QString typed = m_field->text();
    c->addEvent(parsed->title, parsed->start, parsed->duration, [tab = QPointer<FocusTab>(this), typed](bool ok) {
        // The field empties only if it still holds what was added.
        if (ok && tab && tab->m_field->text() == typed)
            tab->setQuickAddText(QString());
    });
}

QWidget *FocusTab::buildUndoBar()
{
    calendar::CalendarController *c = m_in.calendar;
    auto *bar = new EventRow(EventRow::Mark::Bar, [] {}, [](QMenu &) {});
    bar->setObjectName(QStringLiteral("undoBar"));
    bar->setCursor(Qt::ArrowCursor);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    row->addWidget(new SymbolView(QStringLiteral("arrow.uturn.backward"), theme(ThemeToken::Text3), 11));
    QLabel *text = label(QString(), design::DSFont::text(11, QFont::Normal), ThemeToken::Text2, this);
    text->setObjectName(QStringLiteral("undoText"));
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text, 1);
    row->addSpacing(6);
    auto *undoButton = new TextButton(QStringLiteral("Undo"));
    undoButton->setObjectName(QStringLiteral("undoButton"));
    connect(undoButton, &QAbstractButton::clicked, this, [c] { c->undoLastShift(); });
    row->addWidget(undoButton);
    auto *dismiss = new SymbolButton(QStringLiteral("xmark"), theme(ThemeToken::Text3), 10,
                                     QStringLiteral("Keep the move and hide this"), QStringLiteral("Keep the move"));
    dismiss->setObjectName(QStringLiteral("dismissUndo"));
    connect(dismiss, &QAbstractButton::clicked, this, [c] { c->dismissUndo(); });
    row->addWidget(dismiss);
    return bar;
}

void FocusTab::updateUndoBar()
{
    const calendar::CalendarWriteUndo undo = *m_in.calendar->pendingUndo();
    QWidget *bar = m_parts->row(QStringLiteral("undo"));
    auto *text = bar->findChild<QLabel *>(QStringLiteral("undoText"));
    design::setLabelText(text, undo.description());
    bar->findChild<QAbstractButton *>(QStringLiteral("undoButton"))
        ->setAccessibleName(QStringLiteral("Undo the move of ") + undo.title);
}

namespace {

/// One event of the list, kept by its place in the list: the same row shows
/// whatever event now stands there, so its buttons keep the focus.
class EventLine final : public EventRow
{
public:
    EventLine(calendar::CalendarController *calendar, std::function<double()> now, QWidget *owner)
        : EventRow(
              Mark::None, [this] { m_calendar->openInCalendar(m_event); }, [this](QMenu &menu) { fillMenu(menu); })
        , m_calendar(calendar)
        , m_now(std::move(now))
    {
        setObjectName(QStringLiteral("eventRow"));
        design::DSKit::addAccessibleAction(this, QStringLiteral("Open in Calendar"),
                                           [this] { m_calendar->openInCalendar(m_event); });
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(6);
        m_dot = new Dot(theme(ThemeToken::Text3, 0.55));
        layout->addWidget(m_dot);
        m_text = label(QString(), design::DSFont::mono(13, QFont::Normal), ThemeToken::Text2, owner);
        m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(m_text, 1);
        m_badge = label(QStringLiteral("NEXT"), design::DSFont::label, ThemeToken::AccentText, owner);
        m_badge->setObjectName(QStringLiteral("nextBadge"));
        // The line's spoken label already says ", next event".
        design::DSKit::setAccessibilityHidden(m_badge, true);
        m_badge->hide();
        layout->addWidget(m_badge);
        m_more = new SymbolButton(QStringLiteral("ellipsis"), theme(ThemeToken::Text3), 10, QString(),
                                  QStringLiteral("Move this event earlier or later"));
        m_more->setObjectName(QStringLiteral("rescheduleMenu"));
        connect(m_more, &QAbstractButton::clicked, m_more, [this] {
            QMenu menu(m_more);
            fillMenu(menu);
            menu.exec(m_more->mapToGlobal(QPoint(0, m_more->height())));
        });
        layout->addWidget(m_more);
    }

    void present(const calendar::CalendarEvent &event, const QString &line, bool isNext, bool joinable)
    {
        m_event = event;
        setProperty("eventLine", line);
        setProperty("isNext", isNext);
        setMark(isNext ? Mark::BarAndOutline : Mark::None);
        m_dot->setColour(isNext ? accent(design::DSAccentRole::Mark) : theme(ThemeToken::Text3, 0.55));
        m_text->setLook(design::DSFont::mono(13, QFont::Normal), isNext ? ThemeToken::Text : ThemeToken::Text2);
        design::setLabelText(m_text, line);
        m_text->setAccessibleName(isNext ? line + QStringLiteral(", next event") : line);
        m_text->setToolTip(line);
        m_badge->setVisible(isNext);
        // The join button is there only while the meeting can be joined; one
        // that goes while focused hands the focus to the move menu beside it.
        if (joinable && !m_join) {
            m_join = new SymbolButton(QStringLiteral("video.fill"), accent(design::DSAccentRole::Mark), 10, QString(),
                                      QStringLiteral("Join the meeting"));
            m_join->setObjectName(QStringLiteral("joinButton"));
            connect(m_join, &QAbstractButton::clicked, this, [this] {
                m_calendar->joinMeeting(m_event, m_now ? m_now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
            });
            auto *row = static_cast<QHBoxLayout *>(layout());
            row->insertWidget(row->indexOf(m_more), m_join);
            // Read before the move menu, as it stands (the tab puts its Tab chain in
            // reading order after every change).
            m_more->raise();
        } else if (!joinable && m_join) {
            if (m_join->hasFocus())
                m_more->setFocus(Qt::OtherFocusReason);
            m_join->hide();
            m_join->deleteLater();
            m_join = nullptr;
        }
        if (m_join)
            m_join->setAccessibleName(QStringLiteral("Join meeting for ") + line);
        m_more->setAccessibleName(QStringLiteral("Reschedule ") + line);
    }

private:
    void fillMenu(QMenu &menu)
    {
        const std::pair<const char *, double> moves[] = {{"Move 15 minutes later", 900},
                                                         {"Move 30 minutes later", 1800},
                                                         {"Move 1 hour later", 3600},
                                                         {nullptr, 0},
                                                         {"Move 15 minutes earlier", -900}};
        for (const auto &[title, seconds] : moves) {
            if (!title) {
                menu.addSeparator();
                continue;
            }
            QObject::connect(menu.addAction(QString::fromUtf8(title)), &QAction::triggered, &menu,
                             [c = m_calendar, e = m_event, seconds = seconds] { c->shiftEvent(e, seconds); });
        }
    }

    calendar::CalendarController *m_calendar;
    std::function<double()> m_now;
    calendar::CalendarEvent m_event;
    Dot *m_dot = nullptr;
    LookLabel *m_text = nullptr;
    QLabel *m_badge = nullptr;
    SymbolButton *m_join = nullptr;
    SymbolButton *m_more = nullptr;
};

} // namespace

QWidget *FocusTab::buildList()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("eventsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows' buttons are the stops; the area itself is none.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->setAlignment(Qt::AlignTop);
    m_rows = std::make_unique<design::DSKeyedRows>(column, [this](const QString &) -> QWidget * {
        return new EventLine(m_in.calendar, m_in.now, this);
    });
    scroll->setWidget(content);
    new design::DSScrollEdgeFadeModifier(scroll, false);
    // The scroll area fills its content by default; the tab's own background shows through instead.
    content->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setMaximumHeight(120);
    return scroll;
}

void FocusTab::updateList()
{
    calendar::CalendarController *c = m_in.calendar;
    const QList<calendar::CalendarEvent> events = c->events();
    const double now = m_in.now ? m_in.now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const std::optional<qsizetype> next = calendar::CalendarEventFormatter::nextEventIndex(events, now);
    QStringList keys;
    for (qsizetype i = 0; i < events.size(); ++i)
        keys.append(QString::number(i));
    m_rows->setKeys(keys);
    QList<QWidget *> rows;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const calendar::CalendarEvent &e = events[i];
        auto *row = static_cast<EventLine *>(m_rows->row(keys[i]));
        const bool joinable =
            calendar::MeetingJoinWindow::isActive(e, now) && calendar::MeetingLinkDetector::meetingURL(e.location, e.notes);
        row->present(e, m_in.formatter.eventLine(e), next && *next == i, joinable);
        rows.append(row);
    }
    auto *scroll = static_cast<QScrollArea *>(m_parts->row(QStringLiteral("list")));
    scroll->widget()->adjustSize();
    scroll->setMinimumHeight(std::min(120, scroll->widget()->sizeHint().height()));
    // The first time the list comes on screen its rows slide in one after another.
    if (m_onScreen && !m_appeared) {
        m_appeared = true;
        animateEntrance(rows, scroll->widget());
    }
}

QWidget *FocusTab::buildUnavailable()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("unavailableState"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    column->addWidget(new SymbolView(QStringLiteral("calendar"), theme(ThemeToken::Text3), 24), 0, Qt::AlignHCenter);
    // Wraps within the tab's width, never widening it.
    QLabel *text = label(QString(), design::DSFont::body, ThemeToken::Text2, this, true);
    text->setObjectName(QStringLiteral("unavailableReason"));
    text->setAlignment(Qt::AlignHCenter);
    text->setMinimumWidth(1);
    column->addWidget(text);
    return box;
}

QWidget *FocusTab::buildEmpty(bool noAccess)
{
    auto *box = new QWidget;
    box->setObjectName(noAccess ? QStringLiteral("noAccessState") : QStringLiteral("noEventsState"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignHCenter);
    column->addWidget(new SymbolView(QStringLiteral("calendar"), theme(ThemeToken::Text3), 24), 0, Qt::AlignHCenter);
    if (!noAccess) {
        column->addWidget(label(QStringLiteral("No events today"), design::DSFont::body, ThemeToken::Text3, this), 0,
                          Qt::AlignHCenter);
        return box;
    }
    column->addWidget(label(QStringLiteral("Connect calendar to see today's events"),
                            design::DSFont::text(13, QFont::Medium), ThemeToken::Text2, this),
                      0, Qt::AlignHCenter);
    auto *connectButton = new TextButton(QStringLiteral("Connect calendar"));
    connectButton->setObjectName(QStringLiteral("focus.connectCalendar"));
    connect(connectButton, &QAbstractButton::clicked, this, [this] {
        if (m_in.connectCalendar)
            m_in.connectCalendar();
    });
    column->addWidget(connectButton, 0, Qt::AlignHCenter);
    return box;
}

} // namespace ferrick::app
