#include "tools/logview/log_text.h"

#include "text/sjis.h"

namespace logview {

std::string DecodeLog(std::string_view sjisBytes) {
    std::string lines;
    lines.reserve(sjisBytes.size());
    for (std::size_t i = 0; i < sjisBytes.size(); ++i) {
        if (sjisBytes[i] != '\r') {
            lines += sjisBytes[i];
            continue;
        }
        while (i + 1 < sjisBytes.size() && sjisBytes[i + 1] == '\r') ++i;
        if (i + 1 < sjisBytes.size() && sjisBytes[i + 1] == '\n') ++i;
        lines += '\n';
    }
    return sjis::ToUtf8(lines);
}

}  // namespace logview
