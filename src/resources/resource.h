// Numbers of the dialog templates, menus, strings, the icon, the controls and the commands.
// Window code addresses controls by these numbers; stored files and peers never see them.
// The dialog manager's own (IDOK, IDCANCEL, IDC_STATIC, SC_CLOSE) are the framework's.
#pragma once

// Dialog templates.
constexpr int IDD_ABOUT = 100;         // send mode's About box
constexpr int IDD_SEND = 102;          // compose window
constexpr int IDD_RECIPIENT = 129;     // recipient picker
constexpr int IDD_ADDRESS_BOOK = 130;  // address book window
constexpr int IDD_ADDRESS_EDIT = 131;  // entry editor
constexpr int IDD_SETUP = 134;         // settings dialog
constexpr int IDD_RECV = 137;          // receive window
constexpr int IDD_RECV_ABOUT = 138;    // receive mode's About box

// Menus.
constexpr int IDR_SEND_MENU = 136;
constexpr int IDR_RECV_MENU = 137;

// Strings.
constexpr int IDS_ABOUTBOX = 101;             // system menu item of the compose window
constexpr int IDS_SOCKETS_INIT_FAILED = 103;  // socket start-up failed

// Icon.
constexpr int IDI_APP = 128;

// System menu command of the compose window's About item (low four bits free, as the system
// uses them).
constexpr int IDM_ABOUTBOX = 16;

// Compose window (102) and its About box (100).
constexpr int IDC_BODY = 1000;
constexpr int IDC_SUBJECT = 1003;
constexpr int IDC_SEND = 1004;
constexpr int IDC_SEND_STATUS = 1005;
constexpr int IDC_PICK_RECIPIENTS = 1006;
constexpr int IDC_DESTINATION = 1028;

// Settings dialog (134).
constexpr int IDC_FROM = 1001;
constexpr int IDC_SERVER = 1012;
constexpr int IDC_SERVER_LABEL = 1021;
constexpr int IDC_SMTP_USER = 1044;
constexpr int IDC_SMTP_PASSWORD = 1045;

// Address book window (130).
constexpr int IDC_ADDRESS_LIST = 1014;
constexpr int IDC_ADD = 1015;
constexpr int IDC_EDIT = 1016;
constexpr int IDC_DELETE = 1017;
constexpr int IDC_UP = 1031;
constexpr int IDC_DOWN = 1032;

// Entry editor (131).
constexpr int IDC_EDIT_ADDRESS = 1018;
constexpr int IDC_EDIT_NAME = 1019;

// Recipient picker (129).
constexpr int IDC_SOURCE_LIST = 1007;
constexpr int IDC_TO_BUTTON = 1024;
constexpr int IDC_CC_BUTTON = 1025;
constexpr int IDC_BCC_BUTTON = 1026;
constexpr int IDC_TO_LIST = 1027;
constexpr int IDC_CC_LIST = 1028;
constexpr int IDC_BCC_LIST = 1029;
constexpr int IDC_PICKER_OK = 1022;

// Receive window (137).
constexpr int IDC_RECEIVE = 1034;
constexpr int IDC_POP3_SERVER = 1035;
constexpr int IDC_USER = 1036;
constexpr int IDC_PASSWORD = 1037;
constexpr int IDC_RECV_STATUS = 1041;
constexpr int IDC_DELETE_ON_SERVER = 1042;
constexpr int IDC_APOP = 1043;
constexpr int IDC_NEW_ONLY = 1046;

// Menu commands of the compose window (menu 136).
constexpr int ID_ADDRESS_BOOK = 32772;
constexpr int ID_HELP_ABOUT = 32773;
constexpr int ID_FILE_SEND = 32774;
constexpr int ID_SHOW_LOG = 32775;  // both menus: each window shows its own log
constexpr int ID_SETTINGS = 32776;
constexpr int ID_EXIT = 1011;

// Menu commands of the receive window (menu 137).
constexpr int ID_FILE_RECEIVE = 32777;
constexpr int ID_FILE_EXIT = 32778;
constexpr int ID_RECV_HELP_ABOUT = 32779;
constexpr int ID_CLEAR_LOG = 32780;
