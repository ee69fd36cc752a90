// The Windows backend drives real dialogs: each test opens a small window of the framework
// tests on it, feeds it input as Windows would deliver it, and checks what the framework
// was told and what the controls hold; and it runs the cases every backend must pass
// (backend_cases.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend_cases.h"
#include "framework/resources.h"
#include "framework/win32/dialog_window.h"
#include "framework/win32/win32_backend.h"
#include "test_windows.h"
#include "text/wide.h"

namespace {

using namespace testwin;

// Puts text on the clipboard as a user's copy elsewhere would; false when it cannot be opened.
bool PutOnClipboard(HWND owner, std::wstring_view text) {
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    auto* chars = static_cast<wchar_t*>(GlobalLock(data));
    std::copy(text.begin(), text.end(), chars);
    chars[text.size()] = 0;
    GlobalUnlock(data);
    SetClipboardData(CF_UNICODETEXT, data);
    CloseClipboard();
    return true;
}
using win32backend::DialogWindow;

// What the backend reported, one line per event; Esc ends the window's loop.
class Recorder final : public fw::WindowEvents {
public:
    std::vector<std::string> events;
    bool takeEnter = true;
    std::string changedText;  // the box's text when its last change was reported
    fw::Backend* backend = nullptr;
    fw::WindowPeer* window = nullptr;

    void ControlClicked(int id) override { Add("click", id); }
    void MenuChosen(int command) override { Add("menu", command); }
    void SystemCommand(int command) override { Add("system", command); }
    void EditChanged(int id) override {
        Add("changed", id);
        changedText = window->Text(id);
    }
    void TextCut(int id, std::size_t) override { Add("cut", id); }
    void FocusChanged(int id, bool gained) override { Add(gained ? "gained" : "lost", id); }
    void ListItemChanged(int id) override { Add("item", id); }
    void ListDoubleClicked(int id) override { Add("double", id); }
    void CloseRequested() override { Add("close", 0); }
    bool KeyPressed(fw::Key key, bool shift) override {
        const char* names[] = {"enter", "escape", "tab"};
        Add(std::string(names[static_cast<int>(key)]) + (shift ? "+shift" : ""), 0);
        if (key == fw::Key::Escape) backend->EndModalLoop(*window);
        return key != fw::Key::Enter || takeEnter;
    }
    bool MnemonicPressed(char c) override {
        Add(std::string("mnemonic ") + c, 0);
        return c != 'f';  // the menu bar's
    }

    // Only the events of one kind, "click 34" style.
    std::vector<std::string> Only(const std::string& kind) const {
        std::vector<std::string> kept;
        for (const std::string& e : events) {
            if (e.starts_with(kind + " ")) kept.push_back(e);
        }
        return kept;
    }

private:
    void Add(const std::string& kind, int id) { events.push_back(kind + " " + std::to_string(id)); }
};

class Win32BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::SetResources(&Resources());
        m_backend = win32backend::Win32Backend::Start(kTestIcon);
        ASSERT_TRUE(m_backend);
        m_recorder.backend = m_backend.get();
    }
    void TearDown() override {
        m_window.reset();
        fw::SetResources(nullptr);
    }

    fw::WindowPeer& Open(int templateId) {
        m_window = m_backend->CreateWindow(*fw::FindDialog(templateId), nullptr, m_recorder);
        m_recorder.window = m_window.get();
        return *m_window;
    }
    HWND Dialog() const { return static_cast<DialogWindow&>(*m_window).Handle(); }
    HWND Item(int id) const { return GetDlgItem(Dialog(), id); }
    // The box that takes the typing: a combo box's edit field, else the control.
    HWND Typing(int id) const {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        return GetComboBoxInfo(Item(id), &info) ? info.hwndItem : Item(id);
    }

    // Runs the window's loop over what was posted (and what that posted in turn); Esc ends
    // it once the queue is empty, which is when a timer fires.
    void RunPosted() {
        static HWND running;
        running = Dialog();
        SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            PostMessageW(running, WM_KEYDOWN, VK_ESCAPE, 1);
        });
        m_backend->RunModalLoop(*m_window);
    }
    void PostChars(HWND target, std::wstring_view text) {
        for (const wchar_t c : text) PostMessageW(target, WM_CHAR, c, 1);
    }
    void PostKey(HWND target, WPARAM key) {
        const LPARAM scan = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC) << 16;
        PostMessageW(target, WM_KEYDOWN, key, 1 | scan);
        PostMessageW(target, WM_KEYUP, key, 1 | scan | (3u << 30));
    }
    void PostAltKey(HWND target, WPARAM key) {
        PostMessageW(target, WM_SYSKEYDOWN, key, 1 | (1 << 29));
        PostMessageW(target, WM_SYSKEYUP, VK_MENU, 1 | (1 << 29) | (3u << 30));
    }

    std::unique_ptr<win32backend::Win32Backend> m_backend;
    Recorder m_recorder;
    std::unique_ptr<fw::WindowPeer> m_window;
};

