#include "framework/data_exchange.h"

#include "framework/dialog.h"

namespace fw {

void DataExchange::Text(int id, std::string& member, std::size_t maxBytes) {
    if (failed_) return;
    if (!saving_) {
        window_.SetText(id, member);
        // A combo box takes the edit box's limit message as unknown: its text is only
        // checked when read back.
        const ControlTemplate* control = dialog_.Template().Control(id);
        if (!control || control->kind != ControlKind::ComboBox) {
            window_.SetTextLimit(id, maxBytes);
        }
        return;
    }
    std::string text = window_.Text(id);
    if (text.size() > maxBytes) {
        // Limits count Shift-JIS bytes; users count characters, half- or full-width.
        std::string message = "半角 " + std::to_string(maxBytes) + " 文字（全角 " +
                              std::to_string(maxBytes / 2) + " 文字）以内で入力してください。";
        dialog_.MessageBox(message, {}, MessageIcon::Exclamation);
        window_.SetFocus(id);
        failed_ = true;
        return;
    }
    member = std::move(text);
}

}  // namespace fw
