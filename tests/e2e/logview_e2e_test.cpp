/*
 * Runs the log viewer end to end on a private X server. Each test writes a log into a temporary
 * folder, starts the viewer on it and drives it with keys through Desktop. Tests that check what
 * the window shows start an AccessibilityBus before the viewer, then read the labels and text
 * boxes with ReadWindow. WaitForTexts and the local read lambda poll those texts until the wanted
 * part appears or about ten seconds pass.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "accessible.h"
#include "desktop.h"
#include "test_files.h"

namespace {

using namespace e2e;

class LogViewer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start"; }

    // The texts of the viewer's window once `wanted` holds for them (the last ones read, when
    // it does not within 10 s).
    WindowTexts WaitForTexts(const std::string& title,
                             const std::function<bool(const WindowTexts&)>& wanted) {
        std::optional<WindowTexts> texts;
        // 200 tries, 50 ms apart, give the 10 s limit; a window not found yet counts as a failed
        // try.
        for (int i = 0; i < 200; ++i) {
            texts = ReadWindow("mirunero-logview", title);
            if (texts && wanted(*texts)) break;
            std::this_thread::sleep_for(50ms);
        }
        // When ReadWindow never found the window, the result is an empty WindowTexts, so callers'
        // checks fail instead of crashing.
        return texts.value_or(WindowTexts{});
    }
    // Matches a part anywhere inside any one text; an empty list gives false.
    static bool Has(const std::vector<std::string>& texts, const std::string& part) {
        for (const std::string& text : texts) {
            if (text.find(part) != std::string::npos) return true;
        }
        return false;
    }

    Desktop desktop;
    TempDirectory folder;
    const std::string viewer = std::string(MIRUNERO_BIN_DIR) + "/mirunero-logview";
};

TEST_F(LogViewer, ShowsALogAndClosesWithEsc) {
    // Binary mode keeps the "\r\r\n" line ends exactly as written.
    std::ofstream(folder.Path() + "/sendmail.log", std::ios::binary)
        << "2026/12/11 15:00\r\r\n\x91\x97\x90\x4d\r\r\n";  // 送信
    Process shown = desktop.Start({viewer, folder.Path() + "/sendmail.log"});
    const auto window = desktop.WaitForWindow("sendmail.log - ミルネロ ログ");
    ASSERT_TRUE(window);
    ASSERT_TRUE(desktop.Focus(*window));
    ASSERT_TRUE(desktop.Key("Escape"));
    const auto status = shown.WaitExit(10s);
    ASSERT_TRUE(status);
    // The viewer must end normally, not by a signal, and with status 0.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// A log of many megabytes opens on its newest records, read from the end; F5 reads the log
// again with what was written since.
TEST_F(LogViewer, ABigLogOpensOnItsEndAndF5ReadsItAgain) {
    // The bus must be up before the viewer starts, so its window texts can be read.
    AccessibilityBus accessibility{desktop};
    ASSERT_TRUE(accessibility.Ready());
    const std::string path = folder.Path() + "/popmail.log";
    {
        std::ofstream log(path, std::ios::binary);
        const std::string filler(100, '-');
        // Each record is about 115 bytes ("record ", up to six digits, a space, 100 dashes,
        // "\r\r\n"), so 200000 records make a file of roughly 23 MB.
        for (int i = 0; i < 200000; ++i) log << "record " << i << ' ' << filler << "\r\r\n";
    }
    Process shown = desktop.Start({viewer, path});
    const std::string title = "popmail.log - ミルネロ ログ";
    // Looks only at the first text box and returns its last text, or an empty string when no box
    // was read.
    auto read = [&](const std::string& wanted) {
        std::optional<WindowTexts> texts;
        for (int i = 0; i < 200; ++i) {
            texts = ReadWindow("mirunero-logview", title);
            if (texts && !texts->boxes.empty() &&
                texts->boxes[0].find(wanted) != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        return texts && !texts->boxes.empty() ? texts->boxes[0] : std::string();
    };
    const std::string first = read("record 199999 ");
    EXPECT_NE(first.find("record 199999 "), std::string::npos);
    // Record 0 sits about 23 MB before the end, so finding it means the viewer did not stop after
    // the newest records.
    EXPECT_EQ(first.find("record 0 "), std::string::npos) << "the whole log was read";
    // Screenshots are taken only when this variable names a folder.
    if (const char* shots = std::getenv("MIRUNERO_SCREENSHOTS")) {
        RunCommand({"import", "-window", "root", std::string(shots) + "/logview-big-log.png"},
                   desktop.Display());
    }

    // Appended after the first read, so only the F5 reload can bring this record into view.
    std::ofstream(path, std::ios::binary | std::ios::app) << "record new\r\r\n";
    const auto window = desktop.WaitForWindow(title);
    ASSERT_TRUE(window && desktop.Focus(*window));
    ASSERT_TRUE(desktop.Key("F5"));
    EXPECT_NE(read("record new").find("record new"), std::string::npos);

    // Ctrl+F opens the find bar; its Esc closes the bar, the next one the viewer.
    ASSERT_TRUE(desktop.Key("ctrl+f"));
    // A record number near the end, so the search has little to read.
    ASSERT_TRUE(desktop.Type("199990"));
    ASSERT_TRUE(desktop.Key("Return"));
    ASSERT_TRUE(desktop.Key("Escape"));
    // Still running after 300 ms means this first Esc was taken by the find bar.
    EXPECT_FALSE(shown.WaitExit(300ms)) << "Esc in the find bar closed the viewer";
    ASSERT_TRUE(desktop.Key("Escape"));
    EXPECT_TRUE(shown.WaitExit(10s));
}

// A log not written yet says so at once; the viewer then follows the file as it is made,
// grows and is cleared, without F5.
TEST_F(LogViewer, SaysALogIsMissingThenFollowsTheFile) {
    // The log file is never created before the viewer starts.
    AccessibilityBus accessibility{desktop};
    ASSERT_TRUE(accessibility.Ready());
    const std::string path = folder.Path() + "/popmail.log";
    const std::string title = "popmail.log - ミルネロ ログ";
    Process shown = desktop.Start({viewer, path});
    EXPECT_TRUE(Has(
        WaitForTexts(title,
                     [](const WindowTexts& t) { return Has(t.labels, "このﾛｸﾞはまだありません"); })
            .labels,
        "このﾛｸﾞはまだありません"));

    auto boxShows = [&](const std::string& part) {
        const WindowTexts texts =
            WaitForTexts(title, [&](const WindowTexts& t) { return Has(t.boxes, part); });
        // An empty string stands for no box read, which makes the callers' expectations fail.
        return texts.boxes.empty() ? std::string() : texts.boxes[0];
    };
    std::ofstream(path, std::ios::binary) << "record one\r\r\n";
    EXPECT_NE(boxShows("record one").find("record one"), std::string::npos);
    {
        std::ofstream log(path, std::ios::binary | std::ios::app);
        // The flush puts a line with no end on disk, and the 700 ms pause gives the viewer time to
        // read it before the rest is written.
        log << "record two, half" << std::flush;
        std::this_thread::sleep_for(700ms);  // the viewer looks at the file meanwhile
        log << " and its end\r\r\n";
    }
    // Each "\r\r\n" shows as one "\n", and the half line read during the pause is shown joined
    // with its end, not as two lines.
    EXPECT_EQ(boxShows("record two"), "record one\nrecord two, half and its end\n");
    // Truncating leaves a file shorter than the one read before, which the viewer must follow
    // without F5.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "after clearing\r\r\n";
    EXPECT_EQ(boxShows("after clearing"), "after clearing\n");
    // Creating, growing and clearing the file must not end the viewer.
    EXPECT_TRUE(shown.Running());
}

// Find looks through the whole log, reading the earlier parts it needs: Shift+Enter the
// nearest match before, Enter the next one after, wrapping to the start of the file; and it
// says when nothing matches.
TEST_F(LogViewer, FindSearchesTheWholeLogBothWays) {
    AccessibilityBus accessibility{desktop};
    ASSERT_TRUE(accessibility.Ready());
    const std::string path = folder.Path() + "/popmail.log";
    {
        std::ofstream log(path, std::ios::binary);
        const std::string filler(90, '-');
        log << "needle at the start\r\r\n";
        for (int i = 0; i < 45000; ++i) {
            log << "record " << i << ' ' << filler << "\r\r\n";
            // The middle needle follows record 40000, about 5000 records before the end.
            if (i == 40000) log << "NEEDLE in the middle\r\r\n";
        }
    }
    // At about 106 bytes a record, 45000 records make about 4.8 MB, so the start of the file lies
    // millions of bytes before the end the viewer opens on.
    ASSERT_GT(std::filesystem::file_size(path), 4'300'000u);
    const std::string title = "popmail.log - ミルネロ ログ";
    Process shown = desktop.Start({viewer, path});
    // Keys are sent only once the newest record is shown.
    WaitForTexts(title, [](const WindowTexts& t) { return Has(t.boxes, "record 44999 "); });
    const auto window = desktop.WaitForWindow(title);
    ASSERT_TRUE(window && desktop.Focus(*window));
    ASSERT_TRUE(desktop.Key("ctrl+f"));
    ASSERT_TRUE(desktop.Type("needle"));
    // Searching backward from the end must stop at the middle needle first; the match is not
    // case-sensitive, since "needle" finds "NEEDLE".
    ASSERT_TRUE(desktop.Key("shift+Return"));
    WindowTexts texts =
        WaitForTexts(title, [](const WindowTexts& t) { return Has(t.boxes, "NEEDLE in"); });
    EXPECT_TRUE(Has(texts.boxes, "NEEDLE in the middle"));
    // Seeing the start would mean the viewer read the whole file before the nearest match.
    EXPECT_FALSE(Has(texts.boxes, "needle at the start")) << "read further back than needed";

    // Searching forward from the middle match finds nothing after it, so the search wraps to the
    // start of the file.
    ASSERT_TRUE(desktop.Key("Return"));
    texts = WaitForTexts(title, [](const WindowTexts& t) { return Has(t.boxes, "needle at"); });
    EXPECT_TRUE(Has(texts.boxes, "needle at the start"));
    EXPECT_FALSE(Has(texts.labels, "見つかりません"));

    // Ctrl+A selects the old search text, so typing replaces it.
    ASSERT_TRUE(desktop.Key("ctrl+a"));
    ASSERT_TRUE(desktop.Type("haystack"));
    ASSERT_TRUE(desktop.Key("Return"));
    texts =
        WaitForTexts(title, [](const WindowTexts& t) { return Has(t.labels, "見つかりません"); });
    EXPECT_TRUE(Has(texts.labels, "見つかりません"));
}

TEST(LogViewerWithoutDisplay, SaysSoInsteadOfFailing) {
    TempDirectory folder;
    const std::string viewer = std::string(MIRUNERO_BIN_DIR) + "/mirunero-logview";
    // "$0" is the viewer path, and 2>&1 brings its error output into r.output.
    const CommandResult r =
        RunCommand({"sh", "-c", "\"$0\" /tmp/none.log 2>&1", viewer}, /*display=*/"");
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("No graphical display is available"), std::string::npos) << r.output;
}

}  // namespace
