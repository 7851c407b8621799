// The Notes tab's note editor over its placeholder, the line saying a note is
// not stored yet, and the text check's findings list with its fixes.
#include "FerrickNotes/NotesEntryView.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSScrollIndicator.h"
#include "FerrickNotes/CheckedNoteTextView.h"
#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesEntryWidgets.h"
#include "FerrickTextCheck/TextCheckMenuPlan.h"
#include "FerrickTextCheck/TextCheckSession.h"
#include "FerrickTextCheck/TextCheckSettings.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace ferrick::notes {

using design::DesignEnvironment;
using design::DesignScope;
using design::DSControlPaint;
using entry::ElidedLabel;
using entry::FieldBox;
using entry::muted;
using entry::Placeholder;
using entry::plainLabel;

void NotesEntryView::buildEditor(QVBoxLayout &body)
{
    const DesignEnvironment env = DesignScope::environment(this);
    // The note editor over its placeholder.
    auto *box = new FieldBox(design::DSRadiusRole::Md, true);
    box->setObjectName(QStringLiteral("noteEditorBox"));
    m_editorBox = box;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(6, 6, 6, 6);
    m_editor = new CheckedNoteTextView;
    m_editor->setAccessibleName(QStringLiteral("Note"));
    // Tab and Shift+Tab move on through the tab, so the keyboard alone reaches
    // the buttons after the editor (a tab character is not typed into a note).
    m_editor->setTabChangesFocus(true);
    m_editor->installEventFilter(this);
    {
        m_editor->setFont(design::DSKit::font(design::DSFont::body, env).font);
        QPalette palette = m_editor->palette();
        palette.setColor(QPalette::Text, env.paint(DSControlPaint::Text));
        palette.setColor(QPalette::Base, Qt::transparent);
        m_editor->setPalette(palette);
    }
    boxLayout->addWidget(m_editor);
    auto *placeholder = new Placeholder([this] {
        return m_draftStore.isChecklist() ? QStringLiteral("Heading (optional)\u2026") : QStringLiteral("Write a note\u2026");
    });
    placeholder->setParent(box);
    placeholder->setObjectName(QStringLiteral("placeholder"));
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this, placeholder] {
        placeholder->setVisible(m_editor->text().isEmpty());
        if (m_editor->text() != m_draftStore.draft())
            m_draftStore.setDraft(m_editor->text());
        fitEditorHeight();
    });
    // A line that wraps or unwraps (the tab's width changed) changes the height too.
    connect(m_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitEditorHeight(); });
    body.addWidget(box);

    // Said while the draft store could not store what is typed (it keeps trying).
    m_saveProblem = plainLabel(QString(), design::DSFont::text(10, design::DSWeight::regular), DSControlPaint::Danger, this);
    m_saveProblem->setWordWrap(true);
    m_saveProblem->hide();
    body.addWidget(m_saveProblem);

    // The text check's findings, each with its fix; a long list scrolls in its box.
    m_findingsList = new FieldBox(design::DSRadiusRole::Sm);
    m_findingsList->setObjectName(QStringLiteral("textCheckFindings"));
    auto *findingsFrame = new QVBoxLayout(m_findingsList);
    findingsFrame->setContentsMargins(0, 0, 0, 0);
    m_findingsScroll = new QScrollArea;
    // Its "Replace" buttons are the stops; the list itself is no place for the keyboard.
    m_findingsScroll->setFocusPolicy(Qt::NoFocus);
    m_findingsScroll->setWidgetResizable(true);
    m_findingsScroll->setFrameShape(QFrame::NoFrame);
    m_findingsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_findingsScroll->setAutoFillBackground(false);
    m_findingsScroll->viewport()->setAutoFillBackground(false);
    auto *findingRows = new QWidget;
    m_findingsLayout = new QVBoxLayout(findingRows);
    m_findingsLayout->setContentsMargins(6, 2, 6, 2);
    m_findingsLayout->setSpacing(2);
    m_findingsScroll->setWidget(findingRows);
    // After setWidget(), which turns the fill on: the box's own fill shows through.
    findingRows->setAutoFillBackground(false);
    new design::DSScrollIndicator(m_findingsScroll);
    findingsFrame->addWidget(m_findingsScroll);
    m_findingsList->hide();
    body.addWidget(m_findingsList);
}

void NotesEntryView::showDraftInEditor()
{
    m_editor->showText(m_draftStore.draft());
    m_editor->setAccessibleName(m_draftStore.editingID() ? QStringLiteral("Note being edited") : QStringLiteral("Note"));
    m_editor->setAccessibleDescription(m_draftStore.editingID()
                                           ? QStringLiteral("Correct this note \u2014 changes save themselves")
                                           : QStringLiteral("Write a note \u2014 it saves itself"));
    fitEditorHeight();
    const std::optional<QString> &problem = m_draftStore.saveProblem();
    design::setLabelText(m_saveProblem, problem.value_or(QString()));
    m_saveProblem->setAccessibleName(problem.value_or(QString()));
    m_saveProblem->setVisible(problem.has_value());
}

void NotesEntryView::passDraftToTextCheck()
{
    if (m_textCheck && m_checkedDraft != m_draftStore.draft()) {
        m_checkedDraft = m_draftStore.draft();
        m_textCheck->textDidChange(m_draftStore.draft());
    }
    refreshFindings();
}

