// mirunero-logview PATH: a read-only window showing one of the program's Shift-JIS logs. It
// opens on the newest records, reading the end of the file first: a log of any size shows at
// once. It follows the file as it grows; earlier records are read as the view is scrolled to
// its top, on request, or as a search needs them. Ctrl+F finds text (Enter: next,
// Shift+Enter: previous), F5 reads the log again.
#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "framework/gtk/dialog_font.h"
#include "framework/gtk/signal.h"
#include "framework/gtk/toolkit.h"
#include "framework/gtk/utf8.h"
#include "tools/logview/log_text.h"

namespace {

using gtkbackend::Connect;
using gtkbackend::U8;

// About a few thousand records: read in well under a second, drawn at once.
constexpr std::uint64_t kPieceBytes = 512 * 1024;
// More than a screenful of the newest lines, and little enough that the first frame lays them
// all out: nothing moves after it. Scrolling up to the top reads the pieces before.
constexpr std::uint64_t kFirstPageBytes = 16 * 1024;
// A search reads the part of the log not shown yet in pieces this large.
constexpr std::uint64_t kSearchPieceBytes = 4 * 1024 * 1024;
// How often the file is looked at for new records.
constexpr guint kFollowMillis = 300;

// Case-insensitive, as the text view's own search.
std::string Folded(const std::string& utf8) {
    gchar* folded = g_utf8_casefold(utf8.data(), static_cast<gssize>(utf8.size()));
    std::string text = folded;
    g_free(folded);
    return text;
}

std::string DisplayPath(const char* path) {
    gchar* name = g_filename_display_name(path);
    std::string text = name;
    g_free(name);
    return text;
}

class Viewer {
public:
    explicit Viewer(const char* path) : path_(path) {}
    GtkWidget* Build();
    void Load();
    void StartFollowing();
    bool OnKey(GdkEventKey* key);

private:
    void ShowNotice(const std::string& text);
    void ReadEarlier();
    void InsertEarlier(const std::string& piece);
    void Follow();
    void UpdateEarlierBar();
    void Find(bool backward, bool fromSelectionStart);
    bool SelectMatch(const GtkTextIter& from, bool backward, const GtkTextIter* limit);
    bool ReadEarlierMatch(logview::LogReader::Which which);
    void CloseSearch();

