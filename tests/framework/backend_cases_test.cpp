// The backend cases through the in-memory backend that every window test uses.
#include <memory>

#include "backend_cases.h"
#include "framework/headless/headless.h"
#include "test_windows.h"
#include "text/sjis.h"

namespace {

using namespace backendcases;

class HeadlessDriver final : public Driver {
public:
    fw::Backend& Backend() override { return fw::CurrentBackend(); }

    void Run(fw::WindowPeer& window, Recorder& recorder, const std::vector<Step>& steps) override {
        headless::OnOpen(testwin::kMainWindow, [&](headless::Window& w) {
            for (const Step& step : steps) Do(w, window, recorder, step);
            w.PressEscape();
        });
        headless::WhileBusy(testwin::kMainWindow, [](headless::Window& w) { w.PressEscape(); });
        Backend().RunModalLoop(window);
    }

private:
    void Do(headless::Window& w, fw::WindowPeer& window, Recorder& recorder, const Step& step) {
        switch (step.kind) {
            case Step::Type:
                // A key at a time: each character goes in on its own, or is cut.
                for (std::size_t i = 0; i < step.text.size();) {
                    std::size_t length = 1;
                    while (i + length < step.text.size() &&
                           (static_cast<unsigned char>(step.text[i + length]) & 0xC0) == 0x80)
                        ++length;
                    w.Type(step.id, sjis::FromUtf8(step.text.substr(i, length)));
                    i += length;
                }
                break;
            case Step::Paste:
                // One insertion: what a paste is.
                w.Type(step.id, sjis::FromUtf8(step.text));
                break;
            case Step::Enter:
                w.PressEnter();
                break;
            case Step::SwitchAwayAndBack:
                // Message boxes here are answered without taking the focus.
                w.SwitchAwayAndBack();
                break;
            case Step::EscapeWhileBusy:
                RunBusyUntilCancelled(Backend(), window, recorder);
                break;
        }
    }

    headless::Session m_session{testwin::Resources()};
};

const bool kRegistered =
    (RegisterCases("HeadlessBackend", [] { return std::make_unique<HeadlessDriver>(); }), true);

}  // namespace
