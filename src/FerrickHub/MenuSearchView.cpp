/*
 * Builds the menu search page and keeps it in step with the model. Typing, keys and row clicks
 * only change the model; its notification runs refresh, which writes the query, the lines, the
 * rows and the selection back into the widgets. Key presses arrive either through the event filter
 * on the field or through the page's own keyPressEvent, and both end in handleKey. Row widgets are
 * replaced only when the row data differ; otherwise just their selected state is updated.
 */
#include "FerrickHub/MenuSearchView.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickHub/HubListRows.h"
#include "FerrickHub/HubScrollArea.h"
#include "FerrickHub/MenuSearchKeyRouting.h"
#include "FerrickHub/MenuSearchModel.h"
#include "FerrickHub/MenuSearchRowButton.h"

#include "FerrickDesign/DSFieldLook.h"
#include "FerrickDesign/DSFocusReveal.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace ferrick::hub {

namespace {

constexpr double symbolSize = 13;

/// The search field's row: the magnifying glass and a plain text field on the
/// design field look.
class SearchFieldRow final : public QWidget
{
public:
    explicit SearchFieldRow(QLineEdit *field, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        // The left margin keeps the text clear of the symbol drawn in paintEvent: the field's
        // padding, then 13 for the symbol and 6 for the gap.
        layout->setContentsMargins(int(design::DSFieldLook::horizontalPadding + symbolSize + 6),
                                   int(design::DSFieldLook::verticalPadding), int(design::DSFieldLook::horizontalPadding),
                                   int(design::DSFieldLook::verticalPadding));
        layout->setSpacing(0);
        // Adding the field to the layout makes this row its parent, so the row owns it from here
        // on.
        layout->addWidget(field);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        design::DSFieldLook::paintField(painter, QRectF(rect()), env);
        // Centred vertically: in a row 33 high the symbol starts at (33 - 13) / 2 = 10.
        const QRectF symbol(design::DSFieldLook::horizontalPadding, (height() - symbolSize) / 2, symbolSize, symbolSize);
        design::DSSymbolCatalogue::paint(painter, symbol, QStringLiteral("magnifyingglass"),
                                         env.themeColor(design::DSColor::textSecondary));
    }
};

} // namespace

MenuSearchView::MenuSearchView(MenuSearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_field(new QLineEdit)
    , m_status(new QLabel)
    , m_notice(new QLabel)
    , m_scroll(new HubScrollArea)
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new design::DSPageHeader(QStringLiteral("Menu search")));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Search menu items"));
    m_field->setAccessibleName(QStringLiteral("Search menu items"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setText(m_model.query());
    m_field->installEventFilter(this);
    // textEdited reports only the user's edits, not setText, so the text refresh writes into the
    // field does not come back as a new query.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setQuery(text); });
    m_fieldRow = new SearchFieldRow(m_field);
    body->addWidget(m_fieldRow);
    for (QLabel *line : {m_status, m_notice}) {
        line->setWordWrap(true);
        line->hide();
        body->addWidget(line);
    }
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(4);
    m_scroll->setPage(m_list);
    body->addWidget(m_scroll, 1);
    // The body layout belongs to no widget until now; attaching it gives the field row, the two
    // lines and the scroll area this page as their parent.
    layout->addLayout(body, 1);

    // Subscribing comes after all widgets exist, because refresh touches nearly all of them. The
    // direct call below fills the page from the model's present state without waiting for a
    // change.
    m_modelSubscription = m_model.observe([this] { refresh(); });
    applyDesign();
    refresh();
}

MenuSearchView::~MenuSearchView() = default;

void MenuSearchView::applyDesign()
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const design::DSStyledFont fieldFont = design::DSKit::font(design::DSFont::text(13, design::DSWeight::regular), env);
    m_field->setFont(fieldFont.font);
    QPalette fieldPalette = m_field->palette();
    // The field's own background is transparent so that the look SearchFieldRow paints behind it
    // shows through.
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, env.themeColor(design::DSColor::text));
    fieldPalette.setColor(QPalette::PlaceholderText, env.themeColor(design::DSColor::textSecondary));
    m_field->setPalette(fieldPalette);
    for (QLabel *line : {m_status, m_notice})
        design::applyLabelLook(line, design::DSFont::text(11, design::DSWeight::regular), design::DSColor::textSecondary,
                               env);
}

bool MenuSearchView::event(QEvent *event)
{
    // The event still goes on to QWidget::event, which dispatches to keyPressEvent, showEvent and
    // the other handlers.
    if (design::DSKit::isEnvironmentChange(event))
        applyDesign();
    return QWidget::event(event);
}

