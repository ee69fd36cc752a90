/*
 * Builds a GTK toplevel from a dialog template and lets the framework drive it with Shift-JIS
 * text. Each template control becomes a Control record in m_controls: its layout, its outer widget
 * (a scroller or frame when there is one), the widget taking keyboard focus, its stored text,
 * typing limit and composing state, placed in a GtkFixed at pixel positions from DialogUnits. GTK
 * signals become WindowEvents reports, each sent only while Reporting() holds, and the setters
 * hold a Quiet guard around their changes. Focus moves reach a FocusTracker, and RunModal runs a
 * nested main loop that EndModal or the destructor quits.
 */
#include "framework/gtk/dialog_window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "framework/gtk/icons.h"
#include "framework/gtk/signal.h"
#include "framework/resources.h"
#include "framework/typing_limit.h"
#include "text/sjis.h"

namespace gtkbackend {
namespace {

using fw::ControlKind;

// List views hold their texts in a store with this many text columns; the windows use two.
constexpr int kListColumns = 8;

// Framework text is Shift-JIS; every string handed to GTK passes through here as UTF-8.
std::string ToGtk(std::string_view sjisText) {
    return sjis::ToUtf8(sjisText);
}
std::string FromGtk(const char* utf8Text) {
    // A null GTK string (an unset title or cell) comes back as an empty string.
    return sjis::FromUtf8(utf8Text ? utf8Text : "");
}

// Multi-line boxes hold CR LF line breaks on the framework's side and LF in GTK (whose
// buffer may still hold a pasted CR).
std::string ToGtkLines(std::string_view sjisText) {
    return sjis::ToUtf8(fw::WithLf(sjisText));
}

std::string FromGtkLines(const char* utf8Text) {
    return fw::WithCrLf<char>(FromGtk(utf8Text));
}

// Shift-JIS bytes the text would take in the box: a line break is CR LF there.
std::size_t SjisBytes(const std::string& utf8Text, bool multiline) {
    // Example: a multi-line "a", LF, "b" counts 4 bytes, as the break becomes CR LF; a single-line
    // box counts its text as it converts.
    return multiline ? FromGtkLines(utf8Text.c_str()).size() : FromGtk(utf8Text.c_str()).size();
}

std::string TextViewText(GtkTextView* view) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // The whole buffer, from its first to its last position, without hidden text; the copy is
    // taken before the GLib string is freed.
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string utf8 = text;
    g_free(text);
    return utf8;
}

GtkWidget* Framed(GtkWidget* child, GtkShadowType shadow) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), shadow);
    gtk_container_add(GTK_CONTAINER(frame), child);
    return frame;
}

bool HasBorder(const fw::ControlTemplate& layout) {
    // Any one of the three edge styles gives the box a frame; without them it is drawn bare.
    return layout.Has(fw::Border) || layout.Has(fw::ClientEdge) || layout.Has(fw::StaticEdge);
}

}  // namespace

// Turns a Windows mnemonic into GTK's: "&x" becomes "_x", "&&" a literal "&", and a literal "_" is
// doubled so that GTK does not take it as a mnemonic. Example: "&Save_as" becomes "_Save__as". A
// "&" at the very end is copied as it stands.
std::string MnemonicLabel(std::string_view sjisText) {
    const std::string utf8 = sjis::ToUtf8(sjisText);
    std::string label;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '_') {
            label += "__";
        } else if (utf8[i] == '&' && i + 1 < utf8.size()) {
            ++i;
            label += utf8[i] == '&' ? "&" : "_";
            if (utf8[i] != '&') label += utf8[i];
        } else {
            label += utf8[i];
        }
    }
    return label;
}

DialogWindow::DialogWindow(const fw::DialogTemplate& dialog, DialogWindow* owner,
                           fw::WindowEvents& events, DialogUnits units)
    : m_dialog(dialog),
      m_events(events),
      m_focus(events),
      m_units(units),
      m_window(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
    // The window holds a reference of its own, dropped in the destructor only after the widget has
    // been destroyed.
    g_object_ref_sink(m_window);
    gtk_window_set_title(m_window, ToGtk(dialog.caption).c_str());
    gtk_window_set_resizable(m_window, FALSE);
    // The system-modal style is not followed here: a main window kept above every other
    // would hide the log viewer it opens. It is an ordinary window; the windows it owns
    // stay above it as dialogs.
    if (owner) {
        gtk_window_set_transient_for(m_window, owner->Widget());
        gtk_window_set_position(m_window, GTK_WIN_POS_CENTER_ON_PARENT);
        gtk_window_set_type_hint(m_window, GDK_WINDOW_TYPE_HINT_DIALOG);
    } else {
        gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
    }

    // A vertical box holds the optional menu bar above the fixed area that carries the controls.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(m_window), box);
    if (dialog.menu) BuildMenuBar(box, dialog.menu);
    GtkWidget* fixed = gtk_fixed_new();
    // Example: a template 200 units wide with baseX 7 asks for (200 * 7 + 2) / 4 = 350 pixels.
    gtk_widget_set_size_request(fixed, m_units.X(dialog.width), m_units.Y(dialog.height));
    gtk_box_pack_start(GTK_BOX(box), fixed, TRUE, TRUE, 0);

    m_controls.Reserve(dialog.controls.size());
    // Every control is created before any is connected, since ConnectControl and LimitTyping look
    // controls up by id in m_controls; labels are paired with their boxes once all exist.
    for (const fw::ControlTemplate& layout : dialog.controls) AddControl(GTK_FIXED(fixed), layout);
    for (Control& control : m_controls) ConnectControl(control);
    NameInputs();
    gtk_widget_show_all(box);

    Connect<gboolean(GtkWidget*, GdkEvent*)>(m_window, "delete-event",
                                             [this](GtkWidget*, GdkEvent*) -> gboolean {
                                                 // Returning TRUE keeps GTK from destroying the
                                                 // window on its own; once the destructor has set
                                                 // m_closing, nothing more is reported.
                                                 if (!m_closing) m_events.CloseRequested();
                                                 return TRUE;  // the framework decides
                                             });
    Connect<gboolean(GtkWidget*, GdkEventKey*)>(
        m_window, "key-press-event",
        [this](GtkWidget*, GdkEventKey* key) -> gboolean { return OnKeyPress(key); });
    // The window's own set-focus handler moves the focus; report once it has.
    ConnectAfter<void(GtkWindow*, GtkWidget*)>(
        m_window, "set-focus", [this](GtkWindow*, GtkWidget*) { ReportFocusMove(); });
    // The focused control gets the focus back with its window (after a message box, say),
    // and the window hears of it as of any focus move.
    Connect<gboolean(GtkWidget*, GdkEventFocus*)>(m_window, "focus-out-event",
                                                  [this](GtkWidget*, GdkEventFocus*) -> gboolean {
                                                      // The tracker is told of the loss even when reports
                                                      // are held back, so that it knows the window is
                                                      // inactive when the focus returns.
                                                      m_focus.Deactivated();
                                                      return FALSE;
                                                  });
    Connect<gboolean(GtkWidget*, GdkEventFocus*)>(m_window, "focus-in-event",
                                                  [this](GtkWidget*, GdkEventFocus*) -> gboolean {
                                                      if (Reporting()) m_focus.Activated();
                                                      return FALSE;
                                                  });
}

