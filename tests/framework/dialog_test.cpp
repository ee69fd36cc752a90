// The dialog manager's rules, shown on small windows of the tests' own. They borrow the
// program's templates for their layouts; their behaviour is their own.
#include <gtest/gtest.h>

#include "framework/dialog.h"
#include "framework/headless/headless.h"
#include "platform/file_error.h"

namespace {

using Strings = std::vector<std::string>;

// Two limited boxes, a default OK button and Cancel (settings template), and a log of what
// reached the message table.
class CBoxesDlg : public fw::Dialog {
public:
    CBoxesDlg() : Dialog(IDD_SETUP, messages) {}
    std::string m_server = "初期";
    std::string m_from;
    bool m_consumeEnter = false;
    Strings log;

private:
    void DoDataExchange(fw::DataExchange& dx) override {
        dx.Text(IDC_SERVER, m_server, 10);
        dx.Text(IDC_FROM, m_from, 20);
    }
    bool PreTranslateMessage(const fw::Message& message) override {
        if (m_consumeEnter && message.IsKeyDown(fw::Key::Enter)) {
            log.push_back("enter eaten");
            return true;
        }
        return Dialog::PreTranslateMessage(message);
    }
    void OnCancel() override {
        log.push_back("cancel");
        Dialog::OnCancel();
    }
    void OnServerChange() { log.push_back("change"); }
    void OnServerSetFocus() { log.push_back("server+"); }
    void OnServerKillFocus() { log.push_back("server-"); }
    static const fw::MessageTable<CBoxesDlg> messages;
};

const fw::MessageTable<CBoxesDlg> CBoxesDlg::messages = {
    {Command, IDC_SERVER, EditChange, &CBoxesDlg::OnServerChange},
    {Command, IDC_SERVER, SetFocus, &CBoxesDlg::OnServerSetFocus},
    {Command, IDC_SERVER, KillFocus, &CBoxesDlg::OnServerKillFocus},
};

TEST(DataExchange, FillsTheBoxesAtOpeningAndReadsThemBackOnOk) {
    headless::Session session;
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        EXPECT_EQ(w.Text(IDC_SERVER), "初期");
        EXPECT_EQ(w.Limit(IDC_SERVER), 10u);
        EXPECT_EQ(w.Limit(IDC_FROM), 20u);
        w.Type(IDC_FROM, "a@b");
        w.Click(IDOK);
    });
    CBoxesDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_server, "初期");
    EXPECT_EQ(dlg.m_from, "a@b");
}

TEST(DataExchange, CancelLeavesTheMembers) {
    headless::Session session;
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        w.Type(IDC_FROM, "a@b");
        w.PressEscape();
    });
    CBoxesDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_from, "");
}

TEST(DataExchange, TypingStopsAtTheByteLimitWithoutSplittingACharacter) {
    headless::Session session;
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        w.Type(IDC_SERVER, "abc");
        w.Type(IDC_SERVER, "日本語日");  // 9 bytes: the last character would need 2 more
        EXPECT_EQ(w.Text(IDC_SERVER), "abc日本語");
        w.Type(IDC_SERVER, "ｶﾅ");  // half-width katakana is one byte each
        EXPECT_EQ(w.Text(IDC_SERVER), "abc日本語ｶ");
        w.Click(IDOK);
    });
    CBoxesDlg dlg;
    dlg.m_server = "";
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_server, "abc日本語ｶ");
}

TEST(DataExchange, TooLongTextOnOkWarnsFocusesTheBoxAndKeepsTheWindowOpen) {
    headless::Session session;
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        // A text the program put there is not cut to the typing limit.
        EXPECT_EQ(w.Text(IDC_FROM), std::string(25, 'x'));
        w.Click(IDOK);
        EXPECT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Focused(), IDC_FROM);
        w.ClearText(IDC_FROM);
        w.Type(IDC_FROM, "ok");
        w.Click(IDOK);
    });
    CBoxesDlg dlg;
    dlg.m_from = std::string(25, 'x');
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_from, "ok");
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    const headless::MessageBoxRecord& box = headless::MessageBoxes()[0];
    EXPECT_EQ(box.text, "半角 20 文字（全角 10 文字）以内で入力してください。");
    EXPECT_EQ(box.title, fw::ApplicationName());
    EXPECT_EQ(box.icon, fw::MessageIcon::Exclamation);
    EXPECT_EQ(box.buttons, fw::MessageButtons::Ok);
}

