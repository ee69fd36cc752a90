#include "framework/data_exchange.h"

#include "framework/dialog.h"

namespace fw {

void DataExchange::Text(int id, std::string& member, std::size_t maxBytes) {
    if (m_failed) return;
    if (!m_saving) {
        m_window.SetText(id, member);
        // A combo box takes the edit box's limit message as unknown: its text is only
        // checked when read back.
        const ControlTemplate* control = m_dialog.Template().Control(id);
        if (!control || control->kind != ControlKind::ComboBox) {
            m_window.SetTextLimit(id, maxBytes);
        }
        return;
    }
    std::string text = m_window.Text(id);
    if (text.size() > maxBytes) {
        // Limits count Shift-JIS bytes; users count characters, half- or full-width.
        std::string message = "半角 " + std::to_string(maxBytes) + " 文字（全角 " +
                              std::to_string(maxBytes / 2) + " 文字）以内で入力してください。";
        m_dialog.MessageBox(message, {}, MessageIcon::Exclamation);
        m_window.SetFocus(id);
        m_failed = true;
        return;
    }
    member = std::move(text);
}

}  // namespace fw
