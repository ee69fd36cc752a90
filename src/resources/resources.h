// The program's resources: its dialog templates, menus, strings and icon, as the table the
// window framework builds windows from.
#pragma once

#include <span>

#include "framework/resources.h"
#include "resources/resource.h"

namespace res {

// Everything below in one table, for fw::SetResources.
const fw::ResourceTable& Program();

std::span<const fw::DialogTemplate> Dialogs();
std::span<const fw::MenuTemplate> Menus();
std::span<const fw::StringResource> Strings();
std::span<const fw::IconResource> Icons();

}  // namespace res
