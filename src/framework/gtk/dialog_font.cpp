#include "framework/gtk/dialog_font.h"

#include <fontconfig/fontconfig.h>

namespace gtkbackend {
namespace {

// binding="same" lets the alias stand in for the named families only; a strong <match>
// would take over all sans-serif text of the toolkit as well.
constexpr char8_t kAliases[] =
    u8R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>ＭＳ Ｐゴシック</family>
    <prefer><family>IPAPGothic</family><family>IPAGothic</family>
      <family>Noto Sans CJK JP</family></prefer>
    <default><family>sans-serif</family></default>
  </alias>
  <alias binding="same">
    <family>MS PGothic</family>
    <prefer><family>IPAPGothic</family><family>IPAGothic</family>
      <family>Noto Sans CJK JP</family></prefer>
    <default><family>sans-serif</family></default>
  </alias>
  <alias binding="same">
    <family>ＭＳ ゴシック</family>
    <prefer><family>IPAGothic</family><family>Noto Sans Mono CJK JP</family></prefer>
    <default><family>monospace</family></default>
  </alias>
  <alias binding="same">
    <family>MS Gothic</family>
    <prefer><family>IPAGothic</family><family>Noto Sans Mono CJK JP</family></prefer>
    <default><family>monospace</family></default>
  </alias>
</fontconfig>
)";

}  // namespace

bool InstallFontAliases() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return false;
    const bool loaded =
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcTrue);
    FcConfigSetCurrent(config);
    FcConfigDestroy(config);  // the current configuration holds its own reference
    return loaded;
}

}  // namespace gtkbackend
