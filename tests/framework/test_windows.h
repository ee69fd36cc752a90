// Small windows of the framework tests' own: templates, a menu and an icon, shaped like the
// kinds of windows a program builds (a form with OK and Cancel, a main window with a menu, a
// multi-line box and a combo box, lists with single and multiple selection).
#pragma once

#include "framework/resources.h"

namespace testwin {

// A form: OK (default, first tab stop), Cancel, two labelled boxes.
constexpr int kBoxesWindow = 1;
constexpr int kServerBox = 10;
constexpr int kFromBox = 11;

// A button and a label sharing a mnemonic, and a check box; no Cancel button.
constexpr int kReceiveWindow = 2;
constexpr int kReceiveButton = 20;
constexpr int kPasswordBox = 21;
constexpr int kApopCheck = 22;

// A main window: no default button, a combo box, a multi-line box that wants Enter, a
// status label, a menu and a system menu.
constexpr int kMainWindow = 3;
constexpr int kDestinationCombo = 30;
constexpr int kSubjectBox = 31;
constexpr int kBodyBox = 32;
constexpr int kStatusLabel = 33;
constexpr int kSendButton = 34;
constexpr int kPickButton = 35;
constexpr int kMenu = 300;
constexpr int kMenuSend = 301;
constexpr int kMenuSettings = 302;
constexpr int kMenuExit = 303;
constexpr int kAboutCommand = 16;  // appended to the system menu
constexpr int kTestIcon = 400;

// A single-selection list with a default button that is not IDOK, and Cancel.
constexpr int kPickerWindow = 4;
constexpr int kSourceList = 40;
constexpr int kPickerOk = 41;

// A multi-selection list with a Delete button.
constexpr int kListWindow = 5;
constexpr int kAddressList = 50;
constexpr int kDeleteButton = 51;

const fw::ResourceTable& Resources();

}  // namespace testwin