void MenuSearchView::refresh()
{
    // Setting the text moves the cursor to the end, so it is done only when the texts differ;
    // otherwise typing in the middle of the query would throw the cursor out of place.
    if (m_field->text() != m_model.query())
        m_field->setText(m_model.query());
    // The query is trimmed for this test, so one of blanks alone counts as no query and cannot
    // give the "no match" line.
    std::optional<QString> status = MenuSearchStatusText::line(
        m_model.status(), !m_model.query().trimmed().isEmpty(), int(m_model.rows().size()));
    if (!status)
        status = MenuSearchStatusText::restartLine(m_model.status(), int(m_model.entries().size()),
                                                   m_model.turnedOnAccessibility());
    design::setLabelText(m_status, status.value_or(QString()));
    m_status->setVisible(status.has_value());
    design::setLabelText(m_notice, m_model.pressNotice().value_or(QString()));
    m_notice->setVisible(m_model.pressNotice().has_value());
    // Compares with the copy taken at the last rebuild. Moving the selection leaves the rows
    // equal, so the widgets stay and only the loop below runs.
    if (m_model.rows() != m_shownRows)
        rebuildRows();
    const std::optional<int> selected = m_model.selectedIndex();
    // Without a selection the optional equals no index, so this clears the highlight on every row.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(selected == int(i));
    // The index is checked against the rows built, since it is used to index the vector: with 5
    // rows, an index of 5 reveals nothing.
    if (selected && *selected < int(m_rows.size()))
        design::DSFocusReveal::reveal(m_rows[std::size_t(*selected)]);
}

void MenuSearchView::rebuildRows()
{
    // If activateRow notifies at once, this runs inside the clicked signal of one of these rows,
    // so they must not be deleted on the spot. m_rows holds plain pointers and is cleared together
    // with the layout.
    HubListRows::removeAllLater(*m_listLayout);
    m_rows.clear();
    m_shownRows = m_model.rows();
    for (std::size_t i = 0; i < m_shownRows.size(); ++i) {
        auto *row = new MenuSearchRowButton(m_shownRows[i], m_model.selectedIndex() == int(i), m_list);
        // The index is captured by value and means a position in m_shownRows. It stays right
        // because any change of the rows replaces all buttons and their connections.
        connect(row, &QAbstractButton::clicked, this, [this, i] { m_model.activateRow(int(i)); });
        m_listLayout->addWidget(row);
        m_rows.push_back(row);
    }
    design::DSScrollEdgeFadeModifier::addEndAir(m_list, m_listLayout);
    // The stretch takes the height left over, so a few rows stay at the top instead of spreading
    // out.
    m_listLayout->addStretch(1);
}

bool MenuSearchView::handleKey(QKeyEvent *event)
{
    // False hands the key back to the caller: the filter then lets the field have it, and
    // keyPressEvent passes it to the base class.
    if (!MenuSearchKeyRouting::isHandled(event->key()))
        return false;
    // Every press of the four keys is taken, also with a modifier held (then
    // it does nothing), so none reaches the field or the panel.
    if (const std::optional<HubKeyboardKey> key = MenuSearchKeyRouting::route(event->key(), event->modifiers())) {
        switch (*key) {
        case HubKeyboardKey::Up:
            m_model.moveSelection(-1);
            break;
        case HubKeyboardKey::Down:
            m_model.moveSelection(1);
            break;
        case HubKeyboardKey::Activate:
            m_model.pressSelected();
            break;
        case HubKeyboardKey::Escape:
            break;
        }
    }
    event->accept();
    return true;
}

bool MenuSearchView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent *>(event));
    if (watched == m_field && event->type() == QEvent::ShortcutOverride) {
        // Keep the field's own handling of Return off these keys.
        auto *key = static_cast<QKeyEvent *>(event);
        if (MenuSearchKeyRouting::isHandled(key->key())) {
            // An accepted ShortcutOverride makes Qt deliver the key as an ordinary KeyPress
            // instead of triggering a shortcut; that press then ends in the branch above.
            event->accept();
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Serves presses that reach the page itself, for example while it has the focus instead of the
// field.
void MenuSearchView::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

void MenuSearchView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
    // The page is shown while the panel swaps its content; focus given once
    // the swap is over is the one that stays.
    QTimer::singleShot(0, m_field, [field = m_field] {
        // The page may be hidden again before the timer fires, so visibility is checked then. With
        // the field as context object, the call is dropped if the field is destroyed first.
        if (field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace ferrick::hub
