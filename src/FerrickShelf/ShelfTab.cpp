#include "FerrickShelf/ShelfTab.h"

#include "FerrickClipboard/FileBookmark.h"

#include "FerrickShelf/ShelfController.h"
#include "FerrickShelf/ShelfDrop.h"
#include "FerrickShelf/ShelfPDFCoordinator.h"

#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSIconTile.h"
#include "FerrickDesign/DSKeyboardReach.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSSpokenText.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSMotion.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DSStaggeredEntrance.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickHub/HubScrollArea.h"
#include "Platform/PanelWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ferrick::shelf {

namespace {

using design::DesignEnvironment;
using design::DesignScope;

/// One line of kit text in a theme colour, cut in the middle when it does not fit.
class KitLabel final : public design::DSLabel
{
public:
    KitLabel(const QString &text, design::DSFontSpec font, design::ThemeToken colour, bool elideMiddle = false)
        : design::DSLabel(text)
        , m_full(text)
        , m_font(font)
        , m_colour(colour)
        , m_elide(elideMiddle)
    {
        setTextFormat(Qt::PlainText);
        setForegroundRole(QPalette::WindowText);
        if (m_elide)
            setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        applyDesign();
    }
    void setFullText(const QString &text)
    {
        m_full = text;
        refit();
    }
    void setColour(design::ThemeToken colour)
    {
        m_colour = colour;
        applyDesign();
    }
    QString fullText() const { return m_full; }

protected:
    bool event(QEvent *event) override
    {
        if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange
            || event->type() == QEvent::Polish)
            applyDesign();
        return QLabel::event(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        refit();
    }

private:
    void applyDesign()
    {
        design::applyLabelLook(this, m_font, m_colour, DesignScope::environment(this));
        refit();
    }
    void refit() { design::setLabelText(this, m_full, m_elide ? Qt::ElideMiddle : Qt::ElideNone); }

