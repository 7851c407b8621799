#pragma once

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace ferrick::hub {
class BubbleFormSettings;
class BubbleStripSettings;
enum class StripModule;
} // namespace ferrick::hub
namespace ferrick::design {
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
/// build; every control writes through them at once. Main thread only.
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

    BubbleNotchControls m_controls;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    design::DSSegmented *m_shape = nullptr;
    design::DSSegmented *m_strip = nullptr;
    std::vector<std::pair<QString, QWidget *>> m_rows;
    bool m_rebuildPending = false;
};

} // namespace ferrick::settings
