/*
 * Drives the address book dialog without a screen. Each test seeds setup.ini through the SetupIni
 * fixture and registers a script for when the dialog opens. It then checks the list rows, button
 * states, message boxes and the file written afterwards. Scripts for the nested editor dialog are
 * registered with headless::OnOpen before the click that opens it. The cases cover the
 * hundred-entry limit, adding at the top, editing and moving the first selected row, deleting
 * several rows after one confirmation, and Cancel leaving the file unchanged.
 */
#include "addressbook/address_book_dlg.h"

#include <gtest/gtest.h>

#include "setup_ini.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// "0=a0<a0@ex.jp>" ... for slots 0 to count - 1.
std::string NumberedSlots(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        lines += n + "=a" + n + "<a" + n + "@ex.jp>\r\n";
    }
    return lines;
}

// What the editor does each time it opens: check its caption, then type and confirm, or
// cancel.
void EditorAnswers(std::string caption, std::string name, std::string address) {
    headless::OnOpen(IDD_ADDRESS_EDIT, [=](headless::Window& w) {
        EXPECT_EQ(w.Caption(), caption);
        // An empty address is the signal to cancel, so this helper cannot type an empty address
        // into the editor.
        if (address.empty()) {
            w.Click(IDCANCEL);
            return;
        }
        // The fields are cleared before typing because the editor opens prefilled when editing, as
        // the edit test shows.
        w.ClearText(IDC_EDIT_NAME);
        w.Type(IDC_EDIT_NAME, name);
        w.ClearText(IDC_EDIT_ADDRESS);
        w.Type(IDC_EDIT_ADDRESS, address);
        w.Click(IDOK);
    });
}

class AddressBookWindow : public SetupIni {
protected:
    // The script is registered before DoModal because DoModal blocks until the dialog closes; the
    // returned value is the button that closed it, such as IDOK.
    int Run(std::function<void(headless::Window&)> script) {
        headless::OnOpen(IDD_ADDRESS_BOOK, std::move(script));
        CAddressBookDlg dlg;
        return dlg.DoModal();
    }
};

// Field order matches ButtonStates, and operator<< lets gtest print both sides when a comparison
// fails.
struct Buttons {
    bool add, edit, del, up, down;
    bool operator==(const Buttons&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Buttons& b) {
    return out << "add " << b.add << " edit " << b.edit << " delete " << b.del << " up " << b.up
               << " down " << b.down;
}
Buttons ButtonStates(const headless::Window& w) {
    return {w.IsEnabled(IDC_ADD), w.IsEnabled(IDC_EDIT), w.IsEnabled(IDC_DELETE),
            w.IsEnabled(IDC_UP), w.IsEnabled(IDC_DOWN)};
}

TEST_F(AddressBookWindow, ListsTheEntriesWithTheLocalPartAsMissingName) {
    // Slot 5 has no "@" and is dropped, slot 4 is a bare address and gets its local part "hanako"
    // as name, and rows follow slot order.
    WriteAddresses("0=山田<taro@ex.jp>\r\n4=hanako@ex.jp\r\n5=no address\r\n");
    Run([](headless::Window& w) {
        EXPECT_EQ(w.Caption(), "ｱﾄﾞﾚｽ帳");
        EXPECT_EQ(w.Columns(IDC_ADDRESS_LIST), (std::vector<std::string>{"名前", "ﾒｰﾙｱﾄﾞﾚｽ"}));
        EXPECT_EQ(w.ListExtendedStyle(IDC_ADDRESS_LIST), fw::FullRowSelect | fw::TwoClickActivate);
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST),
                  (Rows{{"山田", "taro@ex.jp"}, {"hanako", "hanako@ex.jp"}}));
        EXPECT_EQ(ButtonStates(w), (Buttons{true, false, false, false, false}));
        EXPECT_EQ(w.Focused(), IDC_ADDRESS_LIST);
        w.Click(IDCANCEL);
    });
}

TEST_F(AddressBookWindow, AddIsDisabledAtAHundredEntriesAndEnabledBelow) {
    WriteAddresses(NumberedSlots(100));
    Run([](headless::Window& w) {
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST).size(), 100u);
        // With a full book and no selection, even Add is disabled.
        EXPECT_EQ(ButtonStates(w), (Buttons{false, false, false, false, false}));

        // Queues the answer for the confirmation box that the next Delete raises.
        headless::AnswerMessageBoxes({fw::IDYES});
        w.SelectRow(IDC_ADDRESS_LIST, 50);
        w.Click(IDC_DELETE);
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST).size(), 99u);
        EXPECT_EQ(ButtonStates(w), (Buttons{true, false, false, false, false}));

        EditorAnswers("追加", "new", "new@ex.jp");
        w.Click(IDC_ADD);
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST).size(), 100u);
        EXPECT_FALSE(w.IsEnabled(IDC_ADD));

        // A double-click on empty space adds as Add does, and so not beyond the hundredth row.
        headless::NeverOpens(IDD_ADDRESS_EDIT);
        // Row -1 is a double-click below the last row; NeverOpens makes the editor opening here a
        // failure.
        w.DoubleClickRow(IDC_ADDRESS_LIST, -1);
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST).size(), 100u);
        w.Click(IDOK);
    });
    // After OK the new entry sits in slot 0 and the deleted a50 entry is gone from the file.
    EXPECT_NE(Read().find("0=new<new@ex.jp>\r\n"), std::string::npos);
    EXPECT_EQ(Read().find("a50@"), std::string::npos);
}