    std::string path_;
    std::unique_ptr<logview::LogReader> reader_;
    GtkWidget* window_ = nullptr;
    GtkStack* stack_ = nullptr;
    GtkLabel* notice_ = nullptr;
    GtkTextView* view_ = nullptr;
    GtkAdjustment* scroll_ = nullptr;
    GtkWidget* earlierBar_ = nullptr;
    GtkLabel* earlierLabel_ = nullptr;
    GtkSearchBar* searchBar_ = nullptr;
    GtkEntry* searchEntry_ = nullptr;
    GtkLabel* searchResult_ = nullptr;
    // Keeps the view on the last line while its line heights become known, until the user
    // moves it.
    bool followEnd_ = true;
};

GtkWidget* Viewer::Build() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);

    searchEntry_ = GTK_ENTRY(gtk_search_entry_new());
    searchBar_ = GTK_SEARCH_BAR(gtk_search_bar_new());
    searchResult_ = GTK_LABEL(gtk_label_new(""));
    GtkWidget* searchBox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(searchBox), GTK_WIDGET(searchEntry_), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(searchBox), GTK_WIDGET(searchResult_), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(searchBar_), searchBox);
    gtk_search_bar_connect_entry(searchBar_, searchEntry_);
    gtk_search_bar_set_show_close_button(searchBar_, TRUE);
    Connect<void(GtkEntry*)>(searchEntry_, "activate", [this](GtkEntry*) { Find(false, false); });
    Connect<void(GtkSearchEntry*)>(searchEntry_, "search-changed",
                                   [this](GtkSearchEntry*) { Find(false, true); });
    Connect<void(GtkSearchEntry*)>(searchEntry_, "next-match",
                                   [this](GtkSearchEntry*) { Find(false, false); });
    Connect<void(GtkSearchEntry*)>(searchEntry_, "previous-match",
                                   [this](GtkSearchEntry*) { Find(true, false); });
    Connect<gboolean(GtkWidget*, GdkEventKey*)>(
        searchEntry_, "key-press-event", [this](GtkWidget*, GdkEventKey* key) -> gboolean {
            const bool enter = key->keyval == GDK_KEY_Return || key->keyval == GDK_KEY_KP_Enter ||
                               key->keyval == GDK_KEY_ISO_Enter;
            if (!enter || !(key->state & GDK_SHIFT_MASK)) return FALSE;
            Find(true, false);
            return TRUE;
        });

    earlierBar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(earlierBar_), 4);
    earlierLabel_ = GTK_LABEL(gtk_label_new(""));
    gtk_box_pack_start(GTK_BOX(earlierBar_), GTK_WIDGET(earlierLabel_), FALSE, FALSE, 0);
    GtkWidget* earlier = gtk_button_new_with_mnemonic(U8(u8"前の記録を読む(_P)"));
    Connect<void(GtkButton*)>(earlier, "clicked", [this](GtkButton*) { ReadEarlier(); });
    gtk_box_pack_start(GTK_BOX(earlierBar_), earlier, FALSE, FALSE, 0);
    gtk_widget_show(GTK_WIDGET(earlierLabel_));
    gtk_widget_show(earlier);
    gtk_widget_set_no_show_all(earlierBar_, TRUE);
    gtk_box_pack_start(GTK_BOX(box), earlierBar_, FALSE, FALSE, 0);

    view_ = GTK_TEXT_VIEW(gtk_text_view_new());
    gtk_text_view_set_editable(view_, FALSE);
    gtk_text_view_set_wrap_mode(view_, GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(view_, 4);
    gtk_text_view_set_right_margin(view_, 4);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), GTK_WIDGET(view_));
    // A scroll bar that stays: an overlaid one would flash up as line heights become known.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    Connect<void(GtkScrolledWindow*, GtkPositionType)>(
        scrolled, "edge-reached", [this](GtkScrolledWindow*, GtkPositionType edge) {
            if (edge == GTK_POS_TOP && !followEnd_) ReadEarlier();
        });
    scroll_ = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    Connect<void(GtkAdjustment*)>(scroll_, "changed", [this](GtkAdjustment* a) {
        if (followEnd_) {
            gtk_adjustment_set_value(a,
                                     gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a));
        }
    });
    for (const char* userMoves : {"button-press-event", "scroll-event"}) {
        Connect<gboolean(GtkWidget*, GdkEvent*)>(view_, userMoves, [this](GtkWidget*, GdkEvent*) {
            followEnd_ = false;
            return FALSE;
        });
    }

    GtkWidget* notice = gtk_label_new("");
    notice_ = GTK_LABEL(notice);
    gtk_label_set_selectable(notice_, TRUE);
    gtk_label_set_justify(notice_, GTK_JUSTIFY_CENTER);
    gtk_label_set_line_wrap(notice_, TRUE);

    stack_ = GTK_STACK(gtk_stack_new());
    gtk_stack_add_named(stack_, scrolled, "log");
    gtk_stack_add_named(stack_, notice, "notice");
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(stack_), TRUE, TRUE, 0);
    // The find bar below the log, as in a browser: the log stays where it was.
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(searchBar_), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    // Shown now, so that the stack can show the notice before the window is.
    gtk_widget_show_all(box);

    Connect<gboolean(GtkWidget*, GdkEventKey*)>(
        window_, "key-press-event",
        [this](GtkWidget*, GdkEventKey* key) -> gboolean { return OnKey(key); });
    return window_;
}

// Reads the log again from its end: the first time, and on F5.
void Viewer::Load() {
    reader_ = std::make_unique<logview::LogReader>(path_);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view_);
    if (const int error = reader_->Error()) {
        gtk_text_buffer_set_text(buffer, "", 0);
        ShowNotice(error == ENOENT ? U8(u8"このﾛｸﾞはまだありません\n"
                                        u8"最初の記録が書かれたときに作られます。")
                                   : U8(u8"ﾛｸﾞを読めません: ") + std::string(g_strerror(error)));
        return;
    }
    const std::string piece = reader_->ReadEarlier(kFirstPageBytes);
    gtk_text_buffer_set_text(buffer, piece.data(), static_cast<gint>(piece.size()));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_place_cursor(buffer, &end);
    gtk_stack_set_visible_child_name(stack_, "log");
    followEnd_ = true;
    gtk_text_view_scroll_to_mark(view_, gtk_text_buffer_get_insert(buffer), 0.0, TRUE, 0.0, 1.0);
    UpdateEarlierBar();
}

