#pragma once

#include "Platform/AccessibleTreeReader.h"
#include "Platform/MainQueue.h"

#include <QHash>

#include <algorithm>

namespace ferrick::platform {

/// An accessibility tree a test builds by object path (every object served by
/// one application name). Answers come through the queue after the object's
/// `answerSeconds`, or empty at the read's deadline when that is shorter; an
/// unknown object answers empty at once. Counts the reads.
class FakeAccessibleTreeReader final : public AccessibleTreeReader
{
public:
    struct Object {
        quint64 state = 0;
        /// Child paths.
        QStringList children;
        /// None: the state cannot be read.
        bool stateReadable = true;
        double answerSeconds = 0;
    };

    explicit FakeAccessibleTreeReader(MainQueue &queue)
        : m_queue(queue)
    {
    }

    static AccessibleObjectRef ref(const QString &path) { return {QStringLiteral(":1.7"), path}; }

    void readChildren(const AccessibleObjectRef &object, double timeoutSeconds,
                      std::function<void(std::vector<AccessibleObjectRef>)> done) override
    {
        ++reads;
        std::vector<AccessibleObjectRef> children;
        const auto found = objects.constFind(object.path);
        if (found != objects.cend())
            for (const QString &child : found->children)
                children.push_back(ref(child));
        answer(object, timeoutSeconds, std::move(children), std::move(done));
    }

    void readState(const AccessibleObjectRef &object, double timeoutSeconds,
                   std::function<void(std::optional<quint64>)> done) override
    {
        ++reads;
        const auto found = objects.constFind(object.path);
        std::optional<quint64> state;
        if (found != objects.cend() && found->stateReadable)
            state = found->state;
        answer(object, timeoutSeconds, state, std::move(done));
    }

    QHash<QString, Object> objects;
    int reads = 0;

private:
    template<typename Answer>
    void answer(const AccessibleObjectRef &object, double timeoutSeconds, Answer value,
                std::function<void(Answer)> done)
    {
        const double delay = objects.value(object.path).answerSeconds;
        if (delay > timeoutSeconds)
            value = Answer{};
        m_queue.postAfter(std::min(delay, timeoutSeconds),
                          [value = std::move(value), done = std::move(done)] { done(value); });
    }

    MainQueue &m_queue;
};

} // namespace ferrick::platform
