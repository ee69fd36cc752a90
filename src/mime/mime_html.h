// The readable text of an HTML part, for messages that carry no plain text.
#pragma once

#include <string>
#include <string_view>

#include "mime/charset.h"

namespace mime {

// Takes HTML already in Shift-JIS and writes its text: tags dropped, the contents of
// script, style, head and title left out, entities decoded, <br> and block elements as line
// breaks, runs of blanks as one blank (kept as they are inside <pre>). A link whose target
// differs from its text is followed by "<target>"; an image shows its alt text; HTML of
// images without any text says so.
class HtmlText final : public ByteSink {
public:
    explicit HtmlText(ByteSink& next) : m_next(next) {}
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
    void EndLink();

    ByteSink& m_next;
    std::string m_out;
    State m_state = State::Text;
    std::string m_tag;
    std::string m_entity;
    std::string m_hiddenUntil;  // the element whose content is left out
    char m_quote = 0;
    int m_dashes = 0;
    int m_preDepth = 0;
    bool m_blankPending = false;
    bool m_lineHasText = false;
    bool m_sawText = false;
    bool m_sawImage = false;
    bool m_inLink = false;
    std::string m_linkTarget;
    std::string m_linkText;
};

}  // namespace mime
