#include "framework/win32/dialog_window.h"

#include <algorithm>
#include <cctype>

// windows_api.h (through the header above) comes before the API's own extension headers.
#include <imm.h>

#include "framework/resources.h"
#include "framework/typing_limit.h"
#include "framework/win32/dialog_template.h"
#include "framework/win32/icons.h"
#include "text/wide.h"

namespace win32backend {
namespace {

using fw::ControlKind;

// Every open window, for the message loop to find the window a message is for.
std::vector<DialogWindow*> gWindows;
// The Alt key's release after a mnemonic the framework took would open the menu bar.
bool gSwallowAltRelease = false;

bool IsEdit(const fw::ControlTemplate& layout) {
    return layout.kind == ControlKind::Edit || layout.kind == ControlKind::ComboBox;
}

// Pixels of 4 horizontal and 8 vertical dialog units in this font, measured as the dialog
// manager measures them.
SIZE BaseUnits(HFONT font) {
    HDC screen = GetDC(nullptr);
    const HGDIOBJ before = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SIZE letters{};
    GetTextExtentPoint32W(screen, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                          &letters);
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    return {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

// The window's font made again at dpi, so the same face the dialog manager chose.
HFONT FontAt(HFONT font, int points, UINT dpi) {
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    description.lfHeight = -MulDiv(points, static_cast<int>(dpi), 72);
    description.lfWidth = 0;
    return CreateFontIndirectW(&description);
}

}  // namespace

DialogWindow::DialogWindow(const fw::DialogTemplate& dialog, DialogWindow* owner,
                           fw::WindowEvents& events, int defaultIconId)
    : m_dialog(dialog), m_events(events), m_focus(events) {
    // Windows with the system-modal style stay above the others, and so do the windows and
    // message boxes they own.
    m_keepAbove = dialog.Has(fw::SystemModal) || (owner && owner->KeepsAbove());
    const std::vector<std::uint16_t> words = DialogTemplateWords(dialog, m_keepAbove);
    m_controls.Reserve(dialog.controls.size());
    gWindows.push_back(this);
    CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()),
        owner ? owner->Handle() : nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
    if (!m_hwnd) return;
    // The children in creation order are the template's controls in order; those without
    // an id share one and are found by their place alone.
    HWND child = GetWindow(m_hwnd, GW_CHILD);
    for (const fw::ControlTemplate& layout : dialog.controls) {
        const HWND hwnd = layout.id == IDC_STATIC ? child : GetDlgItem(m_hwnd, layout.id);
        m_controls.Add(layout.id, Control{&layout, hwnd, nullptr, std::string(layout.text)});
        if (child) child = GetWindow(child, GW_HWNDNEXT);
    }
    // The dialog manager made the font for the DPI it knew of; the window's own may differ.
    RECT units{0, 0, 4, 8};
    MapDialogRect(m_hwnd, &units);
    m_units = {units.right, units.bottom};
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(m_hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
    const UINT dpi = GetDpiForWindow(m_hwnd);
    if (-font.lfHeight == MulDiv(dialog.fontPoints, static_cast<int>(dpi), 72)) {
        m_dpi = dpi;
    } else {
        LayOut(dpi);
    }
    for (std::size_t i = 0; i < m_controls.Size(); ++i) {
        Control& control = m_controls.At(i);
        if (control.layout->kind == ControlKind::Edit) {
            control.edit = control.hwnd;
            SendMessageW(control.hwnd, EM_SETLIMITTEXT, 0, 0);  // the limit is counted here
        } else if (control.layout->kind == ControlKind::ComboBox) {
            COMBOBOXINFO info{};
            info.cbSize = sizeof info;
            if (GetComboBoxInfo(control.hwnd, &info)) control.edit = info.hwndItem;
            SendMessageW(control.hwnd, CB_LIMITTEXT, 0, 0);
        } else if (control.layout->kind == ControlKind::Icon) {
            HICON icon = AddIcon(control.layout->icon, SM_CXICON);
            if (icon) SendMessageW(control.hwnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        } else if (control.layout->kind == ControlKind::Label &&
                   control.layout->Fit() == fw::LabelFit::Ellipsis) {
            AddTooltip(control);
        }
        if (control.edit)
            SetWindowSubclass(control.edit, EditProc, i, reinterpret_cast<DWORD_PTR>(this));
        if (IsEdit(*control.layout)) control.text.clear();
    }
    if (dialog.menu) BuildMenuBar(dialog.menu);
    SetIcon(defaultIconId);
    // Placed now, hidden: a window it opens before it is shown centres over it.
    PlaceOverOwner();
}

DialogWindow::~DialogWindow() {
    m_closing = true;
    if (m_hwnd) DestroyWindow(m_hwnd);  // with it the tooltip it owns
    if (m_font) DeleteObject(m_font);
    for (HICON icon : m_icons) DestroyIcon(icon);
    gWindows.erase(std::ranges::find(gWindows, this));
}

INT_PTR CALLBACK DialogWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* window = reinterpret_cast<DialogWindow*>(lParam);
        window->m_hwnd = hwnd;
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return FALSE;  // the framework places the focus
    }
    auto* window = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!window || window->m_closing) return FALSE;
    return window->OnMessage(message, wParam, lParam);
}

INT_PTR DialogWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            return OnCommand(wParam, lParam);
        case WM_NOTIFY:
            if (!OnNotify(*reinterpret_cast<const NMHDR*>(lParam))) return FALSE;
            SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, 0);
            return TRUE;
        case WM_SYSCOMMAND: {
            const int command = static_cast<int>(wParam);
            if ((command & 0xFFF0) != SC_CLOSE &&
                std::ranges::find(m_systemCommands, command) == m_systemCommands.end()) {
                return FALSE;  // moving, minimising, the keyboard menu: the system's own
            }
            m_events.SystemCommand(command);
            return TRUE;
        }
        case WM_CLOSE:
            m_events.CloseRequested();
            return TRUE;  // the framework decides
        case WM_GETDPISCALEDSIZE:
            // The size the window will take at the new DPI, so that the system's suggestion
            // below is that size.
            *reinterpret_cast<SIZE*>(lParam) = FrameSize(LOWORD(wParam));
            SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_DPICHANGED: {
            // Moved onto a monitor of another DPI, or its scaling changed: laid out afresh
            // (handled here, the system does not stretch the window).
            LayOut(LOWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        case WM_ACTIVATE:
        case WM_SETFOCUS: {
            if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
                m_focus.Deactivated();
                return FALSE;
            }
            if (!FocusedId()) return FALSE;
            // Back from a message box: the focused control gets the focus back as it was, and
            // hears of it. The dialog manager's own restoring would select an edit box's whole
            // text, and the next key would replace it.
            const Control& control = m_controls.Find(FocusedId());
            ::SetFocus(control.edit ? control.edit : control.hwnd);
            m_focus.Activated();
            return TRUE;
        }
        default:
            return FALSE;
    }
}

