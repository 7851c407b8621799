#include "FerrickClipboard/ClipboardPanelView.h"

#include "FerrickClipboard/ClipboardPanelModel.h"
#include "FerrickClipboard/ClipboardPasteBack.h"
#include "FerrickClipboard/ClipboardRowEntrance.h"
#include "FerrickClipboard/ClipboardRowView.h"
#include "FerrickClipboard/RowDecodeCache.h"

#include "FerrickDesign/DSEmptyState.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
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

#include <algorithm>
#include <cmath>
#include <QVBoxLayout>

namespace ferrick::clipboard {

using design::DesignEnvironment;
using design::DesignScope;
using design::DSControlPaint;

namespace {

QString pinLimitText()
{
    return QStringLiteral("Pin limit reached (%1 pinned)").arg(20);
}

QString pasteKeyText()
{
    return QStringLiteral("Copied \u2014 no key types Shift+Insert on this keyboard layout, use Edit \u203A Paste");
}

QString textIncompleteText()
{
    return QStringLiteral("Only the beginning of this text was kept, so nothing was pasted");
}

/// The slot counter: unpinned items of the history cap, read at every paint.
class SlotCounter final : public QWidget
{
public:
    explicit SlotCounter(ClipboardPanelModel &model)
        : m_model(model)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return QStringLiteral("%1/%2").arg(m_model.slotsUsed()).arg(ClipboardPanelModel::historyCap); }
    QSize sizeHint() const override
    {
        const auto font = design::DSKit::font(design::DSFont::mono(11, design::DSWeight::regular),
                                              DesignScope::environment(this));
        return QFontMetricsF(font.font).size(0, QStringLiteral("50/50")).toSize() + QSize(2, 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = DesignScope::environment(this);
        const int used = m_model.slotsUsed();
        setAccessibleName(QStringLiteral("%1 of %2 slots used").arg(used).arg(ClipboardPanelModel::historyCap));
        const QColor color = used >= ClipboardPanelModel::historyCap ? env.themeColor(design::ThemeToken::Warning)
                                                                     : design::DSInk::color(design::DSInkRole::Secondary, env);
        QPainter painter(this);
        design::DSKit::drawText(painter, QRectF(rect()), design::DSKit::font(design::DSFont::mono(11, 400), env),
                                text(), color, Qt::AlignVCenter | Qt::AlignRight);
    }

private:
    ClipboardPanelModel &m_model;
};

/// A warning line under the search field.
class NoticeView final : public QWidget
{
public:
    NoticeView(QString icon, QString text)
        : m_icon(std::move(icon))
        , m_text(std::move(text))
    {
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor warning = env.themeColor(design::ThemeToken::Warning);
        QColor fill = warning;
        fill.setAlphaF(0.12f);
        design::DSRoundedRectangle(design::DSRadiusRole::Sm).fill(fill).draw(painter, QRectF(rect()), env.styleTokens());
        double x = 6;
        if (!m_icon.isEmpty()) {
            design::DSSymbolCatalogue::paint(painter, QRectF(x, (height() - 10) / 2.0, 10, 10), m_icon, warning);
            x += 14;
        }
        design::DSKit::drawText(painter, QRectF(x, 0, width() - x - 6, height()),
                                design::DSKit::font(design::DSFont::text(10, 400), env), m_text, warning);
    }

private:
    QString m_icon;
    QString m_text;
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
        muted.setAlphaF(muted.alphaF() * 0.7f);
        design::DSKit::drawText(painter, QRectF(x, 0, width() - x, height()), hintFont,
                                QStringLiteral("right-click for options"), muted, Qt::AlignVCenter | Qt::AlignRight);
    }
};

/// The magnifying glass before the search field.
class SearchGlyph final : public QWidget
{
public:
    explicit SearchGlyph(const QWidget *field)
        : m_field(field)
    {
        setFixedSize(16, 28);
        design::DSKit::setAccessibilityHidden(this, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = DesignScope::environment(this);
        QPainter painter(this);
        const bool focused = m_field && m_field->hasFocus();
        design::DSSymbolCatalogue::paint(painter, QRectF(1, 7, 13, 13), QStringLiteral("magnifyingglass"),
                                         focused ? env.accentColor(design::DSAccentRole::Mark)
                                                 : env.paint(DSControlPaint::TextSecondary));
    }

private:
    const QWidget *m_field;
};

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
        if (dismiss)
            QTimer::singleShot(0, QCoreApplication::instance(), dismiss);
    };
    setAccessibleName(title);
    m_entranceAnimation = new QVariantAnimation(this);
    m_entranceAnimation->setStartValue(0.0);
    m_entranceAnimation->setEndValue(1.0);
    m_entranceAnimation->setDuration(1);
    connect(m_entranceAnimation, &QVariantAnimation::valueChanged, this, [this] { applyEntrance(); });
    connect(m_entranceAnimation, &QVariantAnimation::finished, this, [this] { applyEntrance(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    layout->addWidget(new design::DSPageHeader(title, new SlotCounter(m_model)));

    auto *body = new QWidget;
    m_bodyLayout = new QVBoxLayout(body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(8);
    layout->addWidget(body, 1);

    auto *searchRow = new QWidget;
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(6);
    m_search = new design::DSTextField(QStringLiteral("Search clipboard\u2026"), m_model.query());
    searchLayout->addWidget(new SearchGlyph(m_search->lineEdit()));
    searchLayout->addWidget(m_search, 1);
    m_bodyLayout->addWidget(searchRow);
    setFocusProxy(m_search);
    m_search->lineEdit()->installEventFilter(this);
    connect(m_search, &design::DSTextField::textEdited, this, [this](const QString &text) {
        m_model.setQuery(text);
        m_model.refresh();
    });

    m_notices = new QWidget;
    m_noticeLayout = new QVBoxLayout(m_notices);
    m_noticeLayout->setContentsMargins(0, 0, 0, 0);
    m_noticeLayout->setSpacing(8);
    m_bodyLayout->addWidget(m_notices);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 2, 0, 2);
    m_listLayout->setSpacing(6);
    m_scroll->setWidget(m_list);
    // The panel's backdrop shows through (setWidget turns filling on).
    m_list->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    new design::DSScrollEdgeFadeModifier(m_scroll, true);
    m_bodyLayout->addWidget(m_scroll, 1);

    m_bodyLayout->addSpacing(6);
    m_bodyLayout->addWidget(new KeyHint);

    m_modelSubscription = m_model.observe([this] { rebuild(); });
    rebuild();
}

ClipboardPanelView::~ClipboardPanelView() = default;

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
    if (query.trimmed().isEmpty())
        return QStringLiteral("No clipboard history yet");
    return QStringLiteral("No results for \"%1\"").arg(query);
}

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
    return m_shownNotices;
}

void ClipboardPanelView::rebuild()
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
    if (notices != m_shownNotices) {
        while (QLayoutItem *item = m_noticeLayout->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        for (const QString &text : notices) {
            const QString icon = text == pinLimitText() ? QStringLiteral("pin.slash")
                : text == pasteKeyText()               ? QStringLiteral("keyboard")
                                                       : QString();
            m_noticeLayout->addWidget(new NoticeView(icon, text));
        }
        m_notices->setVisible(!notices.isEmpty());
        m_shownNotices = notices;
    }

    const std::vector<ClipboardRow> &rows = m_model.rows();
    const QString message = emptyMessage(m_model.query());
    const bool emptyChanged = rows.empty() && (!m_empty || m_empty->message() != message);
    if (rows == m_shownRows && !emptyChanged && (m_empty != nullptr) == rows.empty()) {
        update();
        return;
    }
    m_shownRows = rows;
    // Rows may be rebuilt from inside one of their own click handlers: they go later.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_rowViews.clear();
    if (m_empty) {
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    if (rows.empty()) {
        m_empty = new design::DSEmptyState(QStringLiteral("tray"), message);
        m_bodyLayout->insertWidget(m_bodyLayout->indexOf(m_scroll), m_empty, 1);
        m_scroll->hide();
        update();
        return;
    }
    m_scroll->show();
    for (int i = 0; i < int(rows.size()); ++i) {
        const ClipboardRow &row = rows[std::size_t(i)];
        if (const std::optional<SectionKind> section = sectionHeader(rows, i)) {
            auto *label = *section == SectionKind::Pinned
                ? new design::DSSectionLabel(QStringLiteral("PINNED"), QStringLiteral("pin.fill"),
                                             [](const DesignEnvironment &env) {
                                                 return env.accentColor(design::DSAccentRole::Soft);
                                             })
                : new design::DSSectionLabel(QStringLiteral("RECENT"), QStringLiteral("clock"),
                                             [](const DesignEnvironment &env) {
                                                 return env.themeColor(design::ThemeToken::Text3);
                                             });
            label->setContentsMargins(2, 2, 0, 0);
            m_listLayout->addWidget(label);
        }
        auto *view = new ClipboardRowView(row, m_thumbnails.decodedImage(row));
        const QUuid id = row.id;
        const bool pinned = row.isPinned;
        view->onClick = [this, id] { copyAgain(id); };
        view->onPinToggle = [this, id, pinned] { pinned ? m_model.unpin(id) : m_model.pin(id); };
        view->onMenu = [this, row, view](QPoint at) {
            QMenu *menu = makeRowMenu(row, view);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        };
        m_listLayout->addWidget(view);
        m_rowViews.append(view);
    }
    m_listLayout->addStretch(1);
    design::DSScrollEdgeFadeModifier::addEndAir(m_list, m_listLayout);
    // Rows built while the entrance runs join it where their place in it is.
    applyEntrance();
    update();
}

void ClipboardPanelView::applyEntrance()
{
    const bool running = m_entranceAnimation->state() == QAbstractAnimation::Running;
    const double seconds = m_entranceAnimation->currentTime() / 1000.0;
    for (int i = 0; i < m_rowViews.size(); ++i)
        m_rowViews[i]->setEntrance(running ? ClipboardRowEntrance::progress(i, seconds) : 1.0);
}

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
    const bool pinned = row.isPinned;
    connect(menu->addAction(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin")), &QAction::triggered, this,
            [this, id, pinned] { pinned ? m_model.unpin(id) : m_model.pin(id); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this, id] { m_model.deleteItem(id); });
    return menu;
}

void ClipboardPanelView::copyAgain(const QUuid &id)
{
    m_pasteBack.copy(id, m_onDismiss);
}

void ClipboardPanelView::pasteFirst()
{
    if (m_model.rows().empty())
        return;
    m_pasteBack.paste(m_model.rows().front().id, m_onDismiss);
}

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
    m_entranceAnimation->setDuration(
        std::max(1, int(std::ceil(ClipboardRowEntrance::duration(int(m_rowViews.size())) * 1000))));
    m_entranceAnimation->start();
    applyEntrance();
    focusSearch();
    // The window may take the keyboard only after it is shown.
    QTimer::singleShot(0, this, [this] { focusSearch(); });
}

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
    if (watched == m_search->lineEdit() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

} // namespace ferrick::clipboard