// m_closing is set first so that the focus moves GTK makes while tearing the widgets down are not
// reported; a modal loop still running is told to quit.
DialogWindow::~DialogWindow() {
    m_closing = true;
    if (m_loop) g_main_loop_quit(m_loop);
    gtk_widget_destroy(GTK_WIDGET(m_window));
    g_object_unref(m_window);
}

void DialogWindow::BuildMenuBar(GtkWidget* box, int menuId) {
    // An unknown menu id leaves the window without a menu bar.
    const fw::MenuTemplate* menu = fw::FindMenu(menuId);
    if (!menu) return;
    GtkWidget* bar = gtk_menu_bar_new();
    for (const fw::MenuPopup& popup : menu->popups) {
        GtkWidget* title = gtk_menu_item_new_with_mnemonic(MnemonicLabel(popup.text).c_str());
        GtkWidget* items = gtk_menu_new();
        for (const fw::MenuItem& item : popup.items) {
            // Separators take no handler; every other item reports its own command, captured by
            // value for the handler.
            if (item.IsSeparator()) {
                gtk_menu_shell_append(GTK_MENU_SHELL(items), gtk_separator_menu_item_new());
                continue;
            }
            GtkWidget* entry = gtk_menu_item_new_with_mnemonic(MnemonicLabel(item.text).c_str());
            const int command = item.command;
            Connect<void(GtkMenuItem*)>(entry, "activate", [this, command](GtkMenuItem*) {
                if (Reporting()) m_events.MenuChosen(command);
            });
            gtk_menu_shell_append(GTK_MENU_SHELL(items), entry);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
    }
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
}

void DialogWindow::AddControl(GtkFixed* fixed, const fw::ControlTemplate& layout) {
    Control control = MakeControl(layout);
    // Example: with baseY 13, a template height of 12 units gives (12 * 13 + 4) / 8 = 20 pixels;
    // -1 for a combo box leaves GTK's natural height.
    int height = m_units.Y(layout.height);
    // A drop-down combo box's template height includes its list; the box shows one line.
    if (layout.kind == ControlKind::ComboBox) height = -1;
    gtk_widget_set_size_request(control.widget, m_units.X(layout.width), height);
    gtk_fixed_put(fixed, control.widget, m_units.X(layout.x), m_units.Y(layout.y));
    m_controls.Add(layout.id, std::move(control));
}

namespace {

// A label's text as a name: without its mnemonic ("(&S)", "&") and the colon after it.
std::string AccessibleName(std::string_view sjisText) {
    std::string name;
    // The text is walked one Shift-JIS character at a time, so that a trail byte is never read as
    // "&" or "(".
    for (std::size_t i = 0; i < sjisText.size(); i += sjis::CharLength(sjisText, i)) {
        if (i + 4 <= sjisText.size() && sjisText.substr(i, 2) == "(&" && sjisText[i + 3] == ')') {
            // "(&" plus one byte plus ")" is four bytes: the jump of 3 lands on ")", and the
            // loop's step past it drops the whole group. A lone "&" is dropped below.
            i += 3;
            continue;
        }
        if (sjisText[i] != '&') name += sjisText.substr(i, sjis::CharLength(sjisText, i));
    }
    // Each ending is removed at most once, in the order listed. Example: "Name:" becomes "Name".
    for (const std::string_view colon : {":", "：", " "}) {
        if (name.ends_with(colon)) name.erase(name.size() - colon.size());
    }
    return sjis::ToUtf8(name);
}

}  // namespace

// Each box and list is named as on Windows: by the label just before it in template order,
// whose mnemonic then moves the focus to it; otherwise by the template's name.
void DialogWindow::NameInputs() {
    // label is the control just before the current one when that control is a label, and null
    // otherwise, so only a label directly before a box names it.
    const Control* label = nullptr;
    for (Control& control : m_controls) {
        const ControlKind kind = control.layout->kind;
        if (kind == ControlKind::Edit || kind == ControlKind::ComboBox ||
            kind == ControlKind::ListView) {
            std::string_view name = control.layout->name;
            // A label with a static edge is wrapped in a frame, so it is not a GtkLabel here and
            // neither names nor focuses the box after it.
            if (label != nullptr && GTK_IS_LABEL(label->widget)) {
                gtk_label_set_mnemonic_widget(GTK_LABEL(label->widget), control.focus);
                // A name given in the template wins over the label's text; the label still takes
                // the mnemonic.
                if (name.empty()) name = label->layout->text;
            }
            if (!name.empty()) {
                const std::string text = AccessibleName(name);
                atk_object_set_name(gtk_widget_get_accessible(control.focus), text.c_str());
                // When the box sits in a scroller or is a combo's entry, the outer widget carries
                // the same name.
                if (control.widget != control.focus)
                    atk_object_set_name(gtk_widget_get_accessible(control.widget), text.c_str());
            }
        }
        label = kind == ControlKind::Label ? &control : nullptr;
    }
}

namespace {

GtkWidget* MakeButton(const fw::ControlTemplate& layout) {
    const std::string label = MnemonicLabel(layout.text);
    if (layout.kind == ControlKind::CheckBox) {
        return gtk_check_button_new_with_mnemonic(label.c_str());
    }
    GtkWidget* button = gtk_button_new_with_mnemonic(label.c_str());
    // The "default" style class only changes the look; Enter is handled through KeyPressed in
    // OnKeyPress.
    if (layout.kind == ControlKind::DefPushButton) {
        gtk_style_context_add_class(gtk_widget_get_style_context(button), "default");
    }
    return button;
}

GtkWidget* MakeLabel(const fw::ControlTemplate& layout) {
    GtkWidget* label = gtk_label_new_with_mnemonic(MnemonicLabel(layout.text).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    // Text is left-aligned and at the top, except inside a static edge's frame, where it is
    // centred vertically.
    gtk_label_set_yalign(GTK_LABEL(label), layout.Has(fw::StaticEdge) ? 0.5f : 0.0f);
    // A wrapping label breaks between words, and inside a word when one word is longer than the
    // line.
    if (layout.Fit() == fw::LabelFit::Wrap) {
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    } else if (layout.Fit() == fw::LabelFit::Ellipsis) {
        // Without a maximum its natural width is the whole text's, widening the window.
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    }
    return layout.Has(fw::StaticEdge) ? Framed(label, GTK_SHADOW_IN) : label;
}

GtkWidget* MakeLineEdit(const fw::ControlTemplate& layout) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_has_frame(GTK_ENTRY(entry), HasBorder(layout));
    // One character keeps the entry's natural width from outgrowing the template width set in
    // AddControl.
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
    if (layout.Has(fw::Password)) {
        gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
        gtk_entry_set_invisible_char(GTK_ENTRY(entry), '*');
        gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
    }
    return entry;
}

// The text view is returned as the focus widget, and its scroller comes back through the reference
// to become the control's outer widget.
GtkWidget* MakeMultilineEdit(const fw::ControlTemplate& layout, GtkWidget*& scroller) {
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view),
                                layout.Has(fw::AutoHScroll) ? GTK_WRAP_NONE : GTK_WRAP_WORD_CHAR);
    // Tab is not typed into the text; it goes on to the window's key handling.
    gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(view), FALSE);
    scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(
        GTK_SCROLLED_WINDOW(scroller),
        layout.Has(fw::AutoHScroll) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
        layout.Has(fw::VScroll) ? GTK_POLICY_ALWAYS : GTK_POLICY_NEVER);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller),
                                        HasBorder(layout) ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(scroller), view);
    return view;
}

