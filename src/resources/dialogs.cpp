// The eight dialog templates. Controls are listed in template order, which is the tab order.
#include <array>

#include "resources/resources.h"
#include "resources/version.h"

namespace res {
namespace {

using namespace fw;

// The one face every entry of kDialogs names, at kFontPoints points; each template carries the
// pair, so a change here reaches all eight dialogs.
constexpr std::string_view kFont = "ＭＳ Ｐゴシック";
constexpr int kFontPoints = 9;

using enum ControlKind;

// Style of a single-line edit box: a border, horizontal scrolling once the text outgrows the box,
// and a tab stop. The entry editor and the settings dialog use it, and the settings password box
// adds Password.
constexpr std::uint32_t kLineEdit = Border | AutoHScroll | TabStop;
// The receive window's three edit boxes use this sunken variant, which adds ClientEdge; its
// password box also adds Password.
constexpr std::uint32_t kSunkenLineEdit = Border | ClientEdge | AutoHScroll | TabStop;
// Frame of six of the eight dialogs; the compose window adds Visible, MinimizeBox and SystemModal,
// and the picker adds SystemModal. The receive window and its About box spell out their styles in
// kDialogs, without ModalFrame.
constexpr std::uint32_t kDialogFrame = Popup | Caption | SysMenu | ModalFrame;

// Send mode's About box.
constexpr ControlTemplate kAbout[] = {
    {Icon, IDC_STATIC, "", 6, 2, 20, 20, 0, IDI_APP},
    {Label, IDC_STATIC, "ミルネロ Ver" MIRUNERO_VERSION_TEXT, 32, 8, 100, 8},
    {DefPushButton, IDOK, "閉じる(&C)", 119, 34, 39, 14, TabStop},
    {EtchedLine, IDC_STATIC, "", 0, 30, 163, 1},
};

// Compose window. It has no default push button and no OK or Cancel button.
constexpr ControlTemplate kSend[] = {
    {ComboBox, IDC_DESTINATION, "", 34, 4, 124, 108,
     DropDown | AutoHScroll | VScroll | Sorted | NoIntegralHeight | TabStop, 0, "宛先"},
    {Label, IDC_STATIC, "件名(&S):", 6, 22, 24, 8},
    {Edit, IDC_SUBJECT, "", 34, 19, 124, 14, kLineEdit},
    {Edit, IDC_BODY, "", 3, 39, 155, 123,
     Multiline | WantReturn | AutoVScroll | VScroll | Border | TabStop, 0, "本文"},
    {Label, IDC_SEND_STATUS, "", 2, 165, 121, 12},
    {PushButton, IDC_SEND, "送信(&P)", 124, 164, 35, 14, TabStop | Notify},
    {PushButton, IDC_PICK_RECIPIENTS, "宛先(&O):", 3, 4, 31, 14, TabStop | Notify},
    {EtchedLine, IDC_STATIC, "", 0, 35, 159, 1},
};

// Recipient picker. Its OK button is 1022, not IDOK.
constexpr std::uint32_t kTargetList = Report | NoColumnHeader | ClientEdge | TabStop;
// Tab order runs from the source list through the three move buttons and the To, Cc and Bcc lists
// to OK and Cancel. The source list allows one selection at a time, and of the target lists only
// To adds ShowSelAlways. IDC_CC_LIST shares 1028 with the compose window's IDC_DESTINATION, which
// is not in this template.
constexpr ControlTemplate kRecipient[] = {
    {ListView, IDC_SOURCE_LIST, "", 3, 4, 77, 135,
     Report | SingleSel | ShowSelAlways | NoSortHeader | ClientEdge | TabStop, 0, "ｱﾄﾞﾚｽ帳"},
    {PushButton, IDC_TO_BUTTON, "&To >>", 81, 20, 25, 14, TabStop},
    {PushButton, IDC_CC_BUTTON, "&Cc >>", 81, 63, 25, 14, TabStop},
    {PushButton, IDC_BCC_BUTTON, "&Bcc >>", 81, 107, 25, 14, TabStop},
    {ListView, IDC_TO_LIST, "", 108, 4, 83, 44, kTargetList | ShowSelAlways, 0, "To"},
    {ListView, IDC_CC_LIST, "", 108, 49, 83, 43, kTargetList, 0, "Cc"},
    {ListView, IDC_BCC_LIST, "", 108, 94, 83, 44, kTargetList, 0, "Bcc"},
    {DefPushButton, IDC_PICKER_OK, "OK", 129, 148, 31, 14, TabStop},
    {PushButton, IDCANCEL, "中止(&C)", 161, 148, 29, 14, TabStop},
    {EtchedLine, IDC_STATIC, "", 0, 143, 195, 1},
};

// Address book window.
constexpr ControlTemplate kAddressBook[] = {
    {ListView, IDC_ADDRESS_LIST, "", 8, 10, 148, 90,
     Report | Border | ShowSelAlways | NoSortHeader | TabStop, 0, "ｱﾄﾞﾚｽ帳"},
    {PushButton, IDC_ADD, "追加(&A)...", 26, 103, 34, 14, TabStop},
    {PushButton, IDC_EDIT, "編集(&E)...", 62, 103, 34, 14, TabStop},
    {PushButton, IDC_DELETE, "削除(&D)...", 98, 103, 34, 14, TabStop},
    {PushButton, IDC_UP, "↑(&U)", 157, 38, 26, 15, TabStop},
    {PushButton, IDC_DOWN, "↓(&O)", 157, 65, 26, 15, TabStop},
    {DefPushButton, IDOK, "OK", 120, 125, 31, 14, TabStop},
    {PushButton, IDCANCEL, "中止(&C)", 153, 125, 31, 14, TabStop},
    {EtchedLine, IDC_STATIC, "", 0, 120, 189, 1},
};

// Entry editor. Its caption is replaced when it opens.
constexpr ControlTemplate kAddressEdit[] = {
    {Label, IDC_STATIC, "友達の名前(&N)：", 14, 5, 50, 8},
    {Edit, IDC_EDIT_NAME, "", 27, 15, 119, 14, kLineEdit},
    {Label, IDC_STATIC, "友達のﾒｰﾙｱﾄﾞﾚｽ(&D)：", 14, 36, 69, 8},
    {Edit, IDC_EDIT_ADDRESS, "", 27, 45, 119, 14, kLineEdit},
    {DefPushButton, IDOK, "OK", 92, 68, 30, 14, TabStop},
    {PushButton, IDCANCEL, "中止(&C)", 123, 68, 30, 14, TabStop},
    {EtchedLine, IDC_STATIC, "", 1, 63, 161, 1},
};

// Settings dialog. The buttons come first, so OK has the focus when it opens.
// The two login fields are optional: empty, the server is used without SMTP AUTH.
constexpr ControlTemplate kSetup[] = {
    {DefPushButton, IDOK, "OK", 114, 131, 36, 14, TabStop},
    {PushButton, IDCANCEL, "中止(&C)", 150, 131, 32, 14, TabStop},
    {Label, IDC_SERVER_LABEL, "SMTPｻｰﾊﾞｰ名(&S)：", 7, 7, 56, 8},
    {Edit, IDC_SERVER, "", 22, 18, 151, 14, kLineEdit},
    {Label, IDC_STATIC, "あなたの携帯ﾒｰﾙｱﾄﾞﾚｽ(&P)：", 7, 38, 90, 8},
    {Edit, IDC_FROM, "", 22, 48, 150, 14, kLineEdit},
    {Label, IDC_STATIC, "SMTP認証 ﾕｰｻﾞID(&U)：", 7, 68, 80, 8},
    {Edit, IDC_SMTP_USER, "", 22, 78, 150, 14, kLineEdit},
    {Label, IDC_STATIC, "ﾊﾟｽﾜｰﾄﾞ(&W)：", 7, 98, 50, 8},
    {Edit, IDC_SMTP_PASSWORD, "", 22, 108, 150, 14, kLineEdit | Password},
    {EtchedLine, IDC_STATIC, "", 2, 128, 184, 1},
};

// Receive window. The Receive button comes first, so it has the focus when it opens.
constexpr ControlTemplate kRecv[] = {
    {PushButton, IDC_RECEIVE, "受信(&P)", 155, 145, 30, 14, TabStop},
    {Label, IDC_STATIC, "POP3ｻｰﾊﾞｰ名(&S):", 9, 14, 68, 8},
    {Edit, IDC_POP3_SERVER, "", 25, 23, 153, 14, kSunkenLineEdit},
    {Label, IDC_STATIC, "ﾕｰｻﾞID(&U):", 10, 42, 47, 8},
    {Edit, IDC_USER, "", 25, 52, 86, 14, kSunkenLineEdit},
    {Label, IDC_STATIC, "ﾊﾟｽﾜｰﾄﾞ(&P):", 11, 70, 37, 8},
    {Edit, IDC_PASSWORD, "", 25, 81, 86, 14, kSunkenLineEdit | Password},
    {GroupBox, IDC_STATIC, "設定", 4, 0, 181, 145},
    {Label, IDC_RECV_STATUS, "", 3, 146, 151, 12, StaticEdge},
    {CheckBox, IDC_DELETE_ON_SERVER, "受信ﾒｰﾙはｻｰﾊﾞｰから削除(&D)", 9, 103, 122, 10, TabStop},
    {CheckBox, IDC_APOP, "APOP 認証をする(&A)", 9, 116, 113, 10, TabStop},
    {CheckBox, IDC_NEW_ONLY, "受信済みのﾒｰﾙは取り込まない(&N)", 9, 129, 130, 10, TabStop},
};

// Receive mode's About box.
constexpr ControlTemplate kRecvAbout[] = {
    {DefPushButton, IDOK, "OK", 118, 41, 35, 14, TabStop},
    {Icon, IDC_STATIC, "", 9, 7, 20, 21, 0, IDI_APP},
    {Label, IDC_STATIC, "ミルネロVer" MIRUNERO_VERSION_TEXT, 33, 13, 100, 8},
    {EtchedLine, IDC_STATIC, "", 0, 38, 153, 1},
};

// One entry per template: its number, caption, size, font and point size, window style, menu
// number (0 for none) and controls. Only the compose and receive windows carry a menu, the two of
// kMenus. The receive window's IDD_RECV and its menu's IDR_RECV_MENU are both 137: one numbers a
// dialog template, the other a menu. Both About boxes use the same caption.
constexpr std::array kDialogs = {
    DialogTemplate{IDD_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報", 163, 51, kFont, kFontPoints, kDialogFrame, 0, kAbout},
    DialogTemplate{IDD_SEND, "ミルネロ", 161, 179, kFont, kFontPoints,
                   kDialogFrame | Visible | MinimizeBox | SystemModal, IDR_SEND_MENU, kSend},
    DialogTemplate{IDD_RECIPIENT, "宛先", 195, 165, kFont, kFontPoints, kDialogFrame | SystemModal,
                   0, kRecipient},
    DialogTemplate{IDD_ADDRESS_BOOK, "ｱﾄﾞﾚｽ帳", 189, 143, kFont, kFontPoints, kDialogFrame, 0,
                   kAddressBook},
    DialogTemplate{IDD_ADDRESS_EDIT, "追加及び編集", 162, 85, kFont, kFontPoints, kDialogFrame, 0,
                   kAddressEdit},
    DialogTemplate{IDD_SETUP, "設定", 187, 149, kFont, kFontPoints, kDialogFrame, 0, kSetup},
    DialogTemplate{IDD_RECV, "ミルネロ　受信ﾓｰﾄﾞ", 190, 160, kFont, kFontPoints,
                   Popup | Caption | SysMenu | MinimizeBox | SystemModal, IDR_RECV_MENU, kRecv},
    DialogTemplate{IDD_RECV_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報", 153, 57, kFont, kFontPoints,
                   Popup | Caption | SysMenu, 0, kRecvAbout},
};

}  // namespace

// The span views static constexpr storage, so it stays valid for the life of the program and lists
// the templates in the order of kDialogs.
std::span<const fw::DialogTemplate> Dialogs() {
    return kDialogs;
}

}  // namespace res
