// The desktop backend in this process, driven by xdotool as a user would type: typing limits
// in Shift-JIS bytes, the substitute for characters Shift-JIS lacks, Japanese text, the
// synthesised Left arrow, nested windows and message boxes; and the cases every backend must
// pass (backend_cases.h).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "backend_cases.h"
#include "desktop.h"
#include "framework/dialog.h"
#include "framework/gtk/gtk_backend.h"
#include "resources/resources.h"
#include "test_files.h"
#include "test_windows.h"
#include "text/sjis.h"

namespace {

using namespace e2e;

// One X server and one GTK for the whole test process.
class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        desktop = std::make_unique<Desktop>();
        ASSERT_TRUE(desktop->Ready()) << "Xvfb did not start";
        setenv("DISPLAY", desktop->Display().c_str(), 1);
        int argc = 1;
        char name[] = "gtk_backend_e2e_test";
        char* args[] = {name, nullptr};
        char** argv = args;
        fw::SetResources(&res::Program());
        backend = gtkbackend::GtkBackend::Start(argc, argv, IDI_APP);
        ASSERT_TRUE(backend);
        fw::SetBackend(backend.get());
        fw::SetApplicationName("gtktest");
    }
    void TearDown() override {
        fw::SetBackend(nullptr);
        backend.reset();
        desktop.reset();
    }

    static inline std::unique_ptr<Desktop> desktop;
    static inline std::unique_ptr<gtkbackend::GtkBackend> backend;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// What the user does, from a thread of its own while this thread runs the windows. A step
// that fails ends the test process: the window it waited for would otherwise never close.
class User {
public:
    explicit User(std::function<void(User&)> script)
        : m_thread([this, script = std::move(script)] { script(*this); }) {}
    ~User() { m_thread.join(); }