void Viewer::StartFollowing() {
    g_timeout_add(
        kFollowMillis,
        [](gpointer data) -> gboolean {
            static_cast<Viewer*>(data)->Follow();
            return G_SOURCE_CONTINUE;
        },
        this);
}

void Viewer::ShowNotice(const std::string& text) {
    const std::string notice = text + "\n\n" + DisplayPath(path_.c_str());
    gtk_label_set_text(notice_, notice.c_str());
    gtk_stack_set_visible_child_name(stack_, "notice");
    gtk_widget_hide(earlierBar_);
}

void Viewer::UpdateEarlierBar() {
    if (reader_->AtStart()) {
        gtk_widget_hide(earlierBar_);
        return;
    }
    const double mib = static_cast<double>(reader_->BytesBefore()) / (1024.0 * 1024.0);
    char text[160];
    std::snprintf(text, sizeof text, U8(u8"これより前に %.1f MB の記録があります。"), mib);
    gtk_label_set_text(earlierLabel_, text);
    gtk_widget_show(earlierBar_);
}

// Puts a piece read from before the text at the top of the text.
void Viewer::InsertEarlier(const std::string& piece) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view_);
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer, &start);
    gtk_text_buffer_insert(buffer, &start, piece.data(), static_cast<gint>(piece.size()));
}

// Reads the piece before the text; the view stays where it was.
void Viewer::ReadEarlier() {
    if (!reader_ || reader_->AtStart()) return;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view_);
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer, &start);
    GtkTextMark* oldStart = gtk_text_buffer_create_mark(buffer, nullptr, &start, FALSE);
    followEnd_ = false;
    InsertEarlier(reader_->ReadEarlier(kPieceBytes));
    gtk_text_view_scroll_to_mark(view_, oldStart, 0.0, TRUE, 0.0, 0.0);
    gtk_text_buffer_delete_mark(buffer, oldStart);
    UpdateEarlierBar();
}

// Adds the records written since the last look; stays on the newest when it was there.
void Viewer::Follow() {
    if (reader_->Error()) {
        if (reader_->Error() == ENOENT && g_file_test(path_.c_str(), G_FILE_TEST_EXISTS)) Load();
        return;
    }
    const std::optional<std::string> added = reader_->ReadAppended();
    if (!added) {
        Load();  // cleared or cut
        return;
    }
    if (added->empty()) return;
    const double bottom = gtk_adjustment_get_upper(scroll_) - gtk_adjustment_get_page_size(scroll_);
    if (gtk_adjustment_get_value(scroll_) >= bottom - 1) followEnd_ = true;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view_);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, added->data(), static_cast<gint>(added->size()));
}

// Selects the next match after the selection (Enter) or the one before it (Shift+Enter),
// going on into the part of the log not read yet and then wrapping around. As the text to
// find is typed, only the text read so far is searched (from the start of the selection), so
// that typing never waits for the whole file.
void Viewer::Find(bool backward, bool fromSelectionStart) {
    gtk_label_set_text(searchResult_, "");
    if (!*gtk_entry_get_text(searchEntry_) || !reader_ || reader_->Error()) return;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view_);
    GtkTextIter selectionStart, selectionEnd;
    gtk_text_buffer_get_selection_bounds(buffer, &selectionStart, &selectionEnd);
    GtkTextMark* from = gtk_text_buffer_create_mark(
        buffer, nullptr, backward || fromSelectionStart ? &selectionStart : &selectionEnd, FALSE);
    auto found = [&]() {
        GtkTextIter at, start;
        gtk_text_buffer_get_iter_at_mark(buffer, &at, from);
        gtk_text_buffer_get_start_iter(buffer, &start);
        if (SelectMatch(at, backward, nullptr)) return true;
        if (fromSelectionStart) return SelectMatch(start, false, &at);
        // Before the text read so far: backwards the nearest piece, forwards (wrapping) the
        // earliest; then what is read, from the other end up to where the search began.
        using Which = logview::LogReader::Which;
        if (ReadEarlierMatch(backward ? Which::kNearest : Which::kEarliest)) {
            gtk_text_buffer_get_iter_at_mark(buffer, &at, from);
            gtk_text_buffer_get_start_iter(buffer, &start);
            if (backward ? SelectMatch(at, true, nullptr) : SelectMatch(start, false, &at))
                return true;
        }
        gtk_text_buffer_get_iter_at_mark(buffer, &at, from);
        gtk_text_buffer_get_start_iter(buffer, &start);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        return backward ? SelectMatch(end, true, &at) : SelectMatch(start, false, &at);
    }();
    gtk_text_buffer_delete_mark(buffer, from);
    // While typing, a text not read yet may still hold a match: Enter looks there.
    if (!found && (!fromSelectionStart || reader_->AtStart())) {
        gtk_label_set_text(searchResult_, U8(u8"見つかりません"));
        gtk_widget_error_bell(GTK_WIDGET(searchEntry_));
    }
}

