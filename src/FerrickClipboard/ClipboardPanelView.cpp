/*
 * Builds the clipboard history page, with its slot counter, search field, warning notices, row
 * list and key hints, and keeps it in step with the panel model. Typed text goes to the model; a
 * model change comes back through the subscription to rebuild(), which reuses the views that still
 * apply and retires the rest. Clicks, menu actions and Return go to the model or to the
 * paste-back. Dismissal is queued, so handlers can finish before the page is deleted. Several
 * animations serve as clocks: widgets read their progress while painting, and finishMotion()
 * brings them to their end at once.
 */
#include "FerrickClipboard/ClipboardPanelView.h"

#include "FerrickClipboard/ClipboardPanelModel.h"
#include "FerrickClipboard/ClipboardMotion.h"
#include "FerrickClipboard/ClipboardPasteBack.h"
#include "FerrickClipboard/ClipboardRowEntrance.h"
#include "FerrickClipboard/ClipboardRowStack.h"
#include "FerrickClipboard/ClipboardRowView.h"
#include "FerrickClipboard/RowDecodeCache.h"

#include "FerrickDesign/DSEmptyState.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSScrollIndicator.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickDesign/DesignScope.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ferrick::clipboard {

using design::DesignEnvironment;
using design::DesignScope;
using design::DSControlPaint;

namespace {

// The text doubles as the notice's identity: updateNotices() compares it to find an existing view
// and to choose the icon, so it has to come out the same on every call.
QString pinLimitText()
{
    return QStringLiteral("Pin limit reached (%1 pinned)").arg(20);
}

QString pasteKeyText()
{
    return QStringLiteral("Copied \u2014 no key types Shift+Insert on this keyboard layout, use Edit \u203A Paste");
}

// Not among the texts updateNotices() tests for an icon, so this notice is drawn without one and
// its text starts at the left padding.
QString textIncompleteText()
{
    return QStringLiteral("Only the beginning of this text was kept, so nothing was pasted");
}

/// The slot counter: unpinned items of the history cap, as the model last
/// counted them (a paint never reads the database).
class SlotCounter final : public QWidget
{
public:
    explicit SlotCounter(ClipboardPanelModel &model)
        : m_model(model)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_subscription = m_model.observe([this] { follow(); });
        // Called by hand once, so the count and the accessible name are right before the model
        // reports its first change.
        follow();
    }
    QString text() const { return QStringLiteral("%1/%2").arg(m_used).arg(ClipboardPanelModel::historyCap); }
    QSize sizeHint() const override
    {
        // Measures a fixed sample instead of text(), so the counter keeps its width while the
        // digits change. The two extra points make up for toSize(), which may round down. A cap
        // with more digits needs a longer sample here.
        const auto font = design::DSKit::font(design::DSFont::mono(11, design::DSWeight::regular),
                                              DesignScope::environment(this));
        return QFontMetricsF(font.font).size(0, QStringLiteral("50/50")).toSize() + QSize(2, 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = DesignScope::environment(this);
        const QColor color = m_used >= ClipboardPanelModel::historyCap
                                 ? env.themeColor(design::ThemeToken::Warning)
                                 : design::DSInk::color(design::DSInkRole::Secondary, env);
        QPainter painter(this);
        design::DSKit::drawText(painter, QRectF(rect()), design::DSKit::font(design::DSFont::mono(11, 400), env),
                                text(), color, Qt::AlignVCenter | Qt::AlignRight);
    }

private:
    void follow()
    {
        const int used = m_model.slotsUsed();
        // The name test lets the very first call through: with no slots used, the count equals the
        // initial m_used of 0, and the accessible name would otherwise stay empty.
        if (used == m_used && !accessibleName().isEmpty())
            return;
        m_used = used;
        setAccessibleName(QStringLiteral("%1 of %2 slots used").arg(used).arg(ClipboardPanelModel::historyCap));
        update();
    }

    ClipboardPanelModel &m_model;
    int m_used = 0;
    // Declared last and so destroyed first, while the members that follow() reads and writes still
    // exist.
    core::Subscription m_subscription;
};

/// A warning line under the search field, with the gap above it. It comes
/// in from the top edge and fades in; going, it slides back up, fades out and
/// deletes itself. Its height follows, so what lies below moves with it.
class NoticeView final : public QWidget
{
public:
    static constexpr int gap = 8;
    static constexpr int bodyHeight = 22;

