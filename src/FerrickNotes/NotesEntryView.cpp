#include "FerrickNotes/NotesEntryView.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSIconTile.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSMotion.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSPlate.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSScrollIndicator.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DSShadow.h"
#include "FerrickDesign/DSStaggeredEntrance.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickNotes/CheckedNoteTextView.h"
#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesStore.h"
#include "FerrickNotes/NotesText.h"
#include "FerrickTextCheck/TextCheckMenuPlan.h"
#include "FerrickTextCheck/TextCheckSession.h"
#include "FerrickTextCheck/TextCheckSettings.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <exception>

namespace ferrick::notes {

using design::DesignEnvironment;
using design::DesignScope;
using design::DSControlPaint;

/// A plain button showing one symbol in a colour the owner works out at draw time.
class NotesSymbolButton final : public QAbstractButton
{
public:
    using Colour = std::function<QColor(const DesignEnvironment &)>;

    NotesSymbolButton(QString symbol, double symbolSize, QSize frame, Colour colour, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_symbol(std::move(symbol))
        , m_symbolSize(symbolSize)
        , m_frame(frame)
        , m_colour(std::move(colour))
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(frame);
    }
    void setSymbol(const QString &symbol)
    {
        m_symbol = symbol;
        update();
    }
    const QString &symbol() const { return m_symbol; }
    void setText(const QString &text)
    {
        m_text = text;
        setFixedSize(m_text.isEmpty() ? m_frame : QSize(m_frame.width() + 8 + textWidth(), m_frame.height()));
        update();
    }
    QSize sizeHint() const override { return size(); }
    /// A plate behind the symbol (the row's pin and menu buttons).
    bool plated = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DesignEnvironment env = DesignScope::environment(this);
        const QColor colour = m_colour(env);
        // A hidden symbol hides its plate too: the button is invisible and
        // still takes clicks (an unpinned note's pin, a row's menu at rest).
        if (plated && colour.alpha() > 0) {
            painter.setOpacity(colour.alphaF());
            design::DSPlate::role(design::DSRadiusRole::Sm, 1, false)
                .paintBackground(painter, QRectF(QPointF(0, 0), QSizeF(m_frame)), env);
            painter.setOpacity(1);
        }
        const double side = m_symbolSize;
        const QRectF symbolRect((m_frame.width() - side) / 2, (height() - side) / 2, side, side);
        design::DSSymbolCatalogue::paint(painter, symbolRect, m_symbol, colour);
        if (!m_text.isEmpty())
            design::DSKit::drawText(painter, QRectF(m_frame.width(), 0, width() - m_frame.width(), height()),
                                    design::DSKit::font(design::DSFont::text(10, design::DSWeight::regular), env),
                                    m_text, colour);
    }

private:
    int textWidth() const
    {
        const DesignEnvironment env = DesignScope::environment(this);
        return int(std::ceil(design::DSKit::textSize(
                                 design::DSKit::font(design::DSFont::text(10, design::DSWeight::regular), env), m_text)
                                 .width()));
    }

    QString m_symbol;
    double m_symbolSize;
    QSize m_frame;
    Colour m_colour;
    QString m_text;
};

namespace {

constexpr int rowSpacing = 6;
const design::DSShadowStyle doneShadow = design::DSShadowStyle::withDarkOpacity(0.3, 8, 2);

QColor muted(const DesignEnvironment &env)
{
    return env.paint(DSControlPaint::TextMuted);
}

QColor secondary(const DesignEnvironment &env)
{
    return env.paint(DSControlPaint::TextSecondary);
}

std::optional<design::ThemeToken> colourToken(const std::optional<NoteColour> &colour)
{
    if (!colour)
        return std::nullopt;
    switch (*colour) {
    case NoteColour::Red: return design::ThemeToken::NoteRed;
    case NoteColour::Orange: return design::ThemeToken::NoteOrange;
    case NoteColour::Yellow: return design::ThemeToken::NoteYellow;
    case NoteColour::Green: return design::ThemeToken::NoteGreen;
    case NoteColour::Teal: return design::ThemeToken::NoteTeal;
    case NoteColour::Blue: return design::ThemeToken::NoteBlue;
    case NoteColour::Purple: return design::ThemeToken::NotePurple;
    }
    return std::nullopt;
}

/// A label of plain text (never rich text) in a design font and ink.
QLabel *plainLabel(const QString &text, const design::DSFontSpec &spec, DSControlPaint ink, QWidget *anchor)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    const DesignEnvironment env = DesignScope::environment(anchor);
    label->setFont(design::DSKit::font(spec, env).font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, env.paint(ink));
    label->setPalette(palette);
    return label;
}

/// One line of plain text, cut at its end with "…" when too long.
class ElidedLabel final : public QWidget
{
public:
    ElidedLabel(QString text, QFont font, QColor ink)
        : m_text(std::move(text))
        , m_font(std::move(font))
        , m_ink(std::move(ink))
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(m_text);
    }
    QSize sizeHint() const override { return {QFontMetrics(m_font).horizontalAdvance(m_text), QFontMetrics(m_font).height()}; }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(m_font).height()}; }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(m_font);
        painter.setPen(m_ink);
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_ink;
};

