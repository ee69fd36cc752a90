// The Send command: its checks in order, the confirmation, the library call, what is stored
// and cleared afterwards, and the send log record.
#include <gmock/gmock.h>

#include <cctype>
#include <string_view>

#include "fake_mail.h"
#include "send_fixture.h"

namespace {

using fw::MessageIcon;

// Every record opens and closes with this line, so two records in a row show two separators back
// to back.
constexpr const char* kSeparator = "===============================================\r\n";

// The log with the timestamp of each record replaced by "<time>", where it has its form.
std::string WithoutTimestamps(std::string log) {
    // The two spaces after "time" are part of the label, as in the log.
    const std::string label = "[ time  ] ";
    // The kanji are compared byte by byte against the log, so form.size() counts bytes and not
    // characters.
    const std::string_view form = "dddd年dd月dd日dd時dd分dd秒";  // d: a digit
    // The search resumes one past the label just handled, so replacing a stamp with the shorter
    // "<time>" never makes the loop skip a label.
    for (std::size_t at = log.find(label); at != std::string::npos; at = log.find(label, at + 1)) {
        // substr stops at the string's end, so a stamp cut short by the end of the log comes out
        // shorter than the form and fails the size test.
        const std::string_view stamp = std::string_view(log).substr(at + label.size(), form.size());
        bool matches = stamp.size() == form.size();
        for (std::size_t i = 0; matches && i < form.size(); ++i) {
            // The cast keeps isdigit away from negative char values, which the multibyte bytes of
            // the kanji would otherwise pass.
            matches = form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0
                                     : form[i] == stamp[i];
        }
        // A stamp that does not fit the form is left as written, so the whole-log comparison shows
        // it.
        if (matches) log.replace(at + label.size(), form.size(), "<time>");
    }
    return log;
}

// One refused send: the stored server and sender, what is typed, and the warning box the test must
// see.
struct Check {
    const char* name;
    const char* server;
    const char* from;
    const char* destination;
    const char* body;
    const char* message;
    const char* title;
    int focus;  // where the focus goes, or 0 when the settings dialog opens instead
};

// Each case fails one check and passes all before it; the ones after would fail too, so
// the message shows which check comes first.
const Check kChecks[] = {
    {"no at-sign in the destination", "smtp.example.jp", "me@example.jp", "yamada", "",
     "送信先が設定されていません。", "送信先の設定", IDC_DESTINATION},
    // The ideographic space is 0x81 0x40: its second byte is no at-sign.
    {"at-sign byte inside a double-byte character", "smtp.example.jp", "me@example.jp", "山田　様",
     "本文", "送信先が設定されていません。", "送信先の設定", IDC_DESTINATION},
    {"empty body", "smtp.example.jp", "me@example.jp", "a@example.jp", "",
     "ﾒｰﾙの本文がありません。", "本文", IDC_BODY},
    {"no server", "", "", "a@example.jp", "本文", "SMTPｻｰﾊﾞｰが設定されていません。", "SMTPｻｰﾊﾞｰ",
     0},
    {"no sender", "smtp.example.jp", "", "a@example.jp", "\n",
     "あなたの携帯電話のﾒｰﾙｱﾄﾞﾚｽが設定されていません。", "送信先の設定", 0},
    {"sender without at-sign", "smtp.example.jp", "me　example.jp", "a@example.jp", " ",
     "あなたの携帯電話のﾒｰﾙｱﾄﾞﾚｽが不正値です。", "送信先の設定", 0},
};

// The checks run in this order: destination, body, server, sender. So in "no server", the missing
// sender is never reached. Bodies of just "\n" or " " pass the body check, which lets "no sender"
// and "sender without at-sign" reach their own checks.
TEST_F(SendWindowTest, EachCheckStopsTheSendInOrderWithItsMessage) {
    for (const Check& check : kChecks) {
        SCOPED_TRACE(check.name);
        // All cases share one test, so the fixture's SetUp does not clear files between them.
        RemoveFiles();
        Store("server", check.server);
        Store("from", check.from);
        // A refused send must store nothing, not even the destination, so the whole file is
        // compared afterwards.
        const std::string settingsBefore = SetupFile();
        int settingsOpened = 0;
        // A focus of 0 means a settings check failed, and the window then opens the settings
        // dialog. The handler counts each opening and escapes it.
        if (check.focus == 0) {
            headless::OnOpen(IDD_SETUP, [&](headless::Window& w) {
                ++settingsOpened;
                w.PressEscape();
            });
        } else {
            // For destination and body checks, any opening of the settings dialog fails the test.
            headless::NeverOpens(IDD_SETUP);
        }
        std::size_t boxesBefore = 0;

        RunComposeWindow([&](headless::Window& w) {
            w.Type(IDC_DESTINATION, check.destination);
            w.Type(IDC_SUBJECT, "件名");
            w.Type(IDC_BODY, check.body);
            // Missing settings have already shown the first-run message at opening.
            settingsOpened = 0;
            // Taken after typing, so boxes shown when the window opened are not counted.
            boxesBefore = headless::MessageBoxes().size();
            w.Click(IDC_SEND);
            if (check.focus != 0) {
                EXPECT_EQ(w.Focused(), check.focus);
            }
            EXPECT_EQ(w.Text(IDC_SUBJECT), "件名");
            EXPECT_EQ(w.Text(IDC_DESTINATION), check.destination);
        });

        // Exactly one new box, the check's warning. No confirmation box follows, because the check
        // stops the send before it.
        ASSERT_EQ(headless::MessageBoxes().size(), boxesBefore + 1);
        const headless::MessageBoxRecord& box = headless::MessageBoxes().back();
        EXPECT_EQ(box.text, check.message);
        EXPECT_EQ(box.title, check.title);
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        // The counter was reset inside the script, so only an opening caused by Send counts.
        EXPECT_EQ(settingsOpened, check.focus == 0 ? 1 : 0);
        // No call reached the mail library.
        EXPECT_TRUE(fake_mail::Calls().empty());
        EXPECT_EQ(SetupFile(), settingsBefore);
        // No log file is created by a refused send.
        EXPECT_FALSE(std::filesystem::exists(ModuleFilePath("sendmail.log")));
    }
}

TEST_F(SendWindowTest, NoAtTheConfirmationChangesNothing) {
    Configure();
    // A destination already stored, which the No must leave as it is.
    Store("to", "old@example.jp");
    const std::string settingsBefore = SetupFile();
    // Answers the confirmation box with No.
    headless::AnswerMessageBoxes({fw::IDNO});

    RunComposeWindow([](headless::Window& w) {
        w.ClearText(IDC_DESTINATION);
        w.Type(IDC_DESTINATION, "new@example.jp");
        w.Type(IDC_SUBJECT, "件名");
        w.Type(IDC_BODY, "本文");
        w.Click(IDC_SEND);
        EXPECT_EQ(w.Text(IDC_DESTINATION), "new@example.jp");
        EXPECT_EQ(w.Text(IDC_SUBJECT), "件名");
        EXPECT_EQ(w.Text(IDC_BODY), "本文");
        // Nothing was sent, so the status line stays empty and focus goes back to the Send button.
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "");
        EXPECT_EQ(w.Focused(), IDC_SEND);
    });

