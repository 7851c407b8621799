#pragma once

#include "Platform/MicAudioEngine.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <mutex>

namespace ferrick::platform {

/// The sources a set of fake engines sees, shared by every engine a factory
/// makes, with the calls they received.
struct FakeMicWorld {
    /// Source name -> the format it delivers.
    QHash<QString, MicStreamFormat> sources;
    std::optional<QString> defaultInput;
    /// A source that reports another one as current after selection.
    QHash<QString, QString> readsBackAs;
    /// A source whose stream runs at another rate than its nominal one.
    QHash<QString, double> deliversRate;
    /// start() succeeds without the engine running.
    bool startsWithoutRunning = false;
    /// Every call of every engine, in order ("setDevice mic", "start", ...).
    QStringList calls;
    int enginesMade = 0;
};

/// An input engine over a FakeMicWorld; the test pushes audio with deliver().
class FakeMicAudioEngine final : public MicAudioEngine
{
public:
    explicit FakeMicAudioEngine(std::shared_ptr<FakeMicWorld> world);

    bool isRunning() const override { return m_running; }
    MicStreamFormat format() const override { return m_format; }
    void setDevice(const QString &source) override;
    std::optional<QString> defaultInput() override { return m_world->defaultInput; }
    QString currentDevice() const override { return m_current; }
    MicStreamFormat hardwareFormat() override;
    void installTap(const MicStreamFormat &format, Tap tap) override;
    void removeTap() override;
    void start() override;
    void stop() override;
    void reset() override;
    void setOnInputLost(std::function<void()> callback) override { m_onInputLost = std::move(callback); }

    /// Hands a slice to the tap as the audio thread would (only while running).
    void deliver(const AudioPcmBuffer &buffer);
    /// Ends the running input as a removed source does.
    void loseInput();
    bool hasTap() const { return bool(m_tap); }

private:
    std::shared_ptr<FakeMicWorld> m_world;
    MicStreamFormat m_format;
    MicStreamFormat m_hardware;
    QString m_current;
    Tap m_tap;
    std::function<void()> m_onInputLost;
    bool m_running = false;
};

} // namespace ferrick::platform
