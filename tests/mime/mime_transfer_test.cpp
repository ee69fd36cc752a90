/*
 * Checks the decoder made by MakeTransferDecoder. Each test feeds a body through Line, ends it
 * with Close, and compares what reached a Collect sink with the expected content. The second
 * argument of Line tells whether the piece ends its line. The flag given to Close tells whether
 * the body's last line break is content or belongs to what follows.
 */
#include "mime/mime_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps every byte written to it, so a test can compare the whole decoded output at once.
class Collect final : public mime::ByteSink {
public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    void Close() override {}
    std::string text;
};

struct Case {
    const char* what;
    const char* encoding;
    std::vector<std::string> lines;  // the body's lines, without their breaks
    // Passed to Close; the first two cases differ only here, and true keeps one more CR LF.
    bool lastBreakIsContent;
    std::string content;
};

TEST(TransferDecoder, LinesBackToContent) {
    const Case cases[] = {
        {"plain, before a delimiter", "7bit", {"x", ""}, false, "x\r\n"},
        // A body without parts ends with its last break: typed as x and two breaks.
        {"plain, at the end of the message", "7bit", {"x", ""}, true, "x\r\n\r\n"},
        {"only breaks", "8bit", {"", ""}, true, "\r\n\r\n"},
        {"unknown encoding passes", " X-Unknown ", {"a=41"}, true, "a=41\r\n"},
        {"base64 ignores breaks", "BASE64", {"YWJj", "ZA=="}, true, "abcd"},
        {"base64 with junk", "base64", {"YW*Jj", "!ZA"}, false, "abcd"},
        {"quoted-printable",
         "Quoted-Printable",
         {"a=3Db=", "c  ", "=E3=81"},
         false,
         "a=bc\r\n\xE3\x81"},
        {"quoted-printable, last break kept", "quoted-printable", {"a", ""}, true, "a\r\n\r\n"},
        {"quoted-printable, soft break at the end", "quoted-printable", {"a="}, true, "a"},
        {"stray equals signs", "quoted-printable", {"=ZZ =3"}, false, "=ZZ =3"},
    };
    for (const Case& c : cases) {
        Collect sink;
        auto decoder = mime::MakeTransferDecoder(c.encoding, sink);
        for (const std::string& line : c.lines) decoder->Line(line, true);
        decoder->Close(c.lastBreakIsContent);
        EXPECT_EQ(sink.text, c.content) << c.what;
    }
}

// A line longer than the read buffer comes in pieces; an escape may be cut between them.
TEST(TransferDecoder, PiecesOfOneLine) {
    Collect sink;
    auto decoder = mime::MakeTransferDecoder("quoted-printable", sink);
    // Trace: "=4" and "1" join into the escape =41, giving A. The "=" that ends the second piece
    // is not a soft break, since the line goes on and "3D" completes it as an equals sign.
    decoder->Line("ab=4", false);
    decoder->Line("1c=", false);
    decoder->Line("3D", true);
    decoder->Close(false);
    EXPECT_EQ(sink.text, "abAc=");
}

TEST(TransferDecoder, WhichEncodingsKeepTheLines) {
    for (const char* identity : {"", "7bit", " 8BIT ", "binary"}) {
        EXPECT_TRUE(mime::IsIdentityEncoding(identity)) << identity;
    }
    for (const char* other : {"base64", "quoted-printable", "x-uuencode"}) {
        EXPECT_FALSE(mime::IsIdentityEncoding(other)) << other;
    }
}

}  // namespace