    // Only the confirmation box was shown.
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    const headless::MessageBoxRecord& box = headless::MessageBoxes()[0];
    EXPECT_EQ(box.text, "ﾒｰﾙを送信します。よろしいですか？");
    EXPECT_EQ(box.title, "送信の確認");
    EXPECT_EQ(box.icon, MessageIcon::Question);
    EXPECT_EQ(box.buttons, fw::MessageButtons::YesNo);
    EXPECT_TRUE(fake_mail::Calls().empty());
    EXPECT_EQ(SetupFile(), settingsBefore);
    EXPECT_FALSE(std::filesystem::exists(ModuleFilePath("sendmail.log")));
}

TEST_F(SendWindowTest, ConfirmedSendCallsTheLibraryStoresClearsAndLogs) {
    Configure();
    // Addresses separated by " , ", with a display name and cc: and bcc: prefixes.
    const std::string line =
        "山田 <yamada@example.jp> , b@example.jp , cc:c@example.jp , bcc:d@example.jp";
    headless::AnswerMessageBoxes({fw::IDYES});

    RunComposeWindow([&](headless::Window& w) {
        w.Type(IDC_DESTINATION, line);
        w.Type(IDC_SUBJECT, "こんにちは");
        w.Type(IDC_BODY, "一行目\n二行目");
        w.Click(IDC_SEND);
        // "Sending" is drawn while the library call runs.
        EXPECT_THAT(w.PaintedTexts(IDC_SEND_STATUS), ::testing::ElementsAre("送信中です。"));
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "送信が完了しました。");
        EXPECT_EQ(w.Text(IDC_SUBJECT), "");
        EXPECT_EQ(w.Text(IDC_BODY), "");
        EXPECT_EQ(w.Text(IDC_DESTINATION), line);
        // After a success, focus moves to the recipient picker.
        EXPECT_EQ(w.Focused(), IDC_PICK_RECIPIENTS);
    });

    ASSERT_EQ(fake_mail::Calls().size(), 1u);
    const fake_mail::SendMailCall& call = fake_mail::Calls()[0];
    EXPECT_EQ(call.server, "smtp.example.jp");
    EXPECT_EQ(call.recipients,
              "山田 <yamada@example.jp>\tb@example.jp\tcc\tc@example.jp\tbcc\td@example.jp");
    EXPECT_EQ(call.from, "me@example.jp");
    EXPECT_EQ(call.subject, "こんにちは");
    // The typed LF reaches the library as CRLF.
    EXPECT_EQ(call.body, "一行目\r\n二行目");
    EXPECT_EQ(call.extra, "");

    // Reads into a buffer of the window's own line size.
    char stored[SendJob::kLineSize];
    ReadSetting("setup.ini", "setup", "to", "", stored, sizeof stored);
    // The destination is stored as typed, commas and prefixes included, not in its tab form.
    EXPECT_EQ(stored, line);

    // A second "to" address goes on its own line, indented ten spaces. cc and bcc get their own
    // labels.
    EXPECT_EQ(WithoutTimestamps(SendLog()), std::string(kSeparator) +
                                                "[ time  ] <time>\r\n"
                                                "[ from  ] me@example.jp\r\n"
                                                "[ to    ] 山田 <yamada@example.jp>\r\n"
                                                "          b@example.jp\r\n"
                                                "[ cc    ] c@example.jp\r\n"
                                                "[ bcc   ] d@example.jp\r\n"
                                                "[subject] こんにちは\r\n"
                                                "[ body  ] \r\n"
                                                "一行目\r\r\n二行目\r\n" +
                                                kSeparator);
}

