// What the status lines say about a failure the mail library reports: its reason (English,
// the server's words included) looked up in one table of phrases, for send and receive mode.
#pragma once

#include <string>
#include <string_view>

// The receive window's text for a failed receive: the Japanese words alone for the phrases
// of its first table ("ｻｰﾊﾞｰに接続できませんでした"); for a cause found among the later
// phrases, the explanation with the reason in brackets; the reason itself otherwise.
std::string ReceiveFailureText(std::string_view reason);

// The short Japanese explanation of reason, the most specific phrase first; empty when no
// phrase matches.
std::string_view FailureExplanation(std::string_view reason);
