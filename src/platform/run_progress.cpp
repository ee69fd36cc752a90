/*
 * One mutex guards the report and the interrupt, so the run's thread and the window's never see
 * either half changed.
 */
#include "platform/run_progress.h"

#include <utility>

void RunProgress::Report(std::string text) {
    std::lock_guard lock(m_mutex);
    m_report = std::move(text);
}

void RunProgress::WhenCancelled(std::function<void()> interrupt) {
    std::lock_guard lock(m_mutex);
    m_interrupt = std::move(interrupt);
    // Cancel before or after registration, the interrupt still runs.
    if (m_cancelled && m_interrupt) m_interrupt();
}

void RunProgress::Cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_interrupt) m_interrupt();
}

std::optional<std::string> RunProgress::TakeReport() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_report, std::nullopt);
}
