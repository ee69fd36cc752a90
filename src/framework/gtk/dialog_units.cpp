/*
 * Measures a font's dialog base units with Pango: a layout on the default screen's context holds
 * the 52 ASCII letters at the given size, and its logical pixel extents give the average width and
 * the line height. An empty measurement leaves DialogUnits' defaults.
 */
#include "framework/gtk/dialog_units.h"

#include <gtk/gtk.h>

namespace gtkbackend {

DialogUnits MeasureDialogUnits(const std::string& utf8Family, int points) {
    PangoContext* context = gdk_pango_context_get();
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, utf8Family.c_str());
    pango_font_description_set_size(font, points * PANGO_SCALE);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    pango_font_description_free(font);
    g_object_unref(context);

    DialogUnits units;
    if (logical.width > 0 && logical.height > 0) {
        // Example: a width of 364 pixels gives 364 / 26 = 14, then (14 + 1) / 2 = 7.
        units.baseX = (logical.width / 26 + 1) / 2;  // rounded average of 52 letters
        units.baseY = logical.height;
    }
    return units;
}

}  // namespace gtkbackend
