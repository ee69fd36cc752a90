// The in-memory backend through which tests drive windows, without a display.
//
// A test opens a window with DoModal and scripts, per template, what the user does while it
// is open. The script runs inside the modal run; nested windows run their own scripts:
//
//   TEST(Setup, OkStoresBothValues) {
//       headless::Session session{res::Program()};
//       headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
//           w.Type(IDC_SERVER, "smtp.example.jp");
//           w.Click(IDOK);                      // ends the modal run
//       });
//       headless::AnswerMessageBoxes({fw::IDYES});  // for a Yes/No box, in order
//       CSetupDlg dlg;
//       EXPECT_EQ(dlg.DoModal(), IDOK);
//       EXPECT_EQ(headless::MessageBoxes().size(), 1u);
//   }
//
// Actions behave as a user's would: Type and Click move the focus to the control first
// (running the focus notifications), a click on a disabled control does nothing, typing
// stops at the control's limit. Using a control the template lacks, typing into a disabled
// box, a window left open when its script ends, a Yes/No box without a queued answer,
// answers left over at the end of the session, or a script that never ran (replaced or still
// waiting when the session ends) fail the test.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "framework/backend.h"
#include "framework/resources.h"

namespace headless {

class Peer;

struct MessageBoxRecord {
    std::string text;
    std::string title;
    fw::MessageIcon icon;
    fw::MessageButtons buttons;
    int answer;
    int owner;  // template of the window it belongs to, 0 for none
};

// One open window, as a test sees and drives it.
class Window {
public:
    explicit Window(Peer& peer) : m_peer(&peer) {}

    int TemplateId() const;
    // False once the window ended its modal run; actions on it then fail the test.
    bool IsOpen() const;
    std::string Caption() const;

    // What the window shows.
    std::string Text(int id) const;  // multi-line boxes: line breaks as CR LF
    bool IsEnabled(int id) const;
    bool IsChecked(int id) const;
    int Focused() const;                                       // 0 when no control has the focus
    std::size_t Limit(int id) const;                           // 0: no limit of our own
    std::vector<std::vector<std::string>> Rows(int id) const;  // cells of every list row
    std::vector<int> SelectedRows(int id) const;
    std::vector<std::string> Columns(int id) const;  // column titles of a list view
    unsigned ListExtendedStyle(int id) const;
    std::vector<std::string> ComboItems(int id) const;
    // Items appended to the system menu, "" for a separator.
    std::vector<std::string> SystemMenuItems() const;
    int Icon() const;  // 0 until the window sets one
    // Keys synthesised into this control, in order: "Left down", "Left up".
    std::vector<std::string> SynthesizedKeys(int id) const;
    // The control's texts that the program drew while a handler ran (UpdateWindow), each
    // change once, in order.
    std::vector<std::string> PaintedTexts(int id) const;
    // Last row the program scrolled into view, or -1.
    int LastEnsuredVisible(int id) const;

    // What the user does.
    void Focus(int id);                        // a click into the control
    void Type(int id, std::string_view text);  // appended at the end, up to the limit
    void ClearText(int id);                    // select everything and delete it
    void Click(int id);                        // push button or check box
    void PressEnter();
    void PressEscape();
    void PressTab(bool shift = false);
    void PressMnemonic(char c);       // Alt + c
    void SelectRow(int id, int row);  // a plain click on a row; -1 clicks empty space
    void SelectRows(int id, std::initializer_list<int> rows);  // Ctrl+clicks after a click
    void DoubleClickRow(int id, int row);                      // -1: empty space
    void ChooseComboItem(int id, int index);                   // from the drop-down list
    void ChooseMenu(int command);
    void SystemCommand(int command);
    void PressCloseBox();
    // Another window takes the keyboard focus and gives it back: the focused control hears
    // that it has the focus again. (A message box here is answered without taking it.)
    void SwitchAwayAndBack();

private:
    Peer* m_peer;
};

// What the user does whenever the window of this template opens (replaces an earlier one).
void OnOpen(int templateId, std::function<void(Window&)> script);
// The window of this template must not open from now on (replaces an earlier script).
void NeverOpens(int templateId);
// What the user does while a run of this template's window is busy (Dialog::RunBusy), once
// per run, on the window's thread while the run works on its own.
void WhileBusy(int templateId, std::function<void(Window&)> script);
// Answers for the next message boxes, in order. An OK box without a queued answer is
// answered IDOK.
void AnswerMessageBoxes(std::initializer_list<int> answers);
// Every message box shown in this session, in order.
const std::vector<MessageBoxRecord>& MessageBoxes();

// Installs the headless backend and the resources windows are built from for one test, and
// clears scripts, answers and records.
class Session {
public:
    explicit Session(const fw::ResourceTable& resources);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

}  // namespace headless