bool Viewer::SelectMatch(const GtkTextIter& from, bool backward, const GtkTextIter* limit) {
    const char* needle = gtk_entry_get_text(searchEntry_);
    const auto flags = static_cast<GtkTextSearchFlags>(GTK_TEXT_SEARCH_CASE_INSENSITIVE |
                                                       GTK_TEXT_SEARCH_TEXT_ONLY);
    GtkTextIter matchStart, matchEnd;
    const bool found =
        backward
            ? gtk_text_iter_backward_search(&from, needle, flags, &matchStart, &matchEnd, limit)
            : gtk_text_iter_forward_search(&from, needle, flags, &matchStart, &matchEnd, limit);
    if (!found) return false;
    followEnd_ = false;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view_);
    gtk_text_buffer_select_range(buffer, &matchStart, &matchEnd);
    gtk_text_view_scroll_to_iter(view_, &matchStart, 0.1, FALSE, 0.0, 0.0);
    return true;
}

// Reads the log back to the piece holding a match, if the part not read yet has one.
bool Viewer::ReadEarlierMatch(logview::LogReader::Which which) {
    if (reader_->AtStart()) return false;
    const std::string needle = Folded(gtk_entry_get_text(searchEntry_));
    const auto at = reader_->FindEarlier(
        [&](const std::string& piece) { return Folded(piece).find(needle) != std::string::npos; },
        which, kSearchPieceBytes);
    if (!at) return false;
    InsertEarlier(reader_->ReadEarlier(reader_->BytesBefore() - *at));
    UpdateEarlierBar();
    return true;
}

void Viewer::CloseSearch() {
    gtk_search_bar_set_search_mode(searchBar_, FALSE);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

bool Viewer::OnKey(GdkEventKey* key) {
    const bool control = (key->state & GDK_CONTROL_MASK) != 0;
    if (key->keyval == GDK_KEY_F5) {
        Load();
        return true;
    }
    if (control && (key->keyval == GDK_KEY_f || key->keyval == GDK_KEY_F)) {
        gtk_search_bar_set_search_mode(searchBar_, TRUE);
        gtk_widget_grab_focus(GTK_WIDGET(searchEntry_));
        return true;
    }
    // Esc closes the search bar first, then the viewer; Ctrl+W closes it at once.
    if (key->keyval == GDK_KEY_Escape && gtk_search_bar_get_search_mode(searchBar_)) {
        CloseSearch();
        return true;
    }
    if (key->keyval == GDK_KEY_Escape || (control && key->keyval == GDK_KEY_w)) {
        gtk_widget_destroy(window_);
        return true;
    }
    followEnd_ = false;
    return false;
}

std::string FixedFontStyle() {
    return std::string("textview, label { font-family: \"") + U8(gtkbackend::kFixedFontFamily) +
           "\"; font-size: 10pt; }";
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtkbackend::StartToolkit(argc, argv, FixedFontStyle())) return 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: mirunero-logview PATH\n");
        return 2;
    }
    const char* path = argv[1];

    Viewer viewer(path);
    GtkWidget* window = viewer.Build();
    gchar* baseName = g_path_get_basename(path);
    const std::string title = DisplayPath(baseName) + U8(u8" - ミルネロ ログ");
    g_free(baseName);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    viewer.Load();
    viewer.StartFollowing();

    Connect<void(GtkWidget*)>(window, "destroy", [](GtkWidget*) { gtk_main_quit(); });
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
