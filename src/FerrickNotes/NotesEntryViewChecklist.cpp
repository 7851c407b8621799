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
    m_listToggle->setAccessibleName(list ? QStringLiteral("Turn this list back into text")
                                         : QStringLiteral("Turn this note into a list"));
    // The field keeps its text across rebuilds; only the line rows are made again.
    // A row may be rebuilt from inside its own button's click: it goes later.
    while (QLayoutItem *item = m_checklistLayout->takeAt(0)) {
        if (QWidget *widget = item->widget(); widget && widget != m_newItemField->parentWidget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_checklist->setVisible(m_draftStore.isChecklist());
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
    }
    for (const NoteItem &line : m_draftStore.draftItems()) {
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        const bool ticked = line.isChecked;
        auto *tick = new NotesSymbolButton(ticked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), 13,
                                           QSize(18, 18), [ticked](const DesignEnvironment &env) {
                                               return ticked ? env.accentColor(design::DSAccentRole::Mark) : secondary(env);
                                           });
        tick->setAccessibleName((ticked ? QStringLiteral("Untick ") : QStringLiteral("Tick ")) + line.text);
        connect(tick, &QAbstractButton::clicked, this, [this, id = line.id] { m_draftStore.toggleItem(id); });
        QLabel *text = plainLabel(line.text, design::DSFont::bodyContent,
                                  ticked ? DSControlPaint::TextMuted : DSControlPaint::Text, this);
        QFont font = text->font();
        font.setStrikeOut(ticked);
        text->setFont(font);
        text->setMinimumWidth(0);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *remove = new NotesSymbolButton(QStringLiteral("xmark"), 9, QSize(16, 16), muted);
        remove->setAccessibleName(QStringLiteral("Remove line: ") + line.text);
        connect(remove, &QAbstractButton::clicked, this, [this, id = line.id] { m_draftStore.removeItem(id); });
        rowLayout->addWidget(tick);
        rowLayout->addWidget(text, 1);
        rowLayout->addWidget(remove);
        m_checklistLayout->addWidget(row);
    }
    m_checklistLayout->addWidget(m_newItemField->parentWidget());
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
