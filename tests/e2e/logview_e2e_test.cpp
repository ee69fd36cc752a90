#include <gtest/gtest.h>

#include <fstream>

#include "desktop.h"
#include "test_files.h"

namespace {

using namespace e2e;

class LogViewer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start"; }

    Desktop desktop;
    TempDirectory folder;
    const std::string viewer = std::string(MIRUNERO_BIN_DIR) + "/mirunero-logview";
};

TEST_F(LogViewer, ShowsALogAndClosesWithEsc) {
    std::ofstream(folder.Path() + "/sendmail.log", std::ios::binary)
        << "2026/12/11 15:00\r\r\n\x91\x97\x90\x4d\r\r\n";  // 送信
    Process shown = desktop.Start({viewer, folder.Path() + "/sendmail.log"});
    const auto window = desktop.WaitForWindow("sendmail.log - ミルネロ ログ");
    ASSERT_TRUE(window);
    ASSERT_TRUE(desktop.Focus(*window));
    ASSERT_TRUE(desktop.Key("Escape"));
    const auto status = shown.WaitExit(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST_F(LogViewer, OpensForALogThatDoesNotExistYet) {
    Process shown = desktop.Start({viewer, folder.Path() + "/popmail.log"});
    EXPECT_TRUE(desktop.WaitForWindow("popmail.log - ミルネロ ログ"));
    EXPECT_TRUE(shown.Running());
}

TEST(LogViewerWithoutDisplay, SaysSoInsteadOfFailing) {
    TempDirectory folder;
    const std::string viewer = std::string(MIRUNERO_BIN_DIR) + "/mirunero-logview";
    const CommandResult r =
        RunCommand({"sh", "-c", "\"$0\" /tmp/none.log 2>&1", viewer}, /*display=*/"");
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("No graphical display is available"), std::string::npos) << r.output;
}

}  // namespace
