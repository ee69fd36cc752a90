// The dialog manager's rules, shown on small windows of the tests' own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "framework/dialog.h"
#include "framework/headless/headless.h"
#include "framework/typing_limit.h"
#include "platform/file_error.h"
#include "test_windows.h"

namespace {

using namespace testwin;

using Strings = std::vector<std::string>;

// Two limited boxes, a default OK button and Cancel, and a log of what
// reached the message table.
class CBoxesDlg : public fw::Dialog {
public:
    // Passes the boxes window and this class's message table to the base, so the three server-box
    // entries below are the only notifications that reach handlers.
    CBoxesDlg() : Dialog(kBoxesWindow, messages) {}
    // The default is what the opening test expects to find in the box; tests that want to type
    // from an empty box clear it before DoModal.
    std::string m_server = "初期";
    std::string m_from;
    // When set, PreTranslateMessage keeps every Enter key-down, so neither the focused button nor
    // the default OK sees it, and the window stays open.
    bool m_consumeEnter = false;
    // Tests compare the whole vector, so both the order of entries and their absence matter.
    Strings log;

private:
    // Runs once to fill the boxes at opening and again to read them back on OK. The byte limits
    // also set each box's typing limit, as the opening test reads back 10 and 20.
    void DoDataExchange(fw::DataExchange& dx) override {
        dx.Text(kServerBox, m_server, 10);
        dx.Text(kFromBox, m_from, 20);
    }
    // Sees each message before the dialog manager does; returning true keeps the message, and
    // anything else goes on to the base class.
    bool PreTranslateMessage(const fw::Message& message) override {
        if (m_consumeEnter && message.IsKeyDown(fw::Key::Enter)) {
            log.push_back("enter eaten");
            return true;
        }
        return Dialog::PreTranslateMessage(message);
    }
    // Logs before the base class ends the modal run with IDCANCEL; Esc, the Cancel button and its
    // mnemonic all arrive here.
    void OnCancel() override {
        log.push_back("cancel");
        Dialog::OnCancel();
    }
    void OnServerChange() { log.push_back("change"); }
    void OnServerSetFocus() { log.push_back("server+"); }
    void OnServerKillFocus() { log.push_back("server-"); }
    static const fw::MessageTable<CBoxesDlg> messages;
};

// Only the server box has entries, so typing into or focusing the From box leaves the log
// unchanged.
const fw::MessageTable<CBoxesDlg> CBoxesDlg::messages = {
    {Command, kServerBox, EditChange, &CBoxesDlg::OnServerChange},
    {Command, kServerBox, SetFocus, &CBoxesDlg::OnServerSetFocus},
    {Command, kServerBox, KillFocus, &CBoxesDlg::OnServerKillFocus},
};

TEST(DataExchange, FillsTheBoxesAtOpeningAndReadsThemBackOnOk) {
    headless::Session session{testwin::Resources()};
    headless::OnOpen(kBoxesWindow, [](headless::Window& w) {
        // The box already holds the member's text and limits when OnOpen runs, which shows the
        // exchange ran before the window was handed to the test.
        EXPECT_EQ(w.Text(kServerBox), "初期");
        EXPECT_EQ(w.Limit(kServerBox), 10u);
        EXPECT_EQ(w.Limit(kFromBox), 20u);
        w.Type(kFromBox, "a@b");
        w.Click(IDOK);
    });
    CBoxesDlg dlg;
    // OK runs the exchange the other way, so both members now hold what the boxes showed.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_server, "初期");
    EXPECT_EQ(dlg.m_from, "a@b");
}

TEST(DataExchange, CancelLeavesTheMembers) {
    headless::Session session{testwin::Resources()};
    headless::OnOpen(kBoxesWindow, [](headless::Window& w) {
        w.Type(kFromBox, "a@b");
        w.PressEscape();
    });
    CBoxesDlg dlg;
    // Cancel skips the read-back, so what was typed never reaches m_from.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_from, "");
}

TEST(DataExchange, TypingStopsAtTheByteLimitWithoutSplittingACharacter) {
    headless::Session session{testwin::Resources()};
    headless::OnOpen(kBoxesWindow, [](headless::Window& w) {
        w.Type(kServerBox, "abc");
        // "abc" plus three kanji is 3 + 6 = 9 bytes of the 10, and the fourth kanji would need 2
        // bytes with only 1 left, so it is dropped whole.
        w.Type(kServerBox, "日本語日");  // 9 bytes: the last character would need 2 more
        EXPECT_EQ(w.Text(kServerBox), "abc日本語");
        // The single byte left takes "ｶ"; "ﾅ" would make 11 bytes and is dropped.
        w.Type(kServerBox, "ｶﾅ");  // half-width katakana is one byte each
        EXPECT_EQ(w.Text(kServerBox), "abc日本語ｶ");
        w.Click(IDOK);
    });
    CBoxesDlg dlg;
    // Cleared so the box starts empty; otherwise the default text would already take part of the
    // 10 bytes.
    dlg.m_server = "";
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_server, "abc日本語ｶ");
}

