/*
 * Reads what a program's windows show through AT-SPI. The AccessibilityBus constructor starts a
 * private session bus, points this process's environment at it, launches the accessibility bus
 * launcher and initialises AT-SPI, so programs started after it are the ones whose windows can be
 * read. ReadWindow and ReadInputNames both go through VisitWindow, which walks desktop,
 * applications and top-level windows to the first showing match and hands it to a collector that
 * walks its subtree depth first. Strings and objects taken from AT-SPI are freed or unreferenced
 * as soon as they are read.
 */
#include "accessible.h"

#include <atspi/atspi.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

namespace e2e {
namespace {

// Copies a string AT-SPI hands over, frees it with g_free and turns null into an empty string, so
// callers can compare without checks.
std::string Take(gchar* text) {
    std::string taken = text ? text : "";
    g_free(text);
    return taken;
}

template <class Visit>
void ForEachChild(AtspiAccessible* node, Visit&& visit) {
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count; ++i) {
        // Each child reference is released right after the visit, so a visitor must not keep the
        // pointer.
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        visit(child);
        g_object_unref(child);
    }
}

bool IsShowing(AtspiAccessible* node) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    g_object_unref(states);
    return showing;
}

// Labels give their accessible name, text boxes their whole text (0 to -1 reaches the end);
// visiting children after the node keeps both vectors in the window's control order.
void CollectTexts(AtspiAccessible* node, WindowTexts& texts) {
    switch (atspi_accessible_get_role(node, nullptr)) {
        case ATSPI_ROLE_LABEL:
            texts.labels.push_back(Take(atspi_accessible_get_name(node, nullptr)));
            break;
        case ATSPI_ROLE_TEXT:
            if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
                texts.boxes.push_back(Take(atspi_text_get_text(text, 0, -1, nullptr)));
                g_object_unref(text);
            }
            break;
        default:
            break;
    }
    ForEachChild(node, [&](AtspiAccessible* child) { CollectTexts(child, texts); });
}

bool IsInput(AtspiRole role) {
    return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_PASSWORD_TEXT ||
           role == ATSPI_ROLE_COMBO_BOX || role == ATSPI_ROLE_TABLE ||
           role == ATSPI_ROLE_TREE_TABLE || role == ATSPI_ROLE_LIST;
}

// Hidden parts (a closed drop-down's list) are visited too, as a screen reader does; only
// showing inputs are named.
void CollectInputNames(AtspiAccessible* node, std::vector<std::string>& names) {
    const AtspiRole role = atspi_accessible_get_role(node, nullptr);
    const std::string name = Take(atspi_accessible_get_name(node, nullptr));
    if (IsShowing(node) && IsInput(role))
        names.push_back(Take(atspi_accessible_get_role_name(node, nullptr)) + ": " + name);
    // Rows and cells of a list are not inputs of their own.
    if (role == ATSPI_ROLE_TABLE || role == ATSPI_ROLE_TREE_TABLE) return;
    ForEachChild(node, [&](AtspiAccessible* child) { CollectInputNames(child, names); });
}

// Program and title are compared exactly; the found flag makes every later match a no-op, so only
// the first showing window is collected, and false means none matched.
template <class Collect>
bool VisitWindow(const std::string& program, const std::string& title, Collect&& collect) {
    bool found = false;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    ForEachChild(desktop, [&](AtspiAccessible* application) {
        if (found || Take(atspi_accessible_get_name(application, nullptr)) != program) return;
        // Texts change under us; read them afresh.
        atspi_accessible_clear_cache(application);
        ForEachChild(application, [&](AtspiAccessible* window) {
            if (found || Take(atspi_accessible_get_name(window, nullptr)) != title ||
                !IsShowing(window)) {
                return;
            }
            found = true;
            collect(window);
        });
    });
    g_object_unref(desktop);
    return found;
}

}  // namespace

AccessibilityBus::AccessibilityBus(Desktop& desktop) {
    const std::string socket = folder_.Path() + "/bus";
    sessionBus_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                                 "--address=unix:path=" + socket},
                        desktop.Display());
    // Polls up to 100 times at 50 ms, about five seconds, for the bus socket; if it never appears,
    // ready_ stays false.
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    if (!std::filesystem::exists(socket)) return;
    // setenv changes this process's own environment, so the AT-SPI client here and every program
    // started later join the private bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    unsetenv("NO_AT_BRIDGE");
    launcher_.emplace(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
        desktop.Display());
    // Ready only when the launcher process started and atspi_init did not report failure with a
    // negative result.
    ready_ = launcher_->Started() && atspi_init() >= 0;
}

std::optional<WindowTexts> ReadWindow(const std::string& program, const std::string& title) {
    WindowTexts texts;
    if (!VisitWindow(program, title, [&](AtspiAccessible* window) { CollectTexts(window, texts); }))
        return std::nullopt;
    return texts;
}

std::optional<std::vector<std::string>> ReadInputNames(const std::string& program,
                                                       const std::string& title) {
    std::vector<std::string> names;
    if (!VisitWindow(program, title,
                     [&](AtspiAccessible* window) { CollectInputNames(window, names); }))
        return std::nullopt;
    return names;
}

}  // namespace e2e
