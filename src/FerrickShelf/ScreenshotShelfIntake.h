#pragma once

#include "FerrickShelf/ScreenshotNames.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace ferrick::shelf {

class ShelfController;

/// A newly saved screenshot.
struct ScreenshotCandidate {
    QString path;
    /// Seconds since 1970.
    double createdAt = 0;
    friend bool operator==(const ScreenshotCandidate &, const ScreenshotCandidate &) = default;
};

/// Reports newly saved screenshots in batches, on the main thread.
class ScreenshotWatching
{
public:
    virtual ~ScreenshotWatching() = default;
    /// Begins watching; a second start while running is ignored.
    virtual void start(std::function<void(const std::vector<ScreenshotCandidate> &)> onFound) = 0;
    /// Ends watching and forgets the callback.
    virtual void stop() = 0;
};

/// Puts each new screenshot onto the shelf as a file item while the shelf
/// module runs and its screenshot setting is on. Screenshots made before the
/// watch started (to the whole second) are ignored, and each path is put on
/// the shelf once per run. Main thread only.
class ScreenshotShelfIntake final
{
public:
    ScreenshotShelfIntake(ShelfController &controller, std::unique_ptr<ScreenshotWatching> watcher,
                          std::function<double()> now, std::function<bool(const QString &)> fileExists);
    ~ScreenshotShelfIntake();

    void start();
    void stop();
    bool isWatching() const { return m_watchRunning; }

private:
    void reconcile();
    void receive(std::vector<ScreenshotCandidate> candidates);

    ShelfController &m_controller;
    std::unique_ptr<ScreenshotWatching> m_watcher;
    std::function<double()> m_now;
    std::function<bool(const QString &)> m_fileExists;
    bool m_moduleStarted = false;
    bool m_watchRunning = false;
    double m_cutOff = 0;
    QSet<QString> m_handedPaths;
    std::shared_ptr<ScreenshotShelfIntake *> m_self;
};

/// Watches the screenshot folders with inotify: each of the names' folders
/// under the pictures folder (its parent until it exists) for any PNG or
/// JPEG, and the pictures folder itself for the names' screenshot file names.
/// A file counts when it is closed after writing or moved in. The date is the file's birth time,
/// else its modification time. The descriptor is read on the main thread.
class InotifyScreenshotWatcher final : public ScreenshotWatching
{
public:
    /// `picturesDir`: the user's pictures folder; `names`: what the desktop
    /// calls screenshots (English by default).
    explicit InotifyScreenshotWatcher(QString picturesDir, ScreenshotNames names = {});
    ~InotifyScreenshotWatcher() override;

    void start(std::function<void(const std::vector<ScreenshotCandidate> &)> onFound) override;
    void stop() override;

    /// $XDG_PICTURES_DIR when absolute, else the desktop's pictures folder.
    static QString defaultPicturesDir();
    const ScreenshotNames &names() const { return m_names; }

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
    QString m_picturesDir;
    ScreenshotNames m_names;
};

} // namespace ferrick::shelf
