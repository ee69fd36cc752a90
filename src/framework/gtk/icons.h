// Icons of the resource table as GTK images.
#pragma once

#include <gtk/gtk.h>

namespace gtkbackend {

// Every size of the icon, for a window's icon list; free with g_list_free_full(g_object_unref).
GList* IconPixbufs(int iconId);
// The icon drawn in a dialog at about sizePixels square.
GtkWidget* IconImage(int iconId, int sizePixels);

}  // namespace gtkbackend
