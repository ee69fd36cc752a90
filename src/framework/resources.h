// The resources windows are built from. The framework holds none of its own: the program (or
// a test) hands its table over before the first window opens, and lookups read it.
#pragma once

#include <span>
#include <string_view>

#include "framework/templates.h"

namespace fw {

struct StringResource {
    int id;
    std::string_view text;
};

struct IconResource {
    int id;
    std::span<const IconImage> images;  // the sizes it is drawn at, smallest first
};

struct ResourceTable {
    std::span<const DialogTemplate> dialogs;
    std::span<const MenuTemplate> menus;
    std::span<const StringResource> strings;
    std::span<const IconResource> icons;
};

// The table lookups read from now on; it must outlive its use (nullptr: none).
void SetResources(const ResourceTable* table);

// Lookups; nullptr (or an empty text or span) when there is no such resource.
const DialogTemplate* FindDialog(int id);
const MenuTemplate* FindMenu(int id);
std::string_view LoadString(int id);
std::span<const IconImage> FindIcon(int id);

}  // namespace fw
