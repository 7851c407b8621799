#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/ThemeModel.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include <cstdint>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace ferrick::design {
class DSSegmented;
class DSTextField;
} // namespace ferrick::design

namespace ferrick::settings {

/// The Appearance page: the style and theme tiles, the light or dark mode, the
/// accent swatches and, while the custom accent is chosen, its hexadecimal
/// field. Every choice is written at once into the appearance stores, which
/// every hub surface follows; the page is built again whenever they change.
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

    design::AccentStore &m_store;
    std::function<bool()> m_reducesMotion;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    std::vector<QAbstractButton *> m_styleButtons;
    std::vector<QAbstractButton *> m_themeButtons;
    std::vector<QAbstractButton *> m_accentButtons;
    design::DSSegmented *m_mode = nullptr;
    design::DSTextField *m_customField = nullptr;
    bool m_customRowShown = false;
    QString m_customDraft;
    bool m_rebuildPending = false;
    std::vector<core::Subscription> m_subscriptions;
};

} // namespace ferrick::settings