// A drop-down list keeps to the height its template gives below the box (about eight rows)
// and to the box's width, and scrolls the rest, rather than filling the screen. GTK places
// the list again whenever the box is allocated, so the place is taken back each time.
void FitDropDown(GtkWidget* combo, int listHeight) {
    gboolean shown = FALSE;
    g_object_get(combo, "popup-shown", &shown, nullptr);
    // Nothing is done while the list is closed; the allocation signal fires then too.
    if (!shown) return;
    AtkObject* list = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(combo));
    // The popup's tree view is reached through the accessible object of the list; anything other
    // than a tree view inside a scroller is left as GTK made it.
    GtkWidget* tree = list ? gtk_accessible_get_widget(GTK_ACCESSIBLE(list)) : nullptr;
    if (!GTK_IS_TREE_VIEW(tree) || !GTK_IS_SCROLLED_WINDOW(gtk_widget_get_parent(tree))) {
        return;
    }
    GdkRectangle row{};
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_tree_view_get_background_area(GTK_TREE_VIEW(tree), first, nullptr, &row);
    gtk_tree_path_free(first);
    if (row.height <= 0) return;
    // Example: a list height of 120 pixels with 24-pixel rows gives 5 rows, and the popup is at
    // most 5 * 24 + 2 = 122 pixels high; a row taller than the list still gives 1 row.
    const int rows = std::max(1, listHeight / row.height);
    GtkWidget* popup = gtk_widget_get_toplevel(tree);
    GtkAllocation box;
    gtk_widget_get_allocation(combo, &box);
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(popup), nullptr, &height);
    height = std::min(height, rows * row.height + 2);
    // The external horizontal policy lets the list be as narrow as the box without a horizontal
    // bar.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(gtk_widget_get_parent(tree)),
                                   GTK_POLICY_EXTERNAL, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(popup, box.width, height);
    gtk_window_resize(GTK_WINDOW(popup), box.width, height);

    int x = 0, y = 0;
    // The allocation is relative to the GDK window the combo draws on, so adding its origin gives
    // the box's place on the screen, just below which the list opens.
    gdk_window_get_origin(gtk_widget_get_window(combo), &x, &y);
    x += box.x;
    y += box.y + box.height;
    GdkRectangle screen;
    gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gtk_widget_get_display(combo),
                                                               gtk_widget_get_window(combo)),
                             &screen);
    // When the list would pass the bottom of the monitor's work area, it is moved to end at the
    // box's top edge.
    if (y + height > screen.y + screen.height) y -= box.height + height;  // above the box
    gtk_window_move(GTK_WINDOW(popup), x, y);
}