/// Draws a rounded box of the elevated fill behind its children; with
/// `outlined`, an inside outline that eases out over 0.18 s from 1 point in
/// the border colour to 1.5 points in the accent while the owner says focused.
class FieldBox final : public QWidget
{
public:
    explicit FieldBox(design::DSRadiusRole role, bool outlined = false)
        : m_role(role)
    {
        if (!outlined)
            return;
        m_focus = new QVariantAnimation(this);
        m_focus->setDuration(180);
        m_focus->setEasingCurve(QEasingCurve::OutCubic);
        m_focus->setStartValue(0.0);
        m_focus->setEndValue(0.0);
        connect(m_focus, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    void setFocused(bool focused, bool reduceMotion)
    {
        if (m_focus)
            design::DSMotion::animateTo(*m_focus, focused ? 1.0 : 0.0, reduceMotion, this);
    }
    QVariantAnimation *focusAnimation() const { return m_focus; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DesignEnvironment env = DesignScope::environment(this);
        auto shape = design::DSRoundedRectangle(m_role).fill(env.paint(DSControlPaint::Elevated));
        if (m_focus) {
            const double focused = m_focus->currentValue().toDouble();
            shape = shape.strokeBorder(design::DSKit::blend(env.paint(DSControlPaint::Border),
                                                            env.accentColor(design::DSAccentRole::Mark), focused),
                                       1.0 + 0.5 * focused);
        }
        shape.draw(painter, QRectF(rect()), env.styleTokens());
    }

private:
    design::DSRadiusRole m_role;
    QVariantAnimation *m_focus = nullptr;
};

/// A symbol drawn in a colour, taking no clicks and hidden from accessibility.
class SymbolMark final : public QWidget
{
public:
    SymbolMark(QString symbol, double size, std::function<QColor(const DesignEnvironment &)> colour)
        : m_symbol(std::move(symbol))
        , m_size(size)
        , m_colour(std::move(colour))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(int(std::ceil(size)) + 2, int(std::ceil(size)) + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DesignEnvironment env = DesignScope::environment(this);
        const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
        design::DSSymbolCatalogue::paint(painter, box, m_symbol, m_colour(env));
    }

private:
    QString m_symbol;
    double m_size;
    std::function<QColor(const DesignEnvironment &)> m_colour;
};

/// The accent bar over the leading edge of the row whose note is in the
/// editor: 2 points wide, corners of radius 1, 4 points in from the card's top
/// and bottom. Covers its card and follows its size; takes no clicks.
class EditingMarker final : public QWidget
{
public:
    explicit EditingMarker(QWidget *card)
        : QWidget(card)
    {
        setObjectName(QStringLiteral("editingMarker"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        card->installEventFilter(this);
        setGeometry(card->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignScope::environment(this).accentColor(design::DSAccentRole::Mark));
        // The card draws inside the room it keeps for its hover lift.
        const QRectF card = QRectF(rect()).adjusted(design::DSHoverCard::liftRoomX, design::DSHoverCard::liftRoomY,
                                                    -design::DSHoverCard::liftRoomX, -design::DSHoverCard::liftRoomY);
        painter.drawRoundedRect(QRectF(card.left(), card.top() + 4, 2, std::max(card.height() - 8, 0.0)), 1, 1);
    }
};

/// The 3-point colour bar at a row's leading edge.
class ColourBar final : public QWidget
{
public:
    explicit ColourBar(std::optional<design::ThemeToken> token)
        : m_token(token)
    {
        setFixedWidth(3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_token)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignScope::environment(this).themeColor(*m_token));
        painter.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
    }

private:
    std::optional<design::ThemeToken> m_token;
};

/// The editor's placeholder, drawn over the empty text view without taking clicks.
class Placeholder final : public QWidget
{
public:
    explicit Placeholder(std::function<QString()> text)
        : m_text(std::move(text))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const DesignEnvironment env = DesignScope::environment(this);
        design::DSKit::drawText(painter, QRectF(11, 14, width() - 22, 18), design::DSKit::font(design::DSFont::body, env),
                                m_text(), muted(env), Qt::AlignTop | Qt::AlignLeft);
    }

private:
    std::function<QString()> m_text;
};

/// Drops every store error of a user action; the reload that follows shows what the store holds.
template<typename F>
void quietly(F &&action)
{
    try {
        action();
    } catch (const std::exception &) {
    }
}

} // namespace

NotesEntryView::NotesEntryView(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_store(inputs.store)
    , m_draftStore(inputs.draftStore)
    , m_onSaved(std::move(inputs.onSaved))
    , m_now(std::move(inputs.now))
    , m_textCheck(inputs.textCheck)
    , m_reducesMotion(std::move(inputs.reducesMotion))
{
    setAccessibleName(QStringLiteral("Notes"));
    // Row i of those first shown starts min(i, 8) × 40 ms after the first.
    m_entrance = new design::DSStaggeredEntrance([](int index) { return std::min(index, 8) * 0.04; }, this);
    buildFrame();
    design::DSShadow::apply(m_doneButton, doneShadow);
    m_draftSubscription = m_draftStore.observe([this] { draftChanged(); });
    if (m_textCheck) {
        m_findingsSubscription = m_textCheck->observe([this] { refreshFindings(); });
        // Switching checking off takes the underlines away at once.
        m_settingsSubscription = m_textCheck->settings().observe([this] { refreshFindings(); });
        m_editor->menuHook = [this](int characterIndex, QMenu &menu) { addFindingItems(characterIndex, menu); };
    }
    // The tab's hooks into the draft store: new notes go into the chosen
    // folder, every write reloads this list.
    m_draftStore.setActiveFolder(m_currentFolder);
    QPointer<NotesEntryView> self(this);
    m_draftStore.onNoteWritten = [self] {
        if (self)
            self->reload();
    };
    m_draftStore.onNoteInserted = [self](const Note &note) {
        if (self && self->m_onSaved)
            self->m_onSaved(note);
    };
    reload();
    draftChanged();
}

NotesEntryView::~NotesEntryView()
{
    disappear();
}

void NotesEntryView::disappear()
{
    if (std::exchange(m_gone, true))
        return;
    m_draftSubscription.reset();
    m_findingsSubscription.reset();
    m_settingsSubscription.reset();
    m_draftStore.onNoteWritten = nullptr;
    m_draftStore.onNoteInserted = nullptr;
    flushPendingChecklistLine();
    m_draftStore.flush();
}

void NotesEntryView::buildFrame()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(design::DSHoverCard::liftRoomX, 0, design::DSHoverCard::liftRoomX, 12);
    layout->setSpacing(0);

    // View choices: folder menu, archive and trash toggles.
    m_viewChoices = new QWidget;
    auto *choices = new QHBoxLayout(m_viewChoices);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(4);
    m_folderButton = new NotesSymbolButton(QStringLiteral("tray.2"), 12, QSize(24, 24), [this](const DesignEnvironment &env) {
        return m_currentFolder ? env.accentColor(design::DSAccentRole::Mark) : secondary(env);
    });
    connect(m_folderButton, &QAbstractButton::clicked, this, [this] {
        // Shown without a nested event loop; it deletes itself once closed.
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<NotesEntryView> self(this);
        const auto entry = [menu](const QString &title, const QString &icon, std::function<void()> action) {
            QAction *item = menu->addAction(menuText(title));
            if (!icon.isEmpty())
                item->setIconText(icon);
            QObject::connect(item, &QAction::triggered, menu, std::move(action));
            return item;
        };
        QAction *all = entry(QStringLiteral("All notes"), {}, [self] {
            if (self)
                self->chooseFolder(std::nullopt);
        });
        all->setCheckable(true);
        all->setChecked(!m_currentFolder);
        for (const NoteFolder &folder : m_folders) {
            QAction *item = entry(folder.name, {}, [self, id = folder.id] {
                if (self)
                    self->chooseFolder(id);
            });
            item->setCheckable(true);
            item->setChecked(m_currentFolder == folder.id);
        }
        menu->addSeparator();
        entry(QStringLiteral("New folder\u2026"), {}, [self] {
            if (self)
                self->showNewFolder();
        });
        if (const std::optional<QString> name = currentFolderName())
            entry(QStringLiteral("Delete folder \u201C") + *name + QStringLiteral("\u201D"), {}, [self] {
                if (self)
                    self->deleteCurrentFolder();
            });
        menu->popup(m_folderButton->mapToGlobal(QPoint(0, m_folderButton->height())));
    });
    m_archiveButton = new NotesSymbolButton(QStringLiteral("archivebox"), 12, QSize(24, 24), [this](const DesignEnvironment &env) {
        return m_showingArchive ? env.accentColor(design::DSAccentRole::Mark) : secondary(env);
    });
    connect(m_archiveButton, &QAbstractButton::clicked, this, [this] { toggleArchive(); });
    m_trashButton = new NotesSymbolButton(QStringLiteral("trash"), 12, QSize(24, 24), [this](const DesignEnvironment &env) {
        return m_showingTrash ? env.accentColor(design::DSAccentRole::Mark) : secondary(env);
    });
    connect(m_trashButton, &QAbstractButton::clicked, this, [this] { toggleTrash(); });
    choices->addWidget(m_folderButton);
    choices->addWidget(m_archiveButton);
    choices->addWidget(m_trashButton);
    layout->addWidget(new design::DSPageHeader(QStringLiteral("Notes"), m_viewChoices));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    layout->addLayout(body, 1);

    // Search row.
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    m_search = new design::DSTextField(QStringLiteral("Search notes"));
    m_search->lineEdit()->setAccessibleName(QStringLiteral("Search notes"));
    m_search->setLeading(new SymbolMark(QStringLiteral("magnifyingglass"), 11, muted));
    connect(m_search, &design::DSTextField::textEdited, this, [this](const QString &text) { setQuery(text); });
    m_clearSearch = new NotesSymbolButton(QStringLiteral("xmark.circle.fill"), 11, QSize(20, 28), muted);
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    connect(m_clearSearch, &QAbstractButton::clicked, this, [this] { setQuery(QString()); });
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clearSearch);
    body->addLayout(searchRow);

