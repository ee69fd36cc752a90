// Pango draws a hyphen wherever it wraps a line inside a word, and GTK 3's text view has no
// way to turn that off: the body box would show hyphens in URLs and addresses that the mail
// does not hold. Every attribute list the toolkit gives a layout gets "no hyphens" added
// first (an attribute of the caller's own still wins), then goes on to Pango's function of
// the same name, which this definition in the program comes before.
#include <dlfcn.h>
#include <pango/pango.h>

extern "C" void pango_layout_set_attributes(PangoLayout* layout, PangoAttrList* attrs) {
    using SetAttributes = void (*)(PangoLayout*, PangoAttrList*);
    static const auto pangos =
        reinterpret_cast<SetAttributes>(dlsym(RTLD_NEXT, "pango_layout_set_attributes"));
    PangoAttrList* own = attrs != nullptr ? pango_attr_list_copy(attrs) : pango_attr_list_new();
    pango_attr_list_insert_before(own, pango_attr_insert_hyphens_new(FALSE));
    pangos(layout, own);
    pango_attr_list_unref(own);
}
