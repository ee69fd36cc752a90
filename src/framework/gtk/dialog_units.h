// Dialog units: templates give positions in quarters of the dialog font's average character
// width and eighths of its line height.
#pragma once

#include <string>

namespace gtkbackend {

struct DialogUnits {
    int baseX = 7;
    int baseY = 13;

    int X(int units) const { return (units * baseX + 2) / 4; }
    int Y(int units) const { return (units * baseY + 4) / 8; }
};

// Measures the base units of a font on the default screen: the average width of A-Z a-z and
// the line height. Needs GTK started.
DialogUnits MeasureDialogUnits(const std::string& utf8Family, int points);

}  // namespace gtkbackend