    void FocusWindow(const std::string& title) {
        const auto window = Desktop().WaitForWindow(title);
        Require(window && Desktop().Focus(*window), "focus the window " + title);
        m_window = *window;
    }
    // Number of distinct colours in a strip near the bottom of the window focused last
    // (1: nothing drawn there). The strip is `height` pixels high, `fromBottom` above the
    // window's bottom edge.
    int BottomStripColours(int x, int width, int fromBottom, int height) {
        const std::string shot = m_folder.Path() + "/window.png";
        Require(Desktop().ScreenshotWindow(m_window, shot), "screenshot");
        const CommandResult r =
            RunCommand({"convert", shot, "-gravity", "SouthWest", "-crop",
                        std::to_string(width) + "x" + std::to_string(height) + "+" +
                            std::to_string(x) + "+" + std::to_string(fromBottom),
                        "+repage", "-format", "%k", "info:"},
                       "");
        Require(r.finished && r.status == 0, "measure the screenshot");
        return std::stoi(r.output);
    }
    // Width in pixels of the window focused last; its screenshot is kept as `keepAs` in the
    // folder named by MIRUNERO_SCREENSHOTS, when set.
    int WindowWidth(const std::string& keepAs) {
        const std::string shot = m_folder.Path() + "/window.png";
        Require(Desktop().ScreenshotWindow(m_window, shot), "screenshot");
        Keep(shot, keepAs);
        const CommandResult r = RunCommand({"identify", "-format", "%w", shot}, "");
        Require(r.finished && r.status == 0, "measure the screenshot");
        return std::stoi(r.output);
    }
    // A picture of the whole screen, kept as `keepAs` like the one above.
    void Screenshot(const std::string& keepAs) {
        const std::string shot = m_folder.Path() + "/screen.png";
        Require(Desktop().Screenshot(shot), "screenshot");
        Keep(shot, keepAs);
    }
    // Pixels from the top left of the window focused last.
    void Click(int x, int y, int times = 1) {
        Require(Desktop().Click(m_window, x, y, times), "click");
    }
    void Type(const std::string& utf8) { Require(Desktop().Type(utf8), "type " + utf8); }
    void WaitForWindowGone(const std::string& title) {
        Require(Desktop().WaitForWindowGone(title), "see the window " + title + " go");
    }
    void Key(const std::string& keys) { Require(Desktop().Key(keys), "press " + keys); }

private:
    static e2e::Desktop& Desktop() { return *DesktopEnvironment::desktop; }
    static void Keep(const std::string& shot, const std::string& keepAs) {
        if (const char* shots = std::getenv("MIRUNERO_SCREENSHOTS")) {
            std::filesystem::copy_file(shot, std::string(shots) + "/" + keepAs + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    static void Require(bool done, const std::string& step) {
        if (done) return;
        std::fprintf(stderr, "user step failed: %s\n", step.c_str());
        std::_Exit(1);
    }

    std::string m_window;
    TempDirectory m_folder;
    std::thread m_thread;
};

std::string Sjis(const char* utf8) {
    return sjis::FromUtf8(utf8);
}

// The entry editor with small limits; Esc keeps what the boxes held.
class LimitedEntryEditor : public fw::Dialog {
public:
    LimitedEntryEditor() : Dialog(IDD_ADDRESS_EDIT, messages) {}
    std::string name, address;
    int addressFocused = 0;

private:
    bool OnInitDialog() override {
        GetEdit(IDC_EDIT_NAME).SetLimit(6);
        GetEdit(IDC_EDIT_ADDRESS).SetLimit(20);
        return true;
    }
    void OnCancel() override {
        name = GetDlgItemText(IDC_EDIT_NAME);
        address = GetDlgItemText(IDC_EDIT_ADDRESS);
        Dialog::OnCancel();
    }
    void OnAddressFocus() { ++addressFocused; }
    static const fw::MessageTable<LimitedEntryEditor> messages;
};

const fw::MessageTable<LimitedEntryEditor> LimitedEntryEditor::messages = {
    {fw::Command, IDC_EDIT_ADDRESS, fw::SetFocus, &LimitedEntryEditor::OnAddressFocus},
};

TEST(GtkBackend, TypingStopsAtTheByteLimitAndUnknownCharactersShowTheSubstitute) {
    LimitedEntryEditor editor;
    {
        User user([](User& u) {
            u.FocusWindow("追加及び編集");
            u.Type("あいうえ");  // 8 bytes into a box of 6
            u.Key("Tab");
            u.Type("a😀ｶﾅ");  // the emoji has no Shift-JIS form
            u.Key("Escape");
        });
        editor.DoModal();
    }
    EXPECT_EQ(editor.name, Sjis("あいう"));
    EXPECT_EQ(editor.address, Sjis("a〓ｶﾅ"));
    EXPECT_EQ(editor.addressFocused, 1);
}

// A long status text is cut with "..." and leaves the window's size as it was.
class LongStatus : public fw::Dialog {
public:
    LongStatus() : Dialog(IDD_SEND, messages) {}

private:
    void OnSend() {
        std::string error = Sjis("送信できませんでした: ");
        for (int i = 0; i < 8; ++i) error += Sjis("サーバーが接続を拒否しました。");
        SetDlgItemText(IDC_SEND_STATUS, error);
    }
    static const fw::MessageTable<LongStatus> messages;
};

const fw::MessageTable<LongStatus> LongStatus::messages = {
    {fw::Command, ID_FILE_SEND, fw::Menu, &LongStatus::OnSend},
};

TEST(GtkBackend, ALongStatusTextKeepsTheWindowsWidth) {
    LongStatus window;
    int before = 0, after = 0;
    {
        User user([&](User& u) {
            u.FocusWindow("ミルネロ");
            before = u.WindowWidth("compose-before-long-status");
            u.Key("alt+f");
            u.Key("s");  // 送信(S)
            std::this_thread::sleep_for(300ms);
            after = u.WindowWidth("compose-after-long-status");
            u.Key("Escape");
        });
        window.DoModal();
    }
    EXPECT_GT(before, 0);
    EXPECT_EQ(after, before);
}

// The destination drop-down with a full address book: a list of about eight rows, as wide as
// its box, not a list that fills the screen.
class FullDropDown : public fw::Dialog {
public:
    FullDropDown() : Dialog(IDD_SEND, messages) {}

private:
    bool OnInitDialog() override {
        fw::ComboBox destination = GetComboBox(IDC_DESTINATION);
        for (int i = 0; i < 100; ++i) {
            destination.InsertString(i, "person" + std::to_string(i) + "@example.com");
        }
        GetItem(IDC_DESTINATION).Focus();
        return false;
    }
    static const fw::MessageTable<FullDropDown> messages;
};

const fw::MessageTable<FullDropDown> FullDropDown::messages = {};

// Size of the shown drop-down list and of its box, read on the thread that runs the windows.
struct DropDownSizes {
    int listWidth = 0, listHeight = 0, boxWidth = 0;
};

void FindComboBoxWidth(GtkWidget* widget, gpointer width) {
    if (GTK_IS_COMBO_BOX(widget)) {
        *static_cast<int*>(width) = gtk_widget_get_allocated_width(widget);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), FindComboBoxWidth, width);
    }
}

gboolean MeasureDropDown(gpointer promise) {
    DropDownSizes sizes;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWindow* window = GTK_WINDOW(w->data);
        if (gtk_widget_get_visible(GTK_WIDGET(window)) &&
            gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_COMBO) {
            gtk_window_get_size(window, &sizes.listWidth, &sizes.listHeight);
        }
        gtk_container_forall(GTK_CONTAINER(window), FindComboBoxWidth, &sizes.boxWidth);
    }
    g_list_free(windows);
    static_cast<std::promise<DropDownSizes>*>(promise)->set_value(sizes);
    return G_SOURCE_REMOVE;
}

