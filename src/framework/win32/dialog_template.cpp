/*
 * Serializes a framework dialog template into the 16-bit words of an in-memory extended dialog
 * template: a header with styles, size, caption and font, then one DWORD-aligned record per
 * control in template order. ClassOf maps each control kind and its style flags to a predefined
 * class ordinal or a class name with Windows styles. A Writer collects the words and hands them
 * over at the end.
 */
#include "framework/win32/dialog_template.h"

#include <string_view>

#include "framework/win32/windows_api.h"
#include "text/wide.h"

namespace win32backend {
namespace {

using fw::ControlKind;
using fw::ControlTemplate;

// The dialog manager's ordinals of the predefined control classes.
constexpr std::uint16_t kButtonClass = 0x0080;
constexpr std::uint16_t kEditClass = 0x0081;
constexpr std::uint16_t kStaticClass = 0x0082;
constexpr std::uint16_t kComboBoxClass = 0x0085;

class Writer {
public:
    void Word(std::uint16_t w) { m_words.push_back(w); }
    void Dword(std::uint32_t d) {
        Word(static_cast<std::uint16_t>(d & 0xFFFF));
        Word(static_cast<std::uint16_t>(d >> 16));
    }
    // The value goes through int16_t so negative values keep their two's-complement bits: -1
    // becomes 0xFFFF.
    void Short(int s) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(s))); }
    // Writes one word per UTF-16 unit, then a terminating zero word; an empty string is that zero
    // word alone.
    void String(std::wstring_view s) {
        for (const wchar_t c : s) Word(static_cast<std::uint16_t>(c));
        Word(0);
    }
    void Ordinal(std::uint16_t ordinal) {
        // 0xFFFF says the next word is a class ordinal, not a string.
        Word(0xFFFF);
        Word(ordinal);
    }
    void AlignDword() {
        // An odd word count means the next record would start two bytes past a DWORD boundary; one
        // zero word pads it.
        if (m_words.size() % 2) Word(0);
    }
    std::vector<std::uint16_t> Done() { return std::move(m_words); }

private:
    std::vector<std::uint16_t> m_words;
};

struct ControlClass {
    std::uint16_t ordinal;  // 0: named by `name`
    const wchar_t* name;
    DWORD style;
    DWORD exStyle;
};

// Every control is a visible child window; tab stop, border and vertical scroll bar carry over for
// all kinds.
DWORD CommonStyle(const ControlTemplate& c) {
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (c.Has(fw::TabStop)) style |= WS_TABSTOP;
    if (c.Has(fw::Border)) style |= WS_BORDER;
    if (c.Has(fw::VScroll)) style |= WS_VSCROLL;
    return style;
}

DWORD ExStyle(const ControlTemplate& c) {
    DWORD exStyle = 0;
    if (c.Has(fw::ClientEdge)) exStyle |= WS_EX_CLIENTEDGE;
    if (c.Has(fw::StaticEdge)) exStyle |= WS_EX_STATICEDGE;
    return exStyle;
}

