#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CommandLine Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "mirunero");
    return ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, OptionsAndWhatIsNotUnderstood) {
    EXPECT_EQ(Parse({}).action, CommandLine::Action::Run);
    EXPECT_FALSE(Parse({}).receive);
    EXPECT_TRUE(Parse({"--receive"}).receive);
    EXPECT_EQ(Parse({"--help"}).action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"--version"}).action, CommandLine::Action::Version);
    for (const char* wrong : {"--recieve", "/r", "-x", "taro@example.jp"}) {
        const CommandLine line = Parse({"--receive", wrong, "--help"});
        EXPECT_EQ(line.action, CommandLine::Action::Unknown) << wrong;
        EXPECT_EQ(line.argument, wrong);
    }
}

TEST(CommandLine, MailLinkFillsTheDraft) {
    const CommandLine line = Parse({"MAILTO:taro@example.jp"});
    EXPECT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.draft.destination, "taro@example.jp");
}

struct LinkCase {
    const char* url;
    MailDraft draft;
};

TEST(MailLink, FieldsArePercentDecodedFromUtf8IntoShiftJis) {
    const LinkCase cases[] = {
        {"mailto:a@example.jp", {"a@example.jp", "", ""}},
        // Several addresses, in the path and in fields, To before Cc before Bcc.
        {"mailto:a@example.jp,b@example.jp?cc=c@example.jp&bcc=d@example.jp&to=e@example.jp",
         {"a@example.jp , b@example.jp , e@example.jp , cc:c@example.jp , bcc:d@example.jp", "",
          ""}},
        // Field names in any case; Japanese percent-encoded as UTF-8; '+' is itself.
        {"mailto:?SUBJECT=%E4%BB%B6%E5%90%8D+1&Body=%E6%9C%AC%E6%96%87", {"", "件名+1", "本文"}},
        // Line breaks of the body in every form become CR LF; in the subject, blanks.
        {"mailto:a@example.jp?body=1%0D%0A2%0A3%0D4&subject=x%0Ay",
         {"a@example.jp", "x y", "1\r\n2\r\n3\r\n4"}},
        // A broken escape stays as it is; unknown fields and fields without '=' are passed over.
        {"mailto:a@example.jp?subject=100%&in-reply-to=%3Cx%3E&body", {"a@example.jp", "100%", ""}},
        // A character Shift-JIS lacks becomes the substitute.
        {"mailto:?subject=%F0%9F%98%80", {"", "〓", ""}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.url);
        const MailDraft draft = DraftFromMailto(c.url);
        EXPECT_EQ(draft.destination, c.draft.destination);
        EXPECT_EQ(draft.subject, c.draft.subject);
        EXPECT_EQ(draft.body, c.draft.body);
    }
}

}  // namespace