TEST(GtkBackend, ADropDownOfAHundredEntriesShowsAboutEightRowsAsWideAsItsBox) {
    FullDropDown window;
    DropDownSizes sizes;
    {
        User user([&](User& u) {
            u.FocusWindow("ミルネロ");
            u.Key("alt+Down");
            std::this_thread::sleep_for(500ms);
            std::promise<DropDownSizes> measured;
            g_idle_add(MeasureDropDown, &measured);
            sizes = measured.get_future().get();
            u.Screenshot("dropdown-100-entries");
            u.Key("Escape");
            u.Key("Escape");
        });
        window.DoModal();
    }
    EXPECT_GT(sizes.boxWidth, 0);
    EXPECT_EQ(sizes.listWidth, sizes.boxWidth);
    // A row is 15 to 25 pixels high in the dialog font: six to ten rows.
    EXPECT_GE(sizes.listHeight, 6 * 15);
    EXPECT_LE(sizes.listHeight, 10 * 25);
}

// The focused box hears that it has the focus again when a message box closes, so that its
// prompt can come back.
class FocusAfterBox : public fw::Dialog {
public:
    FocusAfterBox() : Dialog(IDD_SEND, messages) {}
    int subjectFocused = 0;

private:
    bool OnInitDialog() override {
        GetItem(IDC_SUBJECT).Focus();
        return false;
    }
    void OnSubjectFocus() { ++subjectFocused; }
    void OnSend() {
        MessageBox(Sjis("送信先が設定されていません。"), "box", fw::MessageIcon::Warning);
    }
    static const fw::MessageTable<FocusAfterBox> messages;
};

const fw::MessageTable<FocusAfterBox> FocusAfterBox::messages = {
    {fw::Command, IDC_SUBJECT, fw::SetFocus, &FocusAfterBox::OnSubjectFocus},
    {fw::Command, ID_FILE_SEND, fw::Menu, &FocusAfterBox::OnSend},
};

TEST(GtkBackend, TheFocusedBoxHearsOfTheFocusAgainAfterAMessageBox) {
    FocusAfterBox window;
    int beforeBox = 0;
    {
        User user([&](User& u) {
            u.FocusWindow("ミルネロ");
            std::this_thread::sleep_for(200ms);
            beforeBox = window.subjectFocused;
            u.Key("alt+f");
            u.Key("s");  // 送信(S)
            u.FocusWindow("box");
            u.Key("Return");
            std::this_thread::sleep_for(300ms);
            u.FocusWindow("ミルネロ");
            u.Key("Escape");
        });
        window.DoModal();
    }
    EXPECT_GE(beforeBox, 1);
    // (Focusing the window from outside may add a round of its own.)
    EXPECT_GT(window.subjectFocused, beforeBox);
}