// The stored login must reach the library while the log leaves the password out.
TEST_F(SendWindowTest, StoredLoginGoesToTheLibraryAndNowhereElse) {
    Configure();
    Store("smtpuser", "me@example.jp");
    Store("smtppass", "pa55word");
    // A result of 0 reports failure, and the text is the library's reason.
    fake_mail::ReplyWith(0, "AUTH refused: 535 5.7.8 Authentication credentials invalid");
    headless::AnswerMessageBoxes({fw::IDYES});
    RunComposeWindow([&](headless::Window& w) {
        w.Type(IDC_DESTINATION, "a@example.jp");
        w.Type(IDC_BODY, "本文");
        w.Click(IDC_SEND);
        // The 535 reply gets the wrong-password explanation, followed by the library's full text.
        EXPECT_EQ(w.Text(IDC_SEND_STATUS),
                  "送信ｴﾗｰ(ﾕｰｻﾞIDかﾊﾟｽﾜｰﾄﾞが違います: AUTH refused: 535 5.7.8 Authentication "
                  "credentials invalid)");
    });
    ASSERT_EQ(fake_mail::Calls().size(), 1u);
    EXPECT_EQ(fake_mail::Calls()[0].user, "me@example.jp");
    EXPECT_EQ(fake_mail::Calls()[0].password, "pa55word");
    EXPECT_THAT(SendLog(), ::testing::HasSubstr("[ error ] AUTH refused: 535"));
    // The password appears nowhere in the log.
    EXPECT_THAT(SendLog(), ::testing::Not(::testing::HasSubstr("pa55word")));
}

