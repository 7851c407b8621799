#pragma once

#include "Platform/PanelWindow.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace ferrick::platform {

/// A panel that only records what was asked of it. Tests fire its events by
/// calling the public callbacks (onMouseDown, onScroll, …) or the helpers.
class FakePanelWindow final : public PanelWindow
{
public:
    struct FrameChange {
        core::Rect frame;
        bool animate = false;
    };

    FakePanelWindow() = default;
    ~FakePanelWindow() override { *m_destroyed = true; }

    void setFrame(const core::Rect &frame, bool animate) override
    {
        m_frame = frame;
        frameChanges.push_back({frame, animate});
    }
    core::Rect frame() const override { return m_frame; }
    bool isVisible() const override { return m_visible; }
    bool isKeyWindow() const override { return m_key; }
    const void *windowId() const override { return this; }
    void setLevel(int level) override { m_level = level; }
    int level() const override { return m_level; }
    void setCollectionBehavior(int behavior) override
    {
        m_behavior = behavior;
        ++collectionBehaviorSets;
    }
    int collectionBehavior() const override { return m_behavior; }
    void setIgnoresMouseEvents(bool ignores) override { ignoresMouseEvents = ignores; }
    void setInputArea(std::optional<QRect> area) override { inputArea = area; }
    void setTitle(const QString &title) override { m_title = title; }
    QString title() const { return m_title; }
    void setDarkAppearance(bool dark) override { isDark = dark; }
    void setContentWidget(QWidget *content) override { m_content.reset(content); }
    QWidget *contentWidget() const override { return m_content.get(); }
    void setAcceptsDrops(bool accepts) override { acceptsDrops = accepts; }

    /// Simulates the desktop taking key status away (another window clicked).
    void loseKey()
    {
        m_key = false;
        if (onResignKey)
            onResignKey();
    }
    /// Simulates the desktop giving key status back.
    void regainKey() { m_key = true; }
    /// A shared flag that turns true when the panel is destroyed.
    std::shared_ptr<bool> destroyedFlag() const { return m_destroyed; }

    std::vector<FrameChange> frameChanges;
    int orderFrontCount = 0;
    int collectionBehaviorSets = 0;
    int makeKeyCount = 0;
    /// The desktop ignores the panel's requests for the keyboard (a window
    /// manager preventing focus stealing): each request is sent, the panel
    /// never becomes key.
    bool keyRequestsIgnored = false;
    std::optional<QRect> inputArea;
    bool ignoresMouseEvents = false;
    bool acceptsDrops = false;
    bool isDark = true;

protected:
    bool platformMakeKey() override
    {
        ++makeKeyCount;
        m_key = !keyRequestsIgnored;
        return true;
    }
    void platformResignKey() override { m_key = false; }
    void platformOrderFront() override
    {
        m_visible = true;
        ++orderFrontCount;
    }
    void platformOrderOut() override { m_visible = false; }

private:
    core::Rect m_frame;
    bool m_visible = false;
    bool m_key = false;
    int m_level = 0;
    int m_behavior = 0;
    QString m_title;
    std::unique_ptr<QWidget> m_content;
    std::shared_ptr<bool> m_destroyed = std::make_shared<bool>(false);
};

/// Builds FakePanelWindows and keeps a pointer to the last one built.
class FakePanelWindowFactory final : public PanelWindowFactory
{
public:
    std::unique_ptr<PanelWindow> create(const core::Rect &contentRect) override
    {
        auto panel = std::make_unique<FakePanelWindow>();
        panel->setFrame(contentRect, false);
        panel->frameChanges.clear();
        last = panel.get();
        lastDestroyed = panel->destroyedFlag();
        ++createdCount;
        return panel;
    }
    /// The last panel built while it still exists, else null.
    FakePanelWindow *current() const { return lastDestroyed && !*lastDestroyed ? last : nullptr; }

    FakePanelWindow *last = nullptr;
    std::shared_ptr<bool> lastDestroyed;
    int createdCount = 0;
};

} // namespace ferrick::platform
