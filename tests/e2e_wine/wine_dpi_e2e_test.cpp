// The Windows program on a screen scaled to 150 % (a Wine prefix whose screen has 144 DPI)
// beside the same at 100 %: its compose window is laid out half as large again, in a font of
// that size rather than stretched. The two screenshots are kept for a person to compare.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "desktop.h"
#include "test_files.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Width and height from a PNG file's header.
std::pair<int, int> PngSize(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    if (bytes.size() < 24) return {0, 0};
    const auto word = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = at; i < at + 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return {word(16), word(20)};
}

// The compose window's picture at that DPI, saved under its name; its size.
std::pair<int, int> ComposeWindowAt(Desktop& desktop, int dpi) {
    TempDirectory prefix, folder;
    const std::string wine = prefix.Path() + "/wine";
    std::vector<std::string> make = {WINE_PREFIX_SCRIPT, wine};
    if (dpi != 96) make.push_back(std::to_string(dpi));
    const CommandResult made = RunCommand(make, desktop.Display(), 120s);
    EXPECT_TRUE(made.finished && made.status == 0) << "no Wine prefix: " << made.output;
    setenv("WINEPREFIX", wine.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    const std::string exe = folder.Path() + "/mirunero.exe";
    fs::copy_file(WINDOWS_EXE, exe);
    // Set up already, so the compose window opens without the first-run message.
    WriteFileBytes(folder.Path() + "/setup.ini",
                   "[setup]\r\nserver=127.0.0.1:2525\r\nfrom=me@localhost\r\n");
    Process program = desktop.Start({"wine", exe}, folder.Path());
    std::pair<int, int> size{0, 0};
    if (const auto window = desktop.WaitForWindow("ミルネロ", 60s)) {
        std::this_thread::sleep_for(1s);  // drawn by then
        const std::string shot =
            std::string(SCREENSHOTS_DIR) + "/wine-compose-" + std::to_string(dpi) + "dpi.png";
        if (desktop.ScreenshotWindow(*window, shot)) size = PngSize(shot);
    }
    RunCommand({"wineserver", "-k"}, desktop.Display());
    program.WaitExit(30s);
    return size;
}

TEST(WindowsProgramScaling, ComposeWindowIsHalfAsLargeAgainAt144Dpi) {
    Desktop desktop;
    ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start";
    fs::create_directories(SCREENSHOTS_DIR);
    const auto [width, height] = ComposeWindowAt(desktop, 96);
    const auto [scaledWidth, scaledHeight] = ComposeWindowAt(desktop, 144);
    ASSERT_GT(width, 0);
    ASSERT_GT(scaledWidth, 0);
    // The font's own measure decides, so about 1.5 rather than exactly.
    EXPECT_NEAR(scaledWidth, width * 1.5, width * 0.1);
    EXPECT_NEAR(scaledHeight, height * 1.5, height * 0.1);
}

}  // namespace
