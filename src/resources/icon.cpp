// Icon 128. The pixels come from make_icon.py (run it again after changing the drawing).
#include "resources/templates.h"

namespace res {
namespace {

#include "resources/app_icon.inc"

constexpr IconImage kAppIcon[] = {
    {16, 16, kAppIcon16},
    {32, 32, kAppIcon32},
    {48, 48, kAppIcon48},
};

}  // namespace

std::span<const IconImage> FindIcon(int id) {
    if (id != IDI_APP) return {};
    return kAppIcon;
}

}  // namespace res