// Adds kind-specific styles to the common ones; flags a kind does not read, such as Password on a
// button, are dropped.
ControlClass ClassOf(const ControlTemplate& c) {
    DWORD style = CommonStyle(c);
    const DWORD exStyle = ExStyle(c);
    switch (c.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::CheckBox:
            style |= c.kind == ControlKind::PushButton      ? BS_PUSHBUTTON
                     : c.kind == ControlKind::DefPushButton ? BS_DEFPUSHBUTTON
                                                            : BS_AUTOCHECKBOX;
            if (c.Has(fw::Notify)) style |= BS_NOTIFY;
            return {kButtonClass, nullptr, style, exStyle};
        case ControlKind::GroupBox:
            return {kButtonClass, nullptr, style | BS_GROUPBOX, exStyle};
        case ControlKind::Label:
            // Wrap keeps SS_LEFT word wrapping; Clip and Ellipsis both reach the single-line style
            // below, and Ellipsis also gets the end ellipsis.
            switch (c.Fit()) {
                case fw::LabelFit::Wrap:
                    return {kStaticClass, nullptr, style | SS_LEFT, exStyle};
                case fw::LabelFit::Ellipsis:
                    // It takes the mouse, for its tooltip.
                    style |= SS_ENDELLIPSIS | SS_NOTIFY;
                    break;
                case fw::LabelFit::Clip:
                    break;
            }
            style |= SS_LEFTNOWORDWRAP;
            if (c.Has(fw::StaticEdge)) style |= SS_CENTERIMAGE;  // centred in its sunken box
            return {kStaticClass, nullptr, style, exStyle};
        case ControlKind::Edit:
            if (c.Has(fw::Multiline)) style |= ES_MULTILINE;
            if (c.Has(fw::WantReturn)) style |= ES_WANTRETURN;
            if (c.Has(fw::Password)) style |= ES_PASSWORD;
            if (c.Has(fw::AutoHScroll)) style |= ES_AUTOHSCROLL;
            if (c.Has(fw::AutoVScroll)) style |= ES_AUTOVSCROLL;
            return {kEditClass, nullptr, style, exStyle};
        case ControlKind::ComboBox:
            // Without DropDown it is a drop-down list whose field cannot be typed into.
            style |= c.Has(fw::DropDown) ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
            if (c.Has(fw::AutoHScroll)) style |= CBS_AUTOHSCROLL;
            if (c.Has(fw::Sorted)) style |= CBS_SORT;
            if (c.Has(fw::NoIntegralHeight)) style |= CBS_NOINTEGRALHEIGHT;
            return {kComboBoxClass, nullptr, style, exStyle};
        case ControlKind::ListView:
            if (c.Has(fw::Report)) style |= LVS_REPORT;
            if (c.Has(fw::NoColumnHeader)) style |= LVS_NOCOLUMNHEADER;
            if (c.Has(fw::SingleSel)) style |= LVS_SINGLESEL;
            if (c.Has(fw::ShowSelAlways)) style |= LVS_SHOWSELALWAYS;
            if (c.Has(fw::NoSortHeader)) style |= LVS_NOSORTHEADER;
            // The list view has no predefined ordinal, so its record names the class by string.
            return {0, WC_LISTVIEWW, style, exStyle};
        case ControlKind::EtchedLine:
            return {kStaticClass, nullptr, style | SS_ETCHEDHORZ, exStyle};
        case ControlKind::Icon:
            return {kStaticClass, nullptr, style | SS_ICON, exStyle};
    }
    // This line is reached only for a value outside the enumerators, since each case returns; such
    // a value gets a plain static.
    return {kStaticClass, nullptr, style, exStyle};
}

DWORD DialogStyle(const fw::DialogTemplate& dialog) {
    // DS_SETFONT makes the dialog manager read the font fields written after the caption.
    DWORD style = DS_SETFONT;
    if (dialog.Has(fw::Popup)) style |= WS_POPUP;
    if (dialog.Has(fw::Caption)) style |= WS_CAPTION;
    if (dialog.Has(fw::SysMenu)) style |= WS_SYSMENU;
    if (dialog.Has(fw::MinimizeBox)) style |= WS_MINIMIZEBOX;
    if (dialog.Has(fw::ModalFrame)) style |= DS_MODALFRAME;
    return style;  // never WS_VISIBLE: the modal run shows it
}

}  // namespace

std::vector<std::uint16_t> DialogTemplateWords(const fw::DialogTemplate& dialog, bool keepAbove) {
    Writer w;
    w.Word(1);       // version of the extended template
    w.Word(0xFFFF);  // its signature
    w.Dword(0);      // help id
    w.Dword(keepAbove ? WS_EX_TOPMOST : 0);
    w.Dword(DialogStyle(dialog));
    // The count is one word and matches the records the loop below writes, one per control.
    w.Word(static_cast<std::uint16_t>(dialog.controls.size()));
    w.Short(0);
    w.Short(0);
    w.Short(dialog.width);
    w.Short(dialog.height);
    w.Word(0);  // no menu: the window sets its own
    w.Word(0);  // the dialog class
    w.String(sjis::ToWide(dialog.caption));
    // Point size, then weight, then one word with italic in its low byte and character set in its
    // high byte.
    w.Word(static_cast<std::uint16_t>(dialog.fontPoints));
    w.Word(FW_NORMAL);
    w.Word(SHIFTJIS_CHARSET << 8);  // not italic; the character set the texts need
    w.String(sjis::ToWide(dialog.fontName));
    for (const ControlTemplate& control : dialog.controls) {
        const ControlClass cls = ClassOf(control);
        // Each control record starts on a DWORD boundary, but the variable-length strings before
        // it may end on an odd word.
        w.AlignDword();
        w.Dword(0);  // help id
        w.Dword(cls.exStyle);
        w.Dword(cls.style);
        w.Short(control.x);
        w.Short(control.y);
        w.Short(control.width);
        w.Short(control.height);
        w.Dword(static_cast<std::uint32_t>(control.id));
        if (cls.ordinal) {
            w.Ordinal(cls.ordinal);
        } else {
            w.String(cls.name);
        }
        // Icon, list view and combo box records carry an empty title, only the zero word; their
        // contents are set after creation.
        const bool hasText = control.kind != ControlKind::Icon &&
                             control.kind != ControlKind::ListView &&
                             control.kind != ControlKind::ComboBox;
        w.String(hasText ? sjis::ToWide(control.text) : std::wstring());
        w.Word(0);  // no creation data
    }
    return w.Done();
}

}  // namespace win32backend
