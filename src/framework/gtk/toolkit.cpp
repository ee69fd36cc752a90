#include "framework/gtk/toolkit.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "framework/gtk/dialog_font.h"
#include "framework/gtk/utf8.h"

namespace gtkbackend {

bool StartToolkit(int& argc, char**& argv) {
    InstallFontAliases();
    // The windows are small and drawn in software; GL only adds start-up time.
    setenv("GDK_GL", "disable", 0);
    if (gtk_init_check(&argc, &argv)) return true;
    const char* display = getenv("DISPLAY");
    std::fputs(U8(u8"画面を開けません。グラフィカルなデスクトップの中で起動してください。\n"),
               stderr);
    if (display && *display) {
        std::fprintf(stderr, "Cannot open the display \"%s\". Start the program on a desktop.\n",
                     display);
    } else {
        std::fprintf(stderr,
                     "No graphical display is available (DISPLAY is not set). "
                     "Start the program on a desktop.\n");
    }
    return false;
}

void AddStyleSheet(const std::string& css) {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

}  // namespace gtkbackend
