/*
 * Builds the framework tests' resources as constexpr tables: control lists, the dialog templates
 * that point at them, one menu with a single popup, and a one-pixel icon. All of them meet in one
 * ResourceTable that Resources() hands out. The Windows backend tests pass it to fw::SetResources
 * before opening a window by template id, and they clear it again afterwards. The ids come from
 * test_windows.h, so each test can find any control by the id it was given here.
 */
#include "test_windows.h"

#include <cstdint>

namespace testwin {
namespace {

using namespace fw;
using enum ControlKind;

// The face name every dialog uses at 9 points; the Windows layout test expects this exact name
// back from the controls' font.
constexpr std::string_view kFont = "ＭＳ Ｐゴシック";
// The shared style of the one-line boxes; the password box adds Password to it.
constexpr std::uint32_t kLineEdit = Border | AutoHScroll | TabStop;
// The frame style shared by every dialog; the main window adds MinimizeBox to it.
constexpr std::uint32_t kFrame = Popup | Caption | SysMenu | ModalFrame;

constexpr ControlTemplate kBoxes[] = {
    {DefPushButton, IDOK, "OK", 114, 71, 36, 14, TabStop},
    {PushButton, IDCANCEL, "中止(&C)", 150, 71, 32, 14, TabStop},
    {Label, IDC_STATIC, "ｻｰﾊﾞｰ名(&S)：", 7, 7, 56, 8},
    {Edit, kServerBox, "", 22, 18, 151, 14, kLineEdit},
    {Label, IDC_STATIC, "ﾒｰﾙｱﾄﾞﾚｽ(&P)：", 7, 38, 90, 8},
    {Edit, kFromBox, "", 22, 48, 150, 14, kLineEdit},
};

constexpr ControlTemplate kReceive[] = {
    {PushButton, kReceiveButton, "受信(&P)", 155, 132, 30, 14, TabStop},
    {Label, IDC_STATIC, "ﾊﾟｽﾜｰﾄﾞ(&P):", 11, 70, 37, 8},
    {Edit, kPasswordBox, "", 25, 81, 86, 14, kLineEdit | Password},
    {CheckBox, kApopCheck, "APOP 認証をする(&A)", 9, 116, 113, 10, TabStop},
};

// The combo box's height of 108 covers its drop-down list, while the body box alone takes Enter
// through WantReturn.
constexpr ControlTemplate kMain[] = {
    {ComboBox, kDestinationCombo, "", 34, 4, 124, 108, DropDown | AutoHScroll | VScroll | TabStop},
    {Label, IDC_STATIC, "件名(&S):", 6, 22, 24, 8},
    {Edit, kSubjectBox, "", 34, 19, 124, 14, kLineEdit},
    {Edit, kBodyBox, "", 3, 39, 155, 123, Multiline | WantReturn | VScroll | Border | TabStop},
    {Label, kStatusLabel, "", 2, 165, 121, 12},
    {PushButton, kSendButton, "送信(&P)", 124, 164, 35, 14, TabStop},
    {PushButton, kPickButton, "宛先(&O):", 3, 4, 31, 14, TabStop},
};

constexpr ControlTemplate kPicker[] = {
    {ListView, kSourceList, "", 3, 4, 77, 135, Report | SingleSel | ClientEdge | TabStop},
    {DefPushButton, kPickerOk, "OK", 129, 148, 31, 14, TabStop},
    {PushButton, IDCANCEL, "中止(&C)", 161, 148, 29, 14, TabStop},
};

constexpr ControlTemplate kList[] = {
    {ListView, kAddressList, "", 8, 10, 148, 90, Report | Border | TabStop},
    {PushButton, kDeleteButton, "削除(&D)...", 98, 103, 34, 14, TabStop},
    {DefPushButton, IDOK, "OK", 120, 125, 31, 14, TabStop},
    {PushButton, IDCANCEL, "中止(&C)", 153, 125, 31, 14, TabStop},
};

// Each entry holds the template id, the caption, the width and height in dialog units, the font
// and its size, the style, the menu id (0 for none) and the controls.
constexpr DialogTemplate kDialogs[] = {
    {kBoxesWindow, "入力", 187, 89, kFont, 9, kFrame, 0, kBoxes},
    {kReceiveWindow, "受信", 190, 147, kFont, 9, kFrame, 0, kReceive},
    {kMainWindow, "主", 161, 179, kFont, 9, kFrame | MinimizeBox, kMenu, kMain},
    {kPickerWindow, "選択", 195, 165, kFont, 9, kFrame, 0, kPicker},
    {kListWindow, "一覧", 189, 143, kFont, 9, kFrame, 0, kList},
};

constexpr MenuItem kFileItems[] = {
    {"送信(&S)...", kMenuSend},
    {"", 0},
    {"設定(&E)...", kMenuSettings},
    {"終了(&X)", kMenuExit},
};
constexpr MenuPopup kPopups[] = {{"ﾌｧｲﾙ(&F)", kFileItems}};
constexpr MenuTemplate kMenus[] = {{kMenu, kPopups}};

// A single 1×1 image, enough for Win32Backend::Start(kTestIcon) to find an icon by that id.
constexpr std::uint32_t kPixel[] = {0xFF000000};
constexpr IconImage kIconImages[] = {{1, 1, kPixel}};
constexpr IconResource kIcons[] = {{kTestIcon, kIconImages}};

// The third table is left empty.
constexpr ResourceTable kTable{kDialogs, kMenus, {}, kIcons};

}  // namespace

// Returns the constexpr table itself, which lives for the whole run, so the pointer stays usable
// until SetResources is cleared.
const fw::ResourceTable& Resources() {
    return kTable;
}

}  // namespace testwin
