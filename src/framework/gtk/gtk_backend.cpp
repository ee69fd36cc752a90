#include "framework/gtk/gtk_backend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <atomic>
#include <string>

#include "framework/gtk/dialog_font.h"
#include "framework/gtk/dialog_units.h"
#include "framework/gtk/dialog_window.h"
#include "framework/gtk/icons.h"
#include "framework/gtk/toolkit.h"
#include "framework/gtk/utf8.h"
#include "text/sjis.h"

namespace gtkbackend {
namespace {

// Every window uses the dialog font. GTK's theme gives entries and buttons a minimum height
// of 34 pixels; the templates' boxes are 14 dialog units (23 pixels) high.
std::string StyleSheet() {
    const std::string css = std::string("* { font-family: \"") + U8(kDialogFontFamily) +
                            "\"; font-size: 9pt; }\n"
                            "entry, button, combobox button, spinbutton {"
                            " min-height: 0; min-width: 0; padding-top: 1px;"
                            " padding-bottom: 1px; }\n"
                            "button { padding-left: 2px; padding-right: 2px; }\n"
                            "entry { padding-left: 3px; padding-right: 3px; }\n"
                            "combobox button { padding-left: 4px; padding-right: 4px; }\n"
                            "check { min-width: 11px; min-height: 11px; margin: 0 4px 0 0; }\n"
                            "checkbutton { padding: 0; }\n"
                            "treeview { padding: 0; }\n"
                            // A drop-down shows a list with a scroll bar, not a menu.
                            "combobox { -GtkComboBox-appears-as-list: true; }\n"
                            "menubar > menuitem { padding: 2px 6px; }\n"
                            // The drop-down arrow drawn by CSS: the theme's arrow icon would
                            // load the icon theme at start-up, 2 MB for one small triangle.
                            "combobox arrow { -gtk-icon-source: none; min-width: 10px;"
                            " min-height: 5px; background-repeat: no-repeat;"
                            " background-size: 5px 5px; background-position: 0 50%, 100% 50%;"
                            " background-image:"
                            " linear-gradient(to top right, transparent 50%, currentColor 50%),"
                            " linear-gradient(to top left, transparent 50%, currentColor 50%); }\n"
                            // Message boxes: buttons of a usual size, off the window's edge.
                            ".dialog-action-box { margin: 0 10px 10px 10px; }\n"
                            ".dialog-action-area button { min-width: 72px; padding: 3px 6px; }\n"
                            // The first frame shows the final look: no 200 ms fade-in of the
                            // focused box's ring, drawn frame by frame.
                            "* { transition: none; }\n";
    return css;
}

DialogUnits UnitsFor(const fw::DialogTemplate& dialog) {
    static std::string measuredFont;
    static int measuredPoints = 0;
    static DialogUnits units;
    const std::string font = sjis::ToUtf8(dialog.fontName);
    if (font != measuredFont || dialog.fontPoints != measuredPoints) {
        units = MeasureDialogUnits(font, dialog.fontPoints);
        measuredFont = font;
        measuredPoints = dialog.fontPoints;
    }
    return units;
}

const char* IconName(fw::MessageIcon icon) {
    switch (icon) {
        case fw::MessageIcon::Question:
            return "dialog-question";
        case fw::MessageIcon::Stop:
            return "dialog-error";
        case fw::MessageIcon::Warning:
        case fw::MessageIcon::Exclamation:
            break;
    }
    return "dialog-warning";
}

// The showing windows to the front: the ones no other window owns first, then the dialogs
// above them.
gboolean PresentShowingWindows(gpointer) {
    GList* windows = gtk_window_list_toplevels();
    for (const bool owned : {false, true}) {
        for (GList* item = windows; item != nullptr; item = item->next) {
            GtkWindow* window = GTK_WINDOW(item->data);
            if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
            if ((gtk_window_get_transient_for(window) != nullptr) == owned)
                gtk_window_present(window);
        }
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
}

}  // namespace

void GtkBackend::PresentOnSignal(int signal) {
    g_unix_signal_add(signal, PresentShowingWindows, nullptr);
}

std::unique_ptr<GtkBackend> GtkBackend::Start(int& argc, char**& argv, int defaultIconId) {
    if (!StartToolkit(argc, argv, StyleSheet())) return nullptr;
    GList* icons = IconPixbufs(defaultIconId);
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
    return std::unique_ptr<GtkBackend>(new GtkBackend());
}

bool GtkBackend::IsShiftDown() const {
    // The pointer's query carries the keyboard's modifiers in one round trip; asking the
    // keymap would first load the whole keyboard map, which nothing else needs before the
    // first frame.
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    GdkModifierType state = GdkModifierType(0);
    if (pointer)
        gdk_window_get_device_position(gdk_get_default_root_window(), pointer, nullptr, nullptr,
                                       &state);
    return (state & GDK_SHIFT_MASK) != 0;
}

std::unique_ptr<fw::WindowPeer> GtkBackend::CreateWindow(const fw::DialogTemplate& dialog,
                                                         fw::WindowPeer* owner,
                                                         fw::WindowEvents& events) {
    return std::make_unique<DialogWindow>(dialog, static_cast<DialogWindow*>(owner), events,
                                          UnitsFor(dialog));
}

void GtkBackend::RunModalLoop(fw::WindowPeer& window) {
    static_cast<DialogWindow&>(window).RunModal();
}

namespace {

// The default main context's events until a deadline or a wake.
class GtkBusyLoop final : public fw::BusyLoop {
public:
    void HandleEvents(int timeoutMs) override {
        // Wakes the loop at the end; the events of every window are handled before.
        bool over = false;
        GSource* timer = g_timeout_source_new(static_cast<guint>(timeoutMs));
        g_source_set_callback(
            timer,
            [](gpointer over) {
                *static_cast<bool*>(over) = true;
                return gboolean(G_SOURCE_REMOVE);
            },
            &over, nullptr);
        g_source_attach(timer, m_context);
        while (!m_woken && !over) g_main_context_iteration(m_context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
        m_woken = false;
    }
    void Wake() override {
        m_woken = true;
        g_main_context_wakeup(m_context);
    }

private:
    GMainContext* m_context = g_main_context_default();
    std::atomic<bool> m_woken{false};
};

}  // namespace

std::unique_ptr<fw::BusyLoop> GtkBackend::StartBusyLoop(fw::WindowPeer&) {
    return std::make_unique<GtkBusyLoop>();
}

void GtkBackend::EndModalLoop(fw::WindowPeer& window) {
    static_cast<DialogWindow&>(window).EndModal();
}

int GtkBackend::ShowMessageBox(fw::WindowPeer* owner, std::string_view text, std::string_view title,
                               fw::MessageIcon icon, fw::MessageButtons buttons) {
    auto* ownerWindow = static_cast<DialogWindow*>(owner);
    GtkWidget* box = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(box), sjis::ToUtf8(title).c_str());
    gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
    gtk_window_set_modal(GTK_WINDOW(box), TRUE);
    if (ownerWindow) {
        gtk_window_set_transient_for(GTK_WINDOW(box), ownerWindow->Widget());
        gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    }

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    gtk_box_pack_start(GTK_BOX(row),
                       gtk_image_new_from_icon_name(IconName(icon), GTK_ICON_SIZE_DND), FALSE,
                       FALSE, 0);
    GtkWidget* label = gtk_label_new(sjis::ToUtf8(text).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box))), row, TRUE, TRUE, 0);

    int closed = IDOK;
    int preferred = IDOK;
    if (buttons != fw::MessageButtons::Ok) {
        gtk_dialog_add_button(GTK_DIALOG(box), U8(u8"はい(_Y)"), fw::IDYES);
        gtk_dialog_add_button(GTK_DIALOG(box), U8(u8"いいえ(_N)"), fw::IDNO);
        preferred = buttons == fw::MessageButtons::YesNoDefaultNo ? fw::IDNO : fw::IDYES;
        closed = fw::IDNO;
        // Y and N answer without Alt too, as the buttons' letters.
        auto answerByLetter = +[](GtkWidget* dialog, GdkEventKey* key, gpointer) -> gboolean {
            if (key->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) return FALSE;
            const guint letter = gdk_keyval_to_lower(key->keyval);
            if (letter != GDK_KEY_y && letter != GDK_KEY_n) return FALSE;
            gtk_dialog_response(GTK_DIALOG(dialog), letter == GDK_KEY_y ? fw::IDYES : fw::IDNO);
            return TRUE;
        };
        g_signal_connect(box, "key-press-event", G_CALLBACK(answerByLetter), nullptr);
    } else {
        gtk_dialog_add_button(GTK_DIALOG(box), "OK", IDOK);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(box), preferred);
    gtk_widget_show_all(box);
    // The default button also takes the focus, so that Enter answers with it.
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), preferred));
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return response == IDOK || response == fw::IDYES || response == fw::IDNO ? response : closed;
}

}  // namespace gtkbackend
