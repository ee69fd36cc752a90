// Texts as typed in the compose window, sent through a real SMTP server into a real Dovecot,
// fetched by the receive run and written to popmail.log: each line arrives as it was typed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mail/mail.h"
#include "program_files.h"
#include "receive/receive_run.h"
#include "test_servers.h"

namespace {

using Lines = std::vector<std::string>;

auto* const dovecotForAll = testservers::DovecotForAllTests::Add({{"alice", "secret1"}});

struct Typed {
    const char* what;
    std::string subject;
    std::string body;  // as the body box gives it, with CR LF
};

const Typed kTexts[] = {
    {"ASCII", "plain", "Hello,\r\nworld ~ \\ {}"},
    {"kanji and kana", "会議の件", "こんにちは、世界。\r\n漢字ひらがなカタカナ"},
    {"half-width katakana", "ﾃｽﾄ", "ﾊﾝｶｸｶﾀｶﾅ ｧｨｩ ﾞﾟ"},
    {"NEC and IBM characters", "①㈱", "①Ⅱ㈱№ 髙﨑"},
    {"the six JIS characters", "10時～12時", "～∥－￠￡￢"},
    {"empty lines at the end", "末尾", "x\r\n\r\n\r\n"},
    {"only line breaks", "", "\r\n\r\n"},
    {"dots and blanks", ".", ".\r\n..\r\n  indented \r\n\tx"},
    {"a line longer than a mail line may be", "long", std::string(1500, 'a') + "\r\nend"},
    // Past the array's slots the lines share the last one; the log still ends each in CR LF.
    {"more lines than the slots", "many",
     [] {
         std::string body;
         for (int i = 1; i <= 300; ++i) body += "行" + std::to_string(i) + "\r\n";
         return body;
     }()},
};

// The body's lines as the log shows them: a break at the end makes no line of its own.
Lines BodyLines(const std::string& body) {
    Lines lines;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find("\r\n", start);
        if (end == std::string::npos) end = body.size();
        lines.push_back(body.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The log's records, each as its lines between the separators.
std::vector<Lines> Records(const std::string& log) {
    const std::string separator(47, '=');
    std::vector<Lines> records;
    Lines* record = nullptr;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find("\r\n", start);
        if (end == std::string::npos) break;
        const std::string line = log.substr(start, end - start);
        start = end + 2;
        if (line == separator) {
            if (record == nullptr) {
                record = &records.emplace_back();
            } else {
                record = nullptr;
            }
        } else if (record != nullptr) {
            record->push_back(line);
        }
    }
    return records;
}

TEST(RoundTrip, TypedTextsArriveLineForLine) {
    testservers::Dovecot* dovecot = dovecotForAll->server();
    ASSERT_NE(dovecot, nullptr);
    dovecot->Clear("alice");
    auto smtp = testservers::Smtpd::Start(*dovecot);
    ASSERT_NE(smtp, nullptr);
    ProgramFiles files;

    std::size_t sent = 0;
    for (const Typed& t : kTexts) {
        char error[MailSendErrorBytes] = "";
        ASSERT_EQ(BSendMail(smtp->server().c_str(), "alice@localhost", "me@example.jp",
                            t.subject.c_str(), t.body.c_str(), "", error),
                  1)
            << t.what << ": " << error;
        ++sent;
    }
    ASSERT_EQ(smtp->WaitForDelivery("alice", sent).size(), sent);

    RunProgress progress;
    const ReceiveOutcome outcome =
        RunReceive({dovecot->server(), "alice", "secret1", false, true}, progress);
    ASSERT_EQ(outcome.received, static_cast<int>(sent)) << outcome.status;

    const std::string log = ReadFileBytes(ProgramFiles::Log());
    // CR LF and nothing else ends a line.
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] == '\r') {
            ASSERT_EQ(log[i + 1], '\n') << "bare CR at " << i;
        } else if (log[i] == '\n') {
            ASSERT_EQ(log[i - 1], '\r') << "bare LF at " << i;
        }
    }
    // The mailbox need not keep the order of sending: each record is found by its subject.
    const std::vector<Lines> records = Records(log);
    ASSERT_EQ(records.size(), std::size(kTexts));
    for (const Typed& t : kTexts) {
        const auto record = std::find_if(records.begin(), records.end(), [&](const Lines& r) {
            return std::find(r.begin(), r.end(), "Subject: " + t.subject) != r.end();
        });
        ASSERT_NE(record, records.end()) << t.what;
        const auto empty = std::find(record->begin(), record->end(), "");
        ASSERT_NE(empty, record->end()) << t.what;
        EXPECT_EQ(Lines(empty + 1, record->end()), BodyLines(t.body)) << t.what;
    }
}

}  // namespace