TEST_F(AddressBookWindow, NewEntryGoesToTheTopAndIntoSlotZeroOnOk) {
    WriteAddresses("0=Taro<taro@ex.jp>\r\n1=Hanako<hanako@ex.jp>\r\n");
    EXPECT_EQ(Run([](headless::Window& w) {
                  EditorAnswers("追加", "Jiro", "JIRO@EX.JP");
                  w.Click(IDC_ADD);
                  EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST)[0],
                            (std::vector<std::string>{"Jiro", "jiro@ex.jp"}));
                  EXPECT_TRUE(w.SelectedRows(IDC_ADDRESS_LIST).empty());
                  // A cancelled Add changes nothing.
                  EditorAnswers("追加", "", "");
                  w.Click(IDC_ADD);
                  EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST).size(), 3u);
                  w.Click(IDOK);
              }),
              IDOK);
    // Slots are renumbered from 0 in list order, so the new entry takes 0 and the old ones shift
    // down.
    EXPECT_EQ(Read(),
              "[address]\r\n0=Jiro<jiro@ex.jp>\r\n1=Taro<taro@ex.jp>\r\n"
              "2=Hanako<hanako@ex.jp>\r\n");
}

TEST_F(AddressBookWindow, DoubleClickOnEmptySpaceAddsAtTheTop) {
    WriteAddresses("0=Taro<taro@ex.jp>\r\n");
    Run([](headless::Window& w) {
        w.SelectRow(IDC_ADDRESS_LIST, 0);
        EditorAnswers("追加", "", "jiro@ex.jp");
        w.DoubleClickRow(IDC_ADDRESS_LIST, -1);
        // A nameless entry keeps an empty name in the list and is saved as the bare address.
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST), (Rows{{"", "jiro@ex.jp"}, {"Taro", "taro@ex.jp"}}));
        w.Click(IDOK);
    });
    EXPECT_EQ(Read(), "[address]\r\n0=jiro@ex.jp\r\n1=Taro<taro@ex.jp>\r\n");
}

TEST_F(AddressBookWindow, EditChangesTheFirstSelectedRowOnlyAndCancelKeepsIt) {
    WriteAddresses("0=Taro<taro@ex.jp>\r\n1=Hanako<hanako@ex.jp>\r\n2=Jiro<jiro@ex.jp>\r\n");
    Run([](headless::Window& w) {
        w.SelectRows(IDC_ADDRESS_LIST, {1, 2});
        // Down is enabled although row 2 is last, because Up and Down act on the first selected
        // row, 1.
        EXPECT_EQ(ButtonStates(w), (Buttons{true, true, true, true, true}));
        headless::OnOpen(IDD_ADDRESS_EDIT, [](headless::Window& e) {
            EXPECT_EQ(e.Caption(), "編集");
            EXPECT_EQ(e.Text(IDC_EDIT_NAME), "Hanako");
            EXPECT_EQ(e.Text(IDC_EDIT_ADDRESS), "hanako@ex.jp");
            e.Click(IDCANCEL);
        });
        w.Click(IDC_EDIT);
        EditorAnswers("編集", "花子", "Hanako@EX.jp");
        // A double-click on a row opens the editor on that row as Edit does.
        w.DoubleClickRow(IDC_ADDRESS_LIST, 1);
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST),
                  (Rows{{"Taro", "taro@ex.jp"}, {"花子", "hanako@ex.jp"}, {"Jiro", "jiro@ex.jp"}}));
        w.Click(IDCANCEL);
    });
}

TEST_F(AddressBookWindow, DeleteRemovesEverySelectedRowAfterOneYes) {
    WriteAddresses(NumberedSlots(5));
    Run([](headless::Window& w) {
        w.SelectRows(IDC_ADDRESS_LIST, {0, 2, 3});
        // Answering No leaves all five rows in place.
        headless::AnswerMessageBoxes({fw::IDNO});
        w.Click(IDC_DELETE);
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST).size(), 5u);

        headless::AnswerMessageBoxes({fw::IDYES});
        w.Click(IDC_DELETE);
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST), (Rows{{"a1", "a1@ex.jp"}, {"a4", "a4@ex.jp"}}));
        EXPECT_EQ(ButtonStates(w), (Buttons{true, false, false, false, false}));
        w.Click(IDOK);
    });
    // One box per Delete click is recorded; index 1 is the box answered Yes.
    ASSERT_EQ(headless::MessageBoxes().size(), 2u);
    const headless::MessageBoxRecord& box = headless::MessageBoxes()[1];
    EXPECT_EQ(box.text, "選択された登録データを削除します。よろしいですか？");
    EXPECT_EQ(box.title, "データの削除");
    EXPECT_EQ(box.icon, fw::MessageIcon::Question);
    EXPECT_EQ(box.buttons, fw::MessageButtons::YesNo);
    // Slots 2 to 4 held text before, so they are emptied rather than removed.
    EXPECT_EQ(Read(), "[address]\r\n0=a1<a1@ex.jp>\r\n1=a4<a4@ex.jp>\r\n2=\r\n3=\r\n4=\r\n");
}

