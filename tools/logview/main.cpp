// mirunero-logview PATH: a read-only window showing one of the program's Shift-JIS logs. It
// opens on the newest records, reading the end of the file first: a log of any size shows at
// once. Earlier records are read on request; Ctrl+F finds text, F5 reads the log again.
#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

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
    bool OnKey(GdkEventKey* key);

private:
    void ReadEarlier();
    void UpdateEarlierBar();
    void Find(bool fromSelectionStart);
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
    // Keeps the view on the last line while its line heights become known, until the user
    // moves it.
    bool followEnd_ = true;
};

GtkWidget* Viewer::Build() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);

    searchEntry_ = GTK_ENTRY(gtk_search_entry_new());
    searchBar_ = GTK_SEARCH_BAR(gtk_search_bar_new());
    gtk_container_add(GTK_CONTAINER(searchBar_), GTK_WIDGET(searchEntry_));
    gtk_search_bar_connect_entry(searchBar_, searchEntry_);
    gtk_search_bar_set_show_close_button(searchBar_, TRUE);
    Connect<void(GtkEntry*)>(searchEntry_, "activate", [this](GtkEntry*) { Find(false); });
    Connect<void(GtkSearchEntry*)>(searchEntry_, "search-changed",
                                   [this](GtkSearchEntry*) { Find(true); });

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
    gtk_text_view_set_left_margin(view_, 4);
    gtk_text_view_set_right_margin(view_, 4);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), GTK_WIDGET(view_));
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
        const std::string text = error == ENOENT
                                     ? U8(u8"このログはまだありません。\n"
                                          u8"最初の記録が書かれたときに作られます。\n\n") +
                                           DisplayPath(path_.c_str())
                                     : U8(u8"ログを読めません: ") + std::string(g_strerror(error)) +
                                           "\n\n" + DisplayPath(path_.c_str());
        gtk_label_set_text(notice_, text.c_str());
        gtk_stack_set_visible_child_name(stack_, "notice");
        gtk_widget_hide(earlierBar_);
        return;
    }
    const std::string tail = reader_->ReadEarlier(kPieceBytes);
    gtk_text_buffer_set_text(buffer, tail.data(), static_cast<gint>(tail.size()));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_place_cursor(buffer, &end);
    gtk_stack_set_visible_child_name(stack_, "log");
    followEnd_ = true;
    gtk_adjustment_set_value(scroll_, gtk_adjustment_get_upper(scroll_));
    UpdateEarlierBar();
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

// Puts the piece before the text shown at its top; the view stays where it was.
void Viewer::ReadEarlier() {
    if (!reader_ || reader_->AtStart()) return;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view_);
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer, &start);
    GtkTextMark* oldStart = gtk_text_buffer_create_mark(buffer, nullptr, &start, FALSE);
    const std::string piece = reader_->ReadEarlier(kPieceBytes);
    followEnd_ = false;
    gtk_text_buffer_insert(buffer, &start, piece.data(), static_cast<gint>(piece.size()));
    gtk_text_view_scroll_to_mark(view_, oldStart, 0.0, TRUE, 0.0, 0.0);
    gtk_text_buffer_delete_mark(buffer, oldStart);
    UpdateEarlierBar();
}

// Selects the next match after the selection (Enter), or the match at or after the start of
// the selection as the text to find is typed; wraps around the text read so far.
void Viewer::Find(bool fromSelectionStart) {
    const char* needle = gtk_entry_get_text(searchEntry_);
    if (!*needle) return;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view_);
    GtkTextIter selectionStart, selectionEnd, from, matchStart, matchEnd;
    gtk_text_buffer_get_selection_bounds(buffer, &selectionStart, &selectionEnd);
    from = fromSelectionStart ? selectionStart : selectionEnd;
    const auto flags = static_cast<GtkTextSearchFlags>(GTK_TEXT_SEARCH_CASE_INSENSITIVE |
                                                       GTK_TEXT_SEARCH_TEXT_ONLY);
    bool found =
        gtk_text_iter_forward_search(&from, needle, flags, &matchStart, &matchEnd, nullptr);
    if (!found) {
        gtk_text_buffer_get_start_iter(buffer, &from);
        found = gtk_text_iter_forward_search(&from, needle, flags, &matchStart, &matchEnd, nullptr);
    }
    if (!found) {
        gtk_widget_error_bell(GTK_WIDGET(searchEntry_));
        return;
    }
    followEnd_ = false;
    gtk_text_buffer_select_range(buffer, &matchStart, &matchEnd);
    gtk_text_view_scroll_to_iter(view_, &matchStart, 0.1, FALSE, 0.0, 0.0);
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

void UseFixedFont() {
    const std::string css = std::string("textview, label { font-family: \"") +
                            U8(gtkbackend::kFixedFontFamily) + "\"; font-size: 10pt; }";
    gtkbackend::AddStyleSheet(css);
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtkbackend::StartToolkit(argc, argv)) return 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: mirunero-logview PATH\n");
        return 2;
    }
    const char* path = argv[1];
    UseFixedFont();

    Viewer viewer(path);
    GtkWidget* window = viewer.Build();
    gchar* baseName = g_path_get_basename(path);
    const std::string title = DisplayPath(baseName) + U8(u8" - ミルネロ ログ");
    g_free(baseName);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    viewer.Load();

    Connect<void(GtkWidget*)>(window, "destroy", [](GtkWidget*) { gtk_main_quit(); });
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
