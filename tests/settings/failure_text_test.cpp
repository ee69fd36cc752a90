// The library's reasons as the two status lines put them: the receive window's documented
// texts stand alone, later causes explain and keep the reason, and the most specific cause
// wins over the general words of its kind.
#include "settings/failure_text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* reason;
    const char* receive;      // the receive window's text
    const char* explanation;  // what the send status puts first
};

TEST(FailureText, ReasonsAreExplainedInJapanese) {
    const Case cases[] = {
        {"Cant connect Server (Connection refused)", "ｻｰﾊﾞｰに接続できませんでした",
         "ｻｰﾊﾞｰに接続を拒否されました"},
        {"Cant connect Server (name not resolved)", "ｻｰﾊﾞｰに接続できませんでした",
         "ｻｰﾊﾞｰ名が見つかりません"},
        {"Cant connect Server (greeting: no answer from the server)", "ｻｰﾊﾞｰに接続できませんでした",
         "ｻｰﾊﾞｰから応答がありません"},
        {"certificate not trusted (self-signed certificate)",
         "ｻｰﾊﾞｰの証明書が信頼できません(certificate not trusted (self-signed certificate))",
         "ｻｰﾊﾞｰの証明書が信頼できません"},
        {"certificate not valid for pop.example.jp",
         "証明書が別のｻｰﾊﾞｰのものです(certificate not valid for pop.example.jp)",
         "証明書が別のｻｰﾊﾞｰのものです"},
        {"TLS handshake failed (wrong version number)",
         "暗号化通信を開始できませんでした(TLS handshake failed (wrong version number))",
         "暗号化通信を開始できませんでした"},
        {"AUTH refused: 535 5.7.8 Authentication credentials invalid",
         "ﾕｰｻﾞIDかﾊﾟｽﾜｰﾄﾞが違います(AUTH refused: 535 5.7.8 Authentication credentials invalid)",
         "ﾕｰｻﾞIDかﾊﾟｽﾜｰﾄﾞが違います"},
        {"AUTH refused: 535 5.7.139 Authentication unsuccessful", nullptr,
         "このﾌﾟﾛﾊﾞｲﾀﾞはﾊﾟｽﾜｰﾄﾞでのﾛｸﾞｲﾝを受け付けていません"},
        {"AUTH refused: 534-5.7.9 Application-specific password required.", nullptr,
         "ｱﾌﾟﾘﾊﾟｽﾜｰﾄﾞが必要です"},
        {"Connection lost (DATA: connection closed by the server); the mail may have been sent",
         "ｻｰﾊﾞｰとの接続が切れました", "ﾒｰﾙは送信済みの可能性があります"},
        {"Invalid PASSWORD field (-ERR bad)", "ﾊﾟｽﾜｰﾄﾞが不正です", "ﾊﾟｽﾜｰﾄﾞが不正です"},
        {"550 unknown words", "550 unknown words", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        if (c.receive) {
            EXPECT_EQ(ReceiveFailureText(c.reason), c.receive);
        }
        EXPECT_EQ(FailureExplanation(c.reason), c.explanation);
    }
}

}  // namespace
