#include "backend_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "framework/resources.h"
#include "test_windows.h"

namespace backendcases {

std::vector<std::string> Recorder::Only(const std::string& kind) const {
    std::vector<std::string> kept;
    for (const std::string& e : events) {
        if (e.starts_with(kind + " ")) kept.push_back(e);
    }
    return kept;
}

bool Recorder::KeyPressed(fw::Key key, bool) {
    if (key == fw::Key::Escape) {
        if (busy) {
            cancelled = true;
        } else {
            m_backend.EndModalLoop(*window);
        }
    }
    // Enter is the focused box's own: a multi-line box inserts a line break.
    return key != fw::Key::Enter;
}

bool Recorder::MnemonicPressed(char) {
    return false;
}

void RunBusyUntilCancelled(fw::Backend& backend, fw::WindowPeer& window, Recorder& recorder) {
    std::atomic<int> ticks{0};
    std::atomic<bool> worked{false};
    recorder.busy = true;
    fw::RunWhileResponsive(
        backend, window,
        [&] {
            for (int waited = 0; waited < 5000 && (ticks < 2 || !recorder.cancelled);
                 waited += 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            worked = true;
        },
        [&] {
            recorder.events.push_back(worked ? "tick after work" : "tick");
            ++ticks;
        });
    recorder.busy = false;
}

namespace {

using namespace testwin;

std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// The main test window, built by the driver's backend and recorded.
struct Opened {
    explicit Opened(Driver& driver) : recorder(driver.Backend()) {
        window = driver.Backend().CreateWindow(*fw::FindDialog(kMainWindow), nullptr, recorder);
        recorder.window = window.get();
    }

    Recorder recorder;
    std::unique_ptr<fw::WindowPeer> window;
};

// Texts the program sets, the user types or pastes: what the box holds after, and the bytes
// each reported cut dropped.
struct TextCase {
    const char* name;
    int box;
    std::size_t limit;  // 0: none
    const char* set;    // by the program before the window shows (Shift-JIS)
    std::vector<Step> steps;
    const char* expected;  // Shift-JIS, line breaks as CR LF
    std::vector<std::size_t> cuts;
};

const std::vector<TextCase>& TextCases() {
    static const std::vector<TextCase> cases = {
        // Set and read back: a multi-line box holds every line break as CR LF.
        {"SetCrLf", kBodyBox, 0, "a\r\nb", {}, "a\r\nb", {}},
        {"SetBareLf", kBodyBox, 0, "a\nb", {}, "a\r\nb", {}},
        {"SetBareCr", kBodyBox, 0, "a\rb", {}, "a\r\nb", {}},
        {"SetLinesEndingInABreak",
         kBodyBox,
         0,
         "一行目\r\n二行目\r\n",
         {},
         "一行目\r\n二行目\r\n",
         {}},
        // Kana, a double-byte character whose second byte is '\\', half-width kana; a text
        // the program sets is not cut to the limit.
        {"SetShiftJisInABox", kSubjectBox, 4, "宛先 ﾃｽﾄ 表示 ｱﾄﾞﾚｽ", {}, "宛先 ﾃｽﾄ 表示 ｱﾄﾞﾚｽ", {}},
        {"SetShiftJisInAComboBox",
         kDestinationCombo,
         0,
         "宛先 ﾃｽﾄ 表示 ｱﾄﾞﾚｽ",
         {},
         "宛先 ﾃｽﾄ 表示 ｱﾄﾞﾚｽ",
         {}},
        {"SetShiftJisInALabel",
         kStatusLabel,
         0,
         "宛先 ﾃｽﾄ 表示 ｱﾄﾞﾚｽ",
         {},
         "宛先 ﾃｽﾄ 表示 ｱﾄﾞﾚｽ",
         {}},
        {"SetShiftJisOnAButton",
         kSendButton,
         0,
         "宛先 ﾃｽﾄ 表示 ｱﾄﾞﾚｽ",
         {},
         "宛先 ﾃｽﾄ 表示 ｱﾄﾞﾚｽ",
         {}},

        // Pasted line breaks of every form are one CR LF each, of two bytes.
        {"PasteCrLf", kBodyBox, 0, nullptr, {{Step::Paste, kBodyBox, "a\r\nb"}}, "a\r\nb", {}},
        {"PasteBareLf", kBodyBox, 0, nullptr, {{Step::Paste, kBodyBox, "a\nb"}}, "a\r\nb", {}},
        {"PasteBareCr", kBodyBox, 0, nullptr, {{Step::Paste, kBodyBox, "a\rb"}}, "a\r\nb", {}},
        {"PasteEveryFormThrice",
         kBodyBox,
         0,
         nullptr,
         {{Step::Paste, kBodyBox, "a\r\nb\rc\nd"},
          {Step::Paste, kBodyBox, "a\r\nb\rc\nd"},
          {Step::Paste, kBodyBox, "a\r\nb\rc\nd"}},
         "a\r\nb\r\nc\r\nda\r\nb\r\nc\r\nda\r\nb\r\nc\r\nd",
         {}},
        {"PasteEveryFormIntoALimit",
         kBodyBox,
         7,
         nullptr,
         {{Step::Paste, kBodyBox, "a\r\nb\rc\nd"},
          {Step::Paste, kBodyBox, "a\r\nb\rc\nd"},
          {Step::Paste, kBodyBox, "a\r\nb\rc\nd"}},
         "a\r\nb\r\nc",
         {3, 10, 10}},
        // 2 + 2 + 4 + 2 = 10 bytes; "う" needs 2 more than the 1 left; the second paste's
        // "a" takes the last byte; the third inserts nothing.
        {"PasteIsCutAtACharacter",
         kBodyBox,
         11,
         nullptr,
         {{Step::Paste, kBodyBox, U8(u8"ab\nあい\nうえお")},
          {Step::Paste, kBodyBox, U8(u8"ab\nあい\nうえお")},
          {Step::Paste, kBodyBox, U8(u8"ab\nあい\nうえお")}},
         "ab\r\nあい\r\na",
         {6, 15, 16}},
        // "x" + CR LF + "あ" is 5 bytes, the next line break fits in 7, "い" does not.
        {"PasteKeepsLineBreaksWhole",
         kBodyBox,
         7,
         nullptr,
         {{Step::Paste, kBodyBox, U8(u8"x\nあ\nい")}},
         "x\r\nあ\r\n",
         {2}},

        // Typing stops at the limit in Shift-JIS bytes, never splitting a character.
        {"TypingCountsShiftJisBytes",
         kSubjectBox,
         5,
         nullptr,
         {{Step::Type, kSubjectBox, U8(u8"あいうab")}},
         "あいa",
         {2, 1}},
        {"TypingIntoAComboBox",
         kDestinationCombo,
         3,
         nullptr,
         {{Step::Type, kDestinationCombo, U8(u8"aあb")}},
         "aあ",
         {1}},
        // A character Shift-JIS lacks shows as the substitute, of two bytes.
        {"TypingWithoutAShiftJisForm",
         kSubjectBox,
         5,
         nullptr,
         {{Step::Type, kSubjectBox, U8(u8"\U0001F600\u00e9ab")}},
         "〓〓a",
         {1}},
        // A line break counts two bytes, and one that does not fit is refused whole.
        {"LineBreakCountsTwo",
         kBodyBox,
         5,
         nullptr,
         {{Step::Type, kBodyBox, "ab"}, {Step::Enter}, {Step::Type, kBodyBox, "cde"}},
         "ab\r\nc",
         {1, 1}},
        {"LineBreakRefusedWhole",
         kBodyBox,
         6,
         nullptr,
         {{Step::Type, kBodyBox, "abc"}, {Step::Enter}, {Step::Enter}},
         "abc\r\n",
         {2}},
    };
    return cases;
}

void RunTextCase(Driver& driver, const TextCase& c) {
    Opened opened(driver);
    fw::WindowPeer& window = *opened.window;
    if (c.limit) window.SetTextLimit(c.box, c.limit);
    if (c.set) window.SetText(c.box, c.set);
    driver.Run(window, opened.recorder, c.steps);
    EXPECT_EQ(window.Text(c.box), c.expected);
    std::vector<std::string> cuts;
    for (const std::size_t bytes : c.cuts) {
        cuts.push_back("cut " + std::to_string(c.box) + " " + std::to_string(bytes));
    }
    EXPECT_EQ(opened.recorder.Only("cut"), cuts);
    // What the program sets is not the user's change.
    if (c.steps.empty()) {
        EXPECT_TRUE(opened.recorder.Only("changed").empty());
    }
}

// Focus moves by the program, before the window shows and while it shows, are reported lost
// then gained; showing the window keeps the control chosen.
void FocusMovesAreReportedLostThenGained(Driver& driver) {
    Opened opened(driver);
    fw::WindowPeer& window = *opened.window;
    const Recorder& recorder = opened.recorder;
    window.SetFocus(kSubjectBox);
    window.SetFocus(kDestinationCombo);
    EXPECT_EQ(window.FocusedId(), kDestinationCombo);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"gained 31", "lost 31", "gained 30"}));
    driver.Run(window, opened.recorder, {{Step::Type, kBodyBox, "x"}});
    EXPECT_EQ(window.FocusedId(), kBodyBox);
    // (A window focused from outside, as the desktop tests do, may tell its control again
    // that it has the focus: a round of the desktop's own, not a move.)
    std::vector<std::string> moves;
    for (const std::string& e : recorder.events) {
        const bool again = !moves.empty() && moves.back() == e && e.starts_with("gained");
        if ((e.starts_with("gained") || e.starts_with("lost")) && !again) moves.push_back(e);
    }
    EXPECT_EQ(moves, (std::vector<std::string>{"gained 31", "lost 31", "gained 30", "lost 30",
                                               "gained 32"}));
}

