// The readable text of an HTML part, for messages that carry no plain text.
#pragma once

#include <string>
#include <string_view>

#include "transport/charset.h"

namespace mime {

// Takes HTML already in Shift-JIS and writes its text: tags dropped, the contents of
// script, style, head and title left out, entities decoded, <br> and block elements as line
// breaks, runs of blanks as one blank (kept as they are inside <pre>).
class HtmlText final : public ByteSink {
public:
    explicit HtmlText(ByteSink& next) : next_(next) {}
    void Write(std::string_view html) override;
    void Close() override;

private:
    enum class State { Text, Tag, Comment, Entity };

    void Take(char c);
    void TextByte(char c);
    void Visible(std::string_view text);
    void EndTag();
    void EndEntity();
    void Break(bool always);

    ByteSink& next_;
    std::string out_;
    State state_ = State::Text;
    std::string tag_;
    std::string entity_;
    std::string hiddenUntil_;  // the element whose content is left out
    char quote_ = 0;
    int dashes_ = 0;
    int preDepth_ = 0;
    bool blankPending_ = false;
    bool lineHasText_ = false;
};

}  // namespace mime