GtkWidget* MakeComboBox(int listHeight) {
    // The combo box has an entry, whose width is kept to one character for the same reason as a
    // line edit's.
    GtkWidget* combo = gtk_combo_box_text_new_with_entry();
    gtk_entry_set_width_chars(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), 1);
    Connect<void(GObject*, GParamSpec*)>(
        combo, "notify::popup-shown",
        [combo, listHeight](GObject*, GParamSpec*) { FitDropDown(combo, listHeight); });
    ConnectAfter<void(GtkWidget*, GdkRectangle*)>(
        combo, "size-allocate",
        [combo, listHeight](GtkWidget*, GdkRectangle*) { FitDropDown(combo, listHeight); });
    return combo;
}

GtkWidget* MakeListView(const fw::ControlTemplate& layout, GtkWidget*& scroller) {
    std::vector<GType> types(kListColumns, G_TYPE_STRING);
    // Eight string columns whatever the visible columns are; the view takes its own reference to
    // the store, so dropping this one leaves the view as its only owner.
    GtkListStore* store = gtk_list_store_newv(kListColumns, types.data());
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    // Column headers show unless the template says otherwise; type-ahead search is off, and the
    // template's SingleSel decides between single and multiple selection.
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), !layout.Has(fw::NoColumnHeader));
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_selection_set_mode(
        gtk_tree_view_get_selection(GTK_TREE_VIEW(view)),
        layout.Has(fw::SingleSel) ? GTK_SELECTION_SINGLE : GTK_SELECTION_MULTIPLE);
    scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller),
                                        HasBorder(layout) ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(scroller), view);
    return view;
}

}  // namespace

DialogWindow::Control DialogWindow::MakeControl(const fw::ControlTemplate& layout) {
    // text starts as the template's text; edits, combos and lists clear it, since Text reads their
    // contents from GTK. Group boxes, labels, lines and icons keep no focus widget, so
    // ConnectControl and SetFocus pass them over.
    Control control{&layout, nullptr, nullptr, std::string(layout.text)};
    switch (layout.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::CheckBox:
            control.widget = control.focus = MakeButton(layout);
            break;
        case ControlKind::GroupBox:
            control.widget = gtk_frame_new(nullptr);
            gtk_frame_set_label_widget(
                GTK_FRAME(control.widget),
                gtk_label_new_with_mnemonic(MnemonicLabel(layout.text).c_str()));
            break;
        case ControlKind::Label:
            control.widget = MakeLabel(layout);
            break;
        case ControlKind::Edit:
            control.focus = layout.Has(fw::Multiline) ? MakeMultilineEdit(layout, control.widget)
                                                      : MakeLineEdit(layout);
            if (!control.widget) control.widget = control.focus;
            control.text.clear();
            break;
        case ControlKind::ComboBox:
            // The template's height holds the box and its list, the box a line of 14 units.
            control.widget = MakeComboBox(m_units.Y(std::max(layout.height - 14, 14)));
            control.focus = gtk_bin_get_child(GTK_BIN(control.widget));
            control.text.clear();
            break;
        case ControlKind::ListView:
            control.focus = MakeListView(layout, control.widget);
            control.text.clear();
            break;
        case ControlKind::EtchedLine:
            control.widget = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
            break;
        case ControlKind::Icon:
            // The icon is drawn at the template's width in pixels.
            control.widget = IconImage(layout.icon, m_units.X(layout.width));
            break;
    }
    return control;
}

void DialogWindow::ConnectControl(Control& control) {
    const int id = control.layout->id;
    // Static controls and those that cannot take the focus report nothing.
    if (id == IDC_STATIC || !control.focus) return;
    switch (control.layout->kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::CheckBox:
            Connect<void(GtkButton*)>(control.focus, "clicked", [this, id](GtkButton*) {
                if (Reporting()) m_events.ControlClicked(id);
            });
            break;
        case ControlKind::Edit:
        case ControlKind::ComboBox: {
            // A text view reports changes through its buffer; an entry, including a combo's,
            // reports them itself.
            GObject* source = GTK_IS_TEXT_VIEW(control.focus)
                                  ? G_OBJECT(gtk_text_view_get_buffer(GTK_TEXT_VIEW(control.focus)))
                                  : G_OBJECT(control.focus);
            Connect<void(GObject*)>(source, "changed", [this, id](GObject*) {
                if (Reporting()) m_events.EditChanged(id);
            });
            // The handler holds the control's place in m_controls and looks the record up there at
            // each signal.
            const std::size_t index = m_controls.PlaceOf(id);
            Connect<void(GtkWidget*, gchar*)>(
                control.focus, "preedit-changed", [this, index](GtkWidget*, gchar* preedit) {
                    // composing holds while the input method shows an unfinished string;
                    // OnKeyPress then leaves Enter, Escape and the rest to it.
                    m_controls.At(index).composing = preedit && *preedit;
                });
            LimitTyping(control);
            break;
        }
        case ControlKind::ListView: {
            GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(control.focus));
            Connect<void(GtkTreeSelection*)>(selection, "changed", [this, id](GtkTreeSelection*) {
                if (Reporting()) m_events.ListItemChanged(id);
            });
            Connect<gboolean(GtkWidget*, GdkEventButton*)>(
                control.focus, "button-press-event",
                [this, id](GtkWidget* view, GdkEventButton* button) -> gboolean {
                    // Only a left double click is taken; other presses go on to GTK.
                    if (button->type != GDK_2BUTTON_PRESS || button->button != 1) return FALSE;
                    GtkTreePath* path = nullptr;
                    // A double click below the rows clears the selection before the report, so the
                    // handler sees no row chosen.
                    if (!gtk_tree_view_get_path_at_pos(
                            GTK_TREE_VIEW(view), static_cast<gint>(button->x),
                            static_cast<gint>(button->y), &path, nullptr, nullptr, nullptr)) {
                        gtk_tree_selection_unselect_all(
                            gtk_tree_view_get_selection(GTK_TREE_VIEW(view)));
                    }
                    gtk_tree_path_free(path);
                    if (Reporting()) m_events.ListDoubleClicked(id);
                    // Returning TRUE keeps GTK's own handling of the double click from running.
                    return TRUE;
                });
            // In a list with nothing selected, the first Down or Up selects the first row:
            // GTK's cursor already sits there and would move on to the second.
            Connect<gboolean(GtkWidget*, GdkEventKey*)>(
                control.focus, "key-press-event",
                [](GtkWidget* view, GdkEventKey* key) -> gboolean {
                    const guint k = key->keyval;
                    if (k != GDK_KEY_Down && k != GDK_KEY_Up && k != GDK_KEY_KP_Down &&
                        k != GDK_KEY_KP_Up) {
                        // Other keys, and arrows in a list that already has a selection or no
                        // rows, go on to GTK unchanged.
                        return FALSE;
                    }
                    GtkTreeView* tree = GTK_TREE_VIEW(view);
                    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
                    if (gtk_tree_selection_count_selected_rows(selection) > 0 ||
                        gtk_tree_model_iter_n_children(gtk_tree_view_get_model(tree), nullptr) ==
                            0) {
                        return FALSE;
                    }
                    GtkTreePath* first = gtk_tree_path_new_first();
                    // Placing the cursor on row 0 selects it, and TRUE keeps GTK from moving the
                    // cursor a second time.
                    gtk_tree_view_set_cursor(tree, first, nullptr, FALSE);
                    gtk_tree_path_free(first);
                    return TRUE;
                });
            break;
        }
        default:
            break;
    }
}

