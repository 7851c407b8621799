// The Notes tab's checklist editor (its lines and the add-a-line field) and
// the commit row (the list toggle and Done).
#include "FerrickNotes/NotesEntryView.h"

#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSKit.h"

#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesEntryWidgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

namespace ferrick::notes {

using design::DesignEnvironment;
using design::DSControlPaint;
using entry::muted;
using entry::plainLabel;
using entry::secondary;

// Builds the checklist editor and the commit row below it, and keeps both in step with the draft
// store. Clicks go to the store by line id, and rebuildChecklist() reads the store back into the
// rows, so the widgets hold no list state of their own. The exception is the line still being
// typed, which lives in m_newItem until the store takes it. buildChecklist() has to run before
// rebuildChecklist(), which uses the toggle, the container and its layout without checking them.
void NotesEntryView::buildChecklist(QVBoxLayout &body)
{
    // Checklist editor.
    m_checklist = new QWidget;
    m_checklistLayout = new QVBoxLayout(m_checklist);
    m_checklistLayout->setContentsMargins(0, 0, 0, 0);
    m_checklistLayout->setSpacing(4);
    body.addWidget(m_checklist);

    // Commit row.
    auto *commit = new QHBoxLayout;
    commit->setSpacing(6);
    m_listToggle = new NotesSymbolButton(QStringLiteral("checklist"), 12, QSize(20, 20), secondary);
    connect(m_listToggle, &QAbstractButton::clicked, this, [this] {
        // Asked at the moment of the click, so the button needs no state of its own and cannot
        // disagree with the draft.
        if (m_draftStore.isChecklist())
            m_draftStore.convertToText();
        else
            m_draftStore.convertToChecklist();
    });
    auto *doneButton = new design::DSPressableButton(
        [](QPainter &painter, const QRectF &rect, const DesignEnvironment &env) {
            design::DSRoundedRectangle(design::DSRadiusRole::Md)
                .fill(env.accentColor(design::DSAccentRole::Fill))
                .draw(painter, rect, env.styleTokens());
            design::DSKit::drawText(painter, rect, design::DSKit::font(design::DSFont::text(13, design::DSWeight::semibold), env),
                                    QStringLiteral("Done"), env.accentColor(design::DSAccentRole::On), Qt::AlignCenter);
        },
        QSize(64, 28));
    // The word on the button is painted by the function above, so assistive tools get it from
    // here.
    doneButton->setAccessibleName(QStringLiteral("Done"));
    m_doneButton = doneButton;
    connect(doneButton, &QAbstractButton::clicked, this, [this] { done(); });
    // Return and the keypad's Enter are different keys to Qt, hence two shortcuts. Their context
    // limits both to when the focus is in this view or one of its children.
    auto *doneShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    doneShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(doneShortcut, &QShortcut::activated, this, [this] { done(); });
    auto *doneEnter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    doneEnter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(doneEnter, &QShortcut::activated, this, [this] { done(); });
    commit->addWidget(m_listToggle);
    commit->addStretch(1);
    commit->addWidget(doneButton);
    body.addLayout(commit);
}

// Can be called after any change of the draft: the first call creates the keyed rows, and later
// ones match them to the store's lines and refresh each in place.
void NotesEntryView::rebuildChecklist()
{
    const bool list = m_draftStore.isChecklist();
    // The symbol and name tell what a click will do, not what the note is now: a list shows the
    // text symbol.
    m_listToggle->setSymbol(list ? QStringLiteral("text.alignleft") : QStringLiteral("checklist"));
    const QString toggleName = list ? QStringLiteral("Turn this list back into text") : QStringLiteral("Turn this note into a list");
    if (m_listToggle->accessibleName() != toggleName)
        m_listToggle->setAccessibleName(toggleName);
    m_checklist->setVisible(list);
    // A line's row stays while the line does and takes its changes in place,
    // so a tick box or remove button pressed from the keyboard keeps it; the
    // add-a-line row stays last.
    if (!m_lineRows)
        m_lineRows = std::make_unique<design::DSKeyedRows>(m_checklistLayout, [this](const QString &key) {
            // The empty key stands for the add-a-line row. It cannot clash with a line, as a QUuid
            // written as text is never empty, not even a null one.
            return key.isEmpty() ? makeNewLineRow() : makeLineRow(QUuid(key));
        });
    const std::vector<NoteItem> &lines = m_draftStore.draftItems();
    // A draft of two lines gives three keys: the two ids in list order, then the empty one.
    QStringList keys;
    for (const NoteItem &line : lines)
        keys.append(line.id.toString());
    keys.append(QString());
    // Has to come before the loop below, which looks up a row for every line and uses it
    // unchecked.
    m_lineRows->setKeys(keys);
    const DesignEnvironment env = design::DesignScope::environment(this);
    for (const NoteItem &line : lines) {
        QWidget *row = m_lineRows->row(line.id.toString());
        // The tick button's colour function reads this property when it paints, so it is set
        // before the update() below.
        row->setProperty("ticked", line.isChecked);
        auto *tick = row->findChild<NotesSymbolButton *>(QStringLiteral("tick"));
        tick->setSymbol(line.isChecked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"));
        // Names the action with its line: a ticked "Milk" reads "Untick Milk".
        const QString tickName = (line.isChecked ? QStringLiteral("Untick ") : QStringLiteral("Tick ")) + line.text;
        if (tick->accessibleName() != tickName)
            tick->setAccessibleName(tickName);
        tick->update();
        auto *text = row->findChild<QLabel *>(QStringLiteral("lineText"));
        if (text->text() != line.text)
            text->setText(line.text);
        QFont font = design::DSKit::font(design::DSFont::bodyContent, env).font;
        font.setStrikeOut(line.isChecked);
        if (text->font() != font)
            text->setFont(font);
        // Starts from the label's own palette, so just the text colour changes.
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, env.paint(line.isChecked ? DSControlPaint::TextMuted : DSControlPaint::Text));
        text->setPalette(palette);
        auto *remove = row->findChild<NotesSymbolButton *>(QStringLiteral("remove"));
        const QString removeName = QStringLiteral("Remove line: ") + line.text;
        if (remove->accessibleName() != removeName)
            remove->setAccessibleName(removeName);
    }
}

QWidget *NotesEntryView::makeNewLineRow()
{
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 2, 0, 0);
    rowLayout->setSpacing(6);
    auto *plus = new NotesSymbolButton(QStringLiteral("plus"), 10, QSize(16, 16), muted);
    // The plus is decoration: it takes no clicks and is hidden from assistive tools, and the field
    // beside it does the work.
    plus->setEnabled(false);
    design::DSKit::setAccessibilityHidden(plus, true);
    // The field starts with m_newItem, so a row made anew shows what was typed so far. Submitting
    // clears it if the store took the line; otherwise the text stays.
    m_newItemField = new design::DSTextField(QStringLiteral("Add a line"), m_newItem, false, [this] {
        if (m_draftStore.addItem(m_newItem))
            setNewItem(QString());
    });
    m_newItemField->lineEdit()->setAccessibleName(QStringLiteral("Add a line to the list"));
    // Keeps m_newItem current with each edit, as flushPendingChecklistLine() reads it rather than
    // the field.
    connect(m_newItemField, &design::DSTextField::textEdited, this, [this](const QString &text) { m_newItem = text; });
    rowLayout->addWidget(plus);
    rowLayout->addWidget(m_newItemField, 1);
    return row;
}