    NoticeView(QString icon, QString text, bool animate)
        : m_icon(std::move(icon))
        , m_text(std::move(text))
    {
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The animation serves as a clock. Its 0 to 1 value is not read; progress() takes the
        // elapsed time and puts it through the motion curve.
        m_transition = new QVariantAnimation(this);
        m_transition->setStartValue(0.0);
        m_transition->setEndValue(1.0);
        m_transition->setDuration(ClipboardMotion::settleMs(ClipboardMotion::list));
        connect(m_transition, &QVariantAnimation::valueChanged, this, [this] { follow(); });
        connect(m_transition, &QVariantAnimation::finished, this, [this] { follow(); });
        moveTo(1, animate);
    }

    QVariantAnimation *transition() const { return m_transition; }
    bool isLeaving() const { return m_to == 0; }
    // At rest this is the target itself. While running it blends from m_from to m_to: a notice
    // sent away at 0.4 is at 0.2 when the curve has reached 0.5. The curve's result is not limited
    // here, so the painting and height code clamp it.
    double progress() const
    {
        if (m_transition->state() != QAbstractAnimation::Running)
            return m_to;
        return m_from + (m_to - m_from) * ClipboardMotion::progress(ClipboardMotion::list,
                                                                    m_transition->currentTime() / 1000.0);
    }
    void leave(bool animate) { moveTo(0, animate); }
    // Setting the time to the end makes Qt stop the animation, after which progress() gives the
    // target. The extra follow() settles the height even if nothing was running, and for a leaving
    // notice it schedules the deletion.
    void finish()
    {
        if (m_transition->state() == QAbstractAnimation::Running)
            m_transition->setCurrentTime(m_transition->duration());
        follow();
    }

protected:
    // The body's lower edge stays on the widget's lower edge throughout. At p = 0.5 the widget is
    // 15 high and the shift is 8 - 0.5 * 30 = -7, so the 22 point body ends at 15. Fully in, the
    // shift is 8, which leaves the gap free above the body.
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = DesignScope::environment(this);
        const double p = std::clamp(progress(), 0.0, 1.0);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(p);
        // Slid up by what has not come in yet: it appears from under the
        // edge above it.
        painter.translate(0, gap - (1 - p) * (gap + bodyHeight));
        const QRectF body(0, 0, width(), bodyHeight);
        QColor warning = env.themeColor(design::ThemeToken::Warning);
        // A copy, so that only the background is thinned to 12 percent while icon and text keep
        // the full warning colour.
        QColor fill = warning;
        fill.setAlphaF(0.12f);
        design::DSRoundedRectangle(design::DSRadiusRole::Sm).fill(fill).draw(painter, body, env.styleTokens());
        double x = 6;
        if (!m_icon.isEmpty()) {
            design::DSSymbolCatalogue::paint(painter, QRectF(x, (bodyHeight - 10) / 2.0, 10, 10), m_icon, warning);
            // Icon width 10 plus a gap of 4: the text starts at 20 with an icon and at 6 without
            // one.
            x += 14;
        }
        design::DSKit::drawText(painter, QRectF(x, 0, width() - x - 6, bodyHeight),
                                design::DSKit::font(design::DSFont::text(10, 400), env), m_text, warning);
    }

private:
    void moveTo(double target, bool animate)
    {
        // Must be read before m_to changes and before the animation stops, since progress()
        // depends on both. That way a notice turned round halfway continues from where it is
        // instead of jumping.
        m_from = progress();
        m_to = target;
        m_transition->stop();
        if (animate && m_from != m_to)
            m_transition->start();
        // stop() before the end emits no finished signal, and without animation there is no signal
        // at all, so the new state is applied directly.
        follow();
    }
    void follow()
    {
        const double p = std::clamp(progress(), 0.0, 1.0);
        // The layout sees the height grow from 0 to 30 points, which is what pushes the list down.
        // At p = 0.5 it is 15.
        setFixedHeight(int(std::lround((gap + bodyHeight) * p)));
        update();
        // A leaving notice that has come to rest removes itself. This can be reached more than
        // once, as finish() follows the finished signal with its own call; Qt allows repeated
        // deleteLater() calls. Holders of the view need a QPointer, as m_noticeViews has.
        if (m_to == 0 && m_transition->state() != QAbstractAnimation::Running) {
            hide();
            deleteLater();
        }
    }

    QString m_icon;
    QString m_text;
    QVariantAnimation *m_transition = nullptr;
    // Where the current movement began; 0 for a new notice, so that it grows from nothing.
    double m_from = 0;
    // Where the movement is heading: 1 for shown, 0 for leaving. isLeaving() relies on exactly
    // these two values.
    double m_to = 0;
};