// What is typed or pasted goes in as far as the box's limit in Shift-JIS bytes allows (the
// rest is dropped with a bell), and a character that Shift-JIS cannot hold shows as the
// substitute at once, as it will be stored.
void DialogWindow::LimitTyping(Control& control) {
    const std::size_t index = m_controls.PlaceOf(control.layout->id);
    // One handler serves a text buffer and an entry: insert is given the text to put in instead,
    // at the place GTK was about to insert. Its own insertion runs this handler again with text
    // that already fits.
    auto onInsert = [this, index](auto* target, const gchar* text, gint length, auto&& insert) {
        const Control& box = m_controls.At(index);
        // GTK passes -1 for a length when the text ends at its NUL.
        const std::string_view typed(text, length < 0 ? std::strlen(text) : length);
        std::size_t dropped = 0;
        const std::string shown = Insertable(box, typed, dropped);
        if (dropped > 0) gtk_widget_error_bell(box.focus);
        if (shown != typed) {
            // Stopping the emission keeps the typed text itself out of the box whenever anything
            // of it was cut or replaced.
            g_signal_stop_emission_by_name(target, "insert-text");
            if (!shown.empty()) insert(shown);
        }
        // After the insertion and its change report, so that what the window shows about
        // the cut is not overwritten by what it shows about the change.
        if (dropped > 0 && Reporting()) m_events.TextCut(box.layout->id, dropped);
    };
    if (GTK_IS_TEXT_VIEW(control.focus)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(control.focus));
        Connect<void(GtkTextBuffer*, GtkTextIter*, gchar*, gint)>(
            buffer, "insert-text",
            [onInsert](GtkTextBuffer* buffer, GtkTextIter* at, gchar* text, gint length) {
                onInsert(buffer, text, length, [&](const std::string& shown) {
                    gtk_text_buffer_insert(buffer, at, shown.data(),
                                           static_cast<gint>(shown.size()));
                });
            });
    } else {
        Connect<void(GtkEditable*, gchar*, gint, gint*)>(
            control.focus, "insert-text",
            [onInsert](GtkEditable* editable, gchar* text, gint length, gint* position) {
                onInsert(editable, text, length, [&](const std::string& shown) {
                    gtk_editable_insert_text(editable, shown.data(),
                                             static_cast<gint>(shown.size()), position);
                });
            });
    }
}

std::string DialogWindow::Insertable(const Control& control, std::string_view utf8Insertion,
                                     std::size_t& dropped) const {
    const bool multiline = GTK_IS_TEXT_VIEW(control.focus);
    // While m_quiet is above zero no limit applies, so text put in by the program is not cut.
    const std::size_t limit = m_quiet > 0 ? 0 : control.limit;
    dropped = 0;
    // With no limit and only characters Shift-JIS can hold, the text goes in unchanged without any
    // conversion.
    if (limit == 0 && sjis::FitsSjis(utf8Insertion)) return std::string(utf8Insertion);
    const std::string utf8(utf8Insertion);
    const std::string insertion = multiline ? FromGtkLines(utf8.c_str()) : FromGtk(utf8.c_str());
    std::size_t current = 0;
    if (limit > 0) {
        // The box's present contents are measured only when there is a limit to measure against.
        current = SjisBytes(multiline ? TextViewText(GTK_TEXT_VIEW(control.focus))
                                      : gtk_entry_get_text(GTK_ENTRY(control.focus)),
                            multiline);
    }
    const std::string_view fits = fw::FittingInsertion(current, insertion, limit);
    // dropped counts Shift-JIS bytes, CR LF counting two. Example: with a limit of 10 and 8 bytes
    // already in the box, a 3-byte insertion can keep at most 2 bytes and drops at least 1.
    dropped = insertion.size() - fits.size();
    // Converting back to UTF-8 is what shows a character Shift-JIS could not hold as its
    // substitute.
    return multiline ? ToGtkLines(fits) : ToGtk(fits);
}

