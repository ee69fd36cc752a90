/*
 * Turns the resource table's icon images into GdkPixbufs. IconPixbufs gives every size as a list
 * for a window's icon list, while IconImage picks the one size whose width is nearest the request
 * and wraps it in a GtkImage.
 */
#include "framework/gtk/icons.h"

#include <cstdint>
#include <cstdlib>

#include "framework/resources.h"

namespace gtkbackend {
namespace {

GdkPixbuf* Pixbuf(const fw::IconImage& image) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    // Rows can be padded past width*4 bytes, so each row starts at y*stride.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Source pixels are packed 0xAARRGGBB, row after row; 0x80FF0000 becomes the bytes FF
            // 00 00 80.
            const std::uint32_t argb = image.pixels[y * image.width + x];
            guchar* p = pixels + y * stride + x * 4;
            p[0] = (argb >> 16) & 0xFF;
            p[1] = (argb >> 8) & 0xFF;
            p[2] = argb & 0xFF;
            p[3] = (argb >> 24) & 0xFF;
        }
    }
    return pixbuf;
}

}  // namespace

GList* IconPixbufs(int iconId) {
    GList* list = nullptr;
    for (const fw::IconImage& image : fw::FindIcon(iconId)) {
        list = g_list_append(list, Pixbuf(image));
    }
    return list;
}

GtkWidget* IconImage(int iconId, int sizePixels) {
    const fw::IconImage* best = nullptr;
    for (const fw::IconImage& image : fw::FindIcon(iconId)) {
        // Strict "<" keeps the first of equal distances: with sizes 16 and 32 and a request of 24,
        // 16 stays.
        if (!best || std::abs(image.width - sizePixels) < std::abs(best->width - sizePixels)) {
            best = &image;
        }
    }
    if (!best) return gtk_image_new();
    GdkPixbuf* pixbuf = Pixbuf(*best);
    GtkWidget* picture = gtk_image_new_from_pixbuf(pixbuf);
    // The image widget holds its own reference, so this one is dropped.
    g_object_unref(pixbuf);
    gtk_widget_set_halign(picture, GTK_ALIGN_START);
    gtk_widget_set_valign(picture, GTK_ALIGN_START);
    return picture;
}

}  // namespace gtkbackend
