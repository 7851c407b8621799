// One row of the Notes tab's list: its widgets, made once and given each new
// state of their note in place, and how assistive technologies meet it.
#include "FerrickNotes/NotesEntryRow.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSIconTile.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickNotes/NotesEntryView.h"
#include "FerrickNotes/NotesEntryWidgets.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ferrick::notes {

using design::DesignEnvironment;
using design::DSControlPaint;
using entry::colourToken;
using entry::secondary;

namespace {

/// The row: its card, pin and menu button side by side, although the pin and
/// the menu button sit on the card.
class RowAccessible final : public QAccessibleWidget
{
public:
    explicit RowAccessible(NoteRow *row)
        : QAccessibleWidget(row, QAccessible::Client)
    {
    }
    int childCount() const override { return int(row()->parts().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> parts = row()->parts();
        return index >= 0 && index < parts.size() ? QAccessible::queryAccessibleInterface(parts.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(row()->parts().indexOf(child->object())) : -1;
    }

private:
    NoteRow *row() const { return static_cast<NoteRow *>(widget()); }
};

/// The pin or the menu button: an element of the row beside the card, whose
/// first (default) action presses it.
class RowButtonAccessible final : public QAccessibleWidget
{
public:
    explicit RowButtonAccessible(QAbstractButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }
    QAccessibleInterface *parent() const override
    {
        for (QWidget *up = widget()->parentWidget(); up; up = up->parentWidget())
            if (auto *row = qobject_cast<NoteRow *>(up))
                return QAccessible::queryAccessibleInterface(row);
        return QAccessibleWidget::parent();
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction()) {
            if (widget()->isEnabled())
                static_cast<QAbstractButton *>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        return actionName == pressAction() ? QStringList{} : QAccessibleWidget::keyBindingsForAction(actionName);
    }
};

QAccessibleInterface *rowFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(NoteRow::staticMetaObject.className()))
        return new RowAccessible(static_cast<NoteRow *>(object));
    if (className == QLatin1String(NotesSymbolButton::staticMetaObject.className())
        && object->property("noteRowPart").toBool())
        return new RowButtonAccessible(static_cast<QAbstractButton *>(object));
    return nullptr;
}

} // namespace

void NoteRow::installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(rowFactory);
        return true;
    }();
    (void)installed;
}

NoteRow::NoteRow(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    installAccessibility();
    // The card keeps its own shadow effect; the entrance draws through this slot around it.
    auto *slot = new QVBoxLayout(this);
    slot->setContentsMargins(0, 0, 0, 0);
    m_card = new design::DSHoverCard;
    slot->addWidget(m_card);
    auto *line = new QHBoxLayout;
    m_line = line;
    line->setContentsMargins(6, 6, 6, 6);
    line->setSpacing(6);
    m_card->contentLayout()->addLayout(line);
    m_bar = new entry::ColourBar(std::nullopt);
    line->addWidget(m_bar);
    // The tile comes with the first note shown (showTile()), at index 1.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = new entry::ElidedLabel(QString(), design::DSFont::bodyContent, DSControlPaint::Text);
    design::DSKit::setAccessibilityHidden(m_title, true);
    texts->addWidget(m_title);
    m_meta = entry::plainLabel(QString(), design::DSFont::text(10, design::DSWeight::regular), DSControlPaint::TextMuted, this);
    design::DSKit::setAccessibilityHidden(m_meta, true);
    m_meta->hide();
    texts->addWidget(m_meta);
    line->addLayout(texts, 1);

    // Pin and menu: on the card, but elements of the row for assistive technologies.
    m_pin = new NotesSymbolButton(QStringLiteral("pin"), 11, QSize(16, 16), [this](const DesignEnvironment &env) {
        if (m_note.isPinned)
            return env.accentColor(design::DSAccentRole::Mark);
        // Also while the keyboard is on it: a focus ring around nothing tells nothing.
        if (m_editing || m_card->isHovering() || m_pin->hasFocus())
            return secondary(env);
        return QColor(Qt::transparent);
    });
    m_pin->plated = true;
    m_pin->setProperty("noteRowPart", true);
    design::DSKit::setAccessibilityHidden(m_pin, true);
    connect(m_pin, &QAbstractButton::clicked, this, [this] {
        if (m_actions.pin)
            m_actions.pin(m_note);
    });
    line->addWidget(m_pin);
    m_more = new NotesSymbolButton(QStringLiteral("ellipsis"), 11, QSize(16, 16), [this](const DesignEnvironment &env) {
        return m_editing || m_card->isHovering() || m_more->hasFocus() ? secondary(env) : QColor(Qt::transparent);
    });
    m_more->plated = true;
    m_more->setProperty("noteRowPart", true);
    design::DSKit::setAccessibilityHidden(m_more, true);
    connect(m_more, &QAbstractButton::clicked, this, [this] {
        if (m_actions.more)
            m_actions.more(m_note, m_more);
    });
    line->addWidget(m_more);
    connect(m_card, &design::DSHoverCard::clicked, this, [this] {
        if (m_actions.open)
            m_actions.open(m_note);
    });
    m_marker = new entry::EditingMarker(m_card);
    m_marker->hide();
}