// The focused control hears that it has the focus again when its window gets it back.
void FocusComesBackAfterAnotherWindow(Driver& driver) {
    Opened opened(driver);
    fw::WindowPeer& window = *opened.window;
    window.SetFocus(kSubjectBox);
    driver.Run(window, opened.recorder, {{Step::SwitchAwayAndBack}});
    EXPECT_EQ(window.FocusedId(), kSubjectBox);
    EXPECT_TRUE(opened.recorder.Only("lost").empty());
    // (Focusing the window from outside may add a round of its own.)
    EXPECT_GE(opened.recorder.Only("gained").size(), 2u);
}

// A busy run ticks while it works and once after; Esc meanwhile reaches the run's cancel,
// not the window.
void BusyRunTicksAndEscapeCancels(Driver& driver) {
    Opened opened(driver);
    const Recorder& recorder = opened.recorder;
    driver.Run(*opened.window, opened.recorder, {{Step::EscapeWhileBusy}});
    EXPECT_TRUE(recorder.cancelled);
    std::vector<std::string> ticks;
    for (const std::string& e : recorder.events) {
        if (e.starts_with("tick")) ticks.push_back(e);
    }
    // Two while it worked (the work waits for them), the last after it returned.
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_TRUE(std::ranges::is_partitioned(ticks, [](const auto& t) { return t == "tick"; }));
    EXPECT_GE(std::ranges::count(ticks, "tick"), 2);
    EXPECT_EQ(ticks.back(), "tick after work");
}

class Case : public ::testing::Test {
public:
    explicit Case(std::function<void()> body) : m_body(std::move(body)) {}
    void TestBody() override { m_body(); }

private:
    std::function<void()> m_body;
};

void Register(const char* suite, const std::string& name, const MakeDriver& make,
              std::function<void(Driver&)> body) {
    ::testing::RegisterTest(
        suite, name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
        [make, body]() -> ::testing::Test* { return new Case([make, body] { body(*make()); }); });
}

}  // namespace

void RegisterCases(const char* suite, const MakeDriver& make) {
    for (const TextCase& c : TextCases()) {
        Register(suite, c.name, make, [&c](Driver& driver) { RunTextCase(driver, c); });
    }
    Register(suite, "FocusMovesAreReportedLostThenGained", make,
             FocusMovesAreReportedLostThenGained);
    Register(suite, "FocusComesBackAfterAnotherWindow", make, FocusComesBackAfterAnotherWindow);
    Register(suite, "BusyRunTicksAndEscapeCancels", make, BusyRunTicksAndEscapeCancels);
}

}  // namespace backendcases
