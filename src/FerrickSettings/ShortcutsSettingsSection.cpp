#include "FerrickSettings/ShortcutsSettingsSection.h"

#include "FerrickSettings/HotkeyRecorderView.h"
#include "FerrickSettings/SettingsLabel.h"

#include "FerrickCore/ShortcutCatalog.h"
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
    QSize sizeHint() const override
    {
        const auto font = design::DSKit::font(design::DSFont::mono(11, design::DSWeight::regular),
                                              design::DesignScope::environment(this));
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
        spec = followingPicks(std::move(spec));
        auto *view = new HotkeyRecorderView(spec, m_services, HotkeyRecorderView::Style::Row, spec.action);
        m_recorderViews.push_back(view);
    }
    rebuildFixedRows();
    if (m_catalog)
        m_catalogSubscription =
            m_catalog->observeEntries([this](const QList<core::ShortcutEntry> &) { rebuildFixedRows(); });
}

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
    if (!m_currentRecorders)
        return spec;
    spec.onPick = [page = QPointer<ShortcutsSettingsSection>(this),
                   pick = std::move(spec.onPick)](const core::HotkeyCombination &combination) {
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
        const auto fresh = std::find_if(current.begin(), current.end(), [&](const ShortcutRecorderSetup &spec) {
            return spec.id == m_recorders[index].id;
        });
        // A recorder whose owner offers none now (its module was switched
        // off meanwhile) keeps what it has until the page is drawn again.
        if (fresh == current.end())
            continue;
        m_recorders[index] = followingPicks(*fresh);
        m_recorderViews[index]->model().setSetup(m_recorders[index]);
    }
}

void ShortcutsSettingsSection::rebuildFixedRows()
{
    for (HotkeyRecorderView *view : m_recorderViews)
        view->setParent(this);
    delete m_group;
    m_rows.clear();
    auto *group = new design::DSSettingsGroup(this);
    m_group = group;
    QStringList ids;
    for (const ShortcutRecorderSetup &spec : m_recorders)
        ids.append(spec.id);
    const QList<core::ShortcutEntry> entries = m_catalog ? m_catalog->entries() : QList<core::ShortcutEntry>();
    for (const RowPlan &row : plan(ids, entries)) {
        if (row.kind == RowPlan::Kind::Recorder) {
            const auto index = ids.indexOf(row.id);
            HotkeyRecorderView *view = m_recorderViews[std::size_t(index)];
            group->addRow(view);
            view->show();
            m_rows.emplace_back(m_recorders[std::size_t(index)].action, view);
            continue;
        }
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const core::ShortcutEntry &e) { return e.id == row.id; });
        if (entry == entries.end())
            continue;
        design::DSSettingsRow::Options options;
        options.caption = fixedCaption(*entry);
        auto *fixed = new design::DSSettingsRow(entry->action, options, new KeysPlate(entry->keys));
        fixed->setAccessibleName(fixedSpokenLabel(*entry));
        design::DSKit::combineAccessibleChildren(fixed, QAccessible::StaticText);
        group->addRow(fixed);
        m_rows.emplace_back(entry->action, fixed);
    }
    m_layout->addWidget(group);
}

} // namespace ferrick::settings
