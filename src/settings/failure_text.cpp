/*
 * Maps a failure reason from the mail library to Japanese text by searching two tables of English
 * phrases with a Shift-JIS-aware substring test. Row order decides which text wins. The receive
 * text prefers the standalone status table, and the send explanation prefers the causes table.
 */
#include "settings/failure_text.h"

#include "text/sjis.h"

namespace {

// One row: phrase is searched for inside the reason, and text is what is shown when it is found.
struct FailureText {
    std::string_view phrase;
    std::string_view text;
};

// The receive window's own table: its words stand alone, without the reason.
constexpr FailureText kStatusTexts[] = {
    {"1 does not exist.", "着信ﾒｰﾙはありません"},
    {"Cant connect Server", "ｻｰﾊﾞｰに接続できませんでした"},
    {"Invalid NAME field", "ﾕｰｻﾞIDが不正です"},
    {"Invalid PASSWORD field", "ﾊﾟｽﾜｰﾄﾞが不正です"},
    {"Password supplied for", "認証に失敗しました"},
    {"Connection lost", "ｻｰﾊﾞｰとの接続が切れました"},
    {"Transfer stopped", "ﾒｰﾙが大きすぎるためｻｰﾊﾞｰに残しました"},
    {"Message too large", "ﾒｰﾙが大きすぎるためｻｰﾊﾞｰに残しました"},
    {"Mailbox not readable", "ｻｰﾊﾞｰのﾒｰﾙﾎﾞｯｸｽを読めませんでした"},
    {"Login not sent", "暗号化できないためﾊﾟｽﾜｰﾄﾞを送りませんでした"},
    {"Out of memory", "ﾒﾓﾘｰが足りないため中断しました"},
};

// kCauses: these explain, and the reason follows them. The first row that matches counts, so
// a provider's specific refusal comes before the general one of its code.
constexpr FailureText kCauses[] = {
    {"may have been sent", "ﾒｰﾙは送信済みの可能性があります"},
    {"certificate not trusted", "ｻｰﾊﾞｰの証明書が信頼できません"},
    {"certificate not valid for", "証明書が別のｻｰﾊﾞｰのものです"},
    {"TLS handshake", "暗号化通信を開始できませんでした"},
    {"TLS not available", "暗号化通信を使えません"},
    {"Connection refused", "ｻｰﾊﾞｰに接続を拒否されました"},
    {"name not resolved", "ｻｰﾊﾞｰ名が見つかりません"},
    {"no answer", "ｻｰﾊﾞｰから応答がありません"},
    {"timed out", "ｻｰﾊﾞｰから応答がありません"},
    {"5.7.9", "ｱﾌﾟﾘﾊﾟｽﾜｰﾄﾞが必要です"},
    {"Application-specific password required", "ｱﾌﾟﾘﾊﾟｽﾜｰﾄﾞが必要です"},
    {"5.7.139", "このﾌﾟﾛﾊﾞｲﾀﾞはﾊﾟｽﾜｰﾄﾞでのﾛｸﾞｲﾝを受け付けていません"},
    {"5.7.30", "このﾌﾟﾛﾊﾞｲﾀﾞはﾊﾟｽﾜｰﾄﾞでのﾛｸﾞｲﾝを受け付けていません"},
    {"password login switched off", "このﾌﾟﾛﾊﾞｲﾀﾞはﾊﾟｽﾜｰﾄﾞでのﾛｸﾞｲﾝを受け付けていません"},
    {"AUTH refused: 535", "ﾕｰｻﾞIDかﾊﾟｽﾜｰﾄﾞが違います"},
    {"AUTH not sent", "暗号化できないｻｰﾊﾞｰにはﾊﾟｽﾜｰﾄﾞを送りません"},
    {"Cancelled", "中止しました"},
};

// The first row whose phrase occurs wins. For example, a reason holding "TLS handshake timed out"
// gets the TLS handshake text, because that row comes before "timed out".
std::string_view Find(const auto& table, std::string_view reason) {
    for (const FailureText& row : table) {
        if (sjis::Contains(reason, row.phrase)) return row.text;
    }
    return {};
}

}  // namespace

std::string ReceiveFailureText(std::string_view reason) {
    // A status phrase returns its Japanese text alone, with no reason appended.
    if (std::string_view text = Find(kStatusTexts, reason); !text.empty()) return std::string(text);
    // A cause keeps the whole reason in brackets after it, so the server's own words stay visible.
    if (std::string_view cause = Find(kCauses, reason); !cause.empty())
        return std::string(cause) + "(" + std::string(reason) + ")";
    // With no phrase found, the English reason is shown unchanged.
    return std::string(reason);
}

// The returned view points into the constexpr tables, so it stays valid after the call. Causes are
// tried before status texts, and a miss in both gives the empty view.
std::string_view FailureExplanation(std::string_view reason) {
    std::string_view cause = Find(kCauses, reason);
    return cause.empty() ? Find(kStatusTexts, reason) : cause;
}