    // New-folder row.
    m_newFolderRow = new QWidget;
    auto *folderRow = new QHBoxLayout(m_newFolderRow);
    folderRow->setContentsMargins(0, 0, 0, 0);
    folderRow->setSpacing(6);
    m_newFolderField = new design::DSTextField(QStringLiteral("Folder name"), {}, false, [this] { addFolder(); });
    m_newFolderField->lineEdit()->setAccessibleName(QStringLiteral("New folder name"));
    const DesignEnvironment env = DesignScope::environment(this);
    const QFont small = design::DSKit::font(design::DSFont::text(10, design::DSWeight::regular), env).font;
    auto *add = new design::DSTextButton(design::DSTextButtonSize::Row, QStringLiteral("Add"), small,
                                         env.accentColor(design::DSAccentRole::Text));
    add->setAccessibleName(QStringLiteral("Create this folder"));
    connect(add, &QAbstractButton::clicked, this, [this] { addFolder(); });
    connect(m_newFolderField, &design::DSTextField::textEdited, add,
            [add](const QString &name) { add->setEnabled(NoteFolder::create(name, 0).has_value()); });
    add->setEnabled(false);
    auto *cancel = new design::DSTextButton(design::DSTextButtonSize::Row, QStringLiteral("Cancel"), small, muted(env));
    cancel->setAccessibleName(QStringLiteral("Cancel new folder"));
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        m_showingNewFolder = false;
        m_newFolderField->setText(QString());
        refreshChrome();
    });
    folderRow->addWidget(m_newFolderField, 1);
    folderRow->addWidget(add);
    folderRow->addWidget(cancel);
    body->addWidget(m_newFolderRow);

    // The note editor over its placeholder.
    auto *box = new FieldBox(design::DSRadiusRole::Md, true);
    box->setObjectName(QStringLiteral("noteEditorBox"));
    m_editorBox = box;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(6, 6, 6, 6);
    m_editor = new CheckedNoteTextView;
    m_editor->setAccessibleName(QStringLiteral("Note"));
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
        placeholder->setVisible(m_editor->toPlainText().isEmpty());
        if (m_editor->toPlainText() != m_draftStore.draft())
            m_draftStore.setDraft(m_editor->toPlainText());
    });
    body->addWidget(box);

    // Said while the draft store could not store what is typed (it keeps trying).
    m_saveProblem = plainLabel(QString(), design::DSFont::text(10, design::DSWeight::regular), DSControlPaint::Danger, this);
    m_saveProblem->setWordWrap(true);
    m_saveProblem->hide();
    body->addWidget(m_saveProblem);

    // The text check's findings, each with its fix; a long list scrolls in its box.
    m_findingsList = new FieldBox(design::DSRadiusRole::Sm);
    m_findingsList->setObjectName(QStringLiteral("textCheckFindings"));
    auto *findingsFrame = new QVBoxLayout(m_findingsList);
    findingsFrame->setContentsMargins(0, 0, 0, 0);
    m_findingsScroll = new QScrollArea;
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
    body->addWidget(m_findingsList);

    // Checklist editor.
    m_checklist = new QWidget;
    m_checklistLayout = new QVBoxLayout(m_checklist);
    m_checklistLayout->setContentsMargins(0, 0, 0, 0);
    m_checklistLayout->setSpacing(4);
    body->addWidget(m_checklist);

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
    body->addLayout(commit);

    // Section label and the list.
    m_sectionSlot = new QVBoxLayout;
    m_sectionSlot->setContentsMargins(0, 0, 0, 0);
    body->addLayout(m_sectionSlot);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The rows are placed by hand: only those in view exist (layoutRows()).
    m_list = new QWidget;
    m_rowSpacing = rowSpacing - 2 * design::DSHoverCard::liftRoomY;
    m_scroll->setWidget(m_list);
    m_list->setAutoFillBackground(false);
    m_list->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->setAutoFillBackground(false);
    new design::DSScrollEdgeFadeModifier(m_scroll, true);
    new design::DSScrollIndicator(m_scroll);
    m_scroll->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll notes"));
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutRows(); });
    {
        // Every row is as high as the highest: a note with a second line.
        Note probe;
        probe.text = QStringLiteral("Probe");
        probe.updatedAt = 0;
        probe.items.push_back(NoteItem{QUuid(), probe.text, false, 0});
        std::unique_ptr<QWidget> row(makeRow(probe));
        m_rowHeight = row->sizeHint().height();
    }
    // The list takes what is left, down to nothing, so the rows above keep their height.
    m_scroll->setMinimumHeight(0);
    body->addWidget(m_scroll, 1);
    setFocusProxy(m_editor);
}

