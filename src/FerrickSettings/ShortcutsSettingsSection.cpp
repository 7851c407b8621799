/*
 * Shows the editable shortcuts as recorders and the remaining catalogue entries as read-only rows.
 * The constructor makes the recorder views once, builds the rows, then observes the catalogue;
 * each change runs rebuildFixedRows, which plans the row keys, hands them to the keyed rows and
 * refreshes the fixed rows' texts. A pick takes another path: followingPicks wraps the owner's
 * callback so that refreshRecorders afterwards reloads the specs. The specs and their views are
 * parallel lists, matched by index, and must stay the same length and order.
 */
#include "FerrickSettings/ShortcutsSettingsSection.h"

#include "FerrickSettings/HotkeyRecorderView.h"
#include "FerrickSettings/SettingsLabel.h"

#include "FerrickCore/ShortcutCatalog.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ferrick::settings {

namespace {

/// The keys of a fixed shortcut, in the recorder chip's frame on the raised colour.
class KeysPlate final : public QWidget
{
public:
    explicit KeysPlate(QString keys)
        : m_keys(std::move(keys))
    {
    }
    void setKeys(const QString &keys)
    {
        if (keys == m_keys)
            return;
        m_keys = keys;
        // The size hint depends on the keys, so the layout has to ask for it again. The separate
        // update repaints the plate even when its size turns out unchanged.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const auto font = design::DSKit::font(design::DSFont::mono(11, design::DSWeight::regular),
                                              design::DesignScope::environment(this));
        // The 16 is the 8-point inset paintEvent leaves on each side; change both together. A text
        // 60 wide gives 76 and is raised to the minimum of 96, while one 100.3 wide gives 116.3
        // and is rounded up to 117 so the keys still fit.
        const double width = design::DSKit::textSize(font, m_keys).width() + 16;
        return {int(std::ceil(std::max(96.0, width))), 24};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        design::DSRoundedRectangle(design::DSRadiusRole::Sm)
            .fill(env.paint(design::DSControlPaint::Elevated))
            .draw(painter, QRectF(rect()), env.styleTokens());
        design::DSKit::drawText(painter, QRectF(rect()).adjusted(8, 0, -8, 0),
                                design::DSKit::font(design::DSFont::mono(11, design::DSWeight::regular), env), m_keys,
                                design::DSInk::color(design::DSInkRole::Text, env), Qt::AlignCenter);
    }

private:
    QString m_keys;
};

} // namespace

// Recorders a and b with catalogue entries b and c give recorder a, recorder b, fixed c. A
// recorder gets its row even when the catalogue does not list it.
std::vector<ShortcutsSettingsSection::RowPlan> ShortcutsSettingsSection::plan(const QStringList &recorderIDs,
                                                                              const QList<core::ShortcutEntry> &entries)
{
    std::vector<RowPlan> rows;
    for (const QString &id : recorderIDs)
        rows.push_back({RowPlan::Kind::Recorder, id});
    for (const core::ShortcutEntry &entry : entries) {
        if (!recorderIDs.contains(entry.id))
            rows.push_back({RowPlan::Kind::Fixed, entry.id});
    }
    return rows;
}

QString ShortcutsSettingsSection::fixedCaption(const core::ShortcutEntry &entry)
{
    return entry.configuredIn ? QStringLiteral("Change it in ") + *entry.configuredIn
                              : QStringLiteral("Fixed in this build");
}

QString ShortcutsSettingsSection::fixedSpokenLabel(const core::ShortcutEntry &entry)
{
    return entry.action + QStringLiteral(". Press ") + entry.spokenKeys() + QStringLiteral(". ") + fixedCaption(entry);
}

ShortcutsSettingsSection::ShortcutsSettingsSection(std::vector<ShortcutRecorderSetup> recorders,
                                                   core::ShortcutCatalog *catalog, HotkeyRecorderServices services,
                                                   std::function<std::vector<ShortcutRecorderSetup>()> currentRecorders,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_recorders(std::move(recorders))
    , m_catalog(catalog)
    , m_services(services)
    , m_currentRecorders(std::move(currentRecorders))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    if (m_catalog)
        m_layout->addWidget(new SettingsLabel(catalogCaption, design::DSFont::text(11, design::DSWeight::regular),
                                              design::DSInkRole::Secondary));
    // The recorders stay for the page's life, so one that listens keeps listening
    // while the catalogue changes; only the fixed rows follow it.
    for (ShortcutRecorderSetup &spec : m_recorders) {
        // The wrapped spec is kept in the list and also given to the view, so both carry the
        // callback that refreshes the page.
        spec = followingPicks(std::move(spec));
        auto *view = new HotkeyRecorderView(spec, m_services, HotkeyRecorderView::Style::Row, spec.action);
        m_recorderViews.push_back(view);
    }
    // Must come after the loop, because the row factory hands out the views made there. The
    // observer's list argument is ignored below, since each rebuild reads the catalogue itself.
    rebuildFixedRows();
    if (m_catalog)
        m_catalogSubscription =
            m_catalog->observeEntries([this](const QList<core::ShortcutEntry> &) { rebuildFixedRows(); });
}

// Defined here, where DSKeyedRows is a complete type, as the unique_ptr needs in order to delete
// it.
ShortcutsSettingsSection::~ShortcutsSettingsSection() = default;

QStringList ShortcutsSettingsSection::rowLabels() const
{
    QStringList labels;
    for (const auto &[label, row] : m_rows)
        labels.append(label);
    return labels;
}