TEST_F(Win32BackendTest, TextsRoundTripAsShiftJis) {
    fw::WindowPeer& window = Open(kMainWindow);
    EXPECT_EQ(window.Caption(), "主");
    // Kana, a double-byte character whose second byte is '\\', and half-width kana.
    const std::string text = "宛先 ﾃｽﾄ 表示 ｱﾄﾞﾚｽ";
    for (const int id : {kSubjectBox, kDestinationCombo, kStatusLabel, kSendButton}) {
        window.SetText(id, text);
        EXPECT_EQ(window.Text(id), text) << id;
    }
    EXPECT_EQ(sjis::FromWide(sjis::ToWide(text)), text);
    EXPECT_EQ(window.Text(kSendButton), "宛先 ﾃｽﾄ 表示 ｱﾄﾞﾚｽ");
    // The native control holds the same characters, whatever the ANSI code page.
    wchar_t shown[64] = {};
    GetWindowTextW(Item(kSubjectBox), shown, 64);
    EXPECT_EQ(std::wstring(shown), L"宛先 ﾃｽﾄ 表示 ｱﾄﾞﾚｽ");
    // Line breaks of a multi-line box stay CR LF both ways.
    window.SetText(kBodyBox, "一行目\r\n二行目\r\n");
    EXPECT_EQ(window.Text(kBodyBox), "一行目\r\n二行目\r\n");
    window.SetCaption("送信ﾓｰﾄﾞ");
    EXPECT_EQ(window.Caption(), "送信ﾓｰﾄﾞ");
    // Setting a text is not the user's change.
    EXPECT_TRUE(m_recorder.Only("changed").empty());
}

