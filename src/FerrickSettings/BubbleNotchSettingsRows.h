#pragma once

#include <QWidget>

#include <memory>
#include <vector>

class QVBoxLayout;

namespace ferrick::hub {
class BubbleFormSettings;
class BubbleStripSettings;
enum class StripModule;
} // namespace ferrick::hub
namespace ferrick::design {
class DSKeyedRows;
class DSSegmented;
class DSSettingsToggleRow;
} // namespace ferrick::design

namespace ferrick::settings {

/// The bubble's form and strip settings the General page binds, and whether
/// this run shows the hub as the bubble (the rows are shown only then).
struct BubbleNotchControls {
    hub::BubbleFormSettings *form = nullptr;
    hub::BubbleStripSettings *strip = nullptr;
    bool bubbleInUse = false;
};

/// The bubble rows of the General page: "Bubble shape" always; "Notch strip"
/// while the form is the side notch; one "Strip: …" switch per module while
/// the strip shows the pinned modules. Read afresh from the settings at every
/// update, which changes the rows in place (keyed by title); every control
/// writes through them at once. Main thread only.
class BubbleNotchSettingsRows final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString shapeTitle = QStringLiteral("Bubble shape");
    static inline const QString stripTitle = QStringLiteral("Notch strip");

    /// The module's name in its switch's title ("Strip: " + name).
    static QString moduleName(hub::StripModule module);

    explicit BubbleNotchSettingsRows(BubbleNotchControls controls, QWidget *parent = nullptr);
    ~BubbleNotchSettingsRows() override;

    QStringList rowTitles() const;
    QWidget *row(const QString &title) const;
    design::DSSegmented *shapeControl() const { return m_shape; }
    design::DSSegmented *stripControl() const { return m_strip; }

    void rebuild();

private:
    void scheduleRebuild();
    QWidget *makeRow(const QString &title);

    BubbleNotchControls m_controls;
    design::DSSegmented *m_shape = nullptr;
    design::DSSegmented *m_strip = nullptr;
    std::unique_ptr<design::DSKeyedRows> m_rows;
    bool m_rebuildPending = false;
};

} // namespace ferrick::settings