void DialogWindow::RunModal() {
    // A window ended before it was run is never shown.
    if (m_ended) return;
    gtk_window_set_modal(m_window, TRUE);
    gtk_widget_show(GTK_WIDGET(m_window));
    gtk_window_present(m_window);
    m_loop = g_main_loop_new(nullptr, FALSE);
    // Blocks here until EndModal or the destructor quits the loop; m_loop is cleared afterwards,
    // so a later EndModal only sets m_ended.
    g_main_loop_run(m_loop);
    g_main_loop_unref(m_loop);
    m_loop = nullptr;
    gtk_widget_hide(GTK_WIDGET(m_window));
}

void DialogWindow::EndModal() {
    m_ended = true;
    if (m_loop) g_main_loop_quit(m_loop);
}

gboolean DialogWindow::OnKeyPress(GdkEventKey* key) {
    // Keys that finish or move through an input method's composition are its own.
    const int focused = FocusedId();
    // The focused id comes from the tracker, not from GTK's focus widget.
    if (focused && m_controls.Find(focused).composing) return FALSE;
    const bool shift = (key->state & GDK_SHIFT_MASK) != 0;
    switch (key->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            // The framework's answer decides: TRUE consumes the key, FALSE leaves it to GTK.
            return m_events.KeyPressed(fw::Key::Enter, shift);
        case GDK_KEY_Escape:
            return m_events.KeyPressed(fw::Key::Escape, shift);
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
            return m_events.KeyPressed(fw::Key::Tab, shift);
        case GDK_KEY_ISO_Left_Tab:
            // GTK reports Shift+Tab as ISO_Left_Tab, so it counts as shifted whatever the state
            // says.
            return m_events.KeyPressed(fw::Key::Tab, true);
        default:
            break;
    }
    const guint32 c = gdk_keyval_to_unicode(key->keyval);
    // Only Alt with an ASCII letter or digit is a mnemonic, passed on in lower case; any other key
    // goes on to GTK.
    if ((key->state & GDK_MOD1_MASK) && c < 0x80 && std::isalnum(static_cast<int>(c))) {
        return m_events.MnemonicPressed(static_cast<char>(std::tolower(static_cast<int>(c))));
    }
    return FALSE;
}

int DialogWindow::ControlIdOf(GtkWidget* widget) const {
    // Walks up from the widget through its parents, so a widget inside a control's outer widget is
    // found as that control; static controls never match, and 0 means none.
    for (; widget; widget = gtk_widget_get_parent(widget)) {
        for (const Control& control : m_controls) {
            if (control.layout->id != IDC_STATIC &&
                (control.focus == widget || control.widget == widget)) {
                return control.layout->id;
            }
        }
    }
    return 0;
}

void DialogWindow::ReportFocusMove() {
    // Once the destructor has begun, focus moves are no longer passed to the tracker.
    if (!m_closing) m_focus.MovedTo(ControlIdOf(gtk_window_get_focus(m_window)));
}

void DialogWindow::SetCaption(std::string_view text) {
    gtk_window_set_title(m_window, ToGtk(text).c_str());
}

std::string DialogWindow::Caption() const {
    return FromGtk(gtk_window_get_title(m_window));
}

// Under the Quiet guard, so the change this makes to a box is not reported as if the user had
// typed it.
void DialogWindow::SetText(int id, std::string_view text) {
    Control& control = m_controls.Find(id);
    const Quiet quiet(*this);
    switch (control.layout->kind) {
        case ControlKind::Edit:
            if (GTK_IS_TEXT_VIEW(control.focus)) {
                const std::string lines = ToGtkLines(text);
                gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(control.focus)),
                                         lines.data(), static_cast<gint>(lines.size()));
                return;
            }
            [[fallthrough]];
        case ControlKind::ComboBox:
            // Edits and combos return without storing the text, since Text reads it back from the
            // entry.
            gtk_entry_set_text(GTK_ENTRY(control.focus), ToGtk(text).c_str());
            return;
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::CheckBox:
            gtk_button_set_label(GTK_BUTTON(control.widget), MnemonicLabel(text).c_str());
            break;
        case ControlKind::GroupBox:
            gtk_label_set_text_with_mnemonic(
                GTK_LABEL(gtk_frame_get_label_widget(GTK_FRAME(control.widget))),
                MnemonicLabel(text).c_str());
            break;
        case ControlKind::Label: {
            // A label with a static edge sits inside a frame; the text goes to the label within.
            GtkWidget* label = GTK_IS_FRAME(control.widget)
                                   ? gtk_bin_get_child(GTK_BIN(control.widget))
                                   : control.widget;
            gtk_label_set_text_with_mnemonic(GTK_LABEL(label), MnemonicLabel(text).c_str());
            if (control.layout->Fit() == fw::LabelFit::Ellipsis) {
                const std::string whole = ToGtk(text);
                // An ellipsized label shows its whole text as a tooltip, and has none when the
                // text is empty.
                gtk_widget_set_tooltip_text(label, whole.empty() ? nullptr : whole.c_str());
            }
            break;
        }
        default:
            // Controls of any other kind keep their stored text unchanged.
            return;
    }
    control.text = text;
}

std::string DialogWindow::Text(int id) const {
    const Control& control = m_controls.Find(id);
    switch (control.layout->kind) {
        case ControlKind::Edit:
            if (GTK_IS_TEXT_VIEW(control.focus)) {
                return FromGtkLines(TextViewText(GTK_TEXT_VIEW(control.focus)).c_str());
            }
            [[fallthrough]];
        case ControlKind::ComboBox:
            return FromGtk(gtk_entry_get_text(GTK_ENTRY(control.focus)));
        default:
            // Buttons, labels and group boxes give back the text last set, or the template's text.
            return control.text;
    }
}