// What a limited box takes of a paste or of typed text, on every backend.
TEST(TypingLimit, TakesWhatFitsOnACharacterBoundaryAndLineBreaksWhole) {
    // current is the byte count already in the box, limit is the byte limit (0 meaning none, as
    // the first row shows), and fits is the part of insertion the box accepts.
    struct Case {
        std::size_t current, limit;
        std::string_view insertion, fits;
    };
    // Worked rows: with 4 of 5 bytes used, one byte is left and the line break needs two, so
    // nothing is taken, not even the "x" after it. With 3 of 5 used, two one-byte katakana fill it
    // exactly. A current already past the limit takes nothing.
    const Case cases[] = {
        {0, 0, "no limit", "no limit"},
        {0, 5, "abcdefg", "abcde"},
        {0, 5, "ab日本", "ab日"},        // the second character would need 2 of 1 left
        {0, 5, "ab\r\n\r\n", "ab\r\n"},  // a line break whole or not at all
        {4, 5, "\r\nx", ""},
        {5, 5, "x", ""},
        {9, 5, "x", ""},  // a text the program set beyond the limit
        {3, 5, "ｶﾅ", "ｶﾅ"},
    };
    // Streaming the insertion labels a failing row with the text that broke it.
    for (const Case& c : cases) {
        EXPECT_EQ(fw::FittingInsertion(c.current, c.insertion, c.limit), c.fits) << c.insertion;
    }
}

TEST(DataExchange, TooLongTextOnOkWarnsFocusesTheBoxAndKeepsTheWindowOpen) {
    headless::Session session{testwin::Resources()};
    headless::OnOpen(kBoxesWindow, [](headless::Window& w) {
        // A text the program put there is not cut to the typing limit.
        EXPECT_EQ(w.Text(kFromBox), std::string(25, 'x'));
        // 25 bytes in a 20-byte box fail the read-back, so OK warns instead of closing and moves
        // the focus to the offending box.
        w.Click(IDOK);
        EXPECT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Focused(), kFromBox);
        // Cleared first, because typing can only add and the 25 characters alone are still too
        // many.
        w.ClearText(kFromBox);
        w.Type(kFromBox, "ok");
        w.Click(IDOK);
    });
    CBoxesDlg dlg;
    dlg.m_from = std::string(25, 'x');
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_from, "ok");
    // Only one warning, though OK was clicked twice, since the second read-back succeeds.
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    const headless::MessageBoxRecord& box = headless::MessageBoxes()[0];
    // The half-width count is the byte limit and the full-width count is half of it: 20 gives 20
    // and 10.
    EXPECT_EQ(box.text, "半角 20 文字（全角 10 文字）以内で入力してください。");
    EXPECT_EQ(box.title, fw::ApplicationName());
    EXPECT_EQ(box.icon, fw::MessageIcon::Exclamation);
    EXPECT_EQ(box.buttons, fw::MessageButtons::Ok);
}