// Makes the row's frame with an empty label; rebuildChecklist() fills in text, tick and names. It
// finds the three children by the object names given here, so both places must use the same ones.
QWidget *NotesEntryView::makeLineRow(const QUuid &id)
{
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    auto *tick = new NotesSymbolButton(QStringLiteral("square"), 13, QSize(18, 18), [row](const DesignEnvironment &env) {
        return row->property("ticked").toBool() ? env.accentColor(design::DSAccentRole::Mark) : secondary(env);
    });
    tick->setObjectName(QStringLiteral("tick"));
    // Bound to the id rather than a position, so the button still means its own line after others
    // are added or removed.
    connect(tick, &QAbstractButton::clicked, this, [this, id] { m_draftStore.toggleItem(id); });
    QLabel *text = plainLabel(QString(), design::DSFont::bodyContent, DSControlPaint::Text, this);
    text->setObjectName(QStringLiteral("lineText"));
    text->setMinimumWidth(0);
    // The label's own width is ignored, so a long line cannot push the remove button out; it gets
    // what the two buttons leave.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *remove = new NotesSymbolButton(QStringLiteral("xmark"), 9, QSize(16, 16), muted);
    remove->setObjectName(QStringLiteral("remove"));
    connect(remove, &QAbstractButton::clicked, this, [this, id] { m_draftStore.removeItem(id); });
    rowLayout->addWidget(tick);
    rowLayout->addWidget(text, 1);
    rowLayout->addWidget(remove);
    return row;
}

// The field exists once the add-a-line row has been made, so the text is kept in m_newItem either
// way.
void NotesEntryView::setNewItem(const QString &text)
{
    m_newItem = text;
    if (m_newItemField && m_newItemField->text() != text)
        m_newItemField->setText(text);
}

// Adds a line typed but not yet submitted, so that it is not left behind when the note is finished
// or another one is opened. A plain text note is left alone.
void NotesEntryView::flushPendingChecklistLine()
{
    if (!m_draftStore.isChecklist())
        return;
    if (m_draftStore.addItem(m_newItem))
        setNewItem(QString());
}

void NotesEntryView::done()
{
    // Comes before finishEditing(), so the line goes into the note being finished: with "Milk"
    // still in the field, Milk joins this list and not the next note.
    flushPendingChecklistLine();
    m_draftStore.finishEditing();
    // Typing goes on in the editor, on a new note; "Done" pressed from the
    // keyboard keeps the focus (the person's place stays on it).
    if (!(m_doneButton->hasFocus() && m_doneButton->property("dsKeyboardFocus").toBool()))
        focusEditor();
}

} // namespace ferrick::notes