// The program's manifest makes its windows per-monitor DPI aware (version 2) and gives them
// the common controls of version 6.
TEST_F(Win32BackendTest, ControlsAreVersionSixAndEachMonitorsDpiIsTheWindows) {
    Open(kMainWindow);
    // Per monitor: Wine knows no second version of it, but Windows reports both as this.
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
    // The push button is the common controls' (version 6), no longer the system's own, and
    // takes a message only version 6 knows. (Wine's copy carries version 5 in its resource.)
    HMODULE controls = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(GetWindowLongPtrW(Item(kSendButton), GWLP_WNDPROC)), &controls));
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(GetModuleFileNameW(controls, path, MAX_PATH));
    std::wstring name = path;
    name = name.substr(name.find_last_of(L'\\') + 1);
    EXPECT_EQ(CompareStringOrdinal(name.c_str(), -1, L"comctl32.dll", -1, TRUE), CSTR_EQUAL)
        << sjis::FromWide(path);
    SIZE ideal{};
    EXPECT_TRUE(
        SendMessageW(Item(kSendButton), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
    EXPECT_GT(ideal.cx, 0);
    // The window has the screen's DPI (the prefix's LogPixels), not a stretched 96.
    EXPECT_EQ(GetDpiForWindow(Dialog()), GetDpiForSystem());
    if (const char* dpi = std::getenv("MIRUNERO_WINE_DPI"); dpi && *dpi) {
        EXPECT_EQ(GetDpiForWindow(Dialog()), static_cast<UINT>(std::atoi(dpi)));
    }
}

// The tooltip window that this dialog owns; nullptr when there is none.
HWND FindTooltipOf(HWND dialog) {
    struct Search {
        HWND owner;
        HWND found;
    } search{dialog, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            wchar_t name[64] = {};
            GetClassNameW(hwnd, name, 64);
            if (GetWindow(hwnd, GW_OWNER) != s.owner || std::wstring(name) != TOOLTIPS_CLASSW)
                return TRUE;
            s.found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Pixels of 4 horizontal and 8 vertical dialog units in a font: the average width of the 52
// letters, and the line height.
SIZE BaseUnitsOf(HFONT font) {
    HDC screen = GetDC(nullptr);
    SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SIZE letters{};
    GetTextExtentPoint32W(screen, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                          &letters);
    ReleaseDC(nullptr, screen);
    return {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

// Every control's font is the template's 9 points at dpi, and the window's client area and
// the body box are the template's dialog units of that font.
void ExpectLaidOutAt(HWND dialog, HWND body, UINT dpi) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(body, WM_GETFONT, 0, 0));
    LOGFONTW described{};
    GetObjectW(font, sizeof described, &described);
    EXPECT_EQ(std::wstring(described.lfFaceName), L"ＭＳ Ｐゴシック");
    EXPECT_EQ(-described.lfHeight, MulDiv(9, static_cast<int>(dpi), 72)) << dpi;
    const SIZE units = BaseUnitsOf(font);
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, MulDiv(161, units.cx, 4)) << dpi;
    EXPECT_EQ(client.bottom, MulDiv(179, units.cy, 8)) << dpi;
    RECT placed{};
    GetWindowRect(body, &placed);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, MulDiv(3, units.cx, 4)) << dpi;
    EXPECT_EQ(placed.top, MulDiv(39, units.cy, 8)) << dpi;
    EXPECT_EQ(placed.right - placed.left, MulDiv(155, units.cx, 4)) << dpi;
    EXPECT_EQ(placed.bottom - placed.top, MulDiv(123, units.cy, 8)) << dpi;
}

TEST_F(Win32BackendTest, WindowIsLaidOutInDialogUnitsOfItsFontAtItsDpi) {
    Open(kMainWindow);
    // As the dialog manager made it.
    const UINT dpi = GetDpiForWindow(Dialog());
    ExpectLaidOutAt(Dialog(), Item(kBodyBox), dpi);
    RECT units{0, 0, 4, 8};
    MapDialogRect(Dialog(), &units);
    const SIZE measured =
        BaseUnitsOf(reinterpret_cast<HFONT>(SendMessageW(Dialog(), WM_GETFONT, 0, 0)));
    EXPECT_EQ(units.right, measured.cx);
    EXPECT_EQ(units.bottom, measured.cy);
    RECT start{};
    GetClientRect(Dialog(), &start);

    // Moved to monitors of other scalings, and back: laid out afresh each time, where the
    // system suggests, with the list's columns in step.
    for (const UINT now : {dpi * 3 / 2, dpi * 2, dpi}) {
        RECT suggested{};
        GetWindowRect(Dialog(), &suggested);
        OffsetRect(&suggested, 10, 5);
        SendMessageW(Dialog(), WM_DPICHANGED, MAKEWPARAM(now, now),
                     reinterpret_cast<LPARAM>(&suggested));
        ExpectLaidOutAt(Dialog(), Item(kBodyBox), now);
        RECT frame{};
        GetWindowRect(Dialog(), &frame);
        EXPECT_EQ(frame.left, suggested.left);
        EXPECT_EQ(frame.top, suggested.top);
        if (now == dpi * 3 / 2) {
            // About half as large again, by the font's measure rather than stretched.
            RECT client{};
            GetClientRect(Dialog(), &client);
            EXPECT_NEAR(client.right, start.right * 1.5, start.right * 0.1);
            EXPECT_NEAR(client.bottom, start.bottom * 1.5, start.bottom * 0.1);
        }
    }
    RECT back{};
    GetClientRect(Dialog(), &back);
    EXPECT_EQ(back.right, start.right);
    EXPECT_EQ(back.bottom, start.bottom);
}

// The list's columns (given in pixels at 96 DPI) follow the DPI; the size the window asks
// for at its own DPI is its size.
TEST_F(Win32BackendTest, ListColumnsAndTheAskedSizeFollowTheDpi) {
    fw::WindowPeer& window = Open(kPickerWindow);
    const int dpi = static_cast<int>(GetDpiForWindow(Dialog()));
    window.InsertColumn(kSourceList, 0, "名前", 80);
    EXPECT_EQ(SendMessageW(Item(kSourceList), LVM_GETCOLUMNWIDTH, 0, 0), MulDiv(80, dpi, 96));
    SIZE asked{};
    SendMessageW(Dialog(), WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&asked));
    RECT frame{};
    GetWindowRect(Dialog(), &frame);
    EXPECT_EQ(asked.cx, frame.right - frame.left);
    EXPECT_EQ(asked.cy, frame.bottom - frame.top);
    RECT suggested{};
    GetWindowRect(Dialog(), &suggested);
    SendMessageW(Dialog(), WM_DPICHANGED, MAKEWPARAM(dpi * 2, dpi * 2),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(SendMessageW(Item(kSourceList), LVM_GETCOLUMNWIDTH, 0, 0), MulDiv(160, dpi, 96));
}

// The status line cuts a long text with "...", and its tooltip holds the whole text.
TEST_F(Win32BackendTest, StatusLineShowsItsWholeTextAsTooltip) {
    fw::WindowPeer& window = Open(kMainWindow);
    const HWND tooltip = FindTooltipOf(Dialog());
    ASSERT_TRUE(tooltip);
    const auto tip = [&] {
        wchar_t text[512] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = Dialog();
        tool.uId = reinterpret_cast<UINT_PTR>(Item(kStatusLabel));
        tool.lpszText = text;
        SendMessageW(tooltip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
        return std::wstring(text);
    };
    std::string longText = "送信ｴﾗｰ(";
    for (int i = 0; i < 6; ++i) longText += "サーバーが接続を拒否しました。";
    window.SetText(kStatusLabel, longText + ")");
    EXPECT_EQ(tip(), sjis::ToWide(longText + ")"));
    EXPECT_TRUE(GetWindowLongW(Item(kStatusLabel), GWL_STYLE) & SS_ENDELLIPSIS);

    // The mouse resting on the line shows it.
    static HWND shownTip, dialog;
    static POINT onLine;
    static int waited;
    shownTip = tooltip;
    dialog = Dialog();
    waited = 0;
    RECT line{};
    GetWindowRect(Item(kStatusLabel), &line);
    onLine = {(line.left + line.right) / 2, (line.top + line.bottom) / 2};
    SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR timer, DWORD) {
        if (waited++ == 0) SetCursorPos(onLine.x, onLine.y);
        if (!IsWindowVisible(shownTip) && waited < 50) return;
        KillTimer(nullptr, timer);
        PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    m_backend->RunModalLoop(*m_window);
    EXPECT_TRUE(IsWindowVisible(tooltip));
    wchar_t shown[512] = {};
    GetWindowTextW(tooltip, shown, 512);
    EXPECT_EQ(std::wstring(shown), sjis::ToWide(longText + ")"));

    window.SetText(kStatusLabel, "");
    EXPECT_EQ(tip(), L"");
}

TEST_F(Win32BackendTest, TypingIsCutToTheLimitInShiftJisBytes) {
    fw::WindowPeer& window = Open(kMainWindow);
    window.SetTextLimit(kSubjectBox, 5);
    window.SetTextLimit(kDestinationCombo, 3);
    window.SetTextLimit(kBodyBox, 6);
    // Two kana take 4 bytes; the third does not fit, one ASCII letter does.
    PostChars(Item(kSubjectBox), L"あいうab");
    PostChars(Typing(kDestinationCombo), L"aあb");
    // Enter in the body is left to the box: a line break counts two bytes, and one that
    // does not fit is refused whole.
    m_recorder.takeEnter = false;
    PostChars(Item(kBodyBox), L"abc");
    PostKey(Item(kBodyBox), VK_RETURN);
    PostKey(Item(kBodyBox), VK_RETURN);
    RunPosted();
    EXPECT_EQ(window.Text(kSubjectBox), "あいa");
    EXPECT_EQ(window.Text(kDestinationCombo), "aあ");
    EXPECT_EQ(window.Text(kBodyBox), "abc\r\n");
    EXPECT_EQ(m_recorder.Only("enter"), (std::vector<std::string>{"enter 0", "enter 0"}));
    // Each accepted character is the user's change; the refused ones are not.
    EXPECT_EQ(m_recorder.Only("changed").size(), 3u + 2u + 4u);
}

TEST_F(Win32BackendTest, ReplacingASelectionFreesItsBytes) {
    fw::WindowPeer& window = Open(kMainWindow);
    window.SetTextLimit(kSubjectBox, 4);
    window.SetText(kSubjectBox, "あい");
    SendMessageW(Item(kSubjectBox), EM_SETSEL, 1, 2);  // い
    PostChars(Item(kSubjectBox), L"xyz");
    RunPosted();
    EXPECT_EQ(window.Text(kSubjectBox), "あxy");
}

TEST_F(Win32BackendTest, PasteIntoAOneLineBoxTakesItsFirstLine) {
    fw::WindowPeer& window = Open(kMainWindow);
    window.SetTextLimit(kSubjectBox, 100);
    auto paste = [&](HWND box, std::wstring_view text) {
        ASSERT_TRUE(PutOnClipboard(Dialog(), text));
        SendMessageW(box, WM_PASTE, 0, 0);
    };
    // (A multi-line box's paste is one of the backend cases.) Text that fits goes in whole.
    paste(Item(kSubjectBox), L"テスト");
    EXPECT_EQ(window.Text(kSubjectBox), "テスト");
    window.SetText(kSubjectBox, "");
    // A one-line box takes the first line; a character Shift-JIS lacks shows as 〓.
    paste(Item(kSubjectBox), L"caf\u00e9 \U0001F600\r\nsecond");
    EXPECT_EQ(window.Text(kSubjectBox), "caf〓 〓");
}

TEST_F(Win32BackendTest, KeysReachTheFrameworkBeforeTheControl) {
    Open(kMainWindow);
    SetFocus(Item(kSubjectBox));
    PostKey(Item(kSubjectBox), VK_RETURN);
    PostKey(Item(kSubjectBox), VK_TAB);
    PostAltKey(Item(kSubjectBox), 'S');
    PostAltKey(Item(kSubjectBox), '7');
    RunPosted();
    const std::vector<std::string> expected = {"enter 0", "tab 0", "mnemonic s 0", "mnemonic 7 0",
                                               "escape 0"};
    std::vector<std::string> keys;
    for (const std::string& e : m_recorder.events) {
        if (!e.starts_with("changed") && !e.starts_with("gained") && !e.starts_with("lost"))
            keys.push_back(e);
    }
    EXPECT_EQ(keys, expected);
    // A key the framework took never reaches the box.
    EXPECT_EQ(GetWindowTextLengthW(Item(kSubjectBox)), 0);
}

TEST_F(Win32BackendTest, ShiftIsTakenFromTheKeyboardState) {
    Open(kMainWindow);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    PostKey(Item(kSubjectBox), VK_TAB);
    RunPosted();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(m_recorder.Only("tab+shift"), std::vector<std::string>{"tab+shift 0"});
}

TEST_F(Win32BackendTest, ClicksMenusAndTheCloseBoxAreReported) {
    fw::WindowPeer& window = Open(kMainWindow);
    window.AppendSystemMenuItem(0, "");
    window.AppendSystemMenuItem(kAboutCommand, "ﾊﾞｰｼﾞｮﾝ情報(&A)...");
    PostMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(kSendButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Item(kSendButton)));
    PostMessageW(Item(kSendButton), BM_CLICK, 0, 0);
    PostMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(kMenuSettings, 0), 0);
    PostMessageW(Dialog(), WM_SYSCOMMAND, kAboutCommand, 0);
    PostMessageW(Dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(Dialog(), WM_CLOSE, 0, 0);
    RunPosted();
    std::vector<std::string> seen;
    for (const std::string& e : m_recorder.events) {
        if (!e.starts_with("gained") && !e.starts_with("lost") && !e.starts_with("escape"))
            seen.push_back(e);
    }
    const std::vector<std::string> expected = {
        "click 34", "click 34", "menu 302", "system 16", "system " + std::to_string(SC_CLOSE),
        "close 0"};
    EXPECT_EQ(seen, expected);
    // The window stays open: closing is the framework's decision.
    EXPECT_TRUE(IsWindow(Dialog()));
    // The menu bar came from the template, with its mnemonics.
    wchar_t title[32] = {};
    GetMenuStringW(GetMenu(Dialog()), 0, title, 32, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(title), L"ﾌｧｲﾙ(&F)");
}

TEST_F(Win32BackendTest, FocusMovesAreReportedLostThenGained) {
    fw::WindowPeer& window = Open(kMainWindow);
    // Before the window is shown, as a window's set-up places it.
    window.SetFocus(kSubjectBox);
    window.SetFocus(kDestinationCombo);
    EXPECT_EQ(window.FocusedId(), kDestinationCombo);
    EXPECT_EQ(m_recorder.events, (std::vector<std::string>{"gained 31", "lost 31", "gained 30"}));
    // Shown, the window is the active one and the chosen control has the focus.
    RunPosted();
    EXPECT_EQ(GetActiveWindow(), Dialog());
    EXPECT_EQ(GetParent(GetFocus()), Item(kDestinationCombo));
    EXPECT_EQ(m_recorder.Only("gained"), (std::vector<std::string>{"gained 31", "gained 30"}));

    // The dialog manager's way: the whole text of a box that gets the focus is selected.
    window.SetText(kSubjectBox, "abc");
    window.SetFocus(kSubjectBox);
    EXPECT_EQ(GetFocus(), Item(kSubjectBox));
    DWORD start = 9, end = 9;
    SendMessageW(Item(kSubjectBox), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 3u);
    // The Left arrow goes to the box itself: the caret moves to the start.
    window.SendLeftArrow();
    SendMessageW(Item(kSubjectBox), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end);
    EXPECT_EQ(m_recorder.Only("lost").back(), "lost 30");
}

TEST_F(Win32BackendTest, ListViewRowsCellsAndSingleSelection) {
    fw::WindowPeer& window = Open(kPickerWindow);
    window.SetListExtendedStyle(kSourceList, fw::FullRowSelect);
    window.InsertColumn(kSourceList, 0, "名前", 80);
    window.InsertColumn(kSourceList, 1, "ﾒｰﾙｱﾄﾞﾚｽ", 140);
    window.InsertRow(kSourceList, 0, "山田");
    window.InsertRow(kSourceList, 1, "佐藤");
    window.InsertRow(kSourceList, 0, "表");  // before the others
    window.SetCellText(kSourceList, 1, 1, "yamada@example.jp");
    EXPECT_EQ(window.RowCount(kSourceList), 3);
    EXPECT_EQ(window.CellText(kSourceList, 0, 0), "表");
    EXPECT_EQ(window.CellText(kSourceList, 1, 0), "山田");
    EXPECT_EQ(window.CellText(kSourceList, 1, 1), "yamada@example.jp");
    EXPECT_EQ(window.CellText(kSourceList, 2, 1), "");
    const std::string longText(600, 'x');
    window.SetCellText(kSourceList, 2, 1, longText);
    EXPECT_EQ(window.CellText(kSourceList, 2, 1), longText);

    m_recorder.events.clear();
    window.SelectRow(kSourceList, 1, true);
    window.SelectRow(kSourceList, 2, true);
    window.SelectRow(kSourceList, 2, true);  // no change, no report
    EXPECT_FALSE(window.IsRowSelected(kSourceList, 1));
    EXPECT_TRUE(window.IsRowSelected(kSourceList, 2));
    EXPECT_EQ(m_recorder.events, (std::vector<std::string>{"item 40", "item 40"}));

    window.DeleteRow(kSourceList, 0);
    EXPECT_EQ(window.RowCount(kSourceList), 2);
    EXPECT_TRUE(window.IsRowSelected(kSourceList, 1));
    EXPECT_EQ(window.CellText(kSourceList, 1, 0), "佐藤");
}

TEST_F(Win32BackendTest, DoubleClickSelectsTheRowFirst) {
    fw::WindowPeer& window = Open(kPickerWindow);
    window.InsertColumn(kSourceList, 0, "名前", 80);
    window.InsertRow(kSourceList, 0, "山田");
    window.InsertRow(kSourceList, 1, "佐藤");
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(Item(kSourceList), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    const LPARAM at = MAKELPARAM(row.left + 5, (row.top + row.bottom) / 2);
    PostMessageW(Item(kSourceList), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(Item(kSourceList), WM_LBUTTONUP, 0, at);
    PostMessageW(Item(kSourceList), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(Item(kSourceList), WM_LBUTTONUP, 0, at);
    RunPosted();
    EXPECT_TRUE(window.IsRowSelected(kSourceList, 1));
    const auto item = std::ranges::find(m_recorder.events, "item 40");
    const auto doubled = std::ranges::find(m_recorder.events, "double 40");
    ASSERT_NE(doubled, m_recorder.events.end());
    EXPECT_LT(item, doubled);
}

TEST_F(Win32BackendTest, ComboBoxItemsAndPickedItemReachTheEditField) {
    fw::WindowPeer& window = Open(kMainWindow);
    window.SetText(kDestinationCombo, "typed");
    window.InsertComboItem(kDestinationCombo, 0, "山田 <yamada@example.jp>");
    window.InsertComboItem(kDestinationCombo, 1, "佐藤 <sato@example.jp>");
    window.InsertComboItem(kDestinationCombo, 0, "最初");
    EXPECT_EQ(window.ComboItemCount(kDestinationCombo), 3);
    EXPECT_EQ(window.ComboItem(kDestinationCombo, 0), "最初");
    EXPECT_EQ(window.ComboItem(kDestinationCombo, 2), "佐藤 <sato@example.jp>");
    EXPECT_EQ(window.ComboItem(kDestinationCombo, 3), "");
    window.ClearComboItems(kDestinationCombo);
    EXPECT_EQ(window.ComboItemCount(kDestinationCombo), 0);
    EXPECT_EQ(window.Text(kDestinationCombo), "typed");

    // The user picks an item: the field holds it by the time the change is reported.
    window.InsertComboItem(kDestinationCombo, 0, "山田 <yamada@example.jp>");
    SendMessageW(Item(kDestinationCombo), CB_SETCURSEL, 0, 0);
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(kDestinationCombo, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(kDestinationCombo)));
    EXPECT_EQ(m_recorder.Only("changed"), std::vector<std::string>{"changed 30"});
    EXPECT_EQ(m_recorder.changedText, "山田 <yamada@example.jp>");
}

TEST_F(Win32BackendTest, ANestedWindowDisablesItsOwnerUntilItEnds) {
    Open(kMainWindow);
    Recorder nestedEvents;
    nestedEvents.backend = m_backend.get();
    const std::unique_ptr<fw::WindowPeer> nested =
        m_backend->CreateWindow(*fw::FindDialog(kBoxesWindow), m_window.get(), nestedEvents);
    nestedEvents.window = nested.get();
    const HWND nestedHandle = static_cast<DialogWindow&>(*nested).Handle();
    EXPECT_EQ(GetWindow(nestedHandle, GW_OWNER), Dialog());
    // Placed over its owner already, before either is shown.
    RECT owner{}, inner{};
    GetWindowRect(Dialog(), &owner);
    GetWindowRect(nestedHandle, &inner);
    EXPECT_NEAR((owner.left + owner.right) / 2, (inner.left + inner.right) / 2, 1);

    static bool ownerEnabledInside;
    static HWND ownerHandle, nestedToEnd;
    ownerHandle = Dialog();
    nestedToEnd = nestedHandle;
    ownerEnabledInside = true;
    SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        ownerEnabledInside = IsWindowEnabled(ownerHandle);
        PostMessageW(nestedToEnd, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    m_backend->RunModalLoop(*nested);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(Dialog()));
}

TEST_F(Win32BackendTest, MessageBoxesAnswerYesAndNoByTheirLetters) {
    fw::WindowPeer& window = Open(kMainWindow);
    static WPARAM answerKey;
    for (const auto& [key, expected] : {std::pair{'Y', IDYES}, {'N', IDNO}}) {
        answerKey = key;
        // The box runs its own loop; a timer of this thread types into it.
        SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            const LPARAM scan = MapVirtualKeyW(static_cast<UINT>(answerKey), MAPVK_VK_TO_VSC) << 16;
            PostMessageW(GetFocus(), WM_KEYDOWN, answerKey, 1 | scan);
        });
        EXPECT_EQ(m_backend->ShowMessageBox(&window, "送信しますか？", "ミルネロ",
                                            fw::MessageIcon::Question, fw::MessageButtons::YesNo),
                  expected);
    }
}

TEST_F(Win32BackendTest, WorkRunsWhileTheWindowStaysResponsive) {
    fw::WindowPeer& window = Open(kMainWindow);
    int ticks = 0;
    HANDLE typed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HWND box = Item(kSubjectBox);
    // The work waits for typing that only the UI thread's loop can take in.
    fw::RunWhileResponsive(
        *m_backend, window,
        [&] {
            PostMessageW(box, WM_CHAR, L'あ', 1);
            WaitForSingleObject(typed, 5000);
        },
        [&] {
            ++ticks;
            if (GetWindowTextLengthW(box) > 0) SetEvent(typed);
        });
    CloseHandle(typed);
    EXPECT_EQ(window.Text(kSubjectBox), "あ");
    EXPECT_GE(ticks, 2);  // at least one while working, and the last one after
}

// UTF-16 of UTF-8 text, as the keyboard and the clipboard hand it over.
std::wstring Wide(const std::string& utf8) {
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    wide.data(), static_cast<int>(wide.size())));
    return wide;
}