bool DialogWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int code = HIWORD(wParam);
    if (lParam == 0) {
        // A menu command (code 0) or an accelerator (code 1).
        if (code > 1) return false;
        if (Reporting()) m_events.MenuChosen(LOWORD(wParam));
        return true;
    }
    const int id = ControlIdOf(reinterpret_cast<HWND>(lParam));
    if (!id || !Reporting()) return false;
    switch (m_controls.Find(id).layout->kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::CheckBox:
            if (code != BN_CLICKED) return false;
            m_events.ControlClicked(id);
            return true;
        case ControlKind::Edit:
            if (code != EN_CHANGE) return false;
            m_events.EditChanged(id);
            return true;
        case ControlKind::ComboBox:
            if (code == CBN_EDITCHANGE) {
                m_events.EditChanged(id);
            } else if (code == CBN_SELCHANGE) {
                // The box writes the picked item into its field only after this
                // notification; the framework reads the field at once.
                const int picked =
                    static_cast<int>(SendMessageW(m_controls.Find(id).hwnd, CB_GETCURSEL, 0, 0));
                if (picked == CB_ERR) return true;
                {
                    const Quiet quiet(*this);
                    SetWindowTextW(m_controls.Find(id).edit,
                                   sjis::ToWide(ComboItem(id, picked)).c_str());
                }
                m_events.EditChanged(id);
            } else {
                return false;
            }
            return true;
        default:
            return false;
    }
}

