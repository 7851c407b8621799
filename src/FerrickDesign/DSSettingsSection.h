#pragma once

#include "FerrickDesign/DSControlPaint.h"
#include "FerrickDesign/StyleTokens.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace ferrick::design {

/// A section's small header: the title in 11-point semibold, tracked 0.6 and
/// shown in capitals (the string itself is kept). In the `chip` anatomy it
/// is drawn in `plate` on a `text`-coloured `sm` chip (padding 6 × 2); in
/// `plain` in the secondary ink with no chip. Carries the heading role.
class DSSettingsSectionHeader final : public QWidget
{
    Q_OBJECT

public:
    struct Paints {
        DSControlPaint label = DSControlPaint::TextSecondary;
        std::optional<DSControlPaint> chip;
        bool operator==(const Paints &) const = default;
    };

    static constexpr double tracking = 0.6;
    static constexpr double chipHorizontalPadding = 6;
    static constexpr double chipVerticalPadding = 2;

    /// chip → label `plate` on chip `text`; plain → label `textSecondary`, no chip. Pure.
    static Paints paints(HeaderAnatomy anatomy);

    explicit DSSettingsSectionHeader(const QString &title, QWidget *parent = nullptr);
    ~DSSettingsSectionHeader() override;

    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_title;
};

/// A section: its header 4 points above its content (groups and other widgets).
class DSSettingsSection final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int headerSpacing = 4;

    explicit DSSettingsSection(const QString &title, QWidget *parent = nullptr);
    ~DSSettingsSection() override;

    QString title() const;
    DSSettingsSectionHeader *header() const { return m_header; }
    void addWidget(QWidget *content);

private:
    QVBoxLayout *m_layout;
    DSSettingsSectionHeader *m_header;
};

} // namespace ferrick::design
