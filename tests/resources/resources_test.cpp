// Consistency of the compiled-in resources: what the framework and the backends rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "resources/resources.h"

namespace {

// The lookups read the program's table, as in the program.
class Resources : public testing::Test {
protected:
    // Each test installs the program's table before its lookups and clears it afterwards, so no
    // later test reads a table left set by this one.
    void SetUp() override { fw::SetResources(&res::Program()); }
    void TearDown() override { fw::SetResources(nullptr); }
};

// The dialogs every template check walks; a dialog missing from this list is not checked.
constexpr int kDialogs[] = {IDD_ABOUT,        IDD_SEND,  IDD_RECIPIENT, IDD_ADDRESS_BOOK,
                            IDD_ADDRESS_EDIT, IDD_SETUP, IDD_RECV,      IDD_RECV_ABOUT};

TEST_F(Resources, EveryTemplateIsWellFormed) {
    for (int id : kDialogs) {
        SCOPED_TRACE(id);
        const fw::DialogTemplate* dialog = fw::FindDialog(id);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fontName, "ＭＳ Ｐゴシック");
        EXPECT_EQ(dialog->fontPoints, 9);
        std::set<int> ids;
        int defaults = 0;
        for (const fw::ControlTemplate& c : dialog->controls) {
            SCOPED_TRACE(c.id);
            // IDC_STATIC may repeat, as many labels share it; every other id must be unique within
            // its dialog.
            if (c.id != IDC_STATIC) {
                EXPECT_TRUE(ids.insert(c.id).second) << "id used twice";
            }
            // Right and bottom edges may touch the dialog's border (LE) but not pass it, in the
            // template's own units.
            EXPECT_LE(c.x + c.width, dialog->width);
            EXPECT_LE(c.y + c.height, dialog->height);
            if (c.kind == fw::ControlKind::DefPushButton) ++defaults;
            if (c.kind == fw::ControlKind::Icon) {
                EXPECT_FALSE(fw::FindIcon(c.icon).empty());
            }
        }
        // A dialog may have no default button, but never two.
        EXPECT_LE(defaults, 1);
        if (dialog->menu != 0) {
            EXPECT_NE(fw::FindMenu(dialog->menu), nullptr);
        }
    }
    // An id with no template gives null rather than some other dialog.
    EXPECT_EQ(fw::FindDialog(101), nullptr);
}

// The control that has the focus when each window opens is its first tab stop.
TEST_F(Resources, FirstTabStopIsWhereEachWindowStarts) {
    // Each dialog paired with the control expected to be its first tab stop in template order.
    const std::pair<int, int> firsts[] = {
        {IDD_ABOUT, IDOK},
        {IDD_SEND, IDC_DESTINATION},
        {IDD_RECIPIENT, IDC_SOURCE_LIST},
        {IDD_ADDRESS_BOOK, IDC_ADDRESS_LIST},
        {IDD_ADDRESS_EDIT, IDC_EDIT_NAME},
        {IDD_SETUP, IDOK},
        {IDD_RECV, IDC_RECEIVE},
        {IDD_RECV_ABOUT, IDOK},
    };
    for (auto [dialog, control] : firsts) {
        const auto& controls = fw::FindDialog(dialog)->controls;
        // Controls are walked in template order and the first one with the TabStop flag wins;
        // controls without it are skipped.
        auto first = std::ranges::find_if(
            controls, [](const fw::ControlTemplate& c) { return c.Has(fw::TabStop); });
        ASSERT_NE(first, controls.end()) << dialog;
        EXPECT_EQ(first->id, control) << dialog;
    }
}

TEST_F(Resources, MenusStringsAndIcon) {
    const fw::MenuTemplate* send = fw::FindMenu(IDR_SEND_MENU);
    ASSERT_NE(send, nullptr);
    for (int command :
         {ID_FILE_SEND, ID_EXIT, ID_SETTINGS, ID_ADDRESS_BOOK, ID_SHOW_LOG, ID_HELP_ABOUT}) {
        EXPECT_TRUE(send->HasCommand(command)) << command;
    }
    // The clear-log command belongs to the receive menu only.
    EXPECT_FALSE(send->HasCommand(ID_CLEAR_LOG));
    EXPECT_FALSE(send->HasCommand(0)) << "a separator is no command";
    const fw::MenuTemplate* recv = fw::FindMenu(IDR_RECV_MENU);
    ASSERT_NE(recv, nullptr);
    for (int command :
         {ID_FILE_RECEIVE, ID_FILE_EXIT, ID_SHOW_LOG, ID_CLEAR_LOG, ID_RECV_HELP_ABOUT}) {
        EXPECT_TRUE(recv->HasCommand(command)) << command;
    }

    EXPECT_EQ(fw::LoadString(IDS_ABOUTBOX), "ﾊﾞｰｼﾞｮﾝ情報(&A)...");
    EXPECT_EQ(fw::LoadString(IDS_SOCKETS_INIT_FAILED), "ｿｹｯﾄの初期化に失敗しました。");
    // An id with no string gives an empty string instead of failing.
    EXPECT_EQ(fw::LoadString(102), "");

    const auto icons = fw::FindIcon(IDI_APP);
    ASSERT_FALSE(icons.empty());
    for (const fw::IconImage& icon : icons) {
        // One pixel per point, e.g. 32 × 32 gives 1024 entries.
        EXPECT_EQ(icon.pixels.size(), static_cast<std::size_t>(icon.width * icon.height));
        // Drawn, with transparent corners.
        EXPECT_EQ(icon.pixels[0] >> 24, 0u);
        // Alpha is the top byte: the top-left pixel must be fully clear and the centre fully
        // opaque, e.g. for 32 × 32 the index is 16 × 32 + 16 = 528.
        EXPECT_EQ(icon.pixels[icon.height / 2 * icon.width + icon.width / 2] >> 24, 0xFFu);
    }
}

}  // namespace