namespace {

// Input that arrives while a window is drawn in the middle of a handler waits until the
// handler is done, as it would in the window's own loop.
void HoldInput(GdkEvent* event, gpointer held) {
    // User input (keys, pointer, scrolling, touch and close requests) is copied aside in arrival
    // order; every other event, such as drawing, is handled at once.
    switch (event->type) {
        case GDK_KEY_PRESS:
        case GDK_KEY_RELEASE:
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
        case GDK_MOTION_NOTIFY:
        case GDK_SCROLL:
        case GDK_TOUCH_BEGIN:
        case GDK_TOUCH_UPDATE:
        case GDK_TOUCH_END:
        case GDK_DELETE:
            static_cast<std::vector<GdkEvent*>*>(held)->push_back(gdk_event_copy(event));
            return;
        default:
            gtk_main_do_event(event);
    }
}

}  // namespace

// GTK draws in its main loop, which does not run while a handler blocks; run it until the
// window has been drawn once (at most 0.2 s), holding back the user's input meanwhile.
void DialogWindow::UpdateWindow() {
    // A window not on the screen, or one without a frame clock, is not waited for.
    if (!gtk_widget_get_mapped(GTK_WIDGET(m_window))) return;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(m_window));
    if (!clock) return;
    bool painted = false;
    const gulong watch = Connect<void(GdkFrameClock*)>(
        clock, "after-paint", [&painted](GdkFrameClock*) { painted = true; });
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    // The 10 ms timer wakes the blocking iteration below so that the 0.2 s deadline is checked
    // even when no event arrives.
    const guint wake = g_timeout_add(
        10, [](gpointer) -> gboolean { return TRUE; }, nullptr);
    std::vector<GdkEvent*> held;
    gdk_event_handler_set(HoldInput, &held, nullptr);
    // Monotonic time is in microseconds: 200 * 1000 is 0.2 s.
    const gint64 deadline = g_get_monotonic_time() + 200 * 1000;
    while (!painted && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    // GDK's handling goes back to GTK's dispatch before the held input is replayed.
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
    g_source_remove(wake);
    g_signal_handler_disconnect(clock, watch);
    gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(m_window)));
    // The held events are put back in the order they came; GDK queues a copy of each, so the
    // copies made here are freed at once.
    for (GdkEvent* event : held) {
        gdk_event_put(event);
        gdk_event_free(event);
    }
}

void DialogWindow::SetTextLimit(int id, std::size_t bytes) {
    // A limit of 0 means none; it applies to what is typed or pasted later, and text already in
    // the box is not cut.
    m_controls.Find(id).limit = bytes;
}

void DialogWindow::Enable(int id, bool enabled) {
    // Set on the outer widget, so a scroller or frame and what it holds change together.
    gtk_widget_set_sensitive(m_controls.Find(id).widget, enabled);
}

bool DialogWindow::IsEnabled(int id) const {
    return gtk_widget_get_sensitive(m_controls.Find(id).widget);
}

void DialogWindow::SetFocus(int id) {
    // A control with no focus widget (a label or a line) is passed over.
    GtkWidget* target = m_controls.Find(id).focus;
    if (!target) return;
    gtk_widget_grab_focus(target);
    // The move is reported from the window's focus as it stands after the grab.
    ReportFocusMove();
}

int DialogWindow::FocusedId() const {
    return m_focus.Focused();
}

void DialogWindow::SetCheck(int id, bool checked) {
    // Setting the state from the program makes GTK emit clicked, which the Quiet guard covers.
    const Quiet quiet(*this);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_controls.Find(id).widget), checked);
}

bool DialogWindow::IsChecked(int id) const {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_controls.Find(id).widget));
}

GtkTreeView* DialogWindow::TreeView(int id) const {
    return GTK_TREE_VIEW(m_controls.Find(id).focus);
}

GtkListStore* DialogWindow::ListStore(int id) const {
    // The model of a list view is always the string store made in MakeListView.
    return GTK_LIST_STORE(gtk_tree_view_get_model(TreeView(id)));
}

// Rows are always selected across their full width here, so no extended style changes the
// look.
void DialogWindow::SetListExtendedStyle(int, unsigned) {}

void DialogWindow::InsertColumn(int id, int column, std::string_view title, int widthPixels) {
    // A column outside the store's eight is ignored; column is both the store column shown and the
    // view position.
    if (column < 0 || column >= kListColumns) return;
    GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
    // A name longer than its column ends in "…".
    g_object_set(renderer, "ypad", 0, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    GtkTreeViewColumn* treeColumn = gtk_tree_view_column_new_with_attributes(
        ToGtk(title).c_str(), renderer, "text", column, nullptr);
    gtk_tree_view_column_set_sizing(treeColumn, GTK_TREE_VIEW_COLUMN_FIXED);
    // The width is given in pixels of the template's font at its usual size; a larger font
    // (a scaled screen) widens the column as it does the window.
    const int nominalLine = DialogUnits{}.baseY;
    // Example: 100 pixels with baseY 16 gives (100 * 16 + 6) / 13 = 123 pixels; with the usual 13
    // it stays 100.
    gtk_tree_view_column_set_fixed_width(
        treeColumn, (widthPixels * m_units.baseY + nominalLine / 2) / nominalLine);
    gtk_tree_view_column_set_resizable(treeColumn, TRUE);
    gtk_tree_view_insert_column(TreeView(id), treeColumn, column);
}

int DialogWindow::RowCount(int id) const {
    return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(ListStore(id)), nullptr);
}

void DialogWindow::InsertRow(int id, int row, std::string_view firstColumn) {
    const Quiet quiet(*this);
    GtkTreeIter iter;
    // Only the first column is filled; the others stay unset until SetCellText. A row of -1 or
    // past the end appends.
    gtk_list_store_insert_with_values(ListStore(id), &iter, row, 0, ToGtk(firstColumn).c_str(), -1);
}

