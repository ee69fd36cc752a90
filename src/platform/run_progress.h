// What a long run (a send, a receive) and the window that started it share across threads:
// the latest progress text, and the request to stop. The run works on a thread of its own;
// the window takes the texts at its own pace, so a fast run is never slowed by drawing.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class RunProgress {
public:
    // The run's side.
    void Report(std::string text);
    bool Cancelled() const { return m_cancelled; }
    // What a cancel must also do while the run waits (end the mail library's waits); runs
    // at once if the cancel came first. An empty function removes it.
    void WhenCancelled(std::function<void()> interrupt);

    // The window's side.
    void Cancel();
    // The latest text reported since the last call, if any.
    std::optional<std::string> TakeReport();

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_report;
    std::function<void()> m_interrupt;
    std::atomic<bool> m_cancelled{false};
};