// The compose window: a line break counts two bytes; a menu command sends one Left arrow.
class ComposeProbe : public fw::Dialog {
public:
    ComposeProbe() : Dialog(IDD_SEND, messages) {}
    std::string subject, body;

private:
    bool OnInitDialog() override {
        GetEdit(IDC_BODY).SetLimit(5);
        GetItem(IDC_SUBJECT).Focus();
        return false;
    }
    void OnAddressBook() { SendLeftArrowToFocus(); }
    void OnCancel() override {
        subject = GetDlgItemText(IDC_SUBJECT);
        body = GetDlgItemText(IDC_BODY);
        Dialog::OnCancel();
    }
    static const fw::MessageTable<ComposeProbe> messages;
};

const fw::MessageTable<ComposeProbe> ComposeProbe::messages = {
    {fw::Command, ID_ADDRESS_BOOK, fw::Menu, &ComposeProbe::OnAddressBook},
};

TEST(GtkBackend, LineBreaksCountTwoBytesAndTheLeftArrowReachesTheFocusedBox) {
    ComposeProbe compose;
    {
        User user([](User& u) {
            u.FocusWindow("ミルネロ");
            u.Type("123");
            u.Key("alt+t");  // ﾂｰﾙ(T)
            u.Key("a");      // ｱﾄﾞﾚｽ帳(A): one Left arrow into the subject
            u.Type("X");
            u.Key("Tab");  // to the body, whose limit of 5 bytes holds "ab", CR LF, "c"
            u.Type("ab");
            u.Key("Return");
            u.Type("cde");
            u.Key("Escape");
        });
        compose.DoModal();
    }
    EXPECT_EQ(compose.subject, "12X3");
    EXPECT_EQ(compose.body, "ab\r\nc");
}

// A handler that shows a status text at once and then blocks, as the send and receive calls
// do.
class BlockingSend : public fw::Dialog {
public:
    BlockingSend() : Dialog(IDD_SEND, messages) {}

private:
    void OnSend() {
        SetDlgItemText(IDC_SEND_STATUS, Sjis("送信中です。"));
        UpdateWindow();
        std::this_thread::sleep_for(1500ms);
        EndDialog(IDOK);
    }
    static const fw::MessageTable<BlockingSend> messages;
};

const fw::MessageTable<BlockingSend> BlockingSend::messages = {
    {fw::Command, IDC_SEND, fw::Clicked, &BlockingSend::OnSend},
};

TEST(GtkBackend, UpdateWindowDrawsAStatusTextBeforeTheHandlerBlocks) {
    BlockingSend compose;
    int before = 0, during = 0;
    {
        // The status line lies 2 dialog units from the left and 14 above the bottom
        // (4 and 23 pixels), 12 units (20 pixels) high.
        User user([&](User& u) {
            u.FocusWindow("ミルネロ");
            before = u.BottomStripColours(4, 150, 6, 16);
            u.Key("alt+p");  // 送信(P)
            std::this_thread::sleep_for(700ms);
            during = u.BottomStripColours(4, 150, 6, 16);
        });
        EXPECT_EQ(compose.DoModal(), IDOK);
    }
    EXPECT_EQ(before, 1);
    EXPECT_GT(during, 4);
}

// A window that opens a nested one and then asks Yes/No questions.
class NestingProbe : public fw::Dialog {
public:
    NestingProbe() : Dialog(IDD_RECV, messages) {}
    int nestedResult = 0;
    std::vector<int> answers;

private:
    void OnReceive() {
        fw::Dialog setup(IDD_SETUP);
        nestedResult = setup.DoModal();
        for (const char* title : {"", "q2", "q3"}) {
            answers.push_back(MessageBox(Sjis("受信しますか？"), title, fw::MessageIcon::Question,
                                         fw::MessageButtons::YesNo));
        }
        EndDialog(IDOK);
    }
    static const fw::MessageTable<NestingProbe> messages;
};

const fw::MessageTable<NestingProbe> NestingProbe::messages = {
    {fw::Command, IDC_RECEIVE, fw::Clicked, &NestingProbe::OnReceive},
};