TEST(Notifications, FocusAndUserEditsReachTheTableButProgramTextsDoNot) {
    headless::Session session;
    CBoxesDlg dlg;
    headless::OnOpen(IDD_SETUP, [&](headless::Window& w) {
        EXPECT_EQ(w.Focused(), IDOK);  // the first tab stop
        w.Type(IDC_SERVER, "x");
        w.Type(IDC_SERVER, "");  // nothing typed, nothing reported
        w.PressTab();
        w.Click(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.log, (Strings{"server+", "change", "server-", "cancel"}));
}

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
    headless::Session session;
    CBoxesDlg dlg;
    dlg.m_consumeEnter = c.consume;
    headless::OnOpen(IDD_SETUP, [&](headless::Window& w) {
        w.Focus(c.focus);
        dlg.log.clear();
        w.PressEnter();
        if (w.IsOpen()) w.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(dlg.log, c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnterInBoxes,
    testing::Values(
        // A single-line box: the default button (OK) runs.
        EnterCase{"EditRunsTheDefault", IDC_FROM, false, {}, IDOK},
        // A focused push button clicks itself rather than the default.
        EnterCase{"FocusedButtonClicksItself", IDCANCEL, false, {"cancel"}, IDCANCEL},
        // PreTranslateMessage sees it first and may keep it.
        EnterCase{"PreTranslateConsumes", IDC_FROM, true, {"enter eaten", "cancel"}, IDCANCEL}),
    [](const testing::TestParamInfo<EnterCase>& info) { return info.param.name; });

TEST(Keys, TabCyclesThroughEnabledTabStopsInTemplateOrder) {
    headless::Session session;
    struct CTabDlg : fw::Dialog {
        CTabDlg() : Dialog(IDD_SETUP) {}
        bool OnInitDialog() override {
            GetItem(IDCANCEL).Enable(false);
            return Dialog::OnInitDialog();
        }
    } dlg;
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        std::vector<int> order{w.Focused()};
        for (int i = 0; i < 5; ++i) {
            w.PressTab();
            order.push_back(w.Focused());
        }
        EXPECT_EQ(order, (std::vector<int>{IDOK, IDC_SERVER, IDC_FROM, IDC_SMTP_USER,
                                           IDC_SMTP_PASSWORD, IDOK}));
        w.PressTab(true);
        EXPECT_EQ(w.Focused(), IDC_SMTP_PASSWORD);
        // Esc with a disabled Cancel button does nothing; the close box neither.
        w.PressEscape();
        w.PressCloseBox();
        EXPECT_TRUE(w.IsOpen());
        w.Click(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST(Keys, MnemonicOfALabelFocusesTheBoxAfterItAndOfAButtonClicksIt) {
    headless::Session session;
    CBoxesDlg dlg;
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        w.PressMnemonic('p');
        EXPECT_EQ(w.Focused(), IDC_FROM);
        w.PressMnemonic('S');
        EXPECT_EQ(w.Focused(), IDC_SERVER);
        w.PressMnemonic('z');
        EXPECT_EQ(w.Focused(), IDC_SERVER);
        w.PressMnemonic('c');  // the Cancel button's "&C" clicks it
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.log.back(), "cancel");
}

// The receive template: a button and a label share a mnemonic; check boxes.
class CReceiveDlg : public fw::Dialog {
public:
    CReceiveDlg() : Dialog(IDD_RECV, messages) {}
    int m_receives = 0;

private:
    void OnReceive() { ++m_receives; }
    static const fw::MessageTable<CReceiveDlg> messages;
};

const fw::MessageTable<CReceiveDlg> CReceiveDlg::messages = {
    {Command, IDC_RECEIVE, Clicked, &CReceiveDlg::OnReceive},
};

TEST(Keys, SharedMnemonicOnlyMovesTheFocusAndCheckBoxesToggle) {
    headless::Session session;
    CReceiveDlg dlg;
    headless::OnOpen(IDD_RECV, [](headless::Window& w) {
        EXPECT_EQ(w.Focused(), IDC_RECEIVE);
        // "受信(&P)" and "ﾊﾟｽﾜｰﾄﾞ(&P):" share P.
        w.PressMnemonic('P');
        EXPECT_EQ(w.Focused(), IDC_PASSWORD);
        w.PressMnemonic('P');
        EXPECT_EQ(w.Focused(), IDC_RECEIVE);
        w.PressMnemonic('a');
        EXPECT_EQ(w.Focused(), IDC_APOP);
        EXPECT_TRUE(w.IsChecked(IDC_APOP));
        w.Click(IDC_RECEIVE);
        w.PressEscape();
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.m_receives, 1);
}

// The compose template: no default button, a multi-line body that wants Enter, a combo box,
// a menu and a system menu.
class CMainDlg : public fw::Dialog {
public:
    CMainDlg() : Dialog(IDD_SEND, messages) {}
    std::string m_destination;
    Strings log;
    int m_nestedResult = 0;
    bool m_throwFileError = false;

private:
    void DoDataExchange(fw::DataExchange& dx) override {
        dx.Text(IDC_DESTINATION, m_destination, 8);
    }
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        AppendSystemMenuSeparator();
        AppendSystemMenuItem(IDM_ABOUTBOX, "ﾊﾞｰｼﾞｮﾝ情報(&A)...");
        SetIcon(IDI_APP);
        fw::ComboBox combo = GetComboBox(IDC_DESTINATION);
        combo.InsertString(-1, "b@x");
        combo.InsertString(0, "a@x");
        return true;
    }
    void OnOK() override {
        log.push_back("ok");
        Dialog::OnOK();
    }
    void OnSend() {
        // Paths are filesystem bytes (UTF-8), not Shift-JIS.
        if (m_throwFileError) {
            throw FileError(reinterpret_cast<const char*>(u8"/tmp/ログ.log"), "cannot create");
        }
        log.push_back("send");
    }
    void OnMenuSend() {
        SetDlgItemText(IDC_SEND_STATUS, "送信中です。");
        UpdateWindow();  // seen during the long call that would follow
        SetDlgItemText(IDC_SEND_STATUS, "送信が完了しました。");
    }
    void OnPick() {
        GetItem(IDC_DESTINATION).Focus();
        SendLeftArrowToFocus();
    }
    void OnSysCommand(int command) {
        if ((command & 0xFFF0) == IDM_ABOUTBOX) {
            log.push_back("about");
        } else {
            DefaultSysCommand(command);
        }
    }
    void OnClose() {
        log.push_back("close");
        if (MessageBox("終了?", "確認", fw::MessageIcon::Question, fw::MessageButtons::YesNo) ==
            fw::IDNO) {
            return;
        }
        fw::PostQuitMessage(1);
        DefaultClose();
    }
    void OnExit() { OnClose(); }
    void OnSettings() {
        CBoxesDlg nested;
        m_nestedResult = nested.DoModal();
        log.push_back("after nested");
    }
    static const fw::MessageTable<CMainDlg> messages;
};

const fw::MessageTable<CMainDlg> CMainDlg::messages = {
    {SysCommand, fw::AnySysCommand, &CMainDlg::OnSysCommand},
    {Command, IDC_SEND, Clicked, &CMainDlg::OnSend},
    {Command, IDC_PICK_RECIPIENTS, Clicked, &CMainDlg::OnPick},
    {Command, ID_FILE_SEND, Menu, &CMainDlg::OnMenuSend},
    {Command, ID_SETTINGS, Menu, &CMainDlg::OnSettings},
    {Command, ID_EXIT, Menu, &CMainDlg::OnExit},
    {Close, &CMainDlg::OnClose},
};

TEST(Keys, WithoutADefaultButtonEnterRunsOkExceptInTheBodyAndOnButtons) {
    headless::Session session;
    CMainDlg dlg;
    headless::OnOpen(IDD_SEND, [&](headless::Window& w) {
        EXPECT_EQ(w.Focused(), IDC_DESTINATION);
        w.Type(IDC_BODY, "一行目");
        w.PressEnter();
        w.Type(IDC_BODY, "二\n");
        EXPECT_EQ(w.Text(IDC_BODY), "一行目\r\n二\r\n");
        w.Focus(IDC_SEND);
        w.PressEnter();
        EXPECT_EQ(dlg.log, Strings{"send"});
        w.Focus(IDC_SUBJECT);
        w.PressEnter();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.log, (Strings{"send", "ok"}));
}

TEST(Keys, EnterOnADisabledDefaultButtonDoesNothing) {
    headless::Session session;
    struct CPickerDlg : fw::Dialog {
        CPickerDlg() : Dialog(IDD_RECIPIENT) {}
        bool OnInitDialog() override {
            GetItem(IDC_PICKER_OK).Enable(false);
            return Dialog::OnInitDialog();
        }
    } dlg;
    headless::OnOpen(IDD_RECIPIENT, [](headless::Window& w) {
        EXPECT_EQ(w.Focused(), IDC_SOURCE_LIST);
        w.PressEnter();
        EXPECT_TRUE(w.IsOpen());
        w.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(Menus, CommandsAndTheSystemMenuReachTheirHandlersAndCanDrawAtOnce) {
    headless::Session session;
    CMainDlg dlg;
    headless::OnOpen(IDD_SEND, [&](headless::Window& w) {
        EXPECT_EQ(w.SystemMenuItems(), (Strings{"", "ﾊﾞｰｼﾞｮﾝ情報(&A)..."}));
        EXPECT_EQ(w.Icon(), IDI_APP);
        w.ChooseMenu(ID_FILE_SEND);
        EXPECT_EQ(w.PaintedTexts(IDC_SEND_STATUS), Strings{"送信中です。"});
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "送信が完了しました。");
        w.SystemCommand(IDM_ABOUTBOX);
        w.SystemCommand(SC_CLOSE);  // passed on: becomes the close message
        w.ChooseMenu(ID_EXIT);
    });
    headless::AnswerMessageBoxes({fw::IDNO, fw::IDYES});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.log, (Strings{"about", "close", "close"}));
    ASSERT_EQ(headless::MessageBoxes().size(), 2u);
    EXPECT_EQ(headless::MessageBoxes()[0].title, "確認");
    EXPECT_EQ(headless::MessageBoxes()[0].icon, fw::MessageIcon::Question);
}

TEST(Modal, NestedRunsReturnToTheirCaller) {
    headless::Session session;
    CMainDlg dlg;
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        w.Type(IDC_FROM, "x");
        w.PressEnter();
    });
    headless::OnOpen(IDD_SEND, [&](headless::Window& w) {
        w.ChooseMenu(ID_SETTINGS);
        EXPECT_EQ(dlg.m_nestedResult, IDOK);
        EXPECT_TRUE(w.IsOpen());
        w.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.log, Strings{"after nested"});
}

TEST(Modal, MessageBoxesBelongToTheInnermostWindow) {
    headless::Session session;
    fw::MessageBox("before", "", fw::MessageIcon::Exclamation);
    CMainDlg dlg;
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        fw::MessageBox("nested", "", fw::MessageIcon::Warning);
        w.PressEscape();
    });
    headless::OnOpen(IDD_SEND, [&](headless::Window& w) {
        w.ChooseMenu(ID_SETTINGS);
        fw::MessageBox("main", "", fw::MessageIcon::Warning);
        w.PressEscape();
    });
    dlg.DoModal();
    const auto& boxes = headless::MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].owner, 0);
    EXPECT_EQ(boxes[0].title, fw::ApplicationName());
    EXPECT_EQ(boxes[1].owner, IDD_SETUP);
    EXPECT_EQ(boxes[2].owner, IDD_SEND);
}

TEST(Modal, QuitRequestEndsEveryRunningLoopWithItsCode) {
    headless::Session session;
    CMainDlg dlg;
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        fw::PostQuitMessage(7);  // as a handler of the nested window would
        w.Type(IDC_FROM, "x");
        EXPECT_FALSE(w.IsOpen());
    });
    headless::OnOpen(IDD_SEND, [&](headless::Window& w) {
        w.ChooseMenu(ID_SETTINGS);
        EXPECT_FALSE(w.IsOpen());
    });
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_EQ(dlg.m_nestedResult, 7);
    EXPECT_TRUE(headless::MessageBoxes().empty());
    // The quit request is spent: the next window runs normally.
    headless::OnOpen(IDD_SEND, [](headless::Window& w) { w.PressEscape(); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(Modal, FileErrorInAHandlerIsReportedAndTheWindowStays) {
    headless::Session session;
    CMainDlg dlg;
    dlg.m_throwFileError = true;
    headless::OnOpen(IDD_SEND, [](headless::Window& w) {
        w.Click(IDC_SEND);
        EXPECT_TRUE(w.IsOpen());
        w.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    const headless::MessageBoxRecord& box = headless::MessageBoxes()[0];
    EXPECT_EQ(box.text, "ﾌｧｲﾙ「/tmp/ログ.log」にｱｸｾｽできませんでした。");
    EXPECT_EQ(box.title, fw::ApplicationName());
    EXPECT_EQ(box.icon, fw::MessageIcon::Stop);
}

TEST(Controls, ComboBoxListAndTextAreSeparate) {
    headless::Session session;
    CMainDlg dlg;
    headless::OnOpen(IDD_SEND, [](headless::Window& w) {
        EXPECT_EQ(w.ComboItems(IDC_DESTINATION), (Strings{"a@x", "b@x"}));
        w.Type(IDC_DESTINATION, "typed");
        w.ChooseComboItem(IDC_DESTINATION, 1);
        EXPECT_EQ(w.Text(IDC_DESTINATION), "b@x");
        w.PressEscape();
    });
    dlg.DoModal();
}

TEST(Controls, ComboBoxTextIsLimitedOnlyWhenReadBack) {
    headless::Session session;
    CMainDlg dlg;
    headless::OnOpen(IDD_SEND, [](headless::Window& w) {
        EXPECT_EQ(w.Limit(IDC_DESTINATION), 0u);
        w.Type(IDC_DESTINATION, "a@example.jp");
        w.Focus(IDC_SUBJECT);
        w.PressEnter();
        EXPECT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Focused(), IDC_DESTINATION);
        w.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0].text,
              "半角 8 文字（全角 4 文字）以内で入力してください。");
    EXPECT_EQ(headless::MessageBoxes()[0].owner, IDD_SEND);
}

TEST(Controls, LeftArrowGoesToTheFocusedBoxOnce) {
    headless::Session session;
    CMainDlg dlg;
    headless::OnOpen(IDD_SEND, [](headless::Window& w) {
        w.Click(IDC_PICK_RECIPIENTS);
        EXPECT_EQ(w.Focused(), IDC_DESTINATION);
        EXPECT_EQ(w.SynthesizedKeys(IDC_DESTINATION), (Strings{"Left down", "Left up"}));
        w.PressEscape();
    });
    dlg.DoModal();
}

// A multi-selection list (address book template) that logs its notifications.
class CListDlg : public fw::Dialog {
public:
    CListDlg() : Dialog(IDD_ADDRESS_BOOK, messages) {}
    Strings log;

private:
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        fw::ListView list = GetListView(IDC_ADDRESS_LIST);
        list.SetExtendedStyle(fw::FullRowSelect | fw::TwoClickActivate);
        list.InsertColumn(0, "名前", 80);
        list.InsertColumn(1, "ﾒｰﾙｱﾄﾞﾚｽ", 140);
        for (const char* name : {"c", "b", "a"}) {
            list.SetItemText(list.InsertItem(0, name), 1, std::string(name) + "@x");
        }
        log.clear();
        return true;
    }
    void OnItemChanged() {
        fw::ListView list = GetListView(IDC_ADDRESS_LIST);
        log.push_back("changed " + std::to_string(list.FirstSelected()));
    }
    void OnDoubleClick() { log.push_back("double"); }
    void OnDelete() {
        fw::ListView list = GetListView(IDC_ADDRESS_LIST);
        for (int row; (row = list.FirstSelected()) != -1;) list.DeleteItem(row);
        log.push_back("deleted");
    }
    static const fw::MessageTable<CListDlg> messages;
};

const fw::MessageTable<CListDlg> CListDlg::messages = {
    {Command, IDC_ADDRESS_LIST, ItemChanged, &CListDlg::OnItemChanged},
    {Command, IDC_ADDRESS_LIST, DoubleClick, &CListDlg::OnDoubleClick},
    {Command, IDC_DELETE, Clicked, &CListDlg::OnDelete},
};

TEST(ListView, SelectionChangesAndDoubleClicksReachTheTable) {
    headless::Session session;
    CListDlg dlg;
    headless::OnOpen(IDD_ADDRESS_BOOK, [&](headless::Window& w) {
        EXPECT_EQ(w.Columns(IDC_ADDRESS_LIST), (Strings{"名前", "ﾒｰﾙｱﾄﾞﾚｽ"}));
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST),
                  (std::vector<Strings>{{"a", "a@x"}, {"b", "b@x"}, {"c", "c@x"}}));
        w.SelectRows(IDC_ADDRESS_LIST, {2, 0});
        EXPECT_EQ(w.SelectedRows(IDC_ADDRESS_LIST), (std::vector<int>{0, 2}));
        EXPECT_EQ(dlg.log, (Strings{"changed 2", "changed 0"}));
        dlg.log.clear();
        w.DoubleClickRow(IDC_ADDRESS_LIST, -1);  // empty space: selection cleared first
        EXPECT_EQ(dlg.log, (Strings{"changed 2", "changed -1", "double"}));
        w.SelectRows(IDC_ADDRESS_LIST, {0, 1});
        dlg.log.clear();
        w.Click(IDC_DELETE);  // deleting rows reports nothing
        EXPECT_EQ(dlg.log, Strings{"deleted"});
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST), (std::vector<Strings>{{"c", "c@x"}}));
        w.PressEscape();
    });
    dlg.DoModal();
}

TEST(ListView, SingleSelectionListKeepsOneRow) {
    headless::Session session;
    struct CSourceDlg : fw::Dialog {
        CSourceDlg() : Dialog(IDD_RECIPIENT) {}
        bool OnInitDialog() override {
            Dialog::OnInitDialog();
            fw::ListView list = GetListView(IDC_SOURCE_LIST);
            list.InsertColumn(0, "名前", 80);
            list.InsertItem(0, "x");
            list.InsertItem(1, "y");
            list.Select(0);
            list.Select(1);
            return true;
        }
    } dlg;
    headless::OnOpen(IDD_RECIPIENT, [](headless::Window& w) {
        EXPECT_EQ(w.SelectedRows(IDC_SOURCE_LIST), std::vector<int>{1});
        w.SelectRows(IDC_SOURCE_LIST, {0, 1});
        EXPECT_EQ(w.SelectedRows(IDC_SOURCE_LIST), std::vector<int>{0});
        w.PressEscape();
    });
    dlg.DoModal();
}

}  // namespace
