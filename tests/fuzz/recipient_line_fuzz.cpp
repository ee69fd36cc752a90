// The destination line parser on arbitrary lines, with the invariants the send pipeline
// relies on: the recipient argument fits the buffer the line came in, and the log layout
// holds no tab.
#include <cstdlib>
#include <string_view>

#include "recipients/recipient_line.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckList(const std::string& list) {
    Check(list.empty() || list[0] == '\t');
    Check(LogAddressList(list).find('\t') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The destination box holds at most 7999 bytes.
    const std::string_view line(reinterpret_cast<const char*>(data), size < 7999 ? size : 7999);
    const RecipientLists lists = ParseRecipientLine(line);
    const std::string argument = RecipientArgument(lists);
    Check(argument.size() <= line.size());
    Check(argument.empty() || argument[0] != '\t');
    CheckList(lists.to);
    CheckList(lists.cc);
    CheckList(lists.bcc);
    return 0;
}