NoteRow::~NoteRow() = default;

QList<QWidget *> NoteRow::parts() const
{
    QList<QWidget *> parts{m_card};
    if (!m_pin->isHidden())
        parts.append(m_pin);
    parts.append(m_more);
    return parts;
}

void NoteRow::showNote(const Note &note, bool editing, bool trash)
{
    const bool first = !std::exchange(m_shown, true);
    const bool sameLook = !first && note == m_note && editing == m_editing && trash == m_trash;
    m_note = note;
    m_editing = editing;
    m_trash = trash;
    if (sameLook)
        return;
    const QString title = note.displayTitle();
    const QString cardName = trash ? title + QStringLiteral(", in trash") : QStringLiteral("Edit note: ") + title;
    if (m_card->accessibleName() != cardName)
        m_card->setAccessibleName(cardName);
    m_card->setProperty("noteID", note.id);
    m_bar->setToken(colourToken(note.colour));
    showTile();
    m_title->setText(title);
    const std::optional<QString> meta = NotesEntryView::rowMeta(note);
    if (m_meta->text() != meta.value_or(QString()))
        design::setLabelText(m_meta, meta.value_or(QString()));
    m_meta->setVisible(meta.has_value());
    m_pin->setSymbol(note.isPinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"));
    const QString pinName = (note.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin")) + QStringLiteral(" note: ") + title;
    if (m_pin->accessibleName() != pinName)
        m_pin->setAccessibleName(pinName);
    if (m_pin->isHidden() != trash) {
        m_pin->setVisible(!trash);
        // The row's elements changed: a screen reader reads them again.
        if (QAccessible::isActive()) {
            QAccessibleEvent event(this, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&event);
        }
    }
    const QString moreName = QStringLiteral("More actions for note: ") + title;
    if (m_more->accessibleName() != moreName)
        m_more->setAccessibleName(moreName);
    m_marker->setVisible(editing);
    m_pin->update();
    m_more->update();
}

void NoteRow::showTile()
{
    const std::optional<design::ThemeToken> colour = colourToken(m_note.colour);
    const QString symbol = m_note.isChecklist() ? QStringLiteral("checklist") : QStringLiteral("note.text");
    // Uncoloured, the note in the editor takes the accent; others the info colour.
    const design::DSTint tint = colour ? design::DSTint::theme(*colour)
                                : m_editing ? design::DSTint{}
                                            : design::DSTint::theme(design::ThemeToken::Info);
    const QString key = symbol + QLatin1Char('|') + (colour ? QString::number(int(*colour)) : QStringLiteral("-"))
                        + QLatin1Char('|') + (m_editing && !colour ? QLatin1Char('e') : QLatin1Char('i'));
    if (key == m_tileKey)
        return;
    m_tileKey = key;
    // The tile is decorative and takes no focus: a new one replaces it.
    auto *tile = new design::DSIconTile(symbol, tint, 34, true);
    if (m_tile) {
        // The layout hands back the old tile's item: it is ours to delete.
        delete m_line->replaceWidget(m_tile, tile);
        m_tile->hide();
        m_tile->deleteLater();
    } else {
        m_line->insertWidget(1, tile);
    }
    m_tile = tile;
}

} // namespace ferrick::notes