bool DialogWindow::OnNotify(const NMHDR& header) {
    const int id = ControlIdOf(header.hwndFrom);
    if (!id || m_controls.Find(id).layout->kind != ControlKind::ListView || !Reporting())
        return false;
    if (header.code == LVN_ITEMCHANGED) {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        if ((change.uChanged & LVIF_STATE) &&
            ((change.uNewState ^ change.uOldState) & LVIS_SELECTED)) {
            m_events.ListItemChanged(id);
        }
        return true;
    }
    if (header.code == NM_DBLCLK) {
        m_events.ListDoubleClicked(id);
        return true;
    }
    return false;
}

DialogWindow* DialogWindow::Owning(HWND hwnd) {
    if (!hwnd) return nullptr;
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    for (DialogWindow* window : gWindows) {
        if (window->m_hwnd == root) return window;
    }
    return nullptr;
}

void DialogWindow::Process(MSG& message) {
    DialogWindow* window = Owning(message.hwnd);
    if (!window || window->m_closing || !window->PreTranslate(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A handler may open or close windows meanwhile: walk by index.
    for (std::size_t i = 0; i < gWindows.size(); ++i) gWindows[i]->ReportFocusMove();
}

bool DialogWindow::PreTranslate(const MSG& message) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (message.message) {
        case WM_KEYDOWN: {
            const WPARAM key = message.wParam;
            if (key != VK_RETURN && key != VK_ESCAPE && key != VK_TAB) return false;
            ReportFocusMove();
            // An open drop-down list takes Enter and Esc for itself: they close it.
            const int focused = FocusedId();
            if (key != VK_TAB && focused &&
                m_controls.Find(focused).layout->kind == ControlKind::ComboBox &&
                SendMessageW(m_controls.Find(focused).hwnd, CB_GETDROPPEDSTATE, 0, 0)) {
                return false;
            }
            const fw::Key pressed = key == VK_RETURN   ? fw::Key::Enter
                                    : key == VK_ESCAPE ? fw::Key::Escape
                                                       : fw::Key::Tab;
            return m_events.KeyPressed(pressed, shift);
        }
        case WM_SYSKEYDOWN: {
            const WPARAM key = message.wParam;
            const bool alt = (message.lParam & (1 << 29)) != 0;
            const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
            if (!alt || !letter) return false;
            ReportFocusMove();
            // Set first: the mnemonic may open a window whose loop gets the release.
            gSwallowAltRelease = true;
            const char c = static_cast<char>(std::tolower(static_cast<int>(key)));
            if (m_events.MnemonicPressed(c)) return true;
            gSwallowAltRelease = false;
            return false;  // perhaps the menu bar's
        }
        case WM_SYSKEYUP:
        case WM_KEYUP:
            if (message.wParam != VK_MENU || !gSwallowAltRelease) return false;
            gSwallowAltRelease = false;
            return true;
        default:
            return false;
    }
}

LRESULT CALLBACK DialogWindow::EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR index, DWORD_PTR window) {
    auto* self = reinterpret_cast<DialogWindow*>(window);
    Control& control = self->m_controls.At(index);
    switch (message) {
        case WM_CHAR:
        case WM_IME_CHAR: {
            const auto c = static_cast<wchar_t>(wParam);
            if (c >= 0xD800 && c <= 0xDBFF) {
                control.highSurrogate = c;
                return 0;
            }
            std::wstring typed;
            if (c >= 0xDC00 && c <= 0xDFFF && control.highSurrogate) typed += control.highSurrogate;
            control.highSurrogate = 0;
            const bool multiline = (GetWindowLongW(hwnd, GWL_STYLE) & ES_MULTILINE) != 0;
            if (c == L'\r' && multiline) {
                typed += L"\r\n";
            } else if (c < 0x20 || c == 0x7F) {
                break;  // Backspace, the Ctrl shortcuts: the box's own
            } else {
                typed += c;
            }
            if (self->TypeInto(control, typed)) return 0;
            break;
        }
        case WM_PASTE: {
            // Inserted here even when all of it fits: the box's own paste would keep the
            // clipboard's lone line feeds.
            const std::wstring pasted = self->Clipboard(control);
            if (!self->TypeInto(control, pasted)) {
                SendMessageW(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
            }
            return 0;
        }
        case WM_IME_COMPOSITION:
            if (lParam & GCS_RESULTSTR) {
                HIMC context = ImmGetContext(hwnd);
                const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
                std::wstring result(bytes > 0 ? bytes / sizeof(wchar_t) : 0, L'\0');
                if (bytes > 0)
                    ImmGetCompositionStringW(context, GCS_RESULTSTR, result.data(), bytes);
                ImmReleaseContext(hwnd, context);
                self->TypeInto(control, result);
                lParam &=
                    ~(GCS_RESULTSTR | GCS_RESULTCLAUSE | GCS_RESULTREADSTR | GCS_RESULTREADCLAUSE);
            }
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, EditProc, index);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

std::wstring DialogWindow::Clipboard(const Control& control) const {
    std::wstring text;
    if (!OpenClipboard(control.edit)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    // A multi-line box holds its line breaks as CR LF; what comes from elsewhere may not.
    if (GetWindowLongW(control.edit, GWL_STYLE) & ES_MULTILINE) return fw::WithCrLf<wchar_t>(text);
    // A one-line box takes the first line.
    return text.substr(0, text.find_first_of(L"\r\n"));
}

// What is typed or pasted goes in as far as the box's limit in Shift-JIS bytes allows (the
// rest is dropped with a beep), and a character that Shift-JIS cannot hold shows as the
// substitute at once, as it will be stored.
bool DialogWindow::TypeInto(Control& control, const std::wstring& typed) {
    if (typed.empty()) return true;
    const std::string insertion = sjis::FromWide(typed);
    std::size_t current = 0;
    if (control.limit > 0) {
        const std::wstring text = WindowText(control.edit);
        DWORD start = 0, end = 0;
        SendMessageW(control.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        start = std::min<DWORD>(start, text.size());
        end = std::clamp<DWORD>(end, start, text.size());
        // The selection is replaced: its bytes are free for the insertion.
        current = sjis::FromWide(text).size() -
                  sjis::FromWide(std::wstring_view(text).substr(start, end - start)).size();
    }
    const std::string_view fits = fw::FittingInsertion(current, insertion, control.limit);
    const std::size_t dropped = insertion.size() - fits.size();
    if (dropped > 0) MessageBeep(MB_OK);
    const std::wstring shown = sjis::ToWide(fits);
    if (shown == typed && dropped == 0) return false;
    if (!shown.empty()) {
        SendMessageW(control.edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(shown.c_str()));
    }
    // After the insertion's change report, which the window may answer with texts of its own.
    if (dropped > 0) m_events.TextCut(control.layout->id, dropped);
    return true;
}

void DialogWindow::BuildMenuBar(int menuId) {
    const fw::MenuTemplate* menu = fw::FindMenu(menuId);
    if (!menu) return;
    HMENU bar = CreateMenu();
    for (const fw::MenuPopup& popup : menu->popups) {
        HMENU items = CreatePopupMenu();
        for (const fw::MenuItem& item : popup.items) {
            if (item.IsSeparator()) {
                AppendMenuW(items, MF_SEPARATOR, 0, nullptr);
            } else {
                AppendMenuW(items, MF_STRING, item.command, sjis::ToWide(item.text).c_str());
            }
        }
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(items),
                    sjis::ToWide(popup.text).c_str());
    }
    SetMenu(m_hwnd, bar);
    FitClientArea();
}

// As the dialog manager converts them: each of place and size on its own.
RECT DialogWindow::Pixels(int x, int y, int width, int height) const {
    const int left = MulDiv(x, m_units.cx, 4), top = MulDiv(y, m_units.cy, 8);
    return {left, top, left + MulDiv(width, m_units.cx, 4), top + MulDiv(height, m_units.cy, 8)};
}

void DialogWindow::LayOut(UINT dpi) {
    const HFONT current =
        m_font ? m_font : reinterpret_cast<HFONT>(SendMessageW(m_hwnd, WM_GETFONT, 0, 0));
    const HFONT font = FontAt(current, m_dialog.fontPoints, dpi);
    if (!font) return;
    const UINT before = m_dpi;
    m_dpi = dpi;
    m_units = BaseUnits(font);
    for (const Control& control : m_controls) {
        const fw::ControlTemplate& layout = *control.layout;
        SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        const RECT place = Pixels(layout.x, layout.y, layout.width, layout.height);
        SetWindowPos(control.hwnd, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
        if (layout.kind == ControlKind::ListView) {
            const auto header =
                reinterpret_cast<HWND>(SendMessageW(control.hwnd, LVM_GETHEADER, 0, 0));
            const int columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
            for (int column = 0; column < columns; ++column) {
                const int width =
                    static_cast<int>(SendMessageW(control.hwnd, LVM_GETCOLUMNWIDTH, column, 0));
                SendMessageW(control.hwnd, LVM_SETCOLUMNWIDTH, column,
                             MulDiv(width, static_cast<int>(dpi), static_cast<int>(before)));
            }
        } else if (layout.kind == ControlKind::Icon) {
            if (HICON icon = AddIcon(layout.icon, SM_CXICON))
                SendMessageW(control.hwnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        }
    }
    if (m_font) DeleteObject(m_font);
    m_font = font;
    if (m_iconId) SetIcon(m_iconId);
    if (GetMenu(m_hwnd)) DrawMenuBar(m_hwnd);
    FitClientArea();
    if (m_tooltip)
        SendMessageW(m_tooltip, TTM_SETMAXTIPWIDTH, 0, Pixels(0, 0, m_dialog.width, 0).right);
    InvalidateRect(m_hwnd, nullptr, TRUE);
}

SIZE DialogWindow::FrameSize(UINT dpi) const {
    SIZE units = m_units;
    if (dpi != m_dpi) {
        const HFONT font = FontAt(
            m_font ? m_font : reinterpret_cast<HFONT>(SendMessageW(m_hwnd, WM_GETFONT, 0, 0)),
            m_dialog.fontPoints, dpi);
        units = BaseUnits(font);
        DeleteObject(font);
    }
    RECT frame{0, 0, MulDiv(m_dialog.width, units.cx, 4), MulDiv(m_dialog.height, units.cy, 8)};
    AdjustWindowRectExForDpi(&frame, GetWindowLongW(m_hwnd, GWL_STYLE), GetMenu(m_hwnd) != nullptr,
                             GetWindowLongW(m_hwnd, GWL_EXSTYLE), dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The menu bar takes its height from the client area; the template's size is the client's.
void DialogWindow::FitClientArea() {
    const RECT client = Pixels(0, 0, m_dialog.width, m_dialog.height);
    const SIZE frame = FrameSize(m_dpi);
    SetWindowPos(m_hwnd, nullptr, 0, 0, frame.cx, frame.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A bar that wraps onto a second line takes more, and one drawn at another DPI than
    // asked for (Wine's) another height; ask the window what it has.
    RECT now{};
    GetClientRect(m_hwnd, &now);
    const int missing = client.bottom - now.bottom;
    if (missing != 0) {
        SetWindowPos(m_hwnd, nullptr, 0, 0, frame.cx, frame.cy + missing,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

HICON DialogWindow::AddIcon(int iconId, int sizeMetric) {
    HICON icon = MakeIcon(iconId, GetSystemMetricsForDpi(sizeMetric, m_dpi));
    if (icon) m_icons.push_back(icon);
    return icon;
}

// A status line's tooltip shows its whole text, which the line may cut with "...".
void DialogWindow::AddTooltip(const Control& control) {
    if (!m_tooltip) {
        m_tooltip =
            CreateWindowExW(m_keepAbove ? WS_EX_TOPMOST : 0, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, m_hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!m_tooltip) return;
        // Long texts wrap at the window's width rather than run off the screen.
        SendMessageW(m_tooltip, TTM_SETMAXTIPWIDTH, 0, Pixels(0, 0, m_dialog.width, 0).right);
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(control.hwnd);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Centred over the owner, or on the screen's work area for a main window.
void DialogWindow::PlaceOverOwner() {
    RECT area{};
    const HWND owner = GetWindow(m_hwnd, GW_OWNER);
    if (owner) {
        GetWindowRect(owner, &area);
    } else {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    RECT own{};
    GetWindowRect(m_hwnd, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    int x = area.left + ((area.right - area.left) - width) / 2;
    int y = area.top + ((area.bottom - area.top) - height) / 2;
    RECT screen{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    x = std::max<int>(screen.left, std::min<int>(x, screen.right - width));
    y = std::max<int>(screen.top, std::min<int>(y, screen.bottom - height));
    SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DialogWindow::RunModal() {
    if (m_ended || !m_hwnd) return;
    const HWND owner = GetWindow(m_hwnd, GW_OWNER);
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner) EnableWindow(owner, FALSE);
    ShowWindow(m_hwnd, SW_SHOW);
    SetForegroundWindow(m_hwnd);
    // Activation gives the focus to the first control; the framework has chosen already.
    if (FocusedId()) {
        SendMessageW(m_hwnd, WM_NEXTDLGCTL,
                     reinterpret_cast<WPARAM>(m_controls.Find(FocusedId()).hwnd), TRUE);
    }
    ReportFocusMove();
    m_running = true;
    MSG message;
    while (!m_ended) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));  // for the outermost loop
            break;
        }
        if (got < 0) break;
        Process(message);
    }
    m_running = false;
    // The owner first, so that it is the window that becomes active.
    if (disableOwner) EnableWindow(owner, TRUE);
    // The window is destroyed next; hiding it first would only wait for the desktop.
}

void DialogWindow::EndModal() {
    m_ended = true;
    if (m_hwnd) PostMessageW(m_hwnd, WM_NULL, 0, 0);  // wakes the loop
}

int DialogWindow::ControlIdOf(HWND hwnd) const {
    for (; hwnd && hwnd != m_hwnd; hwnd = GetParent(hwnd)) {
        for (const Control& control : m_controls) {
            if (control.hwnd == hwnd)
                return control.layout->id == IDC_STATIC ? 0 : control.layout->id;
        }
    }
    return 0;
}

void DialogWindow::ReportFocusMove() {
    if (m_closing || !m_hwnd) return;
    const HWND focus = GetFocus();
    if (!focus || GetAncestor(focus, GA_ROOT) != m_hwnd) {
        // The focus is in another window; this one keeps its focused control.
        if (IsWindowVisible(m_hwnd)) m_focus.Deactivated();
        return;
    }
    m_focus.MovedTo(ControlIdOf(focus));
}

std::wstring DialogWindow::WindowText(HWND hwnd) const {
    std::wstring text(GetWindowTextLengthW(hwnd) + 1, L'\0');
    text.resize(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size())));
    return text;
}

void DialogWindow::SetCaption(std::string_view text) {
    SetWindowTextW(m_hwnd, sjis::ToWide(text).c_str());
}

std::string DialogWindow::Caption() const {
    return sjis::FromWide(WindowText(m_hwnd));
}

void DialogWindow::SetText(int id, std::string_view text) {
    Control& control = m_controls.Find(id);
    const Quiet quiet(*this);
    const HWND target = control.edit ? control.edit : control.hwnd;
    // A multi-line box shows a line break only as CR LF.
    std::wstring wide =
        sjis::ToWide(control.layout->kind == ControlKind::Edit && control.layout->Has(fw::Multiline)
                         ? fw::WithCrLf(text)
                         : std::string(text));
    SetWindowTextW(target, wide.c_str());
    if (!IsEdit(*control.layout)) control.text = text;
    if (m_tooltip && control.layout->kind == ControlKind::Label &&
        control.layout->Fit() == fw::LabelFit::Ellipsis) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = m_hwnd;
        tool.uId = reinterpret_cast<UINT_PTR>(control.hwnd);
        tool.lpszText = wide.data();  // empty: no tooltip
        SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

std::string DialogWindow::Text(int id) const {
    const Control& control = m_controls.Find(id);
    if (control.edit) return sjis::FromWide(WindowText(control.edit));
    return control.text;
}

void DialogWindow::SetTextLimit(int id, std::size_t bytes) {
    m_controls.Find(id).limit = bytes;
}

void DialogWindow::Enable(int id, bool enabled) {
    EnableWindow(m_controls.Find(id).hwnd, enabled);
}

bool DialogWindow::IsEnabled(int id) const {
    return IsWindowEnabled(m_controls.Find(id).hwnd);
}

void DialogWindow::SetFocus(int id) {
    if (!IsWindowVisible(m_hwnd)) {
        // Giving the focus into a hidden window would activate it unseen, and it would
        // not become the active window when shown; it gets the focus once shown.
        m_focus.MovedTo(id);
        return;
    }
    // As the dialog manager moves it: an edit box's text is then selected whole.
    SendMessageW(m_hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_controls.Find(id).hwnd), TRUE);
    ReportFocusMove();
}

int DialogWindow::FocusedId() const {
    return m_focus.Focused();
}

void DialogWindow::SetCheck(int id, bool checked) {
    const Quiet quiet(*this);
    SendMessageW(m_controls.Find(id).hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool DialogWindow::IsChecked(int id) const {
    return SendMessageW(m_controls.Find(id).hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void DialogWindow::SetListExtendedStyle(int id, unsigned styles) {
    DWORD native = 0;
    if (styles & fw::FullRowSelect) native |= LVS_EX_FULLROWSELECT;
    if (styles & fw::TwoClickActivate) native |= LVS_EX_TWOCLICKACTIVATE;
    SendMessageW(m_controls.Find(id).hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE,
                 LVS_EX_FULLROWSELECT | LVS_EX_TWOCLICKACTIVATE, native);
}

void DialogWindow::InsertColumn(int id, int column, std::string_view title, int widthPixels) {
    std::wstring text = sjis::ToWide(title);
    LVCOLUMNW header{};
    header.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    header.cx = MulDiv(widthPixels, static_cast<int>(m_dpi), USER_DEFAULT_SCREEN_DPI);
    header.pszText = text.data();
    header.iSubItem = column;
    SendMessageW(m_controls.Find(id).hwnd, LVM_INSERTCOLUMNW, column,
                 reinterpret_cast<LPARAM>(&header));
}

int DialogWindow::RowCount(int id) const {
    return static_cast<int>(SendMessageW(m_controls.Find(id).hwnd, LVM_GETITEMCOUNT, 0, 0));
}

void DialogWindow::InsertRow(int id, int row, std::string_view firstColumn) {
    const Quiet quiet(*this);
    std::wstring text = sjis::ToWide(firstColumn);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = text.data();
    SendMessageW(m_controls.Find(id).hwnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void DialogWindow::DeleteRow(int id, int row) {
    const Quiet quiet(*this);
    SendMessageW(m_controls.Find(id).hwnd, LVM_DELETEITEM, row, 0);
}

void DialogWindow::SetCellText(int id, int row, int column, std::string_view text) {
    if (row < 0 || row >= RowCount(id)) return;
    {
        const Quiet quiet(*this);
        std::wstring wide = sjis::ToWide(text);
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = wide.data();
        SendMessageW(m_controls.Find(id).hwnd, LVM_SETITEMTEXTW, row,
                     reinterpret_cast<LPARAM>(&item));
    }
    if (Reporting()) m_events.ListItemChanged(id);
}

std::string DialogWindow::CellText(int id, int row, int column) const {
    if (row < 0 || row >= RowCount(id)) return {};
    // The list copies as much as fits; a full buffer may have cut the text.
    for (std::size_t size = 256;; size *= 2) {
        std::wstring text(size, L'\0');
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(size);
        const auto length = static_cast<std::size_t>(SendMessageW(
            m_controls.Find(id).hwnd, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)));
        if (length + 1 < size) {
            text.resize(length);
            return sjis::FromWide(text);
        }
    }
}

void DialogWindow::SelectRow(int id, int row, bool selected) {
    if (row < 0 || row >= RowCount(id) || IsRowSelected(id, row) == selected) return;
    {
        const Quiet quiet(*this);
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED;
        item.state = selected ? LVIS_SELECTED : 0;
        SendMessageW(m_controls.Find(id).hwnd, LVM_SETITEMSTATE, row,
                     reinterpret_cast<LPARAM>(&item));
    }
    if (Reporting()) m_events.ListItemChanged(id);
}

bool DialogWindow::IsRowSelected(int id, int row) const {
    if (row < 0 || row >= RowCount(id)) return false;
    return SendMessageW(m_controls.Find(id).hwnd, LVM_GETITEMSTATE, row, LVIS_SELECTED) &
           LVIS_SELECTED;
}

void DialogWindow::EnsureRowVisible(int id, int row) {
    SendMessageW(m_controls.Find(id).hwnd, LVM_ENSUREVISIBLE, row, FALSE);
}

void DialogWindow::ClearComboItems(int id) {
    const Quiet quiet(*this);
    // Emptying the list empties the edit field too; the field is not the list's.
    const std::wstring field = WindowText(m_controls.Find(id).edit);
    SendMessageW(m_controls.Find(id).hwnd, CB_RESETCONTENT, 0, 0);
    SetWindowTextW(m_controls.Find(id).edit, field.c_str());
}

void DialogWindow::InsertComboItem(int id, int index, std::string_view text) {
    const Quiet quiet(*this);
    SendMessageW(m_controls.Find(id).hwnd, CB_INSERTSTRING, index,
                 reinterpret_cast<LPARAM>(sjis::ToWide(text).c_str()));
}

int DialogWindow::ComboItemCount(int id) const {
    return static_cast<int>(SendMessageW(m_controls.Find(id).hwnd, CB_GETCOUNT, 0, 0));
}

std::string DialogWindow::ComboItem(int id, int index) const {
    const HWND combo = m_controls.Find(id).hwnd;
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR) return {};
    std::wstring text(length + 1, L'\0');
    text.resize(SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data())));
    return sjis::FromWide(text);
}

void DialogWindow::AppendSystemMenuItem(int command, std::string_view text) {
    HMENU menu = GetSystemMenu(m_hwnd, FALSE);
    if (!menu) return;
    if (command == 0) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        return;
    }
    AppendMenuW(menu, MF_STRING, command, sjis::ToWide(text).c_str());
    m_systemCommands.push_back(command);
}

void DialogWindow::SetIcon(int iconId) {
    m_iconId = iconId;
    for (const auto& [which, metric] :
         {std::pair{ICON_BIG, SM_CXICON}, {ICON_SMALL, SM_CXSMICON}}) {
        HICON icon = AddIcon(iconId, metric);
        if (!icon) return;
        SendMessageW(m_hwnd, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    }
}

void DialogWindow::SendLeftArrow() {
    const HWND target = GetFocus();
    if (!target || GetAncestor(target, GA_ROOT) != m_hwnd) return;
    const UINT scan = MapVirtualKeyW(VK_LEFT, MAPVK_VK_TO_VSC);
    // Straight to the focused box: the framework's key handling is not involved.
    SendMessageW(target, WM_KEYDOWN, VK_LEFT, 1 | (scan << 16) | (1 << 24));
    SendMessageW(target, WM_KEYUP, VK_LEFT, 1 | (scan << 16) | (1 << 24) | (3u << 30));
}

void DialogWindow::UpdateWindow() {
    RedrawWindow(m_hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace win32backend
