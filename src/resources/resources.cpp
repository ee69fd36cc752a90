/*
 * Builds the program's resource table once, on first use, from the four spans.
 */
#include "resources/resources.h"

namespace res {

const fw::ResourceTable& Program() {
    static const fw::ResourceTable table{Dialogs(), Menus(), Strings(), Icons()};
    return table;
}

}  // namespace res