TEST(GtkBackend, NestedWindowsAndMessageBoxesRunTheirOwnLoops) {
    NestingProbe probe;
    int result = 0;
    {
        User user([](User& u) {
            u.FocusWindow("ミルネロ　受信ﾓｰﾄﾞ");
            u.Key("Return");  // the Receive button has the focus
            u.FocusWindow("設定");
            u.Key("Return");  // the default button, OK
            // いいえ(N) and はい(Y), with Alt or without.
            const std::pair<const char*, const char*> boxes[] = {
                {"gtktest", "alt+n"}, {"q2", "y"}, {"q3", "n"}};
            for (auto [title, key] : boxes) {
                u.FocusWindow(title);
                u.Key(key);
            }
        });
        result = probe.DoModal();
    }
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(probe.nestedResult, IDOK);
    EXPECT_EQ(probe.answers, (std::vector<int>{fw::IDNO, fw::IDYES, fw::IDNO}));
}

// The recipient picker's source list with three rows: a click selects, a double-click reports.
class ListProbe : public fw::Dialog {
public:
    ListProbe() : Dialog(IDD_RECIPIENT, messages) {}
    std::vector<int> selectedAtDoubleClick, selectedAtOk;
    int changes = 0;

private:
    bool OnInitDialog() override {
        fw::ListView list = GetListView(IDC_SOURCE_LIST);
        list.InsertColumn(0, Sjis("名前"), 70);
        list.InsertColumn(1, Sjis("アドレス"), 60);
        for (const char* name : {"一郎", "二郎", "三郎"}) {
            const int row = list.InsertItem(list.ItemCount(), Sjis(name));
            list.SetItemText(row, 1, "x@example.jp");
        }
        changes = 0;
        return true;
    }
    void OnChanged() { ++changes; }
    void OnOk() {
        selectedAtOk = GetListView(IDC_SOURCE_LIST).SelectedRows();
        EndDialog(IDOK);
    }
    void OnDoubleClick() {
        selectedAtDoubleClick = GetListView(IDC_SOURCE_LIST).SelectedRows();
        EndDialog(IDOK);
    }
    static const fw::MessageTable<ListProbe> messages;
};

const fw::MessageTable<ListProbe> ListProbe::messages = {
    {fw::Command, IDC_SOURCE_LIST, fw::ItemChanged, &ListProbe::OnChanged},
    {fw::Command, IDC_SOURCE_LIST, fw::DoubleClick, &ListProbe::OnDoubleClick},
    {fw::Command, IDC_PICKER_OK, fw::Clicked, &ListProbe::OnOk},
};

TEST(GtkBackend, TheFirstDownInAListWithoutSelectionSelectsTheFirstRow) {
    ListProbe probe;
    {
        User user([](User& u) {
            u.FocusWindow("宛先");  // the list has the focus, nothing selected
            u.Key("Down");
            u.Key("Return");  // the default button
        });
        probe.DoModal();
    }
    EXPECT_EQ(probe.selectedAtOk, std::vector<int>{0});
}

TEST(GtkBackend, ListRowsAreSelectedByClicksAndDoubleClicksAreReported) {
    ListProbe probe;
    int result = 0;
    {
        User user([](User& u) {
            u.FocusWindow("宛先");
            // The list starts 3,4 dialog units in (5,7 pixels); its header is about 25
            // pixels high and each row about 17.
            u.Click(30, 7 + 25 + 17 + 8);     // the second row
            u.Click(30, 7 + 25 + 34 + 8, 2);  // the third, twice
        });
        result = probe.DoModal();
    }
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(probe.selectedAtDoubleClick, std::vector<int>{2});
    EXPECT_GE(probe.changes, 2);
}

// Runs f on the thread that runs the windows, between their events; waits for it when asked.
void OnWindowsThread(std::function<void()> f, bool wait = true) {
    struct Call {
        std::function<void()> f;
        std::promise<void> done;
    };
    auto* call = new Call{std::move(f), {}};
    std::future<void> done = call->done.get_future();
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* call = static_cast<Call*>(data);
            call->f();
            call->done.set_value();
            delete call;
            return G_SOURCE_REMOVE;
        },
        call);
    if (wait) done.wait();
}

