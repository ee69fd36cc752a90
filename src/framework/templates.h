// What a window looks like, as data: dialog templates, menus, strings and icons. Texts are
// Shift-JIS; "&X" in a text marks its mnemonic. Positions and sizes are dialog units. Every
// backend builds its windows from these records; behaviour lives in the window classes and
// the framework. The program hands its own records over at start (see resources.h).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Push buttons and commands that the dialog manager itself knows.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
// A control that no code addresses (labels, lines, the icon picture).
constexpr int IDC_STATIC = -1;
// System menu command that closes a window.
constexpr int SC_CLOSE = 0xF060;

namespace fw {

enum class ControlKind {
    PushButton,
    DefPushButton,  // the default push button: Enter runs its command
    CheckBox,       // automatic check box: a click toggles it
    GroupBox,
    Label,  // static text
    Edit,
    ComboBox,
    ListView,
    EtchedLine,  // etched horizontal line
    Icon,        // picture of the icon named by ControlTemplate::icon
};

// Control styles; only the ones the windows use.
enum ControlStyle : std::uint32_t {
    TabStop = 1u << 0,
    Border = 1u << 1,       // thin border (edit boxes, list views)
    ClientEdge = 1u << 2,   // sunken three-dimensional edge
    StaticEdge = 1u << 3,   // thin sunken edge of a status text
    Notify = 1u << 4,       // button reports focus changes too
    Multiline = 1u << 5,    // edit box with several lines
    WantReturn = 1u << 6,   // multi-line edit box: Enter inserts a line break
    Password = 1u << 7,     // edit box: characters masked
    AutoHScroll = 1u << 8,  // scrolls sideways while typing instead of stopping at the edge
    AutoVScroll = 1u << 9,
    VScroll = 1u << 10,   // vertical scroll bar
    DropDown = 1u << 11,  // combo box with an editable text and a drop-down list
    Sorted = 1u << 12,    // combo box sorted style (inserted items keep their place)
    NoIntegralHeight = 1u << 13,
    Report = 1u << 14,          // list view in report (columns) view
    NoColumnHeader = 1u << 15,  // list view without its header
    SingleSel = 1u << 16,       // list view: at most one selected row
    ShowSelAlways = 1u << 17,   // list view keeps its selection visible without the focus
    NoSortHeader = 1u << 18,    // clicking a column header does not sort
};

enum DialogStyle : std::uint32_t {
    Popup = 1u << 0,
    Visible = 1u << 1,
    Caption = 1u << 2,
    SysMenu = 1u << 3,
    MinimizeBox = 1u << 4,
    ModalFrame = 1u << 5,
    SystemModal = 1u << 6,  // stays above other windows
};

// How a static text shows a text longer than its box; both backends follow it.
enum class LabelFit {
    Wrap,      // two lines high or more: wrapped at words
    Clip,      // a fixed caption one line high: keeps to its line (the dialog font may be a
               // little wider than the template's)
    Ellipsis,  // a one-line text the program writes, a status line: ends in "..." and shows
               // its whole text as its tooltip
};

struct ControlTemplate {
    ControlKind kind;
    int id;  // IDC_STATIC for controls that no code addresses
    std::string_view text;
    int x, y, width, height;
    std::uint32_t style = 0;
    int icon = 0;  // ControlKind::Icon: the icon resource shown
    // What assistive tools call a box or list that no label just before it names.
    std::string_view name = {};

    bool Has(ControlStyle s) const { return (style & s) != 0; }
    LabelFit Fit() const {
        if (height >= 16) return LabelFit::Wrap;
        return id == IDC_STATIC ? LabelFit::Clip : LabelFit::Ellipsis;
    }
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    int width, height;
    std::string_view fontName;
    int fontPoints;
    std::uint32_t style;
    int menu;                                   // 0: no menu bar
    std::span<const ControlTemplate> controls;  // template order = tab order

    bool Has(DialogStyle s) const { return (style & s) != 0; }
    const ControlTemplate* Control(int controlId) const;
};

// A menu item; a separator has command 0 and no text.
struct MenuItem {
    std::string_view text;
    int command;

    bool IsSeparator() const { return command == 0; }
};

struct MenuPopup {
    std::string_view text;
    std::span<const MenuItem> items;
};

struct MenuTemplate {
    int id;
    std::span<const MenuPopup> popups;

    bool HasCommand(int command) const;
};

// Straight (not premultiplied) ARGB pixels, 0xAARRGGBB, row by row from the top.
struct IconImage {
    int width, height;
    std::span<const std::uint32_t> pixels;
};

}  // namespace fw