void NotesEntryView::fitEditorHeight()
{
    const bool list = m_draftStore.isChecklist();
    const int lowest = list ? headingMinHeight : editorMinHeight;
    const int highest = list ? headingMaxHeight : editorMaxHeight;
    const QMargins padding = m_editorBox->layout()->contentsMargins();
    const int around = padding.top() + padding.bottom();
    const int height = std::clamp(m_editor->contentHeight(highest - around) + around, lowest, highest);
    if (m_editorBox->minimumHeight() != height || m_editorBox->maximumHeight() != height)
        m_editorBox->setFixedHeight(height);
    m_editorBox->findChild<QWidget *>(QStringLiteral("placeholder"))->setGeometry(m_editorBox->rect());
}

void NotesEntryView::refreshFindings()
{
    using textcheck::TextFinding;
    const std::vector<TextFinding> findings =
        m_textCheck && m_textCheck->settings().isEnabled() ? m_textCheck->findings() : std::vector<TextFinding>{};
    std::vector<CheckedNoteTextView::Span> spans;
    for (const textcheck::TextSpan &span : textcheck::TextCheckUnderlineRanges::ranges(findings, m_editor->text()))
        spans.push_back({static_cast<int>(span.location), static_cast<int>(span.length)});
    m_editor->setUnderlinedSpans(spans);

    // The rows stay and take their findings in place (a row per place in the
    // list): a "Replace" with the keyboard keeps it while the text is typed.
    if (!m_findingRows)
        m_findingRows = std::make_unique<design::DSKeyedRows>(
            m_findingsLayout, [this](const QString &key) { return makeFindingRow(std::size_t(key.toULongLong())); });
    m_shownFindings = findings;
    QStringList places;
    for (std::size_t i = 0; i < findings.size(); ++i)
        places.append(QString::number(i));
    m_findingRows->setKeys(places);
    for (std::size_t i = 0; i < findings.size(); ++i) {
        QWidget *row = m_findingRows->row(places[int(i)]);
        row->findChild<ElidedLabel *>()->setText(findings[i].message);
        auto *replace = row->findChild<QWidget *>(QStringLiteral("replace"));
        const QString replaceName = QStringLiteral("Replace: ") + findings[i].message;
        if (replace->accessibleName() != replaceName)
            replace->setAccessibleName(replaceName);
        replace->setVisible(findings[i].replacement.has_value());
    }
    // As high as its rows, up to visibleFindingRows of them.
    const QMargins margins = m_findingsLayout->contentsMargins();
    int height = margins.top() + margins.bottom();
    // The rows' own hints: their layout items count as empty until the rows are shown.
    for (int i = 0; i < m_findingsLayout->count() && i < visibleFindingRows; ++i)
        height += m_findingsLayout->itemAt(i)->widget()->sizeHint().height() + (i > 0 ? m_findingsLayout->spacing() : 0);
    m_findingsList->setFixedHeight(height);
    m_findingsList->setVisible(!findings.empty());
}

QWidget *NotesEntryView::makeFindingRow(std::size_t place)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new ElidedLabel(QString(), design::DSFont::text(10, design::DSWeight::regular), DSControlPaint::TextMuted), 1);
    line->addSpacing(6);
    auto *replace = new design::DSPressableButton(
        [](QPainter &painter, const QRectF &rect, const DesignEnvironment &env) {
            design::DSKit::drawText(painter, rect, design::DSKit::font(design::DSFont::text(10, design::DSWeight::medium), env),
                                    QStringLiteral("Replace"), env.accentColor(design::DSAccentRole::Text), Qt::AlignCenter);
        },
        QSize(48, 16));
    replace->setObjectName(QStringLiteral("replace"));
    connect(replace, &QAbstractButton::clicked, this, [this, place] {
        // A copy: applying it changes the draft, which shows new findings.
        if (place < m_shownFindings.size())
            applyFinding(textcheck::TextFinding(m_shownFindings[place]));
    });
    line->addWidget(replace);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return row;
}

void NotesEntryView::addFindingItems(int characterIndex, QMenu &menu)
{
    if (!m_textCheck || !m_textCheck->settings().isEnabled())
        return;
    const textcheck::TextCheckMenuPlan plan =
        textcheck::TextCheckMenuPlan::plan(characterIndex, m_textCheck->findings(), m_editor->text());
    QList<QAction *> items;
    if (plan.kind == textcheck::TextCheckMenuPlan::Kind::replacements) {
        for (const textcheck::TextFinding &finding : plan.findings) {
            auto *item = new QAction(menuText(QStringLiteral("Replace with \u201c") + finding.replacement.value_or(QString())
                                              + QStringLiteral("\u201d")),
                                     &menu);
            connect(item, &QAction::triggered, this, [this, finding] { applyFinding(finding); });
            items.append(item);
        }
    } else if (plan.kind == textcheck::TextCheckMenuPlan::Kind::explanation) {
        auto *item = new QAction(menuText(plan.findings.front().message), &menu);
        item->setEnabled(false);
        items.append(item);
    }
    if (items.isEmpty())
        return;
    QAction *first = menu.actions().isEmpty() ? nullptr : menu.actions().front();
    if (first)
        menu.insertSeparator(first);
    menu.insertActions(menu.actions().isEmpty() ? nullptr : menu.actions().front(), items);
}

bool NotesEntryView::applyFinding(const textcheck::TextFinding &finding)
{
    const std::optional<QString> changed = finding.apply(m_draftStore.draft());
    if (!changed)
        return false;
    // Checked at once below rather than after the pause.
    m_checkedDraft = *changed;
    m_draftStore.setDraft(*changed);
    if (m_textCheck)
        m_textCheck->checkNow(*changed);
    return true;
}

QVariantAnimation *NotesEntryView::editorFocusAnimation() const
{
    return static_cast<FieldBox *>(m_editorBox)->focusAnimation();
}

} // namespace ferrick::notes
