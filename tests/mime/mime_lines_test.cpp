/*
 * Tests how decoded text becomes stored lines. LineSplitter takes text in pieces of any size and
 * adds each line to a MessageLines. DecodeMessage reads a whole message from a MemorySource into
 * the same kind of store. Stored then moves the lines into a MailArray, where the first 255 lines
 * get a slot each and the rest share the last slot. Each case runs with the input whole and in
 * small pieces, so a line end split between two pieces must still count as one break.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/mail_array.h"
#include "mime/mime_lines.h"
#include "mime/mime_message.h"

namespace {

using ::testing::ElementsAreArray;
using Lines = std::vector<std::string>;

// Store fills the slots from 1 and returns how many it filled, so slot 0 is never read.
// ReleaseSlots runs only after every slot has been copied into a std::string.
Lines Stored(mime::MessageLines& lines) {
    MailArray array{};
    const int n = lines.Store(&array);
    Lines out;
    for (int i = 1; i <= n; ++i) out.emplace_back(array.slot[i]);
    mail::ReleaseSlots(&array);
    return out;
}

// Decoded text cut into lines, whichever way it is handed over.
TEST(LineSplitter, BreaksOfEveryKind) {
    const struct {
        const char* what;
        std::string text;
        Lines lines;
    } cases[] = {
        {"CR LF, LF and CR", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a break at the end makes no line", "a\r\n", {"a"}},
        {"two breaks at the end make one empty line", "a\r\n\r\n", {"a", ""}},
        {"only breaks", "\r\n\r\n", {"", ""}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"NUL shows as the substitute", std::string("a\0b", 3), {"a〓b"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        // With a step of 1, "\r\n" arrives as two writes, so the splitter must hold a CR until the
        // next piece shows whether an LF follows. For the empty case the step is 0, but the loop
        // never runs because i < 0 is false.
        for (std::size_t step : {c.text.size(), std::size_t{1}, std::size_t{2}}) {
            mime::MessageLines lines;
            mime::LineSplitter splitter(lines);
            for (std::size_t i = 0; i < c.text.size(); i += step) {
                splitter.Write(std::string_view(c.text).substr(i, step));
            }
            // Close emits the last line when the text has no break after it, as "d" in
            // "a\r\nb\nc\rd". Without Close that line would be lost.
            splitter.Close();
            EXPECT_THAT(Stored(lines), ElementsAreArray(c.lines)) << c.what << ", step " << step;
        }
    }
}

// Lines past the 255th go into the last slot, one per line there: the receive log stores
// each "\n" as CR LF, so the log keeps one line end throughout.
TEST(MessageLines, TheLastSlotHoldsTheRestOneLineEach) {
    mime::MessageLines lines;
    // With 258 lines, l1 to l255 each get a slot. The last slot, index 255 of the result, joins
    // l256 to l258 with "\n".
    for (int i = 1; i <= 258; ++i) lines.Add("l" + std::to_string(i));
    const Lines stored = Stored(lines);
    ASSERT_EQ(stored.size(), 256u);
    EXPECT_EQ(stored[254], "l255");
    EXPECT_EQ(stored[255], "l256\nl257\nl258");
}

// The message's own lines, as the decoder reads them from any byte source.
TEST(MessageLineEnds, CrLfLfAndBareCr) {
    const struct {
        const char* what;
        std::string message;
        Lines lines;
    } cases[] = {
        {"CR LF", "Subject: s\r\nTo: t\r\n\r\nx\r\n", {"To: t", "Subject: s", "", "x"}},
        {"LF", "Subject: s\nTo: t\n\nx\n", {"To: t", "Subject: s", "", "x"}},
        {"bare CR", "Subject: s\rTo: t\r\rx\r", {"To: t", "Subject: s", "", "x"}},
        {"folded with bare CR", "Subject: a\r b\r\rx", {"Subject: a b", "", "x"}},
        {"no break at the end", "Subject: s\r\n\r\nx", {"Subject: s", "", "x"}},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {c.message.size(), std::size_t{1}, std::size_t{2}}) {
            // The expected lines put To before Subject, though the message has them the other way
            // round. The decoder writes header fields in its own order, not the order they arrive.
            // A folded field is joined into one line, even when the fold is a bare CR.
            mail::MemorySource source(c.message, chunk);
            mime::MessageLines lines;
            mime::DecodeMessage(source, lines);
            EXPECT_THAT(Stored(lines), ElementsAreArray(c.lines)) << c.what << ", chunk " << chunk;
        }
    }
}

}  // namespace
