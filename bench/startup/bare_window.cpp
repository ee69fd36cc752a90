// The yardstick: the smallest GTK program that maps a window. With the argument "text" the
// window shows one line of Japanese, which loads a Japanese font as any Japanese window must.
#include <gtk/gtk.h>

#include <cstring>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    if (argc > 1 && std::strcmp(argv[1], "text") == 0) {
        gtk_container_add(GTK_CONTAINER(window),
                          gtk_label_new(reinterpret_cast<const char*>(u8"日本語の一行")));
    }
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