    QString m_full;
    design::DSFontSpec m_font;
    design::ThemeToken m_colour;
    bool m_elide;
};

/// A menu icon of one system symbol in the muted ink.
QIcon symbolIcon(const QString &symbol, const QWidget *host)
{
    const qreal ratio = host->devicePixelRatioF();
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    design::DSSymbolCatalogue::paint(painter, QRectF(2, 2, 12, 12), symbol,
                                     DesignScope::environment(host).themeColor(design::DSColor::textSecondary));
    return QIcon(pixmap);
}

/// A small button drawn as one system symbol.
class SymbolButton final : public QAbstractButton
{
public:
    SymbolButton(const QString &symbol, const QString &accessibleName)
        : m_symbol(symbol)
    {
        setAccessibleName(accessibleName);
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
        design::DSKeyboardReach::makeReachable(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DesignEnvironment env = DesignScope::environment(this);
        QColor colour = env.themeColor(design::DSColor::textMuted);
        if (isDown())
            colour.setAlphaF(0.6);
        design::DSSymbolCatalogue::paint(painter, QRectF(3, 3, 12, 12), m_symbol, colour);
        // The button's face is clear: the ring lies on the row's card at rest.
        if (design::DSKit::showsFocusRing(this))
            design::DSKit::paintFocusRing(
                painter, design::dsClipPath(QRectF(rect()), env.styleTokens(), design::DSRadiusRole::Sm), env,
                env.themeColor(design::DSHoverCard::look(std::nullopt, false, env).fill));
    }

private:
    QString m_symbol;
};

/// The remove button's face: the symbol in the muted ink. The kit's
/// pressable button shrinks and dims it while pressed.
design::DSPressableButton *removeButton(const QString &accessibleName)
{
    auto *button = new design::DSPressableButton(
        [](QPainter &painter, const QRectF &rect, const DesignEnvironment &env) {
            design::DSSymbolCatalogue::paint(painter, rect.adjusted(3, 3, -3, -3), QStringLiteral("xmark.circle.fill"),
                                             env.themeColor(design::DSColor::textMuted));
        },
        QSize(18, 18));
    button->setAccessibleName(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the focus where it was (the row goes with the click).
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

/// Clear's text: kit text at 11 medium.
design::DSStyledFont clearFont(const DesignEnvironment &env)
{
    return design::DSKit::font(design::DSFont::text(11, 500), env);
}

/// Clear's face fitted to its text in the environment's font.
QSize clearSize(const DesignEnvironment &env)
{
    const QSizeF size = design::DSKit::textSize(clearFont(env), QStringLiteral("Clear"));
    return QSize(int(std::ceil(size.width())) + 2, int(std::ceil(size.height())));
}

/// The Clear button: one line of kit text in the secondary ink, with the kit's press feedback.
design::DSPressableButton *clearButton(const DesignEnvironment &env)
{
    auto *button = new design::DSPressableButton(
        [](QPainter &painter, const QRectF &rect, const DesignEnvironment &env) {
            design::DSKit::drawText(painter, rect, clearFont(env), QStringLiteral("Clear"),
                                    env.themeColor(design::DSColor::textSecondary), Qt::AlignCenter);
        },
        clearSize(env));
    button->setFixedSize(clearSize(env));
    button->setAccessibleName(QStringLiteral("Clear all shelf items"));
    button->setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the focus where it was (the header is rebuilt by the click).
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

/// The red outline of a failed drag-out, over the hover card's face and
/// following its lift. Drawn above the row's content; takes no pointer and is
/// not met by assistive technologies.
class FailureOutline final : public QWidget
{
public:
    explicit FailureOutline(const design::DSHoverCard &card, QWidget *parent)
        : QWidget(parent)
        , m_card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        design::DSKit::setAccessibilityHidden(this, true);
        connect(card.hoverAnimation(), &QVariantAnimation::valueChanged, this, [this] {
            if (m_shown)
                update();
        });
    }
    void setShown(bool shown)
    {
        m_shown = shown;
        update();
    }
    bool isShown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_shown)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DesignEnvironment env = DesignScope::environment(this);
        const QRectF face = m_card.faceRect();
        const double scale = design::DSHoverCard::fittedScale(m_card.hoverProgress(), face.size(), QSizeF(m_card.size()));
        painter.translate(face.center());
        painter.scale(scale, scale);
        painter.translate(-face.center());
        design::DSRoundedRectangle(design::DSRadiusRole::Md)
            .strokeBorder(env.themeColor(design::DSColor::danger), 2)
            .draw(painter, face, env.styleTokens());
    }

private:
    const design::DSHoverCard &m_card;
    bool m_shown = false;
};

/// The symbol, texts and quit notice of the empty shelf.
class EmptyState final : public QWidget
{
public:
    /// `hovering` is how far (0…1) the look has eased towards a drag over it.
    explicit EmptyState(const QVariantAnimation &hovering)
        : m_hovering(hovering)
        , m_message(new design::DSSpokenText(this))
        , m_notice(new design::DSSpokenText(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setMinimumHeight(120);
        m_notice->setText(quitNoticeText());
        speakMessage();
        // A screen reader hears the message the look has eased to.
        connect(&m_hovering, &QVariantAnimation::valueChanged, this, [this] { speakMessage(); });
    }

    static QString quitNoticeText() { return QStringLiteral("The shelf empties when Ondrel quits."); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        m_message->setGeometry(0, 0, width(), height() / 2);
        m_notice->setGeometry(0, height() / 2, width(), height() - height() / 2);
        QWidget::resizeEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DesignEnvironment env = DesignScope::environment(this);
        const double hovering = m_hovering.currentValue().toDouble();
        const double scale = 1.0 + 0.08 * hovering;
        const double icon = 22 * scale;
        const QFontMetricsF metrics(design::DSKit::font(design::DSFont::text(13, 400), env).font);
        const QFontMetricsF small(design::DSKit::font(design::DSFont::text(10, 400), env).font);
        const double total = 22 + 8 + metrics.height() + 8 + small.height();
        double y = (height() - total) / 2;
        design::DSSymbolCatalogue::paint(painter, QRectF((width() - icon) / 2, y + (22 - icon) / 2, icon, icon),
                                         QStringLiteral("tray.and.arrow.down"),
                                         env.themeColor(design::DSColor::textSecondary));
        y += 22 + 8;
        // The two messages cross-fade as the look eases.
        const QRectF line(0, y, width(), metrics.height());
        const design::DSStyledFont font = design::DSKit::font(design::DSFont::text(13, 400), env);
        if (hovering < 1) {
            painter.setOpacity(1 - hovering);
            design::DSKit::drawText(painter, line, font, QStringLiteral("Drag files, text, or images here"),
                                    env.themeColor(design::DSColor::textSecondary), Qt::AlignCenter);
        }
        if (hovering > 0) {
            painter.setOpacity(hovering);
            design::DSKit::drawText(painter, line, font, QStringLiteral("Release to drop"),
                                    env.accentColor(design::DSAccentRole::Text), Qt::AlignCenter);
        }
        painter.setOpacity(1);
        y += metrics.height() + 8;
        paintQuitNotice(painter, QRectF(0, y, width(), small.height()), env);
    }

public:
    static void paintQuitNotice(QPainter &painter, const QRectF &line, const DesignEnvironment &env)
    {
        const design::DSStyledFont font = design::DSKit::font(design::DSFont::text(10, 400), env);
        const QString text = quitNoticeText();
        const QColor colour = env.themeColor(design::DSColor::textMuted);
        const double textWidth = design::DSKit::textSize(font, text).width();
        const double icon = 10;
        const double x = line.center().x() - (icon + 4 + textWidth) / 2;
        design::DSSymbolCatalogue::paint(painter, QRectF(x, line.center().y() - icon / 2, icon, icon),
                                         QStringLiteral("clock.arrow.circlepath"), colour);
        design::DSKit::drawText(painter, QRectF(x + icon + 4, line.top(), textWidth + 2, line.height()), font, text,
                                colour);
    }

private:
    void speakMessage()
    {
        m_message->setText(m_hovering.currentValue().toDouble() > 0.5 ? QStringLiteral("Release to drop")
                                                                      : QStringLiteral("Drag files, text, or images here"));
    }

    const QVariantAnimation &m_hovering;
    design::DSSpokenText *m_message;
    design::DSSpokenText *m_notice;
};

/// The quit notice under the list.
class QuitNotice final : public QWidget
{
public:
    QuitNotice()
    {
        setFixedHeight(18);
        design::DSKit::setAccessibleValue(this, QAccessible::StaticText, QString());
        setAccessibleName(EmptyState::quitNoticeText());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        EmptyState::paintQuitNotice(painter, rect(), DesignScope::environment(this));
    }
};

/// A file's bytes are offered under its own type only up to this size.
constexpr qint64 dragBytesLimit = ShelfTabServices::dragBytesLimit;

/// A drag-out copy made in the background.
struct PendingCopy {
    bool finished = false;
    bool succeeded = false;
    /// The copy's path once it is whole.
    QString path;
    /// The copy's bytes, read on the worker, when the drag offers them.
    QByteArray bytes;
    /// The loops receivers' requests wait in (a second request can arrive
    /// while the first waits).
    std::vector<QEventLoop *> waiting;
};

/// Drag-out data made when a receiver asks for it; the first fetch counts as
/// the drag-out's success. With `ready`, a fetch first waits for it (the
/// background copy) and gets nothing when it fails.
class DragOutData final : public QMimeData
{
public:
    DragOutData(QStringList formats, std::function<QByteArray(const QString &)> make, std::function<void()> fetched,
                std::function<bool()> ready = {})
        : m_formats(std::move(formats))
        , m_make(std::move(make))
        , m_fetched(std::move(fetched))
        , m_ready(std::move(ready))
    {
    }
    QStringList formats() const override { return m_formats; }
    bool hasFormat(const QString &format) const override { return m_formats.contains(format); }

protected:
    QVariant retrieveData(const QString &format, QMetaType) const override
    {
        if (!m_formats.contains(format))
            return {};
        if (m_ready && !m_ready())
            return {};
        if (m_fetched)
            std::exchange(m_fetched, nullptr)();
        return m_make(format);
    }

private:
    QStringList m_formats;
    std::function<QByteArray(const QString &)> m_make;
    mutable std::function<void()> m_fetched;
    std::function<bool()> m_ready;
};

} // namespace

// MARK: Row

class ShelfTab::Row final : public QWidget
{
public:
    Row(ShelfTab &tab, ShelfItem item)
        : m_tab(tab)
        , m_item(std::move(item))
    {
        // The kit's hover card draws the row behind its content. The row, not
        // the card, takes the pointer (drag-out, right-click) and meets
        // assistive technologies, so the card is only a face: it takes no
        // pointer, no focus, and is left out of the accessibility tree; the
        // row hands it the pointer's entering and leaving.
        m_card = new design::DSHoverCard(std::nullopt, this);
        m_card->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_card->setFocusPolicy(Qt::NoFocus);
        design::DSKit::setAccessibilityHidden(m_card, true);
        auto *layout = new QHBoxLayout(this);
        // The content sits 6 inside the card's face, which leaves room round
        // itself for the hover lift.
        layout->setContentsMargins(6 + design::DSHoverCard::liftRoomX, 6 + design::DSHoverCard::liftRoomY,
                                   6 + design::DSHoverCard::liftRoomX, 6 + design::DSHoverCard::liftRoomY);
        layout->setSpacing(8);
        design::DSTint tint = design::DSTint::theme(design::DSColor::warning);
        QString kind = QStringLiteral("File");
        if (std::holds_alternative<ShelfText>(m_item.kind)) {
            tint = design::DSTint::theme(design::DSColor::info);
            kind = QStringLiteral("Text");
        } else if (std::holds_alternative<ShelfImage>(m_item.kind)) {
            tint = design::DSTint::theme(design::DSColor::success);
            kind = QStringLiteral("Image");
        }
        m_kindText = kind;
        auto *tile = new design::DSIconTile(ShelfItemKinds::iconSystemName(m_item.kind), tint, 36, true);
        layout->addWidget(tile);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_name = new KitLabel(m_item.displayName(), design::DSFont::body, design::DSColor::text, true);
        m_kind = new KitLabel(kind, design::DSFont::caption, design::DSColor::textMuted);
        texts->addWidget(m_name);
        texts->addWidget(m_kind);
        layout->addLayout(texts, 1);
        // Shown only while the row has entries: they follow the coordinators' state.
        auto *more = new SymbolButton(QStringLiteral("ellipsis.circle"),
                                      QStringLiteral("More actions for ") + m_item.displayName());
        QObject::connect(more, &QAbstractButton::clicked, this,
                         [this, more] { showMenu(more->mapToGlobal(QPoint(0, more->height())), false); });
        layout->addWidget(more);
        m_more = more;
        auto *remove = removeButton(QStringLiteral("Remove ") + m_item.displayName() + QStringLiteral(" from shelf"));
        QObject::connect(remove, &QAbstractButton::clicked, this, [this] { requestRemove(); });
        layout->addWidget(remove);
        m_remove = remove;
        m_failure = new FailureOutline(*m_card, this);
        m_failure->raise();
        refreshBusy();
    }