/// A key cap of the hint line ("esc").
class KeyHint final : public QWidget
{
public:
    KeyHint()
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(20);
        design::DSKit::setAccessibilityHidden(this, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto capFont = design::DSKit::font(design::DSFont::mono(10, 400), env);
        const auto hintFont = design::DSKit::font(design::DSFont::text(10, 400), env);
        double x = 0;
        // Draws one cap with its meaning and moves x on for the next. With a label 18 wide and a
        // meaning 30 wide, the cap takes 18 + 8, then come 6, the 30 and 12 more, so the next cap
        // starts at 74.
        const auto cap = [&](const QString &label, const QString &meaning) {
            const double w = QFontMetricsF(capFont.font).horizontalAdvance(label) + 8;
            const QRectF capRect(x, 2, w, height() - 4);
            design::DSRoundedRectangle(design::DSRadiusRole::Sm)
                .fill(env.paint(DSControlPaint::Elevated))
                .strokeBorder(env.paint(DSControlPaint::Border), 1)
                .draw(painter, capRect, env.styleTokens());
            design::DSKit::drawText(painter, capRect, capFont, label, env.paint(DSControlPaint::TextSecondary),
                                    Qt::AlignCenter);
            x += w + 6;
            const double mw = QFontMetricsF(hintFont.font).horizontalAdvance(meaning);
            design::DSKit::drawText(painter, QRectF(x, 0, mw + 2, height()), hintFont, meaning,
                                    env.paint(DSControlPaint::TextMuted));
            x += mw + 12;
        };
        cap(QStringLiteral("esc"), QStringLiteral("close"));
        cap(QStringLiteral("return"), QStringLiteral("paste"));
        QColor muted = env.paint(DSControlPaint::TextMuted);
        // Scales the theme's own alpha instead of replacing it, so a colour that is already
        // translucent gets fainter, not stronger.
        muted.setAlphaF(muted.alphaF() * 0.7f);
        // Uses the x left by the two caps, so the hint gets the remaining width and sits at its
        // right end.
        design::DSKit::drawText(painter, QRectF(x, 0, width() - x, height()), hintFont,
                                QStringLiteral("right-click for options"), muted, Qt::AlignVCenter | Qt::AlignRight);
    }
};

