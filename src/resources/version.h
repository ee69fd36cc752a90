// The program's one version number: the About boxes show it and the Windows executable's
// version resource carries it. Plain macros, as the resource compiler reads this file too.
#pragma once

#define MIRUNERO_VERSION_MAJOR 1
#define MIRUNERO_VERSION_MINOR 0
#define MIRUNERO_VERSION_PATCH 0
#define MIRUNERO_VERSION_BUILD 4

#define MIRUNERO_TEXT_OF_(x) #x
#define MIRUNERO_TEXT_OF(x) MIRUNERO_TEXT_OF_(x)
// "1.0.0.4"
#define MIRUNERO_VERSION_TEXT                                          \
    MIRUNERO_TEXT_OF(MIRUNERO_VERSION_MAJOR)                           \
    "." MIRUNERO_TEXT_OF(MIRUNERO_VERSION_MINOR) "." MIRUNERO_TEXT_OF( \
        MIRUNERO_VERSION_PATCH) "." MIRUNERO_TEXT_OF(MIRUNERO_VERSION_BUILD)