    const ShelfItem &item() const { return m_item; }

    std::vector<ShelfItemAction> actions() const
    {
        std::vector<ShelfItemAction> result;
        for (const ShelfItemAction action : ShelfItemActionPolicy::availableActions(m_item.kind)) {
            if (action == ShelfItemAction::Transcribe
                && (!m_tab.m_services.canTranscribe || !m_tab.m_services.canTranscribe(m_item)))
                continue;
            result.push_back(action);
        }
        return result;
    }

    /// One entry of the row's menus.
    struct MenuEntry {
        QString title;
        QString symbol;
        std::function<void()> choose;
    };

    /// The item actions, then the PDF actions the shelf offers for the item
    /// (none while any PDF job runs).
    std::vector<MenuEntry> menuEntries()
    {
        std::vector<MenuEntry> entries;
        // The entries hold the tab and the item's id, never the row: the
        // shelf may change (and the rows be rebuilt) while a menu is open.
        // An entry chosen after its item left the shelf does nothing.
        for (const ShelfItemAction action : actions())
            entries.push_back({ShelfItemActions::title(action), ShelfItemActions::iconSystemName(action),
                               [tab = &m_tab, id = m_item.id, action] {
                                   const ShelfItem *item = tab->itemOnShelf(id);
                                   if (item && tab->m_services.runAction)
                                       tab->m_services.runAction(*item, action);
                               }});
        ShelfPDFCoordinator *pdf = m_tab.m_services.pdf;
        if (pdf && !pdf->isRunning()) {
            for (const ShelfPDFAction action : ShelfPDFActionPolicy::actions(m_item, m_tab.m_controller.items())) {
                entries.push_back({ShelfPDFActions::title(action), ShelfPDFActions::iconSystemName(action),
                                   [pdf, action, id = m_item.id, tab = &m_tab] {
                                       const ShelfItem *item = tab->itemOnShelf(id);
                                       if (!item)
                                           return;
                                       // After the menu has closed: the job may alert at once.
                                       QTimer::singleShot(0, tab, [pdf, action, item = *item] { pdf->perform(action, item); });
                                   }});
            }
        }
        return entries;
    }