// The window stays alive while the server keeps it waiting: Esc cancels the send, which then
// counts as failed, with its record in the log, the window open and the text kept.
TEST_F(SendWindowTest, EscapeWhileSendingCancelsTheSend) {
    Configure();
    // The fake library keeps the send waiting until it is cancelled.
    fake_mail::WaitForCancel();
    headless::AnswerMessageBoxes({fw::IDYES});
    // Runs while the compose window is busy with the send, and presses Esc there.
    headless::WhileBusy(IDD_SEND, [](headless::Window& w) { w.PressEscape(); });
    RunComposeWindow([&](headless::Window& w) {
        w.Type(IDC_DESTINATION, "a@example.jp");
        w.Type(IDC_BODY, "本文");
        w.Click(IDC_SEND);
        // ASSERT leaves only this script. RunComposeWindow still closes the window afterwards.
        ASSERT_TRUE(w.IsOpen());
        // The cancellation shows as a failure: the Japanese prefix, then the library's own reason.
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "送信ｴﾗｰ(中止しました: Cancelled (DATA: cancelled))");
        EXPECT_EQ(w.Text(IDC_BODY), "本文");
    });
    EXPECT_THAT(SendLog(), ::testing::HasSubstr("[ error ] Cancelled (DATA: cancelled)\r\n"));
}

TEST_F(SendWindowTest, FailedSendShowsTheReasonAndLogsItsErrorLine) {
    // A library reason, with the status line and log error line it must produce.
    struct Failure {
        const char* reason;
        const char* status;
        const char* errorLine;
    };
    const Failure failures[] = {
        {"550 Invalid recipient", "送信ｴﾗｰ(550 Invalid recipient)",
         "[ error ] 550 Invalid recipient\r\n"},
        {"", "送信ｴﾗｰ()", ""},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.reason);
        RemoveFiles();
        Configure();
        // A sender with a display name is logged exactly as stored.
        Store("from", "携帯 <me@example.jp>");
        fake_mail::ReplyWith(0, failure.reason);
        headless::AnswerMessageBoxes({fw::IDYES});

        RunComposeWindow([&](headless::Window& w) {
            // Only a cc address, so the record has a cc line and no to line.
            w.Type(IDC_DESTINATION, "cc:c@example.jp");
            w.Type(IDC_SUBJECT, "件名");
            w.Type(IDC_BODY, "本文");
            w.Click(IDC_SEND);
            EXPECT_EQ(w.Text(IDC_SEND_STATUS), failure.status);
            // Kept for a second try once the cause is mended.
            EXPECT_EQ(w.Text(IDC_SUBJECT), "件名");
            EXPECT_EQ(w.Text(IDC_BODY), "本文");
        });

        // The sender and destination are remembered although the send failed.
        char stored[SendJob::kLineSize];
        // The destination is stored as typed, even though the send failed.
        ReadSetting("setup.ini", "setup", "to", "", stored, sizeof stored);
        EXPECT_STREQ(stored, "cc:c@example.jp");
        EXPECT_EQ(WithoutTimestamps(SendLog()), std::string(kSeparator) +
                                                    "[ time  ] <time>\r\n"
                                                    "[ from  ] 携帯 <me@example.jp>\r\n"
                                                    "[ cc    ] c@example.jp\r\n"
                                                    "[subject] 件名\r\n"
                                                    "[ body  ] \r\n"
                                                    "本文\r\n" +
                                                    failure.errorLine + kSeparator);
    }
    // Checked once, on the last call: the cc: prefix reaches the library as its own field.
    EXPECT_EQ(fake_mail::Calls().back().recipients, "cc\tc@example.jp");
}

// Two sends in one window. The second record starts right after the first one's closing separator.
TEST_F(SendWindowTest, RecordsFollowEachOtherWithoutABlankLine) {
    Configure();
    headless::AnswerMessageBoxes({fw::IDYES, fw::IDYES});

    RunComposeWindow([](headless::Window& w) {
        w.Type(IDC_DESTINATION, "a@example.jp");
        w.Type(IDC_BODY, "一通目");
        w.Click(IDC_SEND);
        // The first success emptied the body, so only the new text is typed.
        w.Type(IDC_BODY, "二通目");
        w.Click(IDC_SEND);
    });

    // With no subject typed, the subject line ends in a bare space after the label.
    const std::string record = std::string(kSeparator) +
                               "[ time  ] <time>\r\n"
                               "[ from  ] me@example.jp\r\n"
                               "[ to    ] a@example.jp\r\n"
                               "[subject] \r\n"
                               "[ body  ] \r\n";
    EXPECT_EQ(WithoutTimestamps(SendLog()),
              record + "一通目\r\n" + kSeparator + record + "二通目\r\n" + kSeparator);
}

