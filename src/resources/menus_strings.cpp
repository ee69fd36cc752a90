// Menus 136 and 137 and the string table.
#include <array>

#include "resources/resources.h"

namespace res {
namespace {

using namespace fw;

// Empty text with command 0; it sits between items in both File menus and in the compose window's
// Tools menu.
constexpr MenuItem kSeparator{"", 0};

constexpr MenuItem kSendFile[] = {
    {"送信(&S)...", ID_FILE_SEND},
    kSeparator,
    {"終了(&X)", ID_EXIT},
};
constexpr MenuItem kSendTools[] = {
    {"設定(&E)...", ID_SETTINGS},
    {"ｱﾄﾞﾚｽ帳(&A)...", ID_ADDRESS_BOOK},
    kSeparator,
    {"ﾛｸﾞ表示(&L)...", ID_SHOW_LOG},
};
constexpr MenuItem kSendHelp[] = {
    {"ﾊﾞｰｼﾞｮﾝ情報(&V)...", ID_HELP_ABOUT},
};
// The compose window's menu bar, popups from left to right; CSendDlg's message table handles each
// of its six commands.
constexpr MenuPopup kSendMenu[] = {
    {"ﾌｧｲﾙ(&F)", kSendFile},
    {"ﾂｰﾙ(&T)", kSendTools},
    {"ﾍﾙﾌﾟ(&H)", kSendHelp},
};

constexpr MenuItem kRecvFile[] = {
    {"受信(&S)...", ID_FILE_RECEIVE},
    kSeparator,
    {"終了(&X)", ID_FILE_EXIT},
};
constexpr MenuItem kRecvTools[] = {
    {"ﾛｸﾞ表示(&L)...", ID_SHOW_LOG},
    {"ﾛｸﾞをｸﾘｱ(&C)", ID_CLEAR_LOG},
};
constexpr MenuItem kRecvHelp[] = {
    {"ﾊﾞｰｼﾞｮﾝ情報(&V)...", ID_RECV_HELP_ABOUT},
};
constexpr MenuPopup kRecvMenu[] = {
    {"ﾌｧｲﾙ(&F)", kRecvFile},
    {"ﾂｰﾙ(&T)", kRecvTools},
    {"ﾍﾙﾌﾟ(&H)", kRecvHelp},
};

// Each menu's number is the one kDialogs gives the compose window or the receive window.
constexpr std::array kMenus = {
    MenuTemplate{IDR_SEND_MENU, kSendMenu},
    MenuTemplate{IDR_RECV_MENU, kRecvMenu},
};

// CSendDlg appends IDS_ABOUTBOX to its system menu only when the loaded text is not empty.
constexpr StringResource kStrings[] = {
    {IDS_ABOUTBOX, "ﾊﾞｰｼﾞｮﾝ情報(&A)..."},
    {IDS_SOCKETS_INIT_FAILED, "ｿｹｯﾄの初期化に失敗しました。"},
};

}  // namespace

std::span<const fw::MenuTemplate> Menus() {
    return kMenus;
}

std::span<const fw::StringResource> Strings() {
    return kStrings;
}

}  // namespace res