    void refreshBusy()
    {
        const bool transcribing = m_tab.m_services.isTranscribing && m_tab.m_services.isTranscribing(m_item.id);
        const bool working = m_tab.m_services.pdf && m_tab.m_services.pdf->isBusy(m_item.id);
        m_kind->setFullText(working ? QStringLiteral("Working\u2026")
                                    : transcribing ? QStringLiteral("Transcribing\u2026") : m_kindText);
        m_more->setVisible(!menuEntries().empty());
    }
    QString kindLabel() const { return m_kind->fullText(); }

    void dragOutFailed()
    {
        m_failure->setShown(true);
        setToolTip(QStringLiteral("Couldn\u2019t drag this out \u2014 the file may have been moved or deleted."));
        QTimer::singleShot(2500, this, [this] {
            m_failure->setShown(false);
            setToolTip({});
        });
    }
    bool showsFailure() const { return m_failure->isShown(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        m_card->setGeometry(rect());
        m_failure->setGeometry(rect());
        QWidget::resizeEvent(event);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QEnterEvent enter(event->position(), event->scenePosition(), event->globalPosition());
        QCoreApplication::sendEvent(m_card, &enter);
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(m_card, &leave);
        QWidget::leaveEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Taken, so the moves of a drag come here rather than to the panel.
        if (event->button() == Qt::LeftButton) {
            m_pressAt = event->position().toPoint();
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_pressAt && (event->buttons() & Qt::LeftButton)
            && (event->position().toPoint() - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressAt.reset();
            m_tab.startDragOut(this);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_pressAt.reset();
        QWidget::mouseReleaseEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent *event) override { showMenu(event->globalPos(), true); }

private:
    void showMenu(const QPoint &at, bool withRemove)
    {
        // The tab's, not the row's, and not run in a loop of its own: a shelf
        // change while it is open rebuilds the rows, this one too.
        auto *menu = new QMenu(&m_tab);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const std::vector<MenuEntry> available = menuEntries();
        for (const MenuEntry &entry : available)
            menu->addAction(symbolIcon(entry.symbol, this), entry.title, &m_tab, entry.choose);
        if (withRemove) {
            if (!available.empty())
                menu->addSeparator();
            menu->addAction(QStringLiteral("Remove"), &m_tab, removal());
        }
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->popup(at);
    }
    /// Takes the item off the shelf after the click returns: removing
    /// rebuilds the rows, this one too.
    std::function<void()> removal() const
    {
        return [controller = &m_tab.m_controller, tab = &m_tab, id = m_item.id] {
            QTimer::singleShot(0, tab, [controller, id] { controller->remove(id); });
        };
    }
    void requestRemove() { removal()(); }

public:
    /// Which of the row's buttons `widget` is: 1 More actions, 2 Remove, 0 none.
    int buttonOf(const QWidget *widget) const { return widget == m_more ? 1 : widget == m_remove ? 2 : 0; }
    /// Gives the keyboard to this row's button of that kind (Remove when More actions is not offered).
    void focusButton(int which)
    {
        QWidget *button = which == 1 && !m_more->isHidden() ? m_more : m_remove;
        button->setFocus(Qt::OtherFocusReason);
    }

private:

    ShelfTab &m_tab;
    ShelfItem m_item;
    KitLabel *m_name = nullptr;
    KitLabel *m_kind = nullptr;
    QWidget *m_more = nullptr;
    QWidget *m_remove = nullptr;
    QString m_kindText;
    std::optional<QPoint> m_pressAt;
    design::DSHoverCard *m_card = nullptr;
    FailureOutline *m_failure = nullptr;
};

// MARK: Tab

ShelfTab::ShelfTab(ShelfController &controller, ShelfTabServices services, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_services(std::move(services))
    , m_self(std::make_shared<ShelfTab *>(this))
{
    setAcceptDrops(true);
    m_hoverMotion = new QVariantAnimation(this);
    m_hoverMotion->setDuration(200);
    m_hoverMotion->setEasingCurve(QEasingCurve::OutCubic);
    m_hoverMotion->setStartValue(0.0);
    m_hoverMotion->setEndValue(0.0);
    connect(m_hoverMotion, &QVariantAnimation::valueChanged, this, [this] {
        m_empty->update();
        update();
    });
    // Row i of those first shown starts 35 ms after row i − 1.
    m_entrance = new design::DSStaggeredEntrance([](int index) { return index * 0.035; }, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header = new design::DSPageHeader(QStringLiteral("Shelf"));
    outer->addWidget(m_header);

    m_zone = new QWidget;
    auto *zone = new QVBoxLayout(m_zone);
    // The outline runs round the zone; the content sits 8 inside it.
    zone->setContentsMargins(8, 6, 8, 6);
    zone->setSpacing(0);
    outer->addWidget(m_zone, 1);

    m_empty = new EmptyState(*m_hoverMotion);
    zone->addWidget(m_empty, 1);

    m_list = new QWidget;
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 6);
    list->setSpacing(0);
    m_listHeader = new QWidget;
    auto *headerRow = new QHBoxLayout(m_listHeader);
    // In line with the rows' card faces, which sit inside their lift room.
    headerRow->setContentsMargins(design::DSHoverCard::liftRoomX, 6, design::DSHoverCard::liftRoomX, 6);
    list->addWidget(m_listHeader);
    auto *scroll = new hub::HubScrollArea;
    auto *rowsHost = new QWidget;
    m_rowsLayout = new QVBoxLayout(rowsHost);
    // 2 above and below the list and 6 between the rows' faces: the rows'
    // lift room makes up the rest.
    m_rowsLayout->setContentsMargins(0, 2 - design::DSHoverCard::liftRoomY, 0, 2 - design::DSHoverCard::liftRoomY);
    m_rowsLayout->setSpacing(6 - 2 * design::DSHoverCard::liftRoomY);
    m_rowsLayout->addStretch(1);
    scroll->setPage(rowsHost);
    list->addWidget(scroll, 1);
    list->addWidget(new QuitNotice);
    zone->addWidget(m_list, 1);

    m_itemsSubscription = m_controller.observeItems([this] { rebuild(); });
    if (m_services.observeTranscription)
        m_transcriptionSubscription = m_services.observeTranscription([this] {
            for (Row *row : m_rows)
                row->refreshBusy();
        });
    if (m_services.pdf)
        m_pdfSubscription = m_services.pdf->observe([this] {
            for (Row *row : m_rows)
                row->refreshBusy();
        });
    rebuild();
}

ShelfTab::~ShelfTab() = default;

QList<QWidget *> ShelfTab::rows() const
{
    QList<QWidget *> result;
    for (Row *row : m_rows)
        result.append(row);
    return result;
}

QStringList ShelfTab::menuEntries(const QUuid &id) const
{
    QStringList titles;
    for (Row *row : m_rows)
        if (row->item().id == id)
            for (const Row::MenuEntry &entry : row->menuEntries())
                titles.append(entry.title);
    return titles;
}

QString ShelfTab::kindLabel(const QUuid &id) const
{
    for (Row *row : m_rows)
        if (row->item().id == id)
            return row->kindLabel();
    return {};
}

const ShelfItem *ShelfTab::itemOnShelf(const QUuid &id) const
{
    for (const ShelfItem &item : m_controller.items())
        if (item.id == id)
            return &item;
    return nullptr;
}

bool ShelfTab::chooseMenuEntry(const QUuid &id, const QString &label)
{
    for (Row *row : m_rows)
        if (row->item().id == id)
            for (const Row::MenuEntry &entry : row->menuEntries())
                if (entry.title == label) {
                    entry.choose();
                    return true;
                }
    return false;
}

void ShelfTab::rebuild()
{
    // A button the keyboard is on goes with the rebuild: its like takes the keyboard over.
    const QWidget *focused = QApplication::focusWidget();
    const bool clearFocused = focused && focused == m_clear;
    std::optional<std::pair<int, int>> focusedButton;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (const int which = m_rows[i]->buttonOf(focused))
            focusedButton = std::pair(i, which);
    }
    for (Row *row : m_rows)
        row->deleteLater();
    m_rows.clear();
    const std::vector<ShelfItem> &items = m_controller.items();
    m_empty->setVisible(items.empty());
    m_list->setVisible(!items.empty());

    // The header row: count, Clear.
    QLayout *headerRow = m_listHeader->layout();
    while (QLayoutItem *child = headerRow->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    auto *count = new design::DSSectionLabel(ShelfFormatter::countSummary(qint64(items.size())), QStringLiteral("tray.fill"),
                                             [](const DesignEnvironment &env) {
                                                 return env.accentColor(design::DSAccentRole::Mark);
                                             });
    static_cast<QHBoxLayout *>(headerRow)->addWidget(count);
    static_cast<QHBoxLayout *>(headerRow)->addStretch(1);
    m_clear = clearButton(DesignScope::environment(this));
    // Clearing rebuilds this header: after the click returns.
    QObject::connect(m_clear, &QAbstractButton::clicked, this,
                     [this] { QTimer::singleShot(0, this, [this] { m_controller.clear(); }); });
    static_cast<QHBoxLayout *>(headerRow)->addWidget(m_clear);

    int index = 0;
    for (const ShelfItem &item : items) {
        auto *row = new Row(*this, item);
        m_rowsLayout->insertWidget(index, row);
        m_rows.append(row);
        if (m_entrance->isRunning())
            m_entrance->join(row, index);
        ++index;
    }
    if (clearFocused && !m_rows.isEmpty())
        m_clear->setFocus(Qt::OtherFocusReason);
    else if (focusedButton && !m_rows.isEmpty())
        m_rows[std::min(focusedButton->first, int(m_rows.size()) - 1)]->focusButton(focusedButton->second);
    // Items added while the tab shows are looked at as well (once each).
    if (isVisible()) {
        std::vector<ShelfItem> unseen;
        for (const ShelfItem &item : items)
            if (!m_located.contains(item.id))
                unseen.push_back(item);
        locateFiles(unseen);
    }
    update();
}

namespace {

/// The size of a file item's file at its recorded place (a quick look, no
/// search); none for a folder or a file not there.
std::optional<qint64> sizeInPlace(const ShelfItem &item)
{
    const std::optional<QString> stored = item.filePath();
    if (!stored)
        return std::nullopt;
    const std::optional<QString> path =
        item.fileBookmark ? clipboard::FileBookmark::resolveInPlace(*item.fileBookmark) : stored;
    if (!path)
        return std::nullopt;
    const QFileInfo info(*path);
    return info.isFile() ? std::optional<qint64>(info.size()) : std::nullopt;
}

} // namespace

void ShelfTab::locateFiles(const std::vector<ShelfItem> &items)
{
    if (!m_services.locateInBackground)
        return;
    std::weak_ptr<ShelfTab *> tab = m_self;
    std::vector<ShelfItem> files;
    for (const ShelfItem &item : items) {
        if (item.filePath()) {
            m_located.insert(item.id);
            files.push_back(item);
        }
    }
    if (files.empty())
        return;
    // First one quick look at every file's recorded place for its size (a
    // stat may wait on a slow disk), ahead of any search for a moved file,
    // which may take long.
    auto sizes = std::make_shared<QHash<QUuid, std::optional<qint64>>>();
    m_services.locateInBackground(
        [files, sizes]() -> std::optional<ResolvedFile> {
            for (const ShelfItem &item : files)
                sizes->insert(item.id, sizeInPlace(item));
            return std::nullopt;
        },
        [tab, sizes](std::optional<ResolvedFile>) {
            const auto self = tab.lock();
            if (!self)
                return;
            for (auto it = sizes->constBegin(); it != sizes->constEnd(); ++it) {
                if (*it)
                    (*self)->m_fileSizes.insert(it.key(), **it);
                else
                    (*self)->m_fileSizes.remove(it.key());
            }
        });
    // Then each file is found (a moved one searched for) and its bookmark
    // made fresh; a moved file's size is learnt at its new place.
    for (const ShelfItem &item : files) {
        if (!item.fileBookmark)
            continue;
        auto size = std::make_shared<std::optional<qint64>>();
        m_services.locateInBackground(
            [item, size] {
                std::optional<ResolvedFile> found = item.resolvedFileLocation(ShelfFileLocator::resolveWithRefresh);
                if (found) {
                    const QFileInfo info(found->path);
                    if (info.isFile())
                        *size = info.size();
                }
                return found;
            },
            [tab, id = item.id, size](std::optional<ResolvedFile> found) {
                const auto self = tab.lock();
                if (!self)
                    return;
                if (*size)
                    (*self)->m_fileSizes.insert(id, **size);
                else
                    (*self)->m_fileSizes.remove(id);
                if (found && found->refreshedBookmark)
                    (*self)->m_controller.refreshBookmark(id, *found->refreshedBookmark);
            });
    }
}

void ShelfTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Moved files are found (and their bookmarks made fresh) and sizes
    // learnt before a drag.
    m_located.clear();
    locateFiles(m_controller.items());
    if (std::exchange(m_appeared, true))
        return;
    // The rows there when the tab first shows fade and rise in, one after another.
    m_entrance->start(std::vector<QWidget *>(m_rows.begin(), m_rows.end()), reducesMotion());
}

bool ShelfTab::reducesMotion() const
{
    return m_services.reducesMotion && m_services.reducesMotion();
}

void ShelfTab::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    design::DSMotion::animateTo(*m_hoverMotion, hovering ? 1.0 : 0.0, reducesMotion(), this);
    m_empty->update();
    update();
}

QRectF ShelfTab::zoneRect() const
{
    const QRect zone = m_zone->geometry();
    return QRectF(zone).adjusted(0, 0, 0, 0);
}

void ShelfTab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DesignEnvironment env = DesignScope::environment(this);
    const QRectF outline = zoneRect();
    // The style's `lg` shape, stroked inside: round or cut corners as the style draws them.
    const design::DSRoundedRectangle zone(design::DSRadiusRole::Lg);
    // The dashed resting outline and the solid accent one cross-fade as the look eases.
    const double hovering = m_hoverMotion->currentValue().toDouble();
    if (hovering < 1) {
        const QBrush border(env.themeColor(design::DSColor::border));
        QPen dashed(border, 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashed.setMiterLimit(10);
        dashed.setDashPattern({6, 5});
        painter.setOpacity(1 - hovering);
        zone.strokeBorder(border, dashed).draw(painter, outline, env.styleTokens());
    }
    if (hovering > 0) {
        painter.setOpacity(hovering);
        zone.strokeBorder(env.accentColor(design::DSAccentRole::Mark), 1.5).draw(painter, outline, env.styleTokens());
    }
}

bool ShelfTab::event(QEvent *event)
{
    // Clear's face is fitted to its text, whose font follows the style: again
    // once the tab is in place, and at every change of the environment.
    if ((design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::Polish) && m_clear)
        m_clear->setFixedSize(clearSize(DesignScope::environment(this)));
    return QWidget::event(event);
}

void ShelfTab::dragEnterEvent(QDragEnterEvent *event)
{
    setHovering(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ShelfTab::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ShelfTab::dragLeaveEvent(QDragLeaveEvent *)
{
    setHovering(false);
}

void ShelfTab::dropEvent(QDropEvent *event)
{
    setHovering(false);
    if (event->source() && isAncestorOf(qobject_cast<QWidget *>(event->source()))) {
        // A row dropped back onto its own shelf adds nothing.
        event->ignore();
        return;
    }
    const bool taken = ShelfDropRouter::receive(platform::dragItemsOf(event->mimeData()), m_controller);
    event->setDropAction(Qt::CopyAction);
    event->setAccepted(taken);
}

QMimeData *ShelfTab::makeDragData(const ShelfItem &item, Row *row, std::shared_ptr<DragOutState> state)
{
    std::weak_ptr<ShelfTab *> tab = m_self;
    const QUuid id = item.id;
    auto succeeded = [tab, id, state] {
        // A receiver fetched the data. While the drag loop runs the outcome
        // waits for its end (removing the row now would end the drag under
        // the receiver); a fetch after it is told once the call has returned.
        state->fetched = true;
        if (state->running || state->reported)
            return;
        state->reported = true;
        QTimer::singleShot(0, [tab, id] {
            if (const auto self = tab.lock())
                (*self)->m_controller.handleDragOutOutcome(id, true);
        });
    };
    if (const auto *text = std::get_if<ShelfText>(&item.kind)) {
        const QByteArray bytes = text->text.toUtf8();
        return new DragOutData({QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")},
                               [bytes](const QString &) { return bytes; }, succeeded);
    }
    if (const auto *image = std::get_if<ShelfImage>(&item.kind)) {
        const QByteArray bytes = image->data;
        const QString type = image->ext == QLatin1String("tiff") ? QStringLiteral("image/tiff") : QStringLiteral("image/png");
        return new DragOutData({type}, [bytes](const QString &) { return bytes; }, succeeded);
    }
    const std::optional<QString> stored = item.filePath();
    if (stored && m_services.startCopy) {
        // Only the file's recorded place is looked at here (one look): a file
        // not there starts no drag, and is looked for on the worker, so that
        // a moved one can be dragged once found.
        const bool inPlace = item.fileBookmark ? clipboard::FileBookmark::resolveInPlace(*item.fileBookmark).has_value()
                                               : QFileInfo::exists(*stored);
        if (!inPlace) {
            if (row)
                row->dragOutFailed();
            m_controller.handleDragOutOutcome(id, false);
            locateFiles({item});
            return nullptr;
        }
        // Finding the file (a moved one is searched for), choosing where the
        // copy goes and the copy's bytes all come on a worker: the drag starts
        // at once, and a receiver asking before the copy is whole waits for it
        // in a loop that keeps the hub answering.
        // The file's own type, by its name alone, is offered for a file the
        // worker found small enough to hand in memory; its bytes are read
        // there with the copy. A file not seen yet, or larger, goes by its
        // path only, which every receiver of files takes.
        QStringList formats{QStringLiteral("text/uri-list")};
        const auto size = m_fileSizes.constFind(id);
        if (size != m_fileSizes.constEnd() && *size <= dragBytesLimit) {
            const QMimeType type = QMimeDatabase().mimeTypeForFile(*stored, QMimeDatabase::MatchExtension);
            if (!type.isDefault() && type.name() != QLatin1String("text/uri-list"))
                formats.append(type.name());
        }
        auto pending = std::make_shared<PendingCopy>();
        QPointer<Row> failedRow(row);
        const bool started = m_services.startCopy(
            [item] { return item.resolvedFileLocation(ShelfFileLocator::resolveWithRefresh); }, formats.size() > 1,
            [pending, tab, id, failedRow](std::optional<QString> copy, std::optional<QByteArray> refreshed,
                                          std::optional<QByteArray> bytes) {
                pending->finished = true;
                pending->succeeded = copy.has_value();
                pending->path = copy.value_or(QString());
                pending->bytes = bytes.value_or(QByteArray());
                for (QEventLoop *loop : pending->waiting)
                    loop->quit();
                const auto self = tab.lock();
                if (self && refreshed)
                    (*self)->m_controller.refreshBookmark(id, *refreshed);
                if (copy)
                    return;
                if (failedRow)
                    failedRow->dragOutFailed();
                if (self)
                    (*self)->m_controller.handleDragOutOutcome(id, false);
            });
        if (!started) {
            if (row)
                row->dragOutFailed();
            m_controller.handleDragOutOutcome(id, false);
            return nullptr;
        }
        auto ready = [pending] {
            if (!pending->finished) {
                QEventLoop loop;
                pending->waiting.push_back(&loop);
                loop.exec();
                std::erase(pending->waiting, &loop);
            }
            return pending->succeeded;
        };
        return new DragOutData(
            formats,
            [pending](const QString &format) -> QByteArray {
                if (format == QLatin1String("text/uri-list"))
                    return QUrl::fromLocalFile(pending->path).toEncoded() + "\r\n";
                return pending->bytes;
            },
            succeeded, std::move(ready));
    }
    const std::optional<ResolvedFile> located = item.resolvedFileLocation(ShelfFileLocator::resolveWithRefresh);
    if (located && located->refreshedBookmark)
        m_controller.refreshBookmark(id, *located->refreshedBookmark);
    const bool exists = located && QFile::exists(located->path);
    std::optional<QString> copy;
    if (exists && m_services.materialize)
        copy = m_services.materialize(located->path);
    if (!copy) {
        if (row)
            row->dragOutFailed();
        m_controller.handleDragOutOutcome(id, false);
        return nullptr;
    }
    const QString path = *copy;
    QStringList formats{QStringLiteral("text/uri-list")};
    const QFileInfo source(located->path);
    if (source.isFile() && source.size() <= dragBytesLimit) {
        const QString mime = QMimeDatabase().mimeTypeForFile(source).name();
        if (mime != QLatin1String("text/uri-list"))
            formats.append(mime);
    }
    return new DragOutData(
        formats,
        [path](const QString &format) -> QByteArray {
            if (format == QLatin1String("text/uri-list"))
                return QUrl::fromLocalFile(path).toEncoded() + "\r\n";
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        },
        succeeded);
}

QMimeData *ShelfTab::dragOutData(const QUuid &id)
{
    for (Row *row : m_rows)
        if (row->item().id == id)
            return makeDragData(row->item(), row, std::make_shared<DragOutState>());
    return nullptr;
}

void ShelfTab::startDragOut(Row *row)
{
    auto state = std::make_shared<DragOutState>();
    state->running = true;
    const QUuid id = row->item().id;
    QMimeData *data = makeDragData(row->item(), row, state);
    if (!data)
        return;
    // Owned by the tab: the row may go while the drag runs.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    state->running = false;
    if (state->fetched && !state->reported) {
        state->reported = true;
        m_controller.handleDragOutOutcome(id, true);
    }
}

} // namespace ferrick::shelf
