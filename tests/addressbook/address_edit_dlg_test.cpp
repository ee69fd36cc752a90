/*
 * Drives the address editor headlessly. Each test registers a script for the window's open event,
 * runs the dialog modally on a name/address pair, and checks three things: what the window showed,
 * the modal result and the pair read back from m_entry. The headless session records message
 * boxes, so tests count them after the editor has closed. Every script must end with a click or
 * key that closes the window.
 */
#include "addressbook/address_edit_dlg.h"

#include <gtest/gtest.h>

#include "framework/headless/headless.h"
#include "resources/resources.h"

namespace {

using Entry = std::array<std::string, 2>;

const char* const AddressError = "正しいﾒｰﾙｱﾄﾞﾚｽを入力してください。";

// Runs the editor on entry with the script; returns the modal result and what it handed back.
std::pair<int, Entry> RunEditor(Entry entry, std::function<void(headless::Window&)> script) {
    // Registered before DoModal, because the modal loop runs the script while it is open.
    headless::OnOpen(IDD_ADDRESS_EDIT, std::move(script));
    CAddressEditDlg dlg;
    dlg.m_entry = std::move(entry);
    const int result = dlg.DoModal();
    // m_entry is read after DoModal, so the pair shows what the dialog wrote on OK or left in
    // place on cancel.
    return {result, dlg.m_entry};
}

TEST(AddressEdit, OpensEmptyForANewEntryAndFilledForAnExistingOne) {
    headless::Session session{res::Program()};
    RunEditor({"", ""}, [](headless::Window& w) {
        EXPECT_EQ(w.Caption(), "追加");
        EXPECT_EQ(w.Text(IDC_EDIT_NAME), "");
        EXPECT_EQ(w.Text(IDC_EDIT_ADDRESS), "");
        EXPECT_EQ(w.Focused(), IDC_EDIT_NAME);
        w.Click(IDCANCEL);
    });
    RunEditor({"山田", "taro@ex.jp"}, [](headless::Window& w) {
        EXPECT_EQ(w.Caption(), "編集");
        EXPECT_EQ(w.Text(IDC_EDIT_NAME), "山田");
        EXPECT_EQ(w.Text(IDC_EDIT_ADDRESS), "taro@ex.jp");
        EXPECT_EQ(w.Focused(), IDC_EDIT_NAME);
        w.Click(IDCANCEL);
    });
    // A name alone is no entry to edit: the window opens as for a new one.
    RunEditor({"山田", ""}, [](headless::Window& w) {
        EXPECT_EQ(w.Caption(), "追加");
        EXPECT_EQ(w.Text(IDC_EDIT_NAME), "");
        w.Click(IDCANCEL);
    });
}

// The cases cover capitals, full-width letters inside blanks (blanks kept, full-width letters
// lowered too), a bare '@', and double-byte text passing through unchanged.
TEST(AddressEdit, OkHandsBackTheNameAsTypedAndTheAddressInSmallLetters) {
    headless::Session session{res::Program()};
    struct Case {
        std::string name, address;
        Entry expected;
    } cases[] = {
        {"Taro YAMADA", "Taro@EX.JP", {"Taro YAMADA", "taro@ex.jp"}},
        {" 山田 ", " ＴＡＲＯ@Ex.jp ", {" 山田 ", " ｔａｒｏ@ex.jp "}},
        {"", "@", {"", "@"}},
        {"ソ表", "ソ表@ex.jp", {"ソ表", "ソ表@ex.jp"}},
    };
    for (const Case& c : cases) {
        // Every case starts from a filled entry, so both fields are cleared to replace the
        // prefilled text.
        auto [result, entry] = RunEditor({"old", "old@ex.jp"}, [&](headless::Window& w) {
            w.ClearText(IDC_EDIT_NAME);
            w.Type(IDC_EDIT_NAME, c.name);
            w.ClearText(IDC_EDIT_ADDRESS);
            w.Type(IDC_EDIT_ADDRESS, c.address);
            w.Click(IDOK);
        });
        // The address is streamed on failure to tell the cases apart.
        EXPECT_EQ(result, IDOK) << c.address;
        EXPECT_EQ(entry, c.expected);
    }
    // Valid addresses raise no message box in any case.
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST(AddressEdit, AddressWithoutAtSignIsRefusedUntilCorrected) {
    headless::Session session{res::Program()};
    auto [result, entry] = RunEditor({"", ""}, [](headless::Window& w) {
        w.Type(IDC_EDIT_NAME, "Taro");
        // "ァ" is 0x83 0x40: its second byte has the value of "@" and must not count.
        w.Type(IDC_EDIT_ADDRESS, "taroァex.jp");
        w.Click(IDOK);
        // ASSERT returns from the script if the first OK closed the window, since the following
        // steps type into it.
        ASSERT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Focused(), IDC_EDIT_ADDRESS);
        w.ClearText(IDC_EDIT_ADDRESS);
        w.Type(IDC_EDIT_ADDRESS, "taro@ex.jp");
        w.Click(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(entry, (Entry{"Taro", "taro@ex.jp"}));
    // Only the refused OK shows a box; the corrected one closes silently.
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    const headless::MessageBoxRecord& box = headless::MessageBoxes()[0];
    EXPECT_EQ(box.text, AddressError);
    EXPECT_EQ(box.title, "ﾒｰﾙｱﾄﾞﾚｽのｴﾗｰ");
    EXPECT_EQ(box.icon, fw::MessageIcon::Exclamation);
    EXPECT_EQ(box.buttons, fw::MessageButtons::Ok);
}

TEST(AddressEdit, CancelAfterARefusedOkLeavesTheCallersEntry) {
    headless::Session session{res::Program()};
    // Escape after a refused Enter must give IDCANCEL and the entry as passed in, so a refused OK
    // writes nothing into m_entry.
    auto [result, entry] = RunEditor({"山田", "taro@ex.jp"}, [](headless::Window& w) {
        w.ClearText(IDC_EDIT_ADDRESS);
        w.Type(IDC_EDIT_ADDRESS, "NEW");
        w.PressEnter();
        EXPECT_TRUE(w.IsOpen());
        w.PressEscape();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(entry, (Entry{"山田", "taro@ex.jp"}));
}

TEST(AddressEdit, EnterAnywhereActsAsOkWithItsCheck) {
    headless::Session session{res::Program()};
    // IDCANCEL is widened to int so the braced list has one element type.
    for (int focus : {IDC_EDIT_NAME, IDC_EDIT_ADDRESS, int{IDCANCEL}}) {
        auto [result, entry] = RunEditor({"", ""}, [&](headless::Window& w) {
            w.Focus(focus);
            w.PressEnter();  // no "@" yet: refused
            EXPECT_TRUE(w.IsOpen());
            // The name stays empty, which OK accepts; only the address needs an '@'.
            w.Type(IDC_EDIT_ADDRESS, "A@B");
            w.Focus(focus);
            w.PressEnter();
        });
        EXPECT_EQ(result, IDOK) << focus;
        EXPECT_EQ(entry, (Entry{"", "a@b"})) << focus;
    }
    // One refusal per focus case gives three boxes in total.
    EXPECT_EQ(headless::MessageBoxes().size(), 3u);
}

TEST(AddressEdit, TypingStopsAtTheByteLimits) {
    headless::Session session{res::Program()};
    const std::string name(98, 'n');
    auto [result, entry] = RunEditor({"", ""}, [&](headless::Window& w) {
        // Limits are in bytes: 100 for the name, 50 for the address.
        EXPECT_EQ(w.Limit(IDC_EDIT_NAME), 100u);
        EXPECT_EQ(w.Limit(IDC_EDIT_ADDRESS), 50u);
        w.Type(IDC_EDIT_NAME, name + "山田");  // the second double-byte character does not fit
        w.Type(IDC_EDIT_ADDRESS, "a@" + std::string(60, 'x'));
        w.Click(IDOK);
    });
    // 98 bytes of 'n' leave two bytes free, so 山 fits (100) and 田 is dropped; the address keeps
    // "a@" plus 48 x's, 50 bytes.
    EXPECT_EQ(entry, (Entry{name + "山", "a@" + std::string(48, 'x')}));
}

TEST(AddressEdit, OverLongEntryFromTheFileIsRefusedWithoutTouchingTheEntry) {
    headless::Session session{res::Program()};
    const Entry stored{std::string(120, 'n'), "taro@ex.jp"};
    auto [result, entry] = RunEditor(stored, [](headless::Window& w) {
        // The limit stops only typing, so a 120-byte name from the caller is shown in full.
        EXPECT_EQ(w.Text(IDC_EDIT_NAME), std::string(120, 'n'));
        // OK then checks the length and refuses, moving focus to the name.
        w.Click(IDOK);
        EXPECT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Focused(), IDC_EDIT_NAME);
        w.Click(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(entry, stored);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    // The refusal text names the limit, 100.
    EXPECT_NE(headless::MessageBoxes()[0].text.find("100"), std::string::npos);
}

}  // namespace