TEST(Notifications, FocusAndUserEditsReachTheTableButProgramTextsDoNot) {
    headless::Session session{testwin::Resources()};
    CBoxesDlg dlg;
    headless::OnOpen(kBoxesWindow, [&](headless::Window& w) {
        // No box has the focus at opening; the first tab stop in the template does.
        EXPECT_EQ(w.Focused(), IDOK);  // the first tab stop
        // Type focuses the box first, which logs "server+", then the edit logs "change".
        w.Type(kServerBox, "x");
        w.Type(kServerBox, "");  // nothing typed, nothing reported
        // Tab moves the focus off the server box, which logs "server-" before Cancel logs its own
        // entry.
        w.PressTab();
        w.Click(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.log, (Strings{"server+", "change", "server-", "cancel"}));
}

// A message box takes the keyboard focus while it is up; the box that had it hears that it
// has it again, as on the desktop.
TEST(Notifications, FocusedBoxHearsOfTheFocusAgainAfterAMessageBox) {
    // The focus goes to the server box before the message box and comes back to it afterward.
    headless::Session session{testwin::Resources()};
    CBoxesDlg dlg;
    headless::OnOpen(kBoxesWindow, [&](headless::Window& w) {
        w.Focus(kServerBox);
        fw::MessageBox("x", "", fw::MessageIcon::Warning);
        EXPECT_EQ(w.Focused(), kServerBox);
        w.Click(IDCANCEL);
    });
    dlg.DoModal();
    // The second "server+" is the return from the message box; losing the focus to the box logs no
    // "server-", which appears only when Cancel is clicked.
    EXPECT_EQ(dlg.log, (Strings{"server+", "server+", "server-", "cancel"}));
}

// name becomes the test's name; focus is the control holding the focus when Enter is pressed; log
// and result are what the run must leave behind.
struct EnterCase {
    const char* name;
    int focus;
    bool consume;
    Strings log;
    int result;
};

class EnterInBoxes : public testing::TestWithParam<EnterCase> {};

TEST_P(EnterInBoxes, FollowsTheDialogManagersOrder) {
    const EnterCase& c = GetParam();
    headless::Session session{testwin::Resources()};
    CBoxesDlg dlg;
    dlg.m_consumeEnter = c.consume;
    headless::OnOpen(kBoxesWindow, [&](headless::Window& w) {
        w.Focus(c.focus);
        // Cleared after focusing, so the log holds only what Enter caused and not the "server+" a
        // focus change could add.
        dlg.log.clear();
        w.PressEnter();
        // When Enter closed the window (the default OK) the log stays empty, because CBoxesDlg
        // does not log OK. Otherwise Esc ends the run and adds "cancel".
        if (w.IsOpen()) w.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(dlg.log, c.log);
}

// The name function turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnterInBoxes,
    testing::Values(
        // A single-line box: the default button (OK) runs.
        EnterCase{"EditRunsTheDefault", kFromBox, false, {}, IDOK},
        // A focused push button clicks itself rather than the default.
        EnterCase{"FocusedButtonClicksItself", IDCANCEL, false, {"cancel"}, IDCANCEL},
        // PreTranslateMessage sees it first and may keep it.
        EnterCase{"PreTranslateConsumes", kFromBox, true, {"enter eaten", "cancel"}, IDCANCEL}),
    [](const testing::TestParamInfo<EnterCase>& info) { return info.param.name; });

TEST(Keys, TabCyclesThroughEnabledTabStopsInTemplateOrder) {
    headless::Session session{testwin::Resources()};
    // A local dialog with no message table; only its disabled Cancel button differs from
    // CBoxesDlg.
    struct CTabDlg : fw::Dialog {
        CTabDlg() : Dialog(kBoxesWindow) {}
        bool OnInitDialog() override {
            // Disabled before the base's OnInitDialog runs, so the button is already off when the
            // window first sets the focus.
            GetItem(IDCANCEL).Enable(false);
            return Dialog::OnInitDialog();
        }
    } dlg;
    headless::OnOpen(kBoxesWindow, [](headless::Window& w) {
        std::vector<int> order{w.Focused()};
        for (int i = 0; i < 3; ++i) {
            w.PressTab();
            order.push_back(w.Focused());
        }
        // Starting on OK, three Tabs visit the two boxes and wrap back to OK, skipping the
        // disabled Cancel.
        EXPECT_EQ(order, (std::vector<int>{IDOK, kServerBox, kFromBox, IDOK}));
        // Shift+Tab from OK goes back to the last enabled tab stop, the From box.
        w.PressTab(true);
        EXPECT_EQ(w.Focused(), kFromBox);
        // Esc with a disabled Cancel button does nothing; the close box neither.
        w.PressEscape();
        w.PressCloseBox();
        // Neither Esc nor the close box could reach a disabled Cancel, so only the OK click below
        // can end the run.
        EXPECT_TRUE(w.IsOpen());
        w.Click(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST(Keys, MnemonicOfALabelFocusesTheBoxAfterItAndOfAButtonClicksIt) {
    headless::Session session{testwin::Resources()};
    CBoxesDlg dlg;
    headless::OnOpen(kBoxesWindow, [](headless::Window& w) {
        // A label's mnemonic focuses the control after it in the template, the From box.
        w.PressMnemonic('p');
        EXPECT_EQ(w.Focused(), kFromBox);
        w.PressMnemonic('S');
        EXPECT_EQ(w.Focused(), kServerBox);
        // A letter no control uses leaves the focus where it was.
        w.PressMnemonic('z');
        EXPECT_EQ(w.Focused(), kServerBox);
        w.PressMnemonic('c');  // the Cancel button's "&C" clicks it
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.log.back(), "cancel");
}

// A button and a label share a mnemonic; a check box.
class CReceiveDlg : public fw::Dialog {
public:
    // No exchange; only the Receive button's clicks are handled.
    CReceiveDlg() : Dialog(kReceiveWindow, messages) {}
    int m_receives = 0;

private:
    // Counts clicks, so the test can tell whether a mnemonic clicked the button or only focused
    // it.
    void OnReceive() { ++m_receives; }
    static const fw::MessageTable<CReceiveDlg> messages;
};

const fw::MessageTable<CReceiveDlg> CReceiveDlg::messages = {
    {Command, kReceiveButton, Clicked, &CReceiveDlg::OnReceive},
};

TEST(Keys, SharedMnemonicOnlyMovesTheFocusAndCheckBoxesToggle) {
    headless::Session session{testwin::Resources()};
    CReceiveDlg dlg;
    headless::OnOpen(kReceiveWindow, [](headless::Window& w) {
        EXPECT_EQ(w.Focused(), kReceiveButton);
        // "受信(&P)" and "ﾊﾟｽﾜｰﾄﾞ(&P):" share P.
        w.PressMnemonic('P');
        EXPECT_EQ(w.Focused(), kPasswordBox);
        w.PressMnemonic('P');
        EXPECT_EQ(w.Focused(), kReceiveButton);
        // A check box's mnemonic both focuses it and toggles its check.
        w.PressMnemonic('a');
        EXPECT_EQ(w.Focused(), kApopCheck);
        EXPECT_TRUE(w.IsChecked(kApopCheck));
        w.Click(kReceiveButton);
        w.PressEscape();
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.m_receives, 1);
}

// No default button, a multi-line body that wants Enter, a combo box,
// a menu and a system menu.
class CMainDlg : public fw::Dialog {
public:
    CMainDlg() : Dialog(kMainWindow, messages) {}
    // Exchanged with the combo box under an 8-byte limit that is checked only on read-back.
    std::string m_destination;
    Strings log;
    // Holds whatever the nested window's DoModal returned: a button result or a quit code.
    int m_nestedResult = 0;
    // Makes OnSend throw, so a test can watch how a handler's FileError is reported.
    bool m_throwFileError = false;

private:
    void DoDataExchange(fw::DataExchange& dx) override {
        dx.Text(kDestinationCombo, m_destination, 8);
    }
    // The base runs first and the menu, icon and items are added afterward. Inserting "b@x" at -1
    // appends it and then "a@x" at 0 goes before it, giving a@x, b@x. Returning true leaves the
    // initial focus on the first tab stop, the combo.
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        AppendSystemMenuSeparator();
        AppendSystemMenuItem(kAboutCommand, "ﾊﾞｰｼﾞｮﾝ情報(&A)...");
        SetIcon(kTestIcon);
        fw::ComboBox combo = GetComboBox(kDestinationCombo);
        combo.InsertString(-1, "b@x");
        combo.InsertString(0, "a@x");
        return true;
    }
    // Logs, then lets the base run the exchange, which may keep the window open on a too-long
    // text.
    void OnOK() override {
        log.push_back("ok");
        Dialog::OnOK();
    }
    void OnSend() {
        // A path in the system's own form: the file system's UTF-8 on Linux, the program's
        // Shift-JIS on Windows.
#ifdef _WIN32
        const char* path = "/tmp/ログ.log";
#else
        const char* path = reinterpret_cast<const char*>(u8"/tmp/ログ.log");
#endif
        // Thrown before "send" is logged; the run catches it, shows a Stop box naming the path,
        // and the window stays open.
        if (m_throwFileError) throw FileError(path, "cannot create");
        log.push_back("send");
    }
    void OnMenuSend() {
        SetDlgItemText(kStatusLabel, "送信中です。");
        // Paints the first status text at once, so PaintedTexts records it although the label ends
        // up with the second.
        UpdateWindow();  // seen during the long call that would follow
        SetDlgItemText(kStatusLabel, "送信が完了しました。");
    }
    // The Left arrow goes to whatever has the focus, which is why the combo is focused first; the
    // test expects exactly one down and one up.
    void OnPick() {
        GetItem(kDestinationCombo).Focus();
        SendLeftArrowToFocus();
    }
    // The low four bits are masked off before comparing, so About matches with them set. Any other
    // command, SC_CLOSE included, goes to the default handling, which turns a close into the Close
    // entry.
    void OnSysCommand(int command) {
        if ((command & 0xFFF0) == kAboutCommand) {
            log.push_back("about");
        } else {
            DefaultSysCommand(command);
        }
    }
    // The question box decides: No returns and leaves the window open, while Yes posts a quit with
    // code 1 and then closes. The Menus test still sees IDCANCEL from this path.
    void OnClose() {
        log.push_back("close");
        if (MessageBox("終了?", "確認", fw::MessageIcon::Question, fw::MessageButtons::YesNo) ==
            fw::IDNO) {
            return;
        }
        fw::PostQuitMessage(1);
        DefaultClose();
    }
    // The Exit menu takes the same path as the close box, so it logs "close" and asks the same
    // question.
    void OnExit() {
        OnClose();
    }
    // The nested window runs a modal loop of its own inside this handler; the log entry is added
    // only after that loop returns.
    void OnSettings() {
        CBoxesDlg nested;
        m_nestedResult = nested.DoModal();
        log.push_back("after nested");
    }
    static const fw::MessageTable<CMainDlg> messages;
};

// kAnySysCommand sends every system command, not just About, to OnSysCommand.
const fw::MessageTable<CMainDlg> CMainDlg::messages = {
    {SysCommand, fw::kAnySysCommand, &CMainDlg::OnSysCommand},
    {Command, kSendButton, Clicked, &CMainDlg::OnSend},
    {Command, kPickButton, Clicked, &CMainDlg::OnPick},
    {Command, kMenuSend, Menu, &CMainDlg::OnMenuSend},
    {Command, kMenuSettings, Menu, &CMainDlg::OnSettings},
    {Command, kMenuExit, Menu, &CMainDlg::OnExit},
    {Close, &CMainDlg::OnClose},
};

TEST(Keys, WithoutADefaultButtonEnterRunsOkExceptInTheBodyAndOnButtons) {
    headless::Session session{testwin::Resources()};
    CMainDlg dlg;
    headless::OnOpen(kMainWindow, [&](headless::Window& w) {
        EXPECT_EQ(w.Focused(), kDestinationCombo);
        // Enter in the multi-line body inserts a line break rather than running OK, and a typed
        // "\n" becomes "\r\n" too.
        w.Type(kBodyBox, "一行目");
        w.PressEnter();
        w.Type(kBodyBox, "二\n");
        EXPECT_EQ(w.Text(kBodyBox), "一行目\r\n二\r\n");
        w.Focus(kSendButton);
        // Enter on a focused push button clicks it, so "send" is logged and the window stays open.
        w.PressEnter();
        EXPECT_EQ(dlg.log, Strings{"send"});
        w.Focus(kSubjectBox);
        // With no default button, Enter in a single-line box runs OK, which logs "ok" and ends the
        // run with IDOK.
        w.PressEnter();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.log, (Strings{"send", "ok"}));
}

TEST(Keys, EnterOnADisabledDefaultButtonDoesNothing) {
    headless::Session session{testwin::Resources()};
    struct CPickerDlg : fw::Dialog {
        CPickerDlg() : Dialog(kPickerWindow) {}
        bool OnInitDialog() override {
            // The default OK is disabled, so Enter in the list runs nothing and only Esc can end
            // the run.
            GetItem(kPickerOk).Enable(false);
            return Dialog::OnInitDialog();
        }
    } dlg;
    headless::OnOpen(kPickerWindow, [](headless::Window& w) {
        EXPECT_EQ(w.Focused(), kSourceList);
        w.PressEnter();
        EXPECT_TRUE(w.IsOpen());
        w.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(Menus, CommandsAndTheSystemMenuReachTheirHandlersAndCanDrawAtOnce) {
    headless::Session session{testwin::Resources()};
    CMainDlg dlg;
    headless::OnOpen(kMainWindow, [&](headless::Window& w) {
        // The separator shows as an empty string, followed by the About item.
        EXPECT_EQ(w.SystemMenuItems(), (Strings{"", "ﾊﾞｰｼﾞｮﾝ情報(&A)..."}));
        EXPECT_EQ(w.Icon(), kTestIcon);
        w.ChooseMenu(kMenuSend);
        EXPECT_EQ(w.PaintedTexts(kStatusLabel), Strings{"送信中です。"});
        EXPECT_EQ(w.Text(kStatusLabel), "送信が完了しました。");
        w.SystemCommand(kAboutCommand);
        // The close message asks its question and the first answer, No, keeps the window open;
        // Exit then gets Yes.
        w.SystemCommand(SC_CLOSE);  // passed on: becomes the close message
        w.ChooseMenu(kMenuExit);
    });
    // Answers are consumed in order, one for each message box the run shows.
    headless::AnswerMessageBoxes({fw::IDNO, fw::IDYES});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.log, (Strings{"about", "close", "close"}));
    ASSERT_EQ(headless::MessageBoxes().size(), 2u);
    EXPECT_EQ(headless::MessageBoxes()[0].title, "確認");
    EXPECT_EQ(headless::MessageBoxes()[0].icon, fw::MessageIcon::Question);
}

TEST(Modal, NestedRunsReturnToTheirCaller) {
    headless::Session session{testwin::Resources()};
    CMainDlg dlg;
    // Enter in the From box runs the nested window's default OK, so OnSettings stores IDOK.
    headless::OnOpen(kBoxesWindow, [](headless::Window& w) {
        w.Type(kFromBox, "x");
        w.PressEnter();
    });
    headless::OnOpen(kMainWindow, [&](headless::Window& w) {
        w.ChooseMenu(kMenuSettings);
        EXPECT_EQ(dlg.m_nestedResult, IDOK);
        // Only the nested loop ended; the main window is still open when the menu handler returns.
        EXPECT_TRUE(w.IsOpen());
        w.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.log, Strings{"after nested"});
}

TEST(Modal, MessageBoxesBelongToTheInnermostWindow) {
    headless::Session session{testwin::Resources()};
    // A box shown with no window open has no owner, and its empty title becomes the application
    // name.
    fw::MessageBox("before", "", fw::MessageIcon::Exclamation);
    CMainDlg dlg;
    headless::OnOpen(kBoxesWindow, [](headless::Window& w) {
        fw::MessageBox("nested", "", fw::MessageIcon::Warning);
        w.PressEscape();
    });
    headless::OnOpen(kMainWindow, [&](headless::Window& w) {
        w.ChooseMenu(kMenuSettings);
        fw::MessageBox("main", "", fw::MessageIcon::Warning);
        w.PressEscape();
    });
    dlg.DoModal();
    const auto& boxes = headless::MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].owner, 0);
    EXPECT_EQ(boxes[0].title, fw::ApplicationName());
    // The nested window owns the box raised while it runs; once it has closed, the main window
    // owns the next one.
    EXPECT_EQ(boxes[1].owner, kBoxesWindow);
    EXPECT_EQ(boxes[2].owner, kMainWindow);
}

TEST(Modal, QuitRequestEndsEveryRunningLoopWithItsCode) {
    headless::Session session{testwin::Resources()};
    CMainDlg dlg;
    headless::OnOpen(kBoxesWindow, [](headless::Window& w) {
        // Posted inside the nested loop; the next event lets that loop see it and end, and its
        // caller's loop ends with the same code.
        fw::PostQuitMessage(7);  // as a handler of the nested window would
        w.Type(kFromBox, "x");
        EXPECT_FALSE(w.IsOpen());
    });
    headless::OnOpen(kMainWindow, [&](headless::Window& w) {
        w.ChooseMenu(kMenuSettings);
        EXPECT_FALSE(w.IsOpen());
    });
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_EQ(dlg.m_nestedResult, 7);
    // Ending through the quit skips OnClose, so no confirmation box is shown.
    EXPECT_TRUE(headless::MessageBoxes().empty());
    // The quit request is spent: the next window runs normally.
    headless::OnOpen(kMainWindow, [](headless::Window& w) { w.PressEscape(); });
    // The quit was used up by the loops it ended, so the window opens and runs again until Esc.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(Modal, FileErrorInAHandlerIsReportedAndTheWindowStays) {
    headless::Session session{testwin::Resources()};
    CMainDlg dlg;
    dlg.m_throwFileError = true;
    headless::OnOpen(kMainWindow, [](headless::Window& w) {
        w.Click(kSendButton);
        EXPECT_TRUE(w.IsOpen());
        w.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    const headless::MessageBoxRecord& box = headless::MessageBoxes()[0];
    // The path reaches the message as the same characters it was thrown with.
    EXPECT_EQ(box.text, "ﾌｧｲﾙ「/tmp/ログ.log」にｱｸｾｽできませんでした。");
    EXPECT_EQ(box.title, fw::ApplicationName());
    EXPECT_EQ(box.icon, fw::MessageIcon::Stop);
}

TEST(Controls, ComboBoxListAndTextAreSeparate) {
    headless::Session session{testwin::Resources()};
    CMainDlg dlg;
    headless::OnOpen(kMainWindow, [](headless::Window& w) {
        EXPECT_EQ(w.ComboItems(kDestinationCombo), (Strings{"a@x", "b@x"}));
        w.Type(kDestinationCombo, "typed");
        w.ChooseComboItem(kDestinationCombo, 1);
        // Choosing an item replaces the typed text with that item, and the item list itself is
        // left as it was.
        EXPECT_EQ(w.Text(kDestinationCombo), "b@x");
        w.PressEscape();
    });
    dlg.DoModal();
}

TEST(Controls, ComboBoxTextIsLimitedOnlyWhenReadBack) {
    headless::Session session{testwin::Resources()};
    CMainDlg dlg;
    headless::OnOpen(kMainWindow, [](headless::Window& w) {
        // The combo has no typing limit, so all 12 bytes go in.
        EXPECT_EQ(w.Limit(kDestinationCombo), 0u);
        w.Type(kDestinationCombo, "a@example.jp");
        w.Focus(kSubjectBox);
        // Enter runs OK, but the 8-byte read-back fails, so OK warns, the focus goes to the combo,
        // and the window stays open.
        w.PressEnter();
        EXPECT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Focused(), kDestinationCombo);
        w.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0].text,
              "半角 8 文字（全角 4 文字）以内で入力してください。");
    EXPECT_EQ(headless::MessageBoxes()[0].owner, kMainWindow);
}

TEST(Controls, LeftArrowGoesToTheFocusedBoxOnce) {
    headless::Session session{testwin::Resources()};
    CMainDlg dlg;
    headless::OnOpen(kMainWindow, [](headless::Window& w) {
        w.Click(kPickButton);
        EXPECT_EQ(w.Focused(), kDestinationCombo);
        EXPECT_EQ(w.SynthesizedKeys(kDestinationCombo), (Strings{"Left down", "Left up"}));
        w.PressEscape();
    });
    dlg.DoModal();
}

// A multi-selection list that logs its notifications.
class CListDlg : public fw::Dialog {
public:
    // A list whose selection notifications log the first selected row.
    CListDlg() : Dialog(kListWindow, messages) {}
    Strings log;

private:
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        fw::ListView list = GetListView(kAddressList);
        // TwoClickActivate and FullRowSelect are extended styles set before any rows exist.
        list.SetExtendedStyle(fw::FullRowSelect | fw::TwoClickActivate);
        list.InsertColumn(0, "名前", 80);
        list.InsertColumn(1, "ﾒｰﾙｱﾄﾞﾚｽ", 140);
        // Each name goes in at row 0, so the rows end up in the order a, b, c. The mail address
        // goes into column 1 of the row that InsertItem returned.
        for (const char* name : {"c", "b", "a"}) {
            list.SetItemText(list.InsertItem(0, name), 1, std::string(name) + "@x");
        }
        // Drops anything that setting up the list may have logged, so the tests see only what the
        // user caused.
        log.clear();
        return true;
    }
    void OnItemChanged() {
        fw::ListView list = GetListView(kAddressList);
        // Logs the lowest selected row, or -1 when nothing is selected.
        log.push_back("changed " + std::to_string(list.FirstSelected()));
    }
    void OnDoubleClick() { log.push_back("double"); }
    void OnDelete() {
        fw::ListView list = GetListView(kAddressList);
        // FirstSelected is asked again after each delete, because deleting a row moves the rows
        // below it up.
        for (int row; (row = list.FirstSelected()) != -1;) list.DeleteItem(row);
        log.push_back("deleted");
    }
    static const fw::MessageTable<CListDlg> messages;
};

const fw::MessageTable<CListDlg> CListDlg::messages = {
    {Command, kAddressList, ItemChanged, &CListDlg::OnItemChanged},
    {Command, kAddressList, DoubleClick, &CListDlg::OnDoubleClick},
    {Command, kDeleteButton, Clicked, &CListDlg::OnDelete},
};

TEST(ListView, SelectionChangesAndDoubleClicksReachTheTable) {
    headless::Session session{testwin::Resources()};
    CListDlg dlg;
    headless::OnOpen(kListWindow, [&](headless::Window& w) {
        EXPECT_EQ(w.Columns(kAddressList), (Strings{"名前", "ﾒｰﾙｱﾄﾞﾚｽ"}));
        EXPECT_EQ(w.Rows(kAddressList),
                  (std::vector<Strings>{{"a", "a@x"}, {"b", "b@x"}, {"c", "c@x"}}));
        // Each row selected in the given order reports once: after 2 the first selected is 2, and
        // after 0 it is 0.
        w.SelectRows(kAddressList, {2, 0});
        EXPECT_EQ(w.SelectedRows(kAddressList), (std::vector<int>{0, 2}));
        EXPECT_EQ(dlg.log, (Strings{"changed 2", "changed 0"}));
        dlg.log.clear();
        w.DoubleClickRow(kAddressList, -1);  // empty space: selection cleared first
        // The selection is cleared one row at a time: dropping row 0 leaves 2 first, and dropping
        // row 2 leaves -1. Only then is the double click reported.
        EXPECT_EQ(dlg.log, (Strings{"changed 2", "changed -1", "double"}));
        w.SelectRows(kAddressList, {0, 1});
        dlg.log.clear();
        w.Click(kDeleteButton);  // deleting rows reports nothing
        EXPECT_EQ(dlg.log, Strings{"deleted"});
        EXPECT_EQ(w.Rows(kAddressList), (std::vector<Strings>{{"c", "c@x"}}));
        w.PressEscape();
    });
    dlg.DoModal();
}

TEST(ListView, SingleSelectionListKeepsOneRow) {
    headless::Session session{testwin::Resources()};
    struct CSourceDlg : fw::Dialog {
        CSourceDlg() : Dialog(kPickerWindow) {}
        bool OnInitDialog() override {
            Dialog::OnInitDialog();
            fw::ListView list = GetListView(kSourceList);
            list.InsertColumn(0, "名前", 80);
            // After two Selects a single-selection list keeps only the later row, 1.
            list.InsertItem(0, "x");
            list.InsertItem(1, "y");
            list.Select(0);
            list.Select(1);
            return true;
        }
    } dlg;
    headless::OnOpen(kPickerWindow, [](headless::Window& w) {
        EXPECT_EQ(w.SelectedRows(kSourceList), std::vector<int>{1});
        w.SelectRows(kSourceList, {0, 1});
        // Asked to select 0 and 1, a single-selection list keeps the first row, 0.
        EXPECT_EQ(w.SelectedRows(kSourceList), std::vector<int>{0});
        w.PressEscape();
    });
    dlg.DoModal();
}

}  // namespace

// A long run on a thread of its own: the window keeps working, ticks show progress, its
// commands wait, and Esc or the close box reach the run's cancel.
class CBusyDlg : public fw::Dialog {
public:
    // Uses the main window's template but handles only Send.
    CBusyDlg() : Dialog(kMainWindow, messages) {}
    int workMs = 5000;
    int runs = 0;
    int ticks = 0;
    // Atomic because the UI thread sets it through the cancel callback while the work thread reads
    // it.
    std::atomic<bool> cancelled{false};

private:
    void OnSend() {
        ++runs;
        // RunBusy takes the work, a tick that updates the status label, and a cancel that sets the
        // flag the work polls.
        RunBusy(
            [this] {
                // Polls every 10 ms until cancelled or workMs has passed; 450 ms gives 45 sleeps.
                for (int waited = 0; !cancelled && waited < workMs; waited += 10) usleep(10000);
            },
            [this] { SetDlgItemText(kStatusLabel, "tick " + std::to_string(++ticks)); },
            [this] { cancelled = true; });
    }
    static const fw::MessageTable<CBusyDlg> messages;
};

const fw::MessageTable<CBusyDlg> CBusyDlg::messages = {
    {Command, kSendButton, Clicked, &CBusyDlg::OnSend},
};

TEST(RunBusy, TicksShowProgressAboutTenTimesASecond) {
    headless::Session session{testwin::Resources()};
    CBusyDlg dlg;
    dlg.workMs = 450;
    headless::OnOpen(kMainWindow, [&](headless::Window& w) {
        w.Click(kSendButton);
        // At about ten ticks a second, 450 ms gives four or five ticks while the work ran, plus
        // one after it. The bounds of 3 and 7 leave room for timing.
        EXPECT_GE(dlg.ticks, 3);  // while the run worked, and once after it
        EXPECT_LE(dlg.ticks, 7);
        EXPECT_EQ(w.PaintedTexts(kStatusLabel).back(), "tick " + std::to_string(dlg.ticks));
        // The run finished without a cancel, so the close box simply ends the window and the flag
        // stays false.
        w.PressCloseBox();
    });
    dlg.DoModal();
    EXPECT_FALSE(dlg.cancelled);
}

TEST(RunBusy, EscapeCancelsTheRunWhileCommandsWaitAndTheWindowStays) {
    headless::Session session{testwin::Resources()};
    // Runs while the work is busy: the second Send click and the Exit menu wait instead of
    // running, and Esc reaches the cancel but does not close the window.
    headless::WhileBusy(kMainWindow, [](headless::Window& w) {
        w.Click(kSendButton);  // not a second run
        w.ChooseMenu(kMenuExit);
        w.PressEscape();
        EXPECT_TRUE(w.IsOpen());
    });
    CBusyDlg dlg;
    headless::OnOpen(kMainWindow, [&](headless::Window& w) {
        w.Click(kSendButton);
        EXPECT_TRUE(dlg.cancelled);
        // A single run shows that the click made while busy started no second one.
        EXPECT_EQ(dlg.runs, 1);
        ASSERT_TRUE(w.IsOpen());
        w.PressCloseBox();
    });
    dlg.DoModal();
}

TEST(RunBusy, CloseBoxCancelsTheRunAndClosesOnceItEnded) {
    headless::Session session{testwin::Resources()};
    // The close box during the run cancels it, and the window closes only after the work has
    // returned.
    headless::WhileBusy(kMainWindow, [](headless::Window& w) { w.PressCloseBox(); });
    CBusyDlg dlg;
    headless::OnOpen(kMainWindow, [](headless::Window& w) { w.Click(kSendButton); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(dlg.cancelled);
}
