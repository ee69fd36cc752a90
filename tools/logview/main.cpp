// mirunero-logview PATH: a read-only window showing one of the program's Shift-JIS logs.
#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/gtk/dialog_font.h"
#include "framework/gtk/signal.h"
#include "framework/gtk/toolkit.h"
#include "framework/gtk/utf8.h"
#include "tools/logview/log_text.h"

namespace {

using gtkbackend::Connect;
using gtkbackend::U8;

std::string DisplayPath(const char* path) {
    gchar* name = g_filename_display_name(path);
    std::string text = name;
    g_free(name);
    return text;
}

// The decoded log, or a plain sentence that says why there is none.
struct LogContents {
    bool found = false;
    std::string text;
};

LogContents ReadLog(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        const int error = errno;
        if (error == ENOENT) {
            return {false, U8(u8"このログはまだありません。\n"
                              u8"最初の記録が書かれたときに作られます。\n\n") +
                               DisplayPath(path)};
        }
        return {false, U8(u8"ログを読めません: ") + std::string(g_strerror(error)) + "\n\n" +
                           DisplayPath(path)};
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return {true, logview::DecodeLog(bytes.str())};
}

GtkWidget* LogView(const std::string& text) {
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 4);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 4);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_set_text(buffer, text.data(), static_cast<gint>(text.size()));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_place_cursor(buffer, &end);
    // The newest records are at the end; show them once the view knows its size.
    Connect<void(GtkWidget*)>(view, "map", [](GtkWidget* widget) {
        GtkTextView* textView = GTK_TEXT_VIEW(widget);
        gtk_text_view_scroll_to_mark(textView,
                                     gtk_text_buffer_get_insert(gtk_text_view_get_buffer(textView)),
                                     0.0, FALSE, 0.0, 1.0);
    });
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    return scrolled;
}

GtkWidget* Notice(const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    return label;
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

    const LogContents log = ReadLog(path);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gchar* baseName = g_path_get_basename(path);
    const std::string title = DisplayPath(baseName) + U8(u8" - ミルネロ ログ");
    g_free(baseName);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    gtk_container_add(GTK_CONTAINER(window), log.found ? LogView(log.text) : Notice(log.text));

    Connect<void(GtkWidget*)>(window, "destroy", [](GtkWidget*) { gtk_main_quit(); });
    // Esc and Ctrl+W close the viewer, as in other read-only viewers.
    Connect<gboolean(GtkWidget*, GdkEventKey*)>(
        window, "key-press-event", [](GtkWidget* widget, GdkEventKey* key) -> gboolean {
            const bool close = key->keyval == GDK_KEY_Escape ||
                               ((key->state & GDK_CONTROL_MASK) && key->keyval == GDK_KEY_w);
            if (close) gtk_widget_destroy(widget);
            return close;
        });
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
