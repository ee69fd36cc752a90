/*
 * Answers resource lookups from the one table that SetResources installs in a file-scope pointer.
 * While no table is set, or no entry has the id, each lookup gives nullptr or an empty text or
 * span. Otherwise it gives the first entry with that id.
 */
#include "framework/resources.h"

#include <algorithm>

namespace fw {
namespace {

const ResourceTable* gResources = nullptr;

// One search serves all four spans: the result type is a pointer to the range's element type, and
// it is nullptr when no element has the id.
template <class Range>
auto FindById(const Range& range, int id) -> decltype(&*range.begin()) {
    auto it = std::ranges::find_if(range, [id](const auto& entry) { return entry.id == id; });
    return it == range.end() ? nullptr : &*it;
}

}  // namespace

const ControlTemplate* DialogTemplate::Control(int controlId) const {
    auto it = std::ranges::find(controls, controlId, &ControlTemplate::id);
    return it == controls.end() ? nullptr : &*it;
}

// Separators are skipped, so command 0 is never found.
bool MenuTemplate::HasCommand(int command) const {
    return std::ranges::any_of(popups, [command](const MenuPopup& popup) {
        return std::ranges::any_of(popup.items, [command](const MenuItem& item) {
            return !item.IsSeparator() && item.command == command;
        });
    });
}

void SetResources(const ResourceTable* table) {
    gResources = table;
}

const DialogTemplate* FindDialog(int id) {
    return gResources ? FindById(gResources->dialogs, id) : nullptr;
}

const MenuTemplate* FindMenu(int id) {
    return gResources ? FindById(gResources->menus, id) : nullptr;
}

std::string_view LoadString(int id) {
    const StringResource* entry = gResources ? FindById(gResources->strings, id) : nullptr;
    return entry ? entry->text : std::string_view{};
}

std::span<const IconImage> FindIcon(int id) {
    const IconResource* entry = gResources ? FindById(gResources->icons, id) : nullptr;
    return entry ? entry->images : std::span<const IconImage>{};
}

}  // namespace fw
