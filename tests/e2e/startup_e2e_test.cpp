// The program copied into a folder of its own, started on a private X server.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop.h"
#include "test_files.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Exact titles of the compose window and of the receive-mode window.
const std::string kSendTitle = "ミルネロ";
const std::string kReceiveTitle = "ミルネロ　受信ﾓｰﾄﾞ";

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start";
        // Both executables are copied, so the program runs from a folder of its own.
        for (const char* file : {"mirunero", "mirunero-logview"}) {
            fs::copy_file(fs::path(MIRUNERO_BIN_DIR) / file, fs::path(folder.Path()) / file);
        }
    }

    // Starts the copy from a working folder elsewhere, so nothing relies on the current one.
    // The settings are made, so the compose window opens without the first-run message.
    Process StartProgram(std::vector<std::string> arguments = {}) {
        // Rewritten on each start, so a test never sees settings left by an earlier start.
        std::ofstream(folder.Path() + "/setup.ini", std::ios::binary)
            << "[setup]\r\nserver=127.0.0.1:25\r\nfrom=me@example.jp\r\n";
        arguments.insert(arguments.begin(), folder.Path() + "/mirunero");
        // "/" is the working folder, away from the copy's folder.
        return desktop.Start(arguments, "/");
    }

    void ExpectEndsWithin(Process& program, Millis timeout) {
        const auto status = program.WaitExit(timeout);
        ASSERT_TRUE(status) << "the program did not end";
        // Ending by a signal also fails here, not only a timeout.
        EXPECT_TRUE(WIFEXITED(*status)) << "status " << *status;
    }

    Desktop desktop;
    TempDirectory folder;
};

TEST_F(StartUp, WithoutShiftOpensTheComposeWindowAndEscEndsTheProcess) {
    Process program = StartProgram();
    const auto window = desktop.WaitForWindow(kSendTitle);
    ASSERT_TRUE(window);
    // A zero timeout checks once, at this moment, that the receive window did not open.
    EXPECT_FALSE(desktop.WaitForWindow(kReceiveTitle, 0ms));

    // Shift pressed while the window is open changes nothing.
    ASSERT_TRUE(desktop.Key("shift"));
    EXPECT_TRUE(desktop.WaitForWindow(kSendTitle, 0ms));

    ASSERT_TRUE(desktop.Focus(*window));
    ASSERT_TRUE(desktop.Key("Escape"));
    ExpectEndsWithin(program, 10s);
}

TEST_F(StartUp, WithShiftHeldOpensTheReceiveWindow) {
    // Both the left Shift and the right Shift must choose receive mode.
    for (const char* key : {"shift", "Shift_R"}) {
        SCOPED_TRACE(key);
        Process held = desktop.HoldShift(4s, key);
        std::this_thread::sleep_for(300ms);  // xdotool has pressed it by then
        Process program = StartProgram();
        const auto window = desktop.WaitForWindow(kReceiveTitle);
        ASSERT_TRUE(window);
        // Shift is let go once the receive window is up, so the next pass starts with no key held.
        held.Stop();
        ASSERT_TRUE(desktop.Focus(*window));
        ASSERT_TRUE(desktop.Key("Escape"));
        ExpectEndsWithin(program, 10s);
    }
}

TEST_F(StartUp, ExitMenuItemEndsTheProcess) {
    Process program = StartProgram();
    const auto window = desktop.WaitForWindow(kSendTitle);
    ASSERT_TRUE(window);
    ASSERT_TRUE(desktop.Focus(*window));
    ASSERT_TRUE(desktop.Key("alt+f"));  // ﾌｧｲﾙ(F)
    ASSERT_TRUE(desktop.Key("x"));      // 終了(X)
    ExpectEndsWithin(program, 10s);
}

TEST_F(StartUp, TheCloseBoxEndsTheProcessInEitherMode) {
    for (const bool receiveMode : {false, true}) {
        SCOPED_TRACE(receiveMode ? "receive mode" : "send mode");
        std::optional<Process> held;
        if (receiveMode) {
            held.emplace(desktop.HoldShift(4s));
            std::this_thread::sleep_for(300ms);
        }
        Process program = StartProgram();
        const auto window = desktop.WaitForWindow(receiveMode ? kReceiveTitle : kSendTitle);
        ASSERT_TRUE(window);
        // Drops the held-Shift process at the point where the other test calls Stop; in send mode
        // the optional is empty and this does nothing.
        held.reset();
        ASSERT_TRUE(desktop.CloseBox(*window));
        ExpectEndsWithin(program, 10s);
    }
}

TEST_F(StartUp, UnusableSocketsShowTheMessageAndNothingElse) {
    // The preloaded library refuses Internet sockets, while the X connection still works.
    Process program = desktop.Start(
        {"env", "LD_PRELOAD=" NO_INET_SOCKETS_LIBRARY,
         // a sanitizer build would refuse the preloaded library
         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0", folder.Path() + "/mirunero"},
        "/");
    // Titled with the executable's name; no main window opens.
    const auto box = desktop.WaitForWindow("mirunero");
    ASSERT_TRUE(box);
    EXPECT_FALSE(desktop.WaitForWindow(kSendTitle, 0ms));
    ASSERT_TRUE(desktop.Focus(*box));
    ASSERT_TRUE(desktop.Key("Return"));
    ExpectEndsWithin(program, 10s);
    // Refused sockets stop the program before it writes any settings or send log.
    EXPECT_FALSE(fs::exists(folder.Path() + "/setup.ini"));
    EXPECT_FALSE(fs::exists(folder.Path() + "/sendmail.log"));
}

TEST(StartUpWithoutDisplay, SaysSoPlainly) {
    // An empty display argument and "2>&1" capture what the program prints when it has no screen.
    const CommandResult r =
        RunCommand({"sh", "-c", "\"$0\" 2>&1", std::string(MIRUNERO_BIN_DIR) + "/mirunero"}, "");
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.status, 0);
    // The message must appear in Japanese and in English.
    EXPECT_NE(r.output.find("画面を開けません"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("No graphical display is available"), std::string::npos);
    // The program must report no display itself, with no GTK warning text in the output.
    EXPECT_EQ(r.output.find("Gtk-WARNING"), std::string::npos) << r.output;
}

}  // namespace
