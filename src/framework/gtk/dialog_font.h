// The dialog font of the templates, "ＭＳ Ｐゴシック", is not installed on this desktop; a
// fontconfig alias compiled into the program maps it (and the fixed-pitch "ＭＳ ゴシック")
// to an installed Japanese gothic.
#pragma once

namespace gtkbackend {

// Loads the alias into fontconfig's current configuration. Must be done before the toolkit
// first looks up a font, so that every lookup sees it (the toolkit's start does it on a
// thread of its own, waiting for it before any text is measured). Returns false when
// fontconfig refused it.
bool InstallFontAliases();

// Family names in UTF-8, as Pango wants them.
inline constexpr char8_t kDialogFontFamily[] = u8"ＭＳ Ｐゴシック";
inline constexpr char8_t kFixedFontFamily[] = u8"ＭＳ ゴシック";

}  // namespace gtkbackend
