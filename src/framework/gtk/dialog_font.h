// The dialog font of the templates, "ＭＳ Ｐゴシック", is not installed on this desktop; a
// fontconfig alias compiled into the program maps it (and the fixed-pitch "ＭＳ ゴシック")
// to an installed Japanese gothic.
#pragma once

namespace gtkbackend {

// Loads the alias into fontconfig's current configuration. Must run before GTK starts, so
// that every font lookup of the toolkit sees it. Returns false when fontconfig refused it.
bool InstallFontAliases();

// Family names in UTF-8, as Pango wants them.
inline constexpr char8_t kDialogFontFamily[] = u8"ＭＳ Ｐゴシック";
inline constexpr char8_t kFixedFontFamily[] = u8"ＭＳ ゴシック";

}  // namespace gtkbackend
