// Icon 128. The pixels come from make_icon.py (run it again after changing the drawing).
#include "resources/resources.h"

namespace res {
namespace {

using fw::IconImage;

#include "resources/app_icon.inc"

constexpr IconImage kAppIcon[] = {
    {16, 16, kAppIcon16},
    {32, 32, kAppIcon32},
    {48, 48, kAppIcon48},
};
constexpr fw::IconResource kIcons[] = {{IDI_APP, kAppIcon}};

}  // namespace

std::span<const fw::IconResource> Icons() {
    return kIcons;
}

}  // namespace res
