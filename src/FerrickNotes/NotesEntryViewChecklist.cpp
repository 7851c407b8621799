// The Notes tab's checklist editor (its lines and the add-a-line field) and
// the commit row (the list toggle and Done).
#include "FerrickNotes/NotesEntryView.h"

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
    doneButton->setAccessibleName(QStringLiteral("Done"));
    m_doneButton = doneButton;
    connect(doneButton, &QAbstractButton::clicked, this, [this] { done(); });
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

void NotesEntryView::rebuildChecklist()
{
    const bool list = m_draftStore.isChecklist();
    m_listToggle->setSymbol(list ? QStringLiteral("text.alignleft") : QStringLiteral("checklist"));
    const QString toggleName = list ? QStringLiteral("Turn this list back into text") : QStringLiteral("Turn this note into a list");
    if (m_listToggle->accessibleName() != toggleName)
        m_listToggle->setAccessibleName(toggleName);
    m_checklist->setVisible(list);
    if (!m_newItemField) {
        auto *row = new QWidget(m_checklist);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 0);
        rowLayout->setSpacing(6);
        auto *plus = new NotesSymbolButton(QStringLiteral("plus"), 10, QSize(16, 16), muted);
        plus->setEnabled(false);
        design::DSKit::setAccessibilityHidden(plus, true);
        m_newItemField = new design::DSTextField(QStringLiteral("Add a line"), m_newItem, false, [this] {
            if (m_draftStore.addItem(m_newItem))
                setNewItem(QString());
        });
        m_newItemField->lineEdit()->setAccessibleName(QStringLiteral("Add a line to the list"));
        connect(m_newItemField, &design::DSTextField::textEdited, this, [this](const QString &text) { m_newItem = text; });
        rowLayout->addWidget(plus);
        rowLayout->addWidget(m_newItemField, 1);
        m_checklistLayout->addWidget(row);
    }
    // A line's row stays while the line does and takes its changes in place,
    // so a tick box or remove button pressed from the keyboard keeps it. A row
    // may go from inside its own button's click: it is deleted later.
    const std::vector<NoteItem> &lines = m_draftStore.draftItems();
    for (auto it = m_lineRows.begin(); it != m_lineRows.end();) {
        if (std::any_of(lines.begin(), lines.end(), [&](const NoteItem &line) { return line.id == it->first; })) {
            ++it;
            continue;
        }
        m_checklistLayout->removeWidget(it->second.row);
        it->second.row->hide();
        it->second.row->deleteLater();
        it = m_lineRows.erase(it);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const NoteItem &line = lines[i];
        auto found = m_lineRows.find(line.id);
        if (found == m_lineRows.end())
            found = m_lineRows.emplace(line.id, makeLineRow(line.id)).first;
        LineRow &row = found->second;
        *row.ticked = line.isChecked;
        row.tick->setSymbol(line.isChecked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"));
        const QString tickName = (line.isChecked ? QStringLiteral("Untick ") : QStringLiteral("Tick ")) + line.text;
        if (row.tick->accessibleName() != tickName)
            row.tick->setAccessibleName(tickName);
        row.tick->update();
        if (row.text->text() != line.text)
            row.text->setText(line.text);
        const DesignEnvironment env = design::DesignScope::environment(this);
        QFont font = design::DSKit::font(design::DSFont::bodyContent, env).font;
        font.setStrikeOut(line.isChecked);
        if (row.text->font() != font)
            row.text->setFont(font);
        QPalette palette = row.text->palette();
        palette.setColor(QPalette::WindowText, env.paint(line.isChecked ? DSControlPaint::TextMuted : DSControlPaint::Text));
        row.text->setPalette(palette);
        const QString removeName = QStringLiteral("Remove line: ") + line.text;
        if (row.remove->accessibleName() != removeName)
            row.remove->setAccessibleName(removeName);
        // In the lines' order, the add-a-line field after them.
        if (m_checklistLayout->indexOf(row.row) != int(i)) {
            m_checklistLayout->removeWidget(row.row);
            m_checklistLayout->insertWidget(int(i), row.row);
        }
    }
    orderEditingTabChain();
}

void NotesEntryView::orderEditingTabChain()
{
    // Tab goes down the editing part as it reads, lines and findings made
    // since included: editor, fixes, the list's lines, the add-a-line field,
    // the list toggle and Done (the note list follows Done).
    std::vector<QWidget *> chain{m_editor};
    for (const FindingRow &row : m_findingRows)
        chain.push_back(row.replace);
    for (const NoteItem &line : m_draftStore.draftItems()) {
        if (const auto found = m_lineRows.find(line.id); found != m_lineRows.end()) {
            chain.push_back(found->second.tick);
            chain.push_back(found->second.remove);
        }
    }
    if (m_newItemField)
        chain.push_back(m_newItemField->lineEdit());
    chain.push_back(m_listToggle);
    chain.push_back(m_doneButton);
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

NotesEntryView::LineRow NotesEntryView::makeLineRow(const QUuid &id)
{
    LineRow made;
    made.ticked = std::make_shared<bool>(false);
    made.row = new QWidget(m_checklist);
    auto *rowLayout = new QHBoxLayout(made.row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    made.tick = new NotesSymbolButton(QStringLiteral("square"), 13, QSize(18, 18),
                                      [ticked = made.ticked](const DesignEnvironment &env) {
                                          return *ticked ? env.accentColor(design::DSAccentRole::Mark) : secondary(env);
                                      });
    connect(made.tick, &QAbstractButton::clicked, this, [this, id] { m_draftStore.toggleItem(id); });
    made.text = plainLabel(QString(), design::DSFont::bodyContent, DSControlPaint::Text, this);
    made.text->setMinimumWidth(0);
    made.text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    made.remove = new NotesSymbolButton(QStringLiteral("xmark"), 9, QSize(16, 16), muted);
    connect(made.remove, &QAbstractButton::clicked, this, [this, id] { m_draftStore.removeItem(id); });
    rowLayout->addWidget(made.tick);
    rowLayout->addWidget(made.text, 1);
    rowLayout->addWidget(made.remove);
    made.row->show();
    return made;
}

void NotesEntryView::setNewItem(const QString &text)
{
    m_newItem = text;
    if (m_newItemField && m_newItemField->text() != text)
        m_newItemField->setText(text);
}

void NotesEntryView::flushPendingChecklistLine()
{
    if (!m_draftStore.isChecklist())
        return;
    if (m_draftStore.addItem(m_newItem))
        setNewItem(QString());
}

void NotesEntryView::done()
{
    flushPendingChecklistLine();
    m_draftStore.finishEditing();
    focusEditor();
}

} // namespace ferrick::notes