// A row outside the list is ignored.
void DialogWindow::DeleteRow(int id, int row) {
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(ListStore(id)), &iter, nullptr, row)) return;
    // GTK selects the row that takes the place of a removed selected cursor row; a list
    // view keeps the other rows' selection as it was.
    std::vector<int> keep;
    // Example: rows 0-4 with 1 and 3 selected, deleting row 2, keeps 1 and 2, as row 3 moves up.
    for (int other = 0, count = RowCount(id); other < count; ++other) {
        if (other != row && IsRowSelected(id, other))
            keep.push_back(other < row ? other : other - 1);
    }
    const Quiet quiet(*this);
    gtk_list_store_remove(ListStore(id), &iter);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(TreeView(id));
    // The selection is cleared and rebuilt from keep, undoing the row GTK selected on removal.
    gtk_tree_selection_unselect_all(selection);
    for (int kept : keep) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(kept, -1);
        gtk_tree_selection_select_path(selection, path);
        gtk_tree_path_free(path);
    }
}

void DialogWindow::SetCellText(int id, int row, int column, std::string_view text) {
    GtkTreeIter iter;
    if (column < 0 || column >= kListColumns ||
        !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(ListStore(id)), &iter, nullptr, row)) {
        return;
    }
    {
        const Quiet quiet(*this);
        gtk_list_store_set(ListStore(id), &iter, column, ToGtk(text).c_str(), -1);
    }
    // One report after the change, outside the Quiet guard, even though the store itself emitted
    // signals.
    if (Reporting()) m_events.ListItemChanged(id);
}

std::string DialogWindow::CellText(int id, int row, int column) const {
    GtkTreeIter iter;
    if (column < 0 || column >= kListColumns ||
        !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(ListStore(id)), &iter, nullptr, row)) {
        return {};
    }
    gchar* text = nullptr;
    // An unset cell comes back as null, which FromGtk turns into an empty string.
    gtk_tree_model_get(GTK_TREE_MODEL(ListStore(id)), &iter, column, &text, -1);
    std::string sjisText = FromGtk(text);
    g_free(text);
    return sjisText;
}

void DialogWindow::SelectRow(int id, int row, bool selected) {
    // A row outside the list, or one already in the asked-for state, leaves the selection alone
    // and reports nothing.
    if (row < 0 || row >= RowCount(id) || IsRowSelected(id, row) == selected) return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(TreeView(id));
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    {
        const Quiet quiet(*this);
        if (selected) {
            gtk_tree_selection_select_path(selection, path);
        } else {
            gtk_tree_selection_unselect_path(selection, path);
        }
    }
    gtk_tree_path_free(path);
    if (Reporting()) m_events.ListItemChanged(id);
}

bool DialogWindow::IsRowSelected(int id, int row) const {
    if (row < 0 || row >= RowCount(id)) return false;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    const bool selected =
        gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(TreeView(id)), path);
    gtk_tree_path_free(path);
    return selected;
}

void DialogWindow::EnsureRowVisible(int id, int row) {
    if (row < 0 || row >= RowCount(id)) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    // Without alignment, the list scrolls only as far as needed to show the row.
    gtk_tree_view_scroll_to_cell(TreeView(id), path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
}

void DialogWindow::ClearComboItems(int id) {
    const Quiet quiet(*this);
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(m_controls.Find(id).widget));
}

void DialogWindow::InsertComboItem(int id, int index, std::string_view text) {
    const Quiet quiet(*this);
    // An index of -1 appends the item at the end.
    gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(m_controls.Find(id).widget), index,
                                   ToGtk(text).c_str());
}

int DialogWindow::ComboItemCount(int id) const {
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(m_controls.Find(id).widget));
    return gtk_tree_model_iter_n_children(model, nullptr);
}

std::string DialogWindow::ComboItem(int id, int index) const {
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(m_controls.Find(id).widget));
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, index)) return {};
    gchar* text = nullptr;
    // Column 0 of a text combo's model holds the item texts; an index outside the list gives an
    // empty string.
    gtk_tree_model_get(model, &iter, 0, &text, -1);
    std::string sjisText = FromGtk(text);
    g_free(text);
    return sjisText;
}

// This desktop has no system menu to add to.
void DialogWindow::AppendSystemMenuItem(int, std::string_view) {}

void DialogWindow::SetIcon(int iconId) {
    GList* icons = IconPixbufs(iconId);
    // The window takes references of its own to the icons, so the list and its references are
    // released here.
    gtk_window_set_icon_list(m_window, icons);
    g_list_free_full(icons, g_object_unref);
}

void DialogWindow::SendLeftArrow() {
    GtkWidget* target = gtk_window_get_focus(m_window);
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!target || !gdkWindow) return;
    // A Windows edit box ends a selection at its caret, the far end of a text selected by
    // focusing; GTK's Left would go to the selection's start. The caret stays at that end.
    gint start = 0, end = 0;
    // A selection in an entry collapses to its end with no key event at all.
    if (GTK_IS_ENTRY(target) &&
        gtk_editable_get_selection_bounds(GTK_EDITABLE(target), &start, &end)) {
        gtk_editable_select_region(GTK_EDITABLE(target), end, end);
        return;
    }
    GdkDisplay* display = gtk_widget_get_display(target);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    GdkKeymapKey* keys = nullptr;
    gint keyCount = 0;
    // A hardware keycode for Left comes from the keymap's first entry, 0 when the keymap has none.
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Left, &keys,
                                      &keyCount);
    for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // The event holds a reference to the GDK window, which gdk_event_free releases.
        event->key.window = GDK_WINDOW(g_object_ref(gdkWindow));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = GDK_KEY_Left;
        event->key.hardware_keycode = keyCount > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
        event->key.group = keyCount > 0 ? static_cast<guint8>(keys[0].group) : 0;
        if (keyboard) gdk_event_set_device(event, keyboard);
        // Straight to the focused box: the window's own key handling is not involved.
        gtk_widget_event(target, event);
        gdk_event_free(event);
    }
    g_free(keys);
}

}  // namespace gtkbackend