// The backend cases with input as Windows delivers it: characters and keys posted to the
// focused box, the clipboard and WM_PASTE, a message box answered with Enter. Each step runs
// from a timer of this thread, which fires once the messages of the one before are handled.
class Win32Driver final : public backendcases::Driver {
public:
    Win32Driver() : m_backend(win32backend::Win32Backend::Start(kTestIcon)) {
        fw::SetResources(&Resources());
    }
    ~Win32Driver() override { fw::SetResources(nullptr); }

    fw::Backend& Backend() override { return *m_backend; }

    void Run(fw::WindowPeer& window, backendcases::Recorder& recorder,
             const std::vector<backendcases::Step>& steps) override {
        m_window = &window;
        m_recorder = &recorder;
        m_steps = &steps;
        m_next = 0;
        gRunning = this;
        SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR timer, DWORD) {
            if (gRunning->Tick()) KillTimer(nullptr, timer);
        });
        m_backend->RunModalLoop(window);
        gRunning = nullptr;
    }

private:
    static inline Win32Driver* gRunning = nullptr;

    HWND Dialog() const { return static_cast<DialogWindow&>(*m_window).Handle(); }

    // True once every step ran and Esc is on its way.
    bool Tick() {
        if (m_boxOpen) {
            // The message box has the focus: its OK button takes Enter.
            if (!m_answered) PostKey(GetFocus(), VK_RETURN);
            m_answered = true;
            return false;
        }
        if (m_inStep) return false;  // a step running a loop of its own
        if (m_next == m_steps->size()) {
            PostMessageW(Dialog(), WM_KEYDOWN, VK_ESCAPE, 1);
            return true;
        }
        m_inStep = true;
        Do((*m_steps)[m_next++]);
        m_inStep = false;
        return false;
    }

    void Do(const backendcases::Step& step) {
        using backendcases::Step;
        fw::WindowPeer& window = *m_window;
        HWND box = nullptr;
        if (step.id) {
            // What a click into the box does; one that has the focus keeps its caret.
            if (window.FocusedId() != step.id) window.SetFocus(step.id);
            box = GetDlgItem(Dialog(), step.id);
            COMBOBOXINFO info{};
            info.cbSize = sizeof info;
            if (GetComboBoxInfo(box, &info)) box = info.hwndItem;
        }
        switch (step.kind) {
            case Step::Type:
                for (const wchar_t c : Wide(step.text)) PostMessageW(box, WM_CHAR, c, 1);
                break;
            case Step::Paste: {
                if (PutOnClipboard(Dialog(), Wide(step.text))) PostMessageW(box, WM_PASTE, 0, 0);
                break;
            }
            case Step::Enter:
                PostKey(GetFocus(), VK_RETURN);
                break;
            case Step::SwitchAwayAndBack:
                m_boxOpen = true;
                m_answered = false;
                m_backend->ShowMessageBox(&window, "away", "away", fw::MessageIcon::Warning,
                                          fw::MessageButtons::Ok);
                m_boxOpen = false;
                break;
            case Step::EscapeWhileBusy:
                PostMessageW(Dialog(), WM_KEYDOWN, VK_ESCAPE, 1);
                backendcases::RunBusyUntilCancelled(*m_backend, window, *m_recorder);
                break;
        }
    }

    static void PostKey(HWND target, WPARAM key) {
        const LPARAM scan = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC) << 16;
        PostMessageW(target, WM_KEYDOWN, key, 1 | scan);
        PostMessageW(target, WM_KEYUP, key, 1 | scan | (3u << 30));
    }

    std::unique_ptr<win32backend::Win32Backend> m_backend;
    fw::WindowPeer* m_window = nullptr;
    backendcases::Recorder* m_recorder = nullptr;
    const std::vector<backendcases::Step>* m_steps = nullptr;
    std::size_t m_next = 0;
    bool m_inStep = false;
    bool m_boxOpen = false;
    bool m_answered = false;
};

const bool kCasesRegistered =
    (backendcases::RegisterCases("Win32BackendCases",
                                 [] { return std::make_unique<Win32Driver>(); }),
     true);

}  // namespace