// MARK: State

void NotesEntryView::setQuery(const QString &query)
{
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    reload();
}

void NotesEntryView::toggleArchive()
{
    m_showingArchive = !m_showingArchive;
    if (m_showingArchive)
        m_showingTrash = false;
    reload();
}

void NotesEntryView::toggleTrash()
{
    m_showingTrash = !m_showingTrash;
    if (m_showingTrash)
        m_showingArchive = false;
    reload();
}

void NotesEntryView::chooseFolder(const std::optional<QUuid> &folder)
{
    m_currentFolder = folder;
    m_draftStore.setActiveFolder(folder);
    reload();
}

std::optional<QString> NotesEntryView::currentFolderName() const
{
    if (!m_currentFolder)
        return std::nullopt;
    for (const NoteFolder &folder : m_folders)
        if (folder.id == *m_currentFolder)
            return folder.name;
    return std::nullopt;
}

QString NotesEntryView::sectionTitle() const
{
    if (m_draftStore.editingID())
        return QStringLiteral("Editing");
    if (m_showingTrash)
        return QStringLiteral("Trash");
    if (m_showingArchive)
        return QStringLiteral("Archive");
    return m_query.trimmed().isEmpty() ? QStringLiteral("Notes") : QStringLiteral("Results");
}

QString NotesEntryView::sectionIcon() const
{
    if (m_draftStore.editingID())
        return QStringLiteral("note.text");
    if (m_showingTrash)
        return QStringLiteral("trash");
    if (m_showingArchive)
        return QStringLiteral("archivebox");
    return QStringLiteral("note.text");
}