// The backend cases, with the user at the keyboard: xdotool types, the clipboard holds what
// is pasted, a message box takes the focus away.
class GtkDriver final : public backendcases::Driver {
public:
    GtkDriver() { fw::SetResources(&testwin::Resources()); }
    ~GtkDriver() override { fw::SetResources(&res::Program()); }

    fw::Backend& Backend() override { return *DesktopEnvironment::backend; }

    void Run(fw::WindowPeer& window, backendcases::Recorder& recorder,
             const std::vector<backendcases::Step>& steps) override {
        {
            User user([&](User& u) {
                u.FocusWindow(kCaption);
                for (const backendcases::Step& step : steps) Do(u, window, recorder, step);
                u.Key("Escape");
                u.WaitForWindowGone(kCaption);  // so that the next case finds its own
            });
            Backend().RunModalLoop(window);
            // The window is hidden: the display hears of it while the user waits for that.
            gdk_display_flush(gdk_display_get_default());
        }
    }

private:
    static constexpr const char* kCaption = "主";

    void Do(User& u, fw::WindowPeer& window, backendcases::Recorder& recorder,
            const backendcases::Step& step) {
        using backendcases::Step;
        // What a click into the box does; one that has the focus keeps its caret.
        auto focus = [&window, id = step.id] {
            if (window.FocusedId() != id) window.SetFocus(id);
        };
        switch (step.kind) {
            case Step::Type:
                OnWindowsThread(focus);
                u.Type(step.text);
                break;
            case Step::Paste:
                OnWindowsThread([&] {
                    focus();
                    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                           step.text.c_str(), -1);
                });
                u.Key("ctrl+v");
                break;
            case Step::Enter:
                u.Key("Return");
                break;
            case Step::SwitchAwayAndBack:
                OnWindowsThread(
                    [this, &window] {
                        Backend().ShowMessageBox(&window, "away", "away", fw::MessageIcon::Warning,
                                                 fw::MessageButtons::Ok);
                    },
                    false);
                u.FocusWindow("away");
                u.Key("Return");
                u.WaitForWindowGone("away");
                u.FocusWindow(kCaption);
                break;
            case Step::EscapeWhileBusy:
                OnWindowsThread(
                    [this, &window, &recorder] {
                        backendcases::RunBusyUntilCancelled(Backend(), window, recorder);
                    },
                    false);
                while (!recorder.busy) std::this_thread::sleep_for(10ms);
                u.Key("Escape");
                while (recorder.busy) std::this_thread::sleep_for(10ms);
                break;
        }
        // The window has handled what the step sent before the next one.
        std::this_thread::sleep_for(100ms);
        OnWindowsThread([] {});
    }
};

const bool kCasesRegistered =
    (backendcases::RegisterCases("GtkBackendCases", [] { return std::make_unique<GtkDriver>(); }),
     true);

}  // namespace

// Glyphs drawn on each line of a layout made for a text view, wrapped as the body box wraps,
// after the attributes went in as the toolkit's text view gives them.
std::vector<std::pair<int, int>> CharsAndGlyphsPerLine(const char* text, int widthPixels) {
    GtkWidget* view = gtk_text_view_new();
    g_object_ref_sink(view);
    PangoLayout* layout = gtk_widget_create_pango_layout(view, text);
    pango_layout_set_width(layout, widthPixels * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    std::vector<std::pair<int, int>> lines;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
        const auto* line = static_cast<PangoLayoutLine*>(l->data);
        int glyphs = 0;
        for (GSList* run = line->runs; run != nullptr; run = run->next) {
            glyphs += static_cast<PangoGlyphItem*>(run->data)->glyphs->num_glyphs;
        }
        lines.emplace_back(line->length, glyphs);
    }
    g_object_unref(layout);
    g_object_unref(view);
    return lines;
}

TEST(GtkBackend, LongWordsWrapWithoutAddedHyphens) {
    const auto lines = CharsAndGlyphsPerLine(
        "http://example.jp/a/very/long/path/that/cannot/fit/on/one/line/of/the/body?"
        "query=abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz",
        120);
    ASSERT_GT(lines.size(), 3u);
    for (const auto& [chars, glyphs] : lines) EXPECT_EQ(glyphs, chars);
}