// A line break pasted into the subject stays inside the subject's line of the record.
TEST_F(SendWindowTest, LineBreaksInTheSubjectCannotForgeALogLine) {
    Configure();
    headless::AnswerMessageBoxes({fw::IDYES});
    RunComposeWindow([](headless::Window& w) {
        w.Type(IDC_DESTINATION, "a@example.jp");
        // In the log, "\r\n" becomes two spaces and a lone "\r" or "\n" one space each, giving "件名
        // [ error ] forged x y".
        w.Type(IDC_SUBJECT, "件名\r\n[ error ] forged\rx\ny");
        w.Type(IDC_BODY, "本文");
        w.Click(IDC_SEND);
    });
    EXPECT_THAT(SendLog(), ::testing::HasSubstr("[subject] 件名  [ error ] forged x y\r\n"));
    // No log line may start with an error label forged from the subject.
    EXPECT_THAT(SendLog(), ::testing::Not(::testing::HasSubstr("\n[ error ]")));
}

// A log that cannot be written is said, also after a mail that went out.
TEST_F(SendWindowTest, UnwritableLogIsSaidAndKeepsTheTextOfAFailedSend) {
    // The library's result, whether the text must be kept, and the status line expected.
    struct Outcome {
        int result;
        bool kept;
        const char* status;
    };
    for (const Outcome outcome :
         {Outcome{0, true, "送信ｴﾗｰ(421 Service not available)"},
          Outcome{1, false, "送信が完了しましたが、sendmail.logに記録できませんでした。"}}) {
        SCOPED_TRACE(outcome.result);
        RemoveFiles();
        Configure();
        // A folder in the log's place makes every write to the log fail.
        std::filesystem::create_directory(ModuleFilePath("sendmail.log"));
        // Both cases get the same text. With result 1 the send counts as done and the text is
        // ignored, so the status reports the log instead.
        fake_mail::ReplyWith(outcome.result, "421 Service not available");
        headless::AnswerMessageBoxes({fw::IDYES});

        RunComposeWindow([&](headless::Window& w) {
            w.Type(IDC_DESTINATION, "a@example.jp");
            w.Type(IDC_SUBJECT, "件名");
            w.Type(IDC_BODY, "本文");
            w.Click(IDC_SEND);
            EXPECT_EQ(w.Text(IDC_SEND_STATUS), outcome.status);
            // Subject and body are emptied only after a send that went out.
            EXPECT_EQ(w.Text(IDC_SUBJECT), outcome.kept ? "件名" : "");
            EXPECT_EQ(w.Text(IDC_BODY), outcome.kept ? "本文" : "");
        });
    }
}

// Sending from the menu while typing the body: leaving the body box clears the status line,
// which must not take the outcome with it.
TEST_F(SendWindowTest, MenuSendFromTheBodyShowsTheOutcome) {
    Configure();
    // This library text gets the could-not-connect explanation on the status line.
    fake_mail::ReplyWith(0, "Cant connect Server");
    headless::AnswerMessageBoxes({fw::IDYES});

    RunComposeWindow([](headless::Window& w) {
        w.Type(IDC_DESTINATION, "a@example.jp");
        w.Type(IDC_BODY, "本文");
        // Typing last went to the body, so the menu command arrives while the body box has focus.
        w.ChooseMenu(ID_FILE_SEND);
        EXPECT_EQ(w.Text(IDC_SEND_STATUS),
                  "送信ｴﾗｰ(ｻｰﾊﾞｰに接続できませんでした: Cant connect Server)");
        // Focus moves on after the send, as it does after Send is clicked.
        EXPECT_EQ(w.Focused(), IDC_PICK_RECIPIENTS);
    });
    EXPECT_EQ(fake_mail::Calls().size(), 1u);
}

}  // namespace