ShortcutRecorderSetup ShortcutsSettingsSection::followingPicks(ShortcutRecorderSetup spec)
{
    // Without a source of current specs the owner's callback stays unwrapped. So refreshRecorders,
    // which calls that source without testing it, is not reached when it is empty.
    if (!m_currentRecorders)
        return spec;
    spec.onPick = [page = QPointer<ShortcutsSettingsSection>(this),
                   pick = std::move(spec.onPick)](const core::HotkeyCombination &combination) {
        // The owner goes first, so that the specs read by the refresh already include the new
        // combination.
        if (pick)
            pick(combination);
        if (page)
            page->refreshRecorders();
    };
    return spec;
}

void ShortcutsSettingsSection::refreshRecorders()
{
    const std::vector<ShortcutRecorderSetup> current = m_currentRecorders();
    for (std::size_t index = 0; index < m_recorders.size(); ++index) {
        // Matched by id, not position, because the current list may be shorter or ordered
        // differently. A spec whose id has no recorder on this page is ignored.
        const auto fresh = std::find_if(current.begin(), current.end(), [&](const ShortcutRecorderSetup &spec) {
            return spec.id == m_recorders[index].id;
        });
        // A recorder whose owner offers none now (its module was switched
        // off meanwhile) keeps what it has until the page is drawn again.
        if (fresh == current.end())
            continue;
        // The fresh spec carries the owner's plain callback, so it is wrapped again; otherwise the
        // next pick would no longer refresh the page. Wrapping the fresh one, not the stored one,
        // also keeps wrappers from nesting.
        m_recorders[index] = followingPicks(*fresh);
        m_recorderViews[index]->model().setSetup(m_recorders[index]);
    }
}

void ShortcutsSettingsSection::rebuildFixedRows()
{
    // Keyed by plan: the recorders are the same widgets for the page's life,
    // and a fixed row is made or removed only when its entry comes or goes, so
    // a stored shortcut (which changes the catalogue) moves nothing.
    if (!m_group) {
        auto *group = new design::DSSettingsGroup(this);
        m_group = group;
        m_layout->addWidget(group);
        // Makes or finds the widget for a key. A recorder key returns the existing view; a fixed
        // key gets a blank row, since the texts are filled in after setKeys for new and kept rows
        // alike.
        m_keyedRows = std::make_unique<design::DSKeyedRows>(group, [this](const QString &key) -> QWidget * {
            if (key.startsWith(recorderKeyPrefix)) {
                const QString id = key.mid(recorderKeyPrefix.size());
                for (std::size_t index = 0; index < m_recorders.size(); ++index)
                    if (m_recorders[index].id == id)
                        return m_recorderViews[index];
            }
            auto *fixed = new design::DSSettingsRow(QString(), {}, new KeysPlate(QString()));
            design::DSKit::combineAccessibleChildren(fixed, QAccessible::StaticText);
            return fixed;
        });
    }
    QStringList ids;
    for (const ShortcutRecorderSetup &spec : m_recorders)
        ids.append(spec.id);
    const QList<core::ShortcutEntry> entries = m_catalog ? m_catalog->entries() : QList<core::ShortcutEntry>();
    QStringList keys;
    std::vector<std::pair<QString, QString>> labels;
    for (const RowPlan &row : plan(ids, entries)) {
        if (row.kind == RowPlan::Kind::Recorder) {
            keys << recorderKeyPrefix + row.id;
            // The ids were collected from the recorders in order, so the position of an id is also
            // the index of its spec.
            labels.emplace_back(keys.last(), m_recorders[std::size_t(ids.indexOf(row.id))].action);
            continue;
        }
        if (std::none_of(entries.begin(), entries.end(), [&](const core::ShortcutEntry &e) { return e.id == row.id; }))
            continue;
        keys << fixedKeyPrefix + row.id;
        labels.emplace_back(keys.last(), QString());
    }
    // Comes before the row lookups below, so that a newly listed key has its widget by then.
    m_keyedRows->setKeys(keys);
    m_rows.clear();
    for (const auto &[key, label] : labels) {
        QWidget *widget = m_keyedRows->row(key);
        if (key.startsWith(recorderKeyPrefix)) {
            m_rows.emplace_back(label, widget);
            continue;
        }
        // The prefix keeps a recorder and a fixed row with the same id apart as keys. Cutting it
        // off turns "fixed:notes.open" back into "notes.open". The search below always finds its
        // entry, because a fixed key was added only for an id present in this same local list.
        const QString id = key.mid(fixedKeyPrefix.size());
        const core::ShortcutEntry &entry =
            *std::find_if(entries.begin(), entries.end(), [&](const core::ShortcutEntry &e) { return e.id == id; });
        // Both casts depend on the factory above, which gives a fixed key a DSSettingsRow with a
        // KeysPlate as its control. Changing either type there means changing it here.
        auto *fixed = static_cast<design::DSSettingsRow *>(widget);
        fixed->setLabel(entry.action);
        fixed->setCaption(fixedCaption(entry));
        static_cast<KeysPlate *>(fixed->control())->setKeys(entry.keys);
        // Setting an accessible name can announce a change to assistive technology, so rows whose
        // spoken text is the same are left alone.
        if (fixed->accessibleName() != fixedSpokenLabel(entry))
            fixed->setAccessibleName(fixedSpokenLabel(entry));
        m_rows.emplace_back(entry.action, fixed);
    }
}

} // namespace ferrick::settings
