#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/ThemeModel.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>

#include <cstdint>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace ferrick::design {
class DSKeyedRows;
class DSSegmented;
class DSTextField;
} // namespace ferrick::design

namespace ferrick::settings {

/// The Appearance page: the style and theme tiles, the light or dark mode, the
/// accent swatches and, while the custom accent is chosen, its hexadecimal
/// field. Every choice is written at once into the appearance stores, which
/// every hub surface follows; when they change, the tiles, swatches and mode
/// show the new values in place (the control in use keeps the focus and a
/// screen reader's place; the custom row is made when it comes into view).
/// Each tile and swatch is a button that chooses when pressed (by a click,
/// Space or a screen reader's action) and carries the selected state when it
/// is the current choice. The tile rows wrap on a narrow page.
/// Main thread only.
class AccentPresetSettingsSection final : public QWidget
{
    Q_OBJECT

public:
    /// The custom swatch's colour while no custom colour is stored.
    static constexpr std::uint32_t defaultCustomHex = 0x5468FF;

    /// Surrounding white space and one "#" are ignored; the rest must be
    /// exactly six ASCII hexadecimal digits. Nothing otherwise.
    static std::optional<std::uint32_t> parseHex(const QString &text);
    /// Six upper-case hexadecimal digits.
    static QString formatHex(std::uint32_t hex);

    /// `reducesMotion` (may be empty: motion is not reduced) is asked before a
    /// theme or mode change, which eases in unless it says yes.
    explicit AccentPresetSettingsSection(design::AccentStore &store, std::function<bool()> reducesMotion = {},
                                         QWidget *parent = nullptr);
    ~AccentPresetSettingsSection() override;

    /// The buttons of each row, in order (the tiles and the swatches).
    const std::vector<QAbstractButton *> &styleButtons() const { return m_styleButtons; }
    const std::vector<QAbstractButton *> &themeButtons() const { return m_themeButtons; }
    const std::vector<QAbstractButton *> &accentButtons() const { return m_accentButtons; }
    design::DSSegmented *modeControl() const { return m_mode; }
    /// The custom colour field; null unless the custom accent is chosen.
    design::DSTextField *customField() const { return m_customField; }
    /// Return in the custom field.
    void submitCustomHex();

private:
    void scheduleRebuild();
    void rebuild();
    QWidget *makeRow(const QString &title);

    design::AccentStore &m_store;
    std::function<bool()> m_reducesMotion;
    std::unique_ptr<design::DSKeyedRows> m_rows;
    std::vector<QAbstractButton *> m_styleButtons;
    std::vector<QAbstractButton *> m_themeButtons;
    std::vector<QAbstractButton *> m_accentButtons;
    design::DSSegmented *m_mode = nullptr;
    design::DSTextField *m_customField = nullptr;
    bool m_rebuildPending = false;
    std::vector<core::Subscription> m_subscriptions;
};

} // namespace ferrick::settings