TEST_F(AddressBookWindow, UpAndDownMoveTheSelectedEntryWholeAndStopAtTheEnds) {
    // A 100-character name checks that a move carries the whole text across.
    const std::string longName(100, 'N');
    WriteAddresses("0=" + longName + "<long@ex.jp>\r\n1=Taro<taro@ex.jp>\r\n" +
                   "2=Jiro<jiro@ex.jp>\r\n");
    Run([&](headless::Window& w) {
        const std::vector<std::string> longRow{longName, "long@ex.jp"};
        w.SelectRow(IDC_ADDRESS_LIST, 0);
        EXPECT_EQ(ButtonStates(w), (Buttons{true, true, true, false, true}));
        w.Click(IDC_UP);  // disabled at the top: nothing happens
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST)[0], longRow);

        w.Click(IDC_DOWN);
        w.Click(IDC_DOWN);
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST),
                  (Rows{{"Taro", "taro@ex.jp"}, {"Jiro", "jiro@ex.jp"}, longRow}));
        EXPECT_EQ(w.SelectedRows(IDC_ADDRESS_LIST), std::vector<int>{2});
        // The list is scrolled so that the moved row is visible at its new index.
        EXPECT_EQ(w.LastEnsuredVisible(IDC_ADDRESS_LIST), 2);
        EXPECT_EQ(ButtonStates(w), (Buttons{true, true, true, true, false}));
        // Down on the last row changes nothing.
        w.Click(IDC_DOWN);
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST)[2], longRow);

        w.Click(IDC_UP);
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST)[1], longRow);
        EXPECT_EQ(w.SelectedRows(IDC_ADDRESS_LIST), std::vector<int>{1});
        EXPECT_EQ(w.LastEnsuredVisible(IDC_ADDRESS_LIST), 1);
        w.Click(IDOK);
    });
    EXPECT_EQ(Read(), "[address]\r\n0=Taro<taro@ex.jp>\r\n1=" + longName +
                          "<long@ex.jp>\r\n2=Jiro<jiro@ex.jp>\r\n");
}

TEST_F(AddressBookWindow, UpAndDownActOnTheFirstSelectedRow) {
    WriteAddresses(NumberedSlots(4));
    Run([](headless::Window& w) {
        // Up moves row 1 to row 0; the selection follows it to 0 while row 3 stays selected.
        w.SelectRows(IDC_ADDRESS_LIST, {1, 3});
        w.Click(IDC_UP);
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST)[0][0], "a1");
        EXPECT_EQ(w.SelectedRows(IDC_ADDRESS_LIST), (std::vector<int>{0, 3}));
        // Down now moves the first selected row, 0, back to index 1.
        w.Click(IDC_DOWN);
        EXPECT_EQ(w.Rows(IDC_ADDRESS_LIST)[1][0], "a1");
        w.Click(IDCANCEL);
    });
}

// A bare address gains its local part as name; a text opening with "<" has no name and goes
// back as the bare address.
TEST_F(AddressBookWindow, OkWithoutChangesRewritesTheSection) {
    // Slot 5 has no "@" and so never becomes an entry.
    Write(
        "[setup]\r\nserver=smtp\r\n[address]\r\n2=taro@ex.jp\r\n5=no address\r\n"
        "9=<hanako@ex.jp>\r\n");
    Run([](headless::Window& w) { w.Click(IDOK); });
    // Slots 2, 5 and 9 are emptied, and the entries are appended after them as slots 0 and 1.
    EXPECT_EQ(Read(),
              "[setup]\r\nserver=smtp\r\n[address]\r\n2=\r\n5=\r\n9=\r\n"
              "0=taro<taro@ex.jp>\r\n1=hanako@ex.jp\r\n");
}

TEST_F(AddressBookWindow, CancelLeavesTheFileByteForByte) {
    const std::string before =
        "; kept\n[setup]\nserver=smtp\n[address]\n3=taro@ex.jp\n7=Hanako<h@ex.jp>\n";
    Write(before);
    // Each pass adds and deletes, then closes through Escape or the close box through a
    // member-function pointer, without pressing OK.
    for (auto close : {&headless::Window::PressEscape, &headless::Window::PressCloseBox}) {
        Run([&](headless::Window& w) {
            EditorAnswers("追加", "Jiro", "jiro@ex.jp");
            w.Click(IDC_ADD);
            w.SelectRow(IDC_ADDRESS_LIST, 1);
            headless::AnswerMessageBoxes({fw::IDYES});
            w.Click(IDC_DELETE);
            (w.*close)();
        });
    }
    Run([](headless::Window& w) { w.Click(IDCANCEL); });
    // Even the comment line and the LF-only line endings survive, because nothing is written on
    // cancel.
    EXPECT_EQ(Read(), before);
}

}  // namespace