/// The magnifying glass before the search field: the accent colour while
/// the field has focus, eased over with the field's outline.
class SearchGlyph final : public QWidget
{
public:
    // Holds no focus state of its own. The page supplies the progress and calls update() whenever
    // it moves.
    explicit SearchGlyph(std::function<double()> focus)
        : m_focus(std::move(focus))
    {
        setFixedSize(16, 28);
        design::DSKit::setAccessibilityHidden(this, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = DesignScope::environment(this);
        QPainter painter(this);
        design::DSSymbolCatalogue::paint(painter, QRectF(1, 7, 13, 13), QStringLiteral("magnifyingglass"),
                                         design::DSKit::blend(env.paint(DSControlPaint::TextSecondary),
                                                              env.accentColor(design::DSAccentRole::Mark), m_focus()));
    }

private:
    std::function<double()> m_focus;
};

/// The search field's focus outline, over the field: 1.5 points of the
/// accent inside its edge, as strong as the focus has come in.
class SearchOutline final : public QWidget
{
public:
    SearchOutline(QWidget *field, std::function<double()> focus)
        : QWidget(field)
        , m_focus(std::move(focus))
    {
        // The outline covers the whole field, so without this it would take the clicks meant for
        // the text.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        design::DSKit::setAccessibilityHidden(this, true);
        // The outline is in no layout, so it watches the field to learn of size changes.
        field->installEventFilter(this);
        setGeometry(field->rect());
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        // Resizes are only observed: the event is passed on so that the field still handles it.
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const double focus = std::clamp(m_focus(), 0.0, 1.0);
        if (focus <= 0)
            return;
        const DesignEnvironment env = DesignScope::environment(this);
        QColor mark = env.accentColor(design::DSAccentRole::Mark);
        mark.setAlphaF(float(mark.alphaF() * focus));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        design::DSRoundedRectangle(design::DSRadiusRole::Md)
            .strokeBorder(mark, 1.5)
            .draw(painter, QRectF(rect()), env.styleTokens());
    }

private:
    std::function<double()> m_focus;
};

/// `content` set in from the page's sides by the rows' lift room, so it lines
/// up with the rows' resting edges.
QWidget *alignedWithRows(QWidget *content)
{
    // The wrapper comes back without a parent, and the layout makes it the parent of content. The
    // caller has to add it to a layout, which then gives it an owner.
    auto *wrapper = new QWidget;
    auto *layout = new QHBoxLayout(wrapper);
    layout->setContentsMargins(ClipboardRowView::liftRoomX, 0, ClipboardRowView::liftRoomX, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return wrapper;
}

} // namespace

ClipboardPanelView::ClipboardPanelView(ClipboardPanelModel &model, ClipboardPasteBack &pasteBack,
                                       RowDecodeCache &thumbnails, const QString &title,
                                       std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_pasteBack(pasteBack)
    , m_thumbnails(thumbnails)
{
    // Closing the panel deletes this page: never from inside one of its own
    // handlers (a key press, a click on a row), but right after.
    m_onDismiss = [dismiss = std::move(onDismiss)] {
        // The timer's context is the application, not this page, so the queued call does not
        // depend on the page still being there. The timer keeps its own copy of the callback for
        // the same reason.
        if (dismiss)
            QTimer::singleShot(0, QCoreApplication::instance(), dismiss);
    };
    setAccessibleName(title);
    m_entranceAnimation = new QVariantAnimation(this);
    m_entranceAnimation->setStartValue(0.0);
    m_entranceAnimation->setEndValue(1.0);
    // A placeholder: showEvent() sets the real length from the number of rows before each start.
    m_entranceAnimation->setDuration(1);
    connect(m_entranceAnimation, &QVariantAnimation::valueChanged, this, [this] { applyEntrance(); });
    // applyEntrance() does nothing once the animation has stopped, so the final position is set
    // here. It also covers rows that came in while the entrance was running.
    connect(m_entranceAnimation, &QVariantAnimation::finished, this, [this] {
        for (ClipboardRowView *row : std::as_const(m_rowViews))
            row->setEntrance(1);
    });
    // The callback uses the glyph and the outline, which are created further down, so this
    // animation must not be started before both exist.
    m_searchFocusAnimation = design::DSKit::progressAnimation(
        this, int(std::lround(ClipboardMotion::searchFocusSeconds * 1000)), QEasingCurve::OutQuad, [this] {
            m_searchGlyph->update();
            m_searchOutline->update();
        });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    layout->addWidget(alignedWithRows(new design::DSPageHeader(title, new SlotCounter(m_model))));

    auto *body = new QWidget;
    m_bodyLayout = new QVBoxLayout(body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(8);
    layout->addWidget(body, 1);

    // The search field and the notices under it, each notice with its gap
    // above it, so a notice coming or going moves the list smoothly.
    auto *top = new QWidget;
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(ClipboardRowView::liftRoomX, 0, ClipboardRowView::liftRoomX, 0);
    topLayout->setSpacing(0);
    auto *searchRow = new QWidget;
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(6);
    m_search = new design::DSTextField(QStringLiteral("Search clipboard\u2026"), m_model.query());
    m_search->setOwnerDrawsFocusOutline(true);
    // Glyph and outline get the same source of progress, so their colours move together.
    const auto focus = [this] { return searchFocusProgress(); };
    m_searchGlyph = new SearchGlyph(focus);
    searchLayout->addWidget(m_searchGlyph);
    searchLayout->addWidget(m_search, 1);
    m_searchOutline = new SearchOutline(m_search, focus);
    topLayout->addWidget(searchRow);
    setFocusProxy(m_search);
    // Key presses go to the inner line edit, not to this page, so Escape, Return and focus changes
    // are caught there by eventFilter().
    m_search->lineEdit()->installEventFilter(this);
    connect(m_search, &design::DSTextField::textEdited, this, [this](const QString &text) {
        // The query is set first so that the refresh asks for the text just typed.
        m_model.setQuery(text);
        m_model.refresh();
    });

    // Notices have a layout to themselves, so the positions updateNotices() works out count
    // notices and nothing else.
    m_notices = new QWidget;
    m_noticeLayout = new QVBoxLayout(m_notices);
    m_noticeLayout->setContentsMargins(0, 0, 0, 0);
    m_noticeLayout->setSpacing(0);
    topLayout->addWidget(m_notices);
    m_bodyLayout->addWidget(top);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The spacing set below may be negative, letting neighbours overlap in their empty margins.
    // With a lift room of 4 it would be 6 - 8 = -2, and 4 - 2 + 4 leaves 6 points between the
    // visible faces.
    m_stack = new ClipboardRowStack;
    // Rows sit 6 points apart; each row keeps its lift room inside itself.
    m_stack->setSpacing(6 - 2 * ClipboardRowView::liftRoomY);
    // Lets the stack drive the entrance of a single item. Section labels are items too, but they
    // are not row views, so the cast skips them.
    m_stack->onEnter = [this](QWidget *item, double progress) {
        // While the tab's entrance runs, it places every row itself.
        if (m_entranceAnimation->state() == QAbstractAnimation::Running)
            return;
        if (auto *row = qobject_cast<ClipboardRowView *>(item))
            row->setEntrance(progress);
    };
    m_scroll->setWidget(m_stack);
    // The panel's backdrop shows through (setWidget turns filling on).
    m_stack->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    // The fade lies over the list, so it comes after it.
    new design::DSScrollEdgeFadeModifier(m_scroll, true);
    new design::DSScrollIndicator(m_scroll);
    // Read after the fade and the indicator are attached to the scroll area. An inset of 24 gives
    // a bottom padding of 26; an unset property converts to 0 and leaves 2.
    m_stack->setPadding(2, 2 + int(m_scroll->property("dsScrollEndInset").toDouble()));
    m_bodyLayout->addWidget(m_scroll, 1);

    m_bodyLayout->addSpacing(6);
    m_bodyLayout->addWidget(alignedWithRows(new KeyHint));

    // Comes last because rebuild() uses the layouts, the scroll area and the stack made above. The
    // direct call shows what the model already holds without waiting for a change.
    m_modelSubscription = m_model.observe([this] { rebuild(); });
    rebuild();
}

ClipboardPanelView::~ClipboardPanelView() = default;

// A header belongs to the first row and to each row whose pin state differs from the one before.
// For pinned, pinned, unpinned, index 0 gives Pinned, 1 gives none and 2 gives Recent. An index
// out of range gives none.
std::optional<ClipboardPanelView::SectionKind> ClipboardPanelView::sectionHeader(const std::vector<ClipboardRow> &rows,
                                                                                 int index)
{
    if (index < 0 || index >= int(rows.size()))
        return std::nullopt;
    const bool pinned = rows[std::size_t(index)].isPinned;
    if (index > 0 && rows[std::size_t(index - 1)].isPinned == pinned)
        return std::nullopt;
    return pinned ? SectionKind::Pinned : SectionKind::Recent;
}

QString ClipboardPanelView::emptyMessage(const QString &query)
{
    // Trimming only decides which message applies: a query of blanks counts as no query, while any
    // other is quoted exactly as typed.
    if (query.trimmed().isEmpty())
        return QStringLiteral("No clipboard history yet");
    return QStringLiteral("No results for \"%1\"").arg(query);
}

// Lists the titles in the order makeRowMenu() adds its actions, with "-" for the separator. The
// two are built separately, so a change to one has to be made in the other. A pinned Rtf row gives
// Copy again, Copy as plain text, Unpin, -, Delete.
QStringList ClipboardPanelView::menuTitles(const ClipboardRow &row)
{
    QStringList titles{QStringLiteral("Copy again")};
    if (row.kind == ClipboardItemKind::Rtf || row.kind == ClipboardItemKind::Html || row.kind == ClipboardItemKind::Multi)
        titles.append(QStringLiteral("Copy as plain text"));
    titles.append(row.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    titles.append(QStringLiteral("-"));
    titles.append(QStringLiteral("Delete"));
    return titles;
}

QStringList ClipboardPanelView::noticeTexts() const
{
    // These are the notices currently wanted; one that is still sliding out is no longer among
    // them.
    return m_shownNotices;
}

void ClipboardPanelView::updateNotices()
{
    QStringList notices;
    if (m_model.pinLimitReached())
        notices.append(pinLimitText());
    if (m_model.pasteKeyMissing())
        notices.append(pasteKeyText());
    if (m_model.textIncomplete())
        notices.append(textIncompleteText());
    if (const std::optional<QString> access = noticeText(m_model.pasteboardAccess()))
        notices.append(*access);
    if (notices == m_shownNotices)
        return;
    m_shownNotices = notices;
    // Before the page is on screen, notices take their final place at once instead of sliding in
    // later.
    const bool animate = isVisible();
    // Views delete themselves after leaving, which turns their pointers null. Clearing those first
    // makes the dereference in the loop below valid.
    m_noticeViews.removeAll(nullptr);
    // Notices no longer wanted go; the others stay where they are and new
    // ones come in at their place in the order.
    for (const QPointer<QWidget> &view : std::as_const(m_noticeViews)) {
        auto *notice = static_cast<NoticeView *>(view.data());
        // A view already on its way out is left alone, so its movement is not started afresh. Even
        // without animation, leave() only schedules the deletion, so the pointers hold for the
        // whole loop.
        if (!notices.contains(notice->accessibleName()) && !notice->isLeaving())
            notice->leave(animate);
    }
    m_noticeViews.removeAll(nullptr);
    // The layout position for the next new notice, just after the last one handled. If A and C are
    // shown and A, B, C are wanted, A moves it to 1, B goes in at 1, and C is then found at 2.
    int at = 0;
    for (const QString &text : notices) {
        const auto present = std::find_if(m_noticeViews.begin(), m_noticeViews.end(), [&](const QPointer<QWidget> &v) {
            // A leaving view does not count as present: a notice that returns while its old view
            // slides out gets a new one.
            return v && v->accessibleName() == text && !static_cast<NoticeView *>(v.data())->isLeaving();
        });
        if (present != m_noticeViews.end()) {
            at = m_noticeLayout->indexOf(*present) + 1;
            continue;
        }
        const QString icon = text == pinLimitText() ? QStringLiteral("pin.slash")
            : text == pasteKeyText()               ? QStringLiteral("keyboard")
                                                   : QString();
        auto *notice = new NoticeView(icon, text, animate);
        m_noticeLayout->insertWidget(at, notice);
        m_noticeViews.append(notice);
        ++at;
    }
}

QVariantAnimation *ClipboardPanelView::noticeTransition(const QString &text) const
{
    // Takes the first view with this text, which may be one still leaving. The animation belongs
    // to its view and goes with it, so the result should not be kept.
    for (const QPointer<QWidget> &view : m_noticeViews) {
        if (view && view->accessibleName() == text)
            return static_cast<NoticeView *>(view.data())->transition();
    }
    return nullptr;
}

double ClipboardPanelView::searchFocusProgress() const
{
    return design::DSKit::progress(m_searchFocusAnimation);
}

ClipboardRowView *ClipboardPanelView::makeRow(const ClipboardRow &row)
{
    auto *view = new ClipboardRowView(row, m_thumbnails.decodedImage(row));
    // The id is copied because the handlers outlive the row reference passed in. The view pointer
    // can be captured as it is, since the handlers that use it belong to that view.
    const QUuid id = row.id;
    view->onClick = [this, id] { copyAgain(id); };
    // The row view lives on across pins: ask it what it shows now.
    view->onPinToggle = [this, view, id] { view->row().isPinned ? m_model.unpin(id) : m_model.pin(id); };
    view->onMenu = [this, view](QPoint at) {
        QMenu *menu = makeRowMenu(view->row(), view);
        // popup() returns at once, so the menu has to delete itself on closing; otherwise each
        // right-click would leave another menu under the row.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    };
    return view;
}

void ClipboardPanelView::dropRows()
{
    // Rows may change from inside one of their own click handlers: they go later.
    for (ClipboardRowView *view : std::as_const(m_rowViews)) {
        // Hidden at once, because deleteLater() leaves the widget in place until control returns
        // to the event loop.
        view->hide();
        view->deleteLater();
    }
    m_rowViews.clear();
    for (QWidget *label : std::as_const(m_labels)) {
        label->hide();
        label->deleteLater();
    }
    m_labels.clear();
    // Empties the stack before the deferred deletions run, so it holds no pointers to deleted
    // widgets.
    m_stack->setItems({}, false);
}

void ClipboardPanelView::rebuild()
{
    // Done before the early return below, since a notice can change while the rows stay the same.
    updateNotices();

    const std::vector<ClipboardRow> &rows = m_model.rows();
    const QString message = emptyMessage(m_model.query());
    // Equal rows are not enough when there are none: going from "a" to "ab" without results
    // changes the message, and on the first call there is no empty state yet.
    const bool emptyChanged = rows.empty() && (!m_empty || m_empty->message() != message);
    if (rows == m_shownRows && !emptyChanged && (m_empty != nullptr) == rows.empty()) {
        update();
        return;
    }
    m_shownRows = rows;
    if (m_empty) {
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    if (rows.empty()) {
        dropRows();
        m_empty = new design::DSEmptyState(QStringLiteral("tray"), message);
        // Goes in at the scroll area's position with the same stretch, so it fills the space that
        // hiding the list frees.
        m_bodyLayout->insertWidget(m_bodyLayout->indexOf(m_scroll), m_empty, 1);
        m_scroll->hide();
        update();
        return;
    }
    m_scroll->show();

    // The same item keeps its row view (and so its hover and pin state); a
    // section label is kept by its kind and its place among the labels.
    QHash<QUuid, ClipboardRowView *> oldRows;
    for (ClipboardRowView *view : std::as_const(m_rowViews))
        oldRows.insert(view->row().id, view);
    // Moves the labels out and leaves m_labels empty to be filled again. Labels and rows are taken
    // from the old maps as they are reused, so whatever remains there afterwards is no longer
    // shown.
    QHash<QString, QWidget *> oldLabels = std::exchange(m_labels, {});
    std::vector<ClipboardRowStack::Item> items;
    QList<ClipboardRowView *> views;
    int pinnedLabels = 0;
    int recentLabels = 0;
    for (int i = 0; i < int(rows.size()); ++i) {
        const ClipboardRow &row = rows[std::size_t(i)];
        if (const std::optional<SectionKind> section = sectionHeader(rows, i)) {
            const bool pinned = *section == SectionKind::Pinned;
            // Numbered per kind, so the keys stay distinct even if pinned and recent rows
            // alternate. The first recent label is "label:recent:0".
            const QString key = pinned ? QStringLiteral("label:pinned:%1").arg(pinnedLabels++)
                                       : QStringLiteral("label:recent:%1").arg(recentLabels++);
            QWidget *label = oldLabels.take(key);
            if (!label) {
                auto *title = pinned ? new design::DSSectionLabel(QStringLiteral("PINNED"), QStringLiteral("pin.fill"),
                                                            [](const DesignEnvironment &env) {
                                                                return env.accentColor(design::DSAccentRole::Soft);
                                                            })
                               : new design::DSSectionLabel(QStringLiteral("RECENT"), QStringLiteral("clock"),
                                                            [](const DesignEnvironment &env) {
                                                                return env.themeColor(design::ThemeToken::Text3);
                                                            });
                // Inset 2 points at the top and the leading edge of the rows' faces.
                label = new QWidget;
                auto *inset = new QHBoxLayout(label);
                inset->setContentsMargins(2 + ClipboardRowView::liftRoomX, 2, 0, 0);
                inset->addWidget(title);
                inset->addStretch(1);
            }
            m_labels.insert(key, label);
            items.push_back({key, label});
        }
        // take() gives null for an id that was not shown before, which leads to a new view. A
        // reused one is given the new row contents.
        ClipboardRowView *view = oldRows.take(row.id);
        if (view)
            view->setRow(row, m_thumbnails.decodedImage(row));
        else
            view = makeRow(row);
        items.push_back({row.id.toString(QUuid::WithoutBraces), view});
        views.append(view);
    }
    // A pin or delete started from a row can lead here while that row's handler is still running,
    // so its view is deleted later. That also keeps it valid until setItems() below replaces the
    // stack's list.
    for (ClipboardRowView *gone : std::as_const(oldRows)) {
        gone->hide();
        gone->deleteLater();
    }
    for (QWidget *gone : std::as_const(oldLabels)) {
        gone->hide();
        gone->deleteLater();
    }
    m_rowViews = views;
    // Changes are animated only while the page is visible.
    m_stack->setItems(items, isVisible());
    // Rows made while the entrance runs join it where their place in it is.
    applyEntrance();
    update();
}

// Places each row by its index in m_rowViews and the elapsed time; section labels are not counted.
// With the animation stopped it must leave the rows alone, as the stack may be moving them by
// itself.
void ClipboardPanelView::applyEntrance()
{
    if (m_entranceAnimation->state() != QAbstractAnimation::Running)
        return;
    const double seconds = m_entranceAnimation->currentTime() / 1000.0;
    for (int i = 0; i < m_rowViews.size(); ++i)
        m_rowViews[i]->setEntrance(ClipboardRowEntrance::progress(i, seconds));
}

void ClipboardPanelView::finishMotion()
{
    // Jumps to the end time instead of calling stop(), so the finished handler runs as it would
    // after a full run.
    if (m_entranceAnimation->state() == QAbstractAnimation::Running)
        m_entranceAnimation->setCurrentTime(m_entranceAnimation->duration());
    m_stack->finishMotion();
    for (const QPointer<QWidget> &view : std::as_const(m_noticeViews)) {
        if (view)
            static_cast<NoticeView *>(view.data())->finish();
    }
    // The target comes from where the focus is now, so the result is right whichever way the
    // animation was heading.
    design::DSKit::jumpTo(m_searchFocusAnimation, m_search->lineEdit()->hasFocus() ? 1 : 0);
    m_searchGlyph->update();
    m_searchOutline->update();
    for (ClipboardRowView *row : std::as_const(m_rowViews)) {
        QVariantAnimation *pin = row->pinAnimation();
        if (pin->state() == QAbstractAnimation::Running)
            pin->setCurrentTime(pin->duration());
        row->setEntrance(1);
    }
}

// The handlers hold the id, not the row, so they do not depend on the reference passed in. Copying
// closes the panel, while pinning and deleting leave it open. The caller decides when the menu is
// deleted.
QMenu *ClipboardPanelView::makeRowMenu(const ClipboardRow &row, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QUuid id = row.id;
    connect(menu->addAction(QStringLiteral("Copy again")), &QAction::triggered, this, [this, id] { copyAgain(id); });
    if (row.kind == ClipboardItemKind::Rtf || row.kind == ClipboardItemKind::Html || row.kind == ClipboardItemKind::Multi)
        connect(menu->addAction(QStringLiteral("Copy as plain text")), &QAction::triggered, this, [this, id] {
            m_model.copyAsPlainText(id);
            dismissAndReturnFocus();
        });
    // Fixed when the menu is built, so the action does what its title says even if the pin state
    // changes while the menu is open.
    const bool pinned = row.isPinned;
    connect(menu->addAction(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin")), &QAction::triggered, this,
            [this, id, pinned] { pinned ? m_model.unpin(id) : m_model.pin(id); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this, id] { m_model.deleteItem(id); });
    return menu;
}

void ClipboardPanelView::copyAgain(const QUuid &id)
{
    // The dismissal is handed over with the item. As it only queues the closing, it can be called
    // from within the row's click handler.
    m_pasteBack.copy(id, m_onDismiss);
}

void ClipboardPanelView::pasteFirst()
{
    // While the rows for the text typed are on their way, the rows shown
    // answer an earlier text: Return pastes the first row of the answer for
    // the text as it stands now, once that comes. Typing on meanwhile asks
    // anew, and that Return is dropped rather than paste a row the person
    // has not seen.
    const QString typed = m_model.query();
    // The answer may come after the page is gone, hence the QPointer. Return on "ab" followed by
    // typing "abc" fails the query test and pastes nothing, and so does an answer without rows.
    m_model.whenRowsCurrent([view = QPointer<ClipboardPanelView>(this), typed] {
        if (!view || view->m_model.query() != typed || view->m_model.rows().empty())
            return;
        view->m_pasteBack.paste(view->m_model.rows().front().id, view->m_onDismiss);
    });
}

// m_onDismiss only queues the closing, so this page and its members are still valid for
// returnFocus(), which runs before the panel goes.
void ClipboardPanelView::dismissAndReturnFocus()
{
    if (m_onDismiss)
        m_onDismiss();
    m_pasteBack.returnFocus();
}

void ClipboardPanelView::focusSearch()
{
    m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void ClipboardPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.resetTransientNotices();
    m_model.refresh();
    m_model.refreshPasteboardAccess();
    // The rows rise into place one after the other from the top.
    m_entranceAnimation->stop();
    // Seconds to whole milliseconds, rounded up so the last row is not cut short: 0.4203 s becomes
    // 421 ms. The lower limit of 1 keeps the length positive.
    m_entranceAnimation->setDuration(
        std::max(1, int(std::ceil(ClipboardRowEntrance::duration(int(m_rowViews.size())) * 1000))));
    m_entranceAnimation->start();
    // Puts the rows at their starting positions right away, before they can be painted at rest.
    applyEntrance();
    focusSearch();
    // The window may take the keyboard only after it is shown.
    QTimer::singleShot(0, this, [this] { focusSearch(); });
}

// Handles Escape and Return when the focus is on something other than the search field;
// eventFilter() does the same for the field and consumes those keys there.
void ClipboardPanelView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismissAndReturnFocus();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        pasteFirst();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ClipboardPanelView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search->lineEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Consumed here: a line edit passes Return on to its parents as well.
        if (key->key() == Qt::Key_Escape) {
            dismissAndReturnFocus();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pasteFirst();
            return true;
        }
    }
    // Focus changes only steer the outline and glyph towards 1 or 0. The event is passed on,
    // because the line edit needs it as well.
    if (watched == m_search->lineEdit() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        design::DSKit::animateTo(m_searchFocusAnimation, event->type() == QEvent::FocusIn ? 1 : 0);
    return QWidget::eventFilter(watched, event);
}

} // namespace ferrick::clipboard
