// The busy run's loop, the same on every backend: the backend only handles events and wakes.
#include <algorithm>
#include <atomic>
#include <thread>

#include "framework/backend.h"

namespace fw {

void RunWhileResponsive(Backend& backend, WindowPeer& window, const std::function<void()>& work,
                        const std::function<void()>& tick) {
    // (Through <thread>: <chrono> itself does not compile for the Shift-JIS charset.)
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kTick(100);
    const std::unique_ptr<BusyLoop> loop = backend.StartBusyLoop(window);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        loop->Wake();
    });
    Clock::time_point nextTick = Clock::now() + kTick;
    // At least once, so that what the user did while the run started is handled in it.
    do {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextTick - Clock::now());
        loop->HandleEvents(static_cast<int>(std::max<long long>(left.count(), 0)));
        if (!done && Clock::now() >= nextTick) {
            tick();
            nextTick = Clock::now() + kTick;
        }
    } while (!done);
    worker.join();
    tick();
    window.UpdateWindow();
}

}  // namespace fw
