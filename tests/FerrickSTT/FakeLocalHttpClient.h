#pragma once

#include "FerrickSTT/LocalHttpClient.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ferrick::stt {

/// Answers each request with what `respond` gives for it, on a thread of its
/// own (never inside send); none: the request hangs until it is cancelled.
/// Keeps every request and counts the cancels.
class FakeLocalHttpClient final : public LocalHttpClient
{
public:
    std::function<std::optional<LocalHttpAnswer>(const LocalHttpRequest &)> respond;
    std::atomic<int> cancels{0};

    ~FakeLocalHttpClient() override
    {
        // The last owner may be the `done` of an answer, let go on the thread
        // that gave it: that thread cannot join itself, and it no longer
        // touches this client, so it is left to end by itself.
        for (std::thread &thread : m_threads) {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }

    Cancel send(LocalHttpRequest request, std::function<void(LocalHttpAnswer)> done) override
    {
        std::optional<LocalHttpAnswer> answer = respond ? respond(request) : std::nullopt;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            if (answer)
                m_threads.emplace_back([answer = *answer, done = std::move(done)] { done(answer); });
        }
        return [this] { ++cancels; };
    }

    std::vector<LocalHttpRequest> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    std::mutex m_mutex;
    std::vector<LocalHttpRequest> m_requests;
    std::vector<std::thread> m_threads;
};

} // namespace ferrick::stt