void NotesEntryView::showNewFolder(const QString &name)
{
    m_showingNewFolder = true;
    m_newFolderField->setText(name);
    refreshChrome();
    m_newFolderField->lineEdit()->setFocus(Qt::OtherFocusReason);
}

bool NotesEntryView::addFolder()
{
    NoteFolder folder;
    try {
        folder = m_store.createFolder(m_newFolderField->text(), m_now());
    } catch (const std::exception &) {
        return false;
    }
    m_showingNewFolder = false;
    m_newFolderField->setText(QString());
    chooseFolder(folder.id);
    return true;
}

void NotesEntryView::deleteCurrentFolder()
{
    if (!m_currentFolder)
        return;
    const QUuid folder = *m_currentFolder;
    quietly([&] { m_store.deleteFolder(folder); });
    chooseFolder(std::nullopt);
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

// MARK: Reload

void NotesEntryView::reload()
{
    try {
        m_folders = m_store.folders();
    } catch (const std::exception &) {
        m_folders.clear();
    }
    if (m_currentFolder && !currentFolderName()) {
        m_currentFolder.reset();
        m_draftStore.setActiveFolder(std::nullopt);
    }
    std::vector<NotesStore::ListedNote> listed;
    try {
        if (m_showingTrash) {
            listed = m_store.listTrash(m_now(), NotesStore::trashRetention);
        } else if (m_showingArchive) {
            listed = m_store.listArchived();
        } else if (!m_query.isEmpty()) {
            listed = m_store.listSearch(m_query);
            if (m_currentFolder)
                std::erase_if(listed, [this](const NotesStore::ListedNote &note) { return note.folderID != m_currentFolder; });
        } else {
            listed = m_store.listAll(m_currentFolder);
        }
    } catch (const std::exception &) {
        listed.clear();
    }
    m_listed = std::move(listed);
    m_notes.clear();
    refreshChrome();
    rebuildList();
}

void NotesEntryView::draftChanged()
{
    m_editor->showText(m_draftStore.draft());
    m_editor->setAccessibleName(m_draftStore.editingID() ? QStringLiteral("Note being edited") : QStringLiteral("Note"));
    m_editor->setAccessibleDescription(m_draftStore.editingID()
                                           ? QStringLiteral("Correct this note \u2014 changes save themselves")
                                           : QStringLiteral("Write a note \u2014 it saves itself"));
    const bool list = m_draftStore.isChecklist();
    m_editorBox->setFixedHeight(list ? 52 : 84);
    m_editorBox->findChild<QWidget *>(QStringLiteral("placeholder"))->setGeometry(m_editorBox->rect());
    m_listToggle->setSymbol(list ? QStringLiteral("text.alignleft") : QStringLiteral("checklist"));
    m_listToggle->setAccessibleName(list ? QStringLiteral("Turn this list back into text")
                                         : QStringLiteral("Turn this note into a list"));
    const std::optional<QString> &problem = m_draftStore.saveProblem();
    m_saveProblem->setText(problem.value_or(QString()));
    m_saveProblem->setAccessibleName(problem.value_or(QString()));
    m_saveProblem->setVisible(problem.has_value());
    rebuildChecklist();
    refreshChrome();
    // The row of the note being edited looks different.
    rebuildList();
    if (m_textCheck && m_checkedDraft != m_draftStore.draft()) {
        m_checkedDraft = m_draftStore.draft();
        m_textCheck->textDidChange(m_draftStore.draft());
    }
    refreshFindings();
}

void NotesEntryView::refreshFindings()
{
    using textcheck::TextFinding;
    const std::vector<TextFinding> findings =
        m_textCheck && m_textCheck->settings().isEnabled() ? m_textCheck->findings() : std::vector<TextFinding>{};
    std::vector<CheckedNoteTextView::Span> spans;
    for (const textcheck::TextSpan &span : textcheck::TextCheckUnderlineRanges::ranges(findings, m_editor->toPlainText()))
        spans.push_back({static_cast<int>(span.location), static_cast<int>(span.length)});
    m_editor->setUnderlinedSpans(spans);

    while (QLayoutItem *item = m_findingsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once: until it is deleted it would still be drawn under the new rows.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const DesignEnvironment env = DesignScope::environment(this);
    const QFont messageFont = design::DSKit::font(design::DSFont::text(10, design::DSWeight::regular), env).font;
    for (const TextFinding &finding : findings) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new ElidedLabel(finding.message, messageFont, muted(env)), 1);
        line->addSpacing(6);
        if (finding.replacement) {
            auto *replace = new design::DSPressableButton(
                [](QPainter &painter, const QRectF &rect, const DesignEnvironment &env) {
                    design::DSKit::drawText(painter, rect,
                                            design::DSKit::font(design::DSFont::text(10, design::DSWeight::medium), env),
                                            QStringLiteral("Replace"), env.accentColor(design::DSAccentRole::Text),
                                            Qt::AlignCenter);
                },
                QSize(48, 16));
            replace->setAccessibleName(QStringLiteral("Replace: ") + finding.message);
            connect(replace, &QAbstractButton::clicked, this, [this, finding] { applyFinding(finding); });
            line->addWidget(replace);
        }
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_findingsLayout->addWidget(row);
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

void NotesEntryView::addFindingItems(int characterIndex, QMenu &menu)
{
    if (!m_textCheck || !m_textCheck->settings().isEnabled())
        return;
    const textcheck::TextCheckMenuPlan plan =
        textcheck::TextCheckMenuPlan::plan(characterIndex, m_textCheck->findings(), m_editor->toPlainText());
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

void NotesEntryView::refreshChrome()
{
    m_newFolderRow->setVisible(m_showingNewFolder);
    m_clearSearch->setVisible(!m_query.isEmpty());
    const std::optional<QString> folderName = currentFolderName();
    m_folderButton->setSymbol(m_currentFolder ? QStringLiteral("folder.fill") : QStringLiteral("tray.2"));
    m_folderButton->setText(folderName.value_or(QString()));
    m_folderButton->setAccessibleName(folderName ? QStringLiteral("Folder: ") + *folderName + QStringLiteral(". Choose a folder")
                                                 : QStringLiteral("All notes. Choose a folder"));
    m_archiveButton->setSymbol(m_showingArchive ? QStringLiteral("tray.full") : QStringLiteral("archivebox"));
    m_archiveButton->setAccessibleName(m_showingArchive ? QStringLiteral("Show notes") : QStringLiteral("Show archive"));
    m_trashButton->setSymbol(m_showingTrash ? QStringLiteral("trash.fill") : QStringLiteral("trash"));
    m_trashButton->setAccessibleName(m_showingTrash ? QStringLiteral("Show notes") : QStringLiteral("Show trash"));
    m_viewChoices->adjustSize();
    m_folderButton->update();
    m_archiveButton->update();
    m_trashButton->update();

    const QString section = sectionTitle() + QLatin1Char('|') + sectionIcon();
    if (section != m_shownSection) {
        m_shownSection = section;
        if (m_sectionLabel) {
            m_sectionLabel->hide();
            m_sectionLabel->deleteLater();
        }
        m_sectionLabel = new design::DSSectionLabel(sectionTitle(), sectionIcon(), muted);
        m_sectionSlot->addWidget(m_sectionLabel);
    }
}

void NotesEntryView::rebuildChecklist()
{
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

// MARK: The list

QString NotesEntryView::emptyIcon(const QString &query, bool showingTrash, bool showingArchive)
{
    if (!query.trimmed().isEmpty())
        return QStringLiteral("magnifyingglass");
    if (showingTrash)
        return QStringLiteral("trash");
    if (showingArchive)
        return QStringLiteral("archivebox");
    return QStringLiteral("tray");
}

QString NotesEntryView::emptyMessage(const QString &query, bool showingTrash, bool showingArchive)
{
    if (!query.trimmed().isEmpty())
        return QStringLiteral("Nothing matches \u201C") + query + QStringLiteral("\u201D");
    if (showingTrash)
        return QStringLiteral("Trash is empty");
    if (showingArchive)
        return QStringLiteral("Nothing archived");
    return QStringLiteral("No notes yet");
}

std::optional<QString> NotesEntryView::rowMeta(const Note &note)
{
    QStringList parts;
    if (note.isChecklist())
        parts.append(QStringLiteral("%1 of %2").arg(note.checkedCount()).arg(note.items.size()));
    if (note.updatedAt)
        parts.append(QStringLiteral("edited"));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString NotesEntryView::menuText(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void NotesEntryView::rebuildList()
{
    // Rows change from inside their own click handlers (pin, menu): they go later.
    const auto drop = [](QWidget *widget) {
        widget->hide();
        widget->deleteLater();
    };
    for (const auto &[index, row] : m_rows)
        drop(row);
    m_rows.clear();
    if (m_emptyState) {
        drop(m_emptyState);
        m_emptyState = nullptr;
    }
    if (m_listed.empty()) {
        m_emptyState = new QWidget(m_list);
        auto *row = new QHBoxLayout(m_emptyState);
        row->setContentsMargins(0, 6, 0, 0);
        row->setSpacing(6);
        auto *icon = new NotesSymbolButton(emptyIcon(m_query, m_showingTrash, m_showingArchive), 12, QSize(16, 16), muted);
        icon->setEnabled(false);
        row->addWidget(icon);
        row->addWidget(plainLabel(emptyMessage(m_query, m_showingTrash, m_showingArchive), design::DSFont::body,
                                  DSControlPaint::TextMuted, this),
                       1);
        m_emptyState->setGeometry(0, 0, m_list->width(), m_emptyState->sizeHint().height());
        m_emptyState->show();
        m_list->setMinimumHeight(m_emptyState->height());
        return;
    }
    m_list->setMinimumHeight(listHeight());
    layoutRows();
}

int NotesEntryView::listHeight() const
{
    return int(m_listed.size()) * rowPitch() - m_rowSpacing + int(design::DSScrollEdgeFadeModifier::endAir);
}

bool NotesEntryView::readNotes(std::size_t count)
{
    count = std::min(count, m_listed.size());
    if (m_notes.size() >= count)
        return true;
    // A screenful or more at a time, so scrolling reads now and then.
    constexpr std::size_t notesPerRead = 32;
    const std::size_t end = std::min(m_listed.size(), std::max(count, m_notes.size() + notesPerRead));
    std::vector<qint64> rows;
    rows.reserve(end - m_notes.size());
    for (std::size_t i = m_notes.size(); i < end; ++i)
        rows.push_back(m_listed[i].row);
    std::vector<Note> read;
    try {
        read = m_store.notesAt(rows);
    } catch (const std::exception &) {
    }
    if (read.size() != rows.size())
        return false;
    m_notes.insert(m_notes.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return true;
}

void NotesEntryView::layoutRows()
{
    if (m_listed.empty())
        return;
    const int pitch = rowPitch();
    const int top = m_scroll->verticalScrollBar()->value();
    // Before the list is first laid out its height is unknown: a screenful of the panel.
    const int height = m_scroll->viewport()->height() > 1 ? m_scroll->viewport()->height() : 600;
    constexpr int rowsAround = 2;
    const std::size_t first = std::size_t(std::max(0, top / pitch - rowsAround));
    std::size_t end = std::min(m_listed.size(), std::size_t((top + height) / pitch + 1 + rowsAround));
    if (!readNotes(end)) {
        if (!m_reloading) {
            // A note of the list went since it was listed: list again.
            m_reloading = true;
            reload();
            m_reloading = false;
            return;
        }
        // Short again right after listing anew (the store fails): the list ends with what was read.
        m_listed.resize(m_notes.size());
        if (m_listed.empty()) {
            rebuildList();
            return;
        }
        m_list->setMinimumHeight(listHeight());
        end = std::min(end, m_listed.size());
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->first >= first && it->first < end) {
            ++it;
            continue;
        }
        it->second->hide();
        it->second->deleteLater();
        it = m_rows.erase(it);
    }
    for (std::size_t index = first; index < end; ++index) {
        if (m_rows.contains(index))
            continue;
        // The card keeps its own shadow effect; the entrance draws through the slot around it.
        auto *row = new QWidget(m_list);
        auto *slot = new QVBoxLayout(row);
        slot->setContentsMargins(0, 0, 0, 0);
        slot->addWidget(makeRow(m_notes[index]));
        row->setGeometry(0, int(index) * pitch, m_list->width(), m_rowHeight);
        if (m_entrance->isRunning())
            m_entrance->join(row, int(index));
        row->show();
        m_rows.emplace(index, row);
    }
}

void NotesEntryView::scrollToNote(std::size_t index)
{
    if (index >= m_listed.size())
        return;
    m_scroll->ensureVisible(0, int(index) * rowPitch() + m_rowHeight / 2, 0, m_rowHeight);
    layoutRows();
}

QWidget *NotesEntryView::makeRow(const Note &note)
{
    const bool editing = m_draftStore.editingID() == note.id;
    const bool trash = m_showingTrash;
    auto *card = new design::DSHoverCard;
    card->setAccessibleName(trash ? note.displayTitle() + QStringLiteral(", in trash")
                                  : QStringLiteral("Edit note: ") + note.displayTitle());
    card->setProperty("noteID", note.id);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    card->contentLayout()->addLayout(row);
    row->addWidget(new ColourBar(colourToken(note.colour)));
    std::optional<design::ThemeToken> tint = colourToken(note.colour);
    design::DSTint tileTint = tint ? design::DSTint::theme(*tint)
                                   : editing ? design::DSTint{} : design::DSTint::theme(design::ThemeToken::Info);
    row->addWidget(new design::DSIconTile(note.isChecklist() ? QStringLiteral("checklist") : QStringLiteral("note.text"),
                                          tileTint, 34, true));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel *title = plainLabel(note.displayTitle(), design::DSFont::bodyContent, DSControlPaint::Text, this);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    if (const std::optional<QString> meta = rowMeta(note))
        texts->addWidget(plainLabel(*meta, design::DSFont::text(10, design::DSWeight::regular), DSControlPaint::TextMuted, this));
    row->addLayout(texts, 1);

    QPointer<NotesEntryView> self(this);
    const Note copy = note;
    if (!trash) {
        auto *pin = new NotesSymbolButton(note.isPinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"), 11, QSize(16, 16),
                                          [this, copy, editing](const DesignEnvironment &env) {
                                              if (copy.isPinned)
                                                  return env.accentColor(design::DSAccentRole::Mark);
                                              if (editing || m_hoveredNote == copy.id)
                                                  return secondary(env);
                                              return QColor(Qt::transparent);
                                          });
        pin->plated = true;
        pin->setAccessibleName((note.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin")) + QStringLiteral(" note: ")
                               + note.displayTitle());
        connect(pin, &QAbstractButton::clicked, this, [self, copy] {
            if (self)
                self->togglePin(copy);
        });
        row->addWidget(pin);
    }
    auto *more = new NotesSymbolButton(QStringLiteral("ellipsis"), 11, QSize(16, 16),
                                       [this, card, editing](const DesignEnvironment &env) {
                                           return editing || card->isHovering() ? secondary(env) : QColor(Qt::transparent);
                                       });
    more->plated = true;
    more->setAccessibleName(QStringLiteral("More actions for note: ") + note.displayTitle());
    connect(more, &QAbstractButton::clicked, this, [self, copy, more, trash] {
        if (!self)
            return;
        // Shown without a nested event loop; it deletes itself once closed.
        auto *menu = new QMenu(self);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (trash) {
            QObject::connect(menu->addAction(QStringLiteral("Restore")), &QAction::triggered, self, [self, copy] {
                self->restoreFromTrash(copy);
            });
            menu->addSeparator();
            QObject::connect(menu->addAction(QStringLiteral("Delete Forever")), &QAction::triggered, self,
                             [self, copy] { self->deleteForever(copy); });
        } else {
            QMenu *colours = menu->addMenu(QStringLiteral("Colour"));
            QObject::connect(colours->addAction(QStringLiteral("None")), &QAction::triggered, self,
                             [self, copy] { self->setColour(copy, std::nullopt); });
            for (const NoteColour colour : core::allCases<NoteColour>())
                QObject::connect(colours->addAction(spokenName(colour)), &QAction::triggered, self,
                                 [self, copy, colour] { self->setColour(copy, colour); });
            QMenu *folders = menu->addMenu(QStringLiteral("Folder"));
            QAction *none = folders->addAction(QStringLiteral("No folder"));
            none->setCheckable(true);
            none->setChecked(!copy.folderID);
            QObject::connect(none, &QAction::triggered, self, [self, copy] { self->setFolder(copy, std::nullopt); });
            for (const NoteFolder &folder : self->m_folders) {
                QAction *entry = folders->addAction(menuText(folder.name));
                entry->setCheckable(true);
                entry->setChecked(copy.folderID == folder.id);
                QObject::connect(entry, &QAction::triggered, self, [self, copy, id = folder.id] { self->setFolder(copy, id); });
            }
            QObject::connect(menu->addAction(copy.isArchived() ? QStringLiteral("Restore") : QStringLiteral("Archive")),
                             &QAction::triggered, self, [self, copy] { self->toggleArchived(copy); });
            menu->addSeparator();
            QObject::connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, self,
                             [self, copy] { self->trashNote(copy); });
        }
        menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    row->addWidget(more);
    connect(card, &design::DSHoverCard::clicked, this, [self, copy] {
        if (self)
            self->openNote(copy);
    });
    card->installEventFilter(this);
    if (editing)
        new EditingMarker(card);
    return card;
}

bool NotesEntryView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_scroll) {
        if (watched == m_list) {
            for (const auto &[index, row] : m_rows)
                row->resize(m_list->width(), m_rowHeight);
            if (m_emptyState)
                m_emptyState->resize(m_list->width(), m_emptyState->height());
        } else if (watched == m_scroll->viewport()) {
            layoutRows();
        }
    }
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        static_cast<FieldBox *>(m_editorBox)->setFocused(event->type() == QEvent::FocusIn, reducesMotion());
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        const QVariant id = watched->property("noteID");
        if (id.isValid()) {
            if (event->type() == QEvent::Enter)
                m_hoveredNote = id.toUuid();
            else if (m_hoveredNote == id.toUuid())
                m_hoveredNote.reset();
            for (QWidget *child : static_cast<QWidget *>(watched)->findChildren<QWidget *>())
                child->update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// MARK: Row actions

void NotesEntryView::openNote(Note note)
{
    if (m_showingTrash)
        return;
    flushPendingChecklistLine();
    m_draftStore.beginEditing(note);
    focusEditor();
}

void NotesEntryView::togglePin(Note note)
{
    quietly([&] { m_store.setPinned(note.id, !note.isPinned); });
    reload();
}

void NotesEntryView::setColour(Note note, const std::optional<NoteColour> &colour)
{
    quietly([&] { m_store.setColour(note.id, colour); });
    reload();
}

void NotesEntryView::setFolder(Note note, const std::optional<QUuid> &folder)
{
    quietly([&] { m_store.setFolder(note.id, folder); });
    reload();
}

void NotesEntryView::toggleArchived(Note note)
{
    // What was typed into the note is written before it leaves the editor.
    m_draftStore.noteWasDeleted(note.id);
    quietly([&] { m_store.setArchived(note.id, !note.isArchived(), m_now()); });
    reload();
}

void NotesEntryView::trashNote(Note note)
{
    m_draftStore.noteWasDeleted(note.id);
    quietly([&] { m_store.deleteNote(note.id, m_now()); });
    reload();
}

void NotesEntryView::restoreFromTrash(Note note)
{
    quietly([&] { m_store.restore(note.id); });
    reload();
}

void NotesEntryView::deleteForever(Note note)
{
    quietly([&] { m_store.deleteForever(note.id); });
    reload();
}

// MARK: Focus

void NotesEntryView::focusSearch()
{
    m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void NotesEntryView::focusEditor()
{
    m_editor->setFocus(Qt::OtherFocusReason);
}

bool NotesEntryView::reducesMotion() const
{
    return m_reducesMotion && m_reducesMotion();
}

QVariantAnimation *NotesEntryView::editorFocusAnimation() const
{
    return static_cast<FieldBox *>(m_editorBox)->focusAnimation();
}

bool NotesEntryView::event(QEvent *event)
{
    if (design::DSKit::isEnvironmentChange(event) && m_doneButton)
        design::DSShadow::apply(m_doneButton, doneShadow);
    return QWidget::event(event);
}

void NotesEntryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(m_appeared, true))
        return;
    // The rows on screen now fade and rise in, one after another.
    std::vector<QWidget *> rows;
    for (const auto &[index, row] : m_rows) {
        rows.resize(std::max(rows.size(), index + 1), nullptr);
        rows[index] = row;
    }
    m_entrance->start(rows, reducesMotion());
    focusEditor();
    // The window may take the keyboard only after it is shown.
    QTimer::singleShot(0, this, [this] { focusEditor(); });
}

} // namespace ferrick::notes
