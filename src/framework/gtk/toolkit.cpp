#include "framework/gtk/toolkit.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <future>

#include "framework/gtk/dialog_font.h"
#include "framework/gtk/utf8.h"

namespace gtkbackend {
namespace {

// Applies css (UTF-8) to every window of the program, above the theme.
void AddStyleSheet(const std::string& css) {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

// The program's style sheet above the theme, and fontconfig's configuration with the font
// aliases read meanwhile: each is a sizeable part of the start-up, and no text is measured
// before both are done. Only once the display is open, as opening it changes the environment
// that fontconfig reads. Without a thread to spare the fonts are done at the wait instead.
void LoadStyleAndFonts(const std::string& css) {
    std::future<bool> aliases =
        std::async(std::launch::async | std::launch::deferred, InstallFontAliases);
    AddStyleSheet(css);
    aliases.wait();
}

}  // namespace

bool StartToolkit(int& argc, char**& argv, const std::string& css) {
    // The windows are small and drawn in software; GL only adds start-up time.
    setenv("GDK_GL", "disable", 0);
    if (gtk_init_check(&argc, &argv)) {
        LoadStyleAndFonts(css);
        return true;
    }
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

}  // namespace gtkbackend
