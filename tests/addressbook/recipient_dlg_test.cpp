/*
 * Exercises the recipient picker against a setup.ini whose [address] section the fixture writes
 * before each run. Entries move from the source list into To, Cc or Bcc by button or double-click.
 * OK or Enter joins the chosen entries into one line: To entries bare, then Cc with "cc:", then
 * Bcc with "bcc:", all separated by " , ". Run starts each dialog with an empty m_recipients, so a
 * cancelled run returns "". ChooseButtonsEnabled keeps the three choose buttons in step and
 * reports their shared state.
 */
#include "addressbook/recipient_dlg.h"

#include <gtest/gtest.h>

#include "setup_ini.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class RecipientPicker : public SetupIni {
protected:
    // Runs the picker as the compose window does; returns the line it handed back.
    std::string Run(std::function<void(headless::Window&)> script, int expectedResult = IDOK) {
        headless::OnOpen(IDD_RECIPIENT, std::move(script));
        CRecipientDlg dlg;
        // Starting empty means any text returned was built by this run.
        dlg.m_recipients = "";
        // EXPECT rather than ASSERT, because ASSERT_* cannot be used in a function that returns a
        // value.
        EXPECT_EQ(dlg.DoModal(), expectedResult);
        return dlg.m_recipients;
    }
};

// Fails the test if Cc or Bcc differ from To, then returns To's state, so one check covers all
// three buttons.
bool ChooseButtonsEnabled(const headless::Window& w) {
    const bool to = w.IsEnabled(IDC_TO_BUTTON);
    EXPECT_EQ(w.IsEnabled(IDC_CC_BUTTON), to);
    EXPECT_EQ(w.IsEnabled(IDC_BCC_BUTTON), to);
    return to;
}

TEST_F(RecipientPicker, ListsTheEntriesWithNamesOnlyWhereStored) {
    // Slot numbers need not be contiguous. Slot 4's text is not listed, and only the
    // "name<address>" form fills the name column.
    WriteAddresses("1=山田<taro@ex.jp>\r\n3=hanako@ex.jp\r\n4=no address\r\n");
    Run(
        [](headless::Window& w) {
            EXPECT_EQ(w.Caption(), "宛先");
            EXPECT_EQ(w.Rows(IDC_SOURCE_LIST),
                      (Rows{{"山田", "taro@ex.jp"}, {"", "hanako@ex.jp"}}));
            EXPECT_EQ(w.Columns(IDC_SOURCE_LIST), (std::vector<std::string>{"名前", "ﾒｰﾙｱﾄﾞﾚｽ"}));
            for (int id : {IDC_SOURCE_LIST, IDC_TO_LIST, IDC_CC_LIST, IDC_BCC_LIST}) {
                EXPECT_EQ(w.ListExtendedStyle(id), fw::FullRowSelect | fw::TwoClickActivate);
            }
            // Each chosen list has one column, headed TO even for Cc.
            EXPECT_EQ(w.Columns(IDC_CC_LIST), std::vector<std::string>{"TO"});
            EXPECT_FALSE(ChooseButtonsEnabled(w));
            // OK stays disabled until something has been chosen.
            EXPECT_FALSE(w.IsEnabled(IDC_PICKER_OK));
            EXPECT_EQ(w.Focused(), IDC_SOURCE_LIST);
            w.Click(IDCANCEL);
        },
        IDCANCEL);
}

TEST_F(RecipientPicker, MovedEntryLeavesTheSourceListAndNothingStaysSelected) {
    WriteAddresses("0=山田<taro@ex.jp>\r\n1=hanako@ex.jp\r\n");
    Run([](headless::Window& w) {
        // Row 1 is hanako; after the move only Taro remains and no row is selected, which disables
        // the choose buttons.
        w.SelectRow(IDC_SOURCE_LIST, 1);
        EXPECT_TRUE(ChooseButtonsEnabled(w));
        w.Click(IDC_CC_BUTTON);
        EXPECT_EQ(w.Rows(IDC_CC_LIST), Rows{{"hanako@ex.jp"}});
        EXPECT_EQ(w.Rows(IDC_SOURCE_LIST), (Rows{{"山田", "taro@ex.jp"}}));
        EXPECT_TRUE(w.SelectedRows(IDC_SOURCE_LIST).empty());
        EXPECT_FALSE(ChooseButtonsEnabled(w));
        // The pressed button is disabled: the keyboard is back in the source list.
        EXPECT_EQ(w.Focused(), IDC_SOURCE_LIST);
        EXPECT_TRUE(w.IsEnabled(IDC_PICKER_OK));
        w.Click(IDC_PICKER_OK);
    });
}

TEST_F(RecipientPicker, LineListsToThenCcThenBccWithTheirSeparators) {
    WriteAddresses(
        "0=T1<t1@ex.jp>\r\n1=t2@ex.jp\r\n2=C1<c1@ex.jp>\r\n3=B1<b1@ex.jp>\r\n"
        "4=C2<c2@ex.jp>\r\n");
    struct Case {
        // Rows shift up after each move, so {0,To},{0,To} picks T1 and then t2.
        std::vector<std::pair<int, int>> moves;  // source row, button
        std::string line;
    } cases[] = {
        {{{0, IDC_TO_BUTTON}}, "T1<t1@ex.jp>"},
        {{{0, IDC_TO_BUTTON}, {0, IDC_TO_BUTTON}}, "T1<t1@ex.jp> , t2@ex.jp"},
        {{{2, IDC_CC_BUTTON}}, "cc:C1<c1@ex.jp>"},
        {{{3, IDC_BCC_BUTTON}}, "bcc:B1<b1@ex.jp>"},
        {{{4, IDC_CC_BUTTON}, {3, IDC_BCC_BUTTON}, {2, IDC_CC_BUTTON}},
         "cc:C2<c2@ex.jp> , cc:C1<c1@ex.jp> , bcc:B1<b1@ex.jp>"},
        // Choosing order does not matter: To first, then Cc, then Bcc.
        {{{3, IDC_BCC_BUTTON}, {2, IDC_CC_BUTTON}, {1, IDC_TO_BUTTON}, {0, IDC_TO_BUTTON}},
         "t2@ex.jp , T1<t1@ex.jp> , cc:C1<c1@ex.jp> , bcc:B1<b1@ex.jp>"},
    };
    // Each case opens a new dialog, and its row numbers assume the full five-entry source list.
    for (const Case& c : cases) {
        EXPECT_EQ(Run([&](headless::Window& w) {
                      for (auto [row, button] : c.moves) {
                          w.SelectRow(IDC_SOURCE_LIST, row);
                          w.Click(button);
                      }
                      w.Click(IDC_PICKER_OK);
                  }),
                  c.line);
    }
}

TEST_F(RecipientPicker, LeadingBlanksAndCommasOfTheFirstEntryGo) {
    WriteAddresses("0=, Taro<taro@ex.jp>\r\n1=,hanako<h@ex.jp>\r\n");
    EXPECT_EQ(Run([](headless::Window& w) {
                  w.SelectRow(IDC_SOURCE_LIST, 0);
                  w.Click(IDC_BCC_BUTTON);
                  w.SelectRow(IDC_SOURCE_LIST, 0);
                  w.Click(IDC_BCC_BUTTON);
                  w.Click(IDC_PICKER_OK);
              }),
              "bcc:, Taro<taro@ex.jp> , bcc:,hanako<h@ex.jp>");
    // Stripping applies to the start of the whole line. A "bcc:" prefix keeps the commas above,
    // while a To entry puts them first, so ", " goes.
    EXPECT_EQ(Run([](headless::Window& w) {
                  w.SelectRow(IDC_SOURCE_LIST, 0);
                  w.Click(IDC_TO_BUTTON);
                  w.Click(IDC_PICKER_OK);
              }),
              "Taro<taro@ex.jp>");
}

TEST_F(RecipientPicker, AnEntryTextAlreadyChosenCannotBeChosenAgain) {
    // Slots 0 and 5 hold the same text, and the picker compares text, not slot.
    WriteAddresses("0=Taro<taro@ex.jp>\r\n5=Taro<taro@ex.jp>\r\n6=Jiro<jiro@ex.jp>\r\n");
    EXPECT_EQ(Run([](headless::Window& w) {
                  w.SelectRow(IDC_SOURCE_LIST, 0);
                  w.Click(IDC_BCC_BUTTON);
                  w.SelectRow(IDC_SOURCE_LIST, 0);  // the second Taro
                  EXPECT_FALSE(ChooseButtonsEnabled(w));
                  // Neither the disabled button nor a double-click moves the duplicate; both rows
                  // remain.
                  w.Click(IDC_TO_BUTTON);
                  w.DoubleClickRow(IDC_SOURCE_LIST, 0);
                  EXPECT_EQ(w.Rows(IDC_SOURCE_LIST).size(), 2u);
                  w.SelectRow(IDC_SOURCE_LIST, 1);
                  EXPECT_TRUE(ChooseButtonsEnabled(w));
                  w.Click(IDC_PICKER_OK);
              }),
              "bcc:Taro<taro@ex.jp>");
}

TEST_F(RecipientPicker, DoubleClickSendsToTheListUsedLast) {
    WriteAddresses("0=a@ex.jp\r\n1=b@ex.jp\r\n2=c@ex.jp\r\n3=d@ex.jp\r\n");
    EXPECT_EQ(Run([](headless::Window& w) {
                  w.DoubleClickRow(IDC_SOURCE_LIST, 0);  // before any button: To
                  w.SelectRow(IDC_SOURCE_LIST, 0);
                  w.Click(IDC_BCC_BUTTON);
                  w.DoubleClickRow(IDC_SOURCE_LIST, 0);
                  w.DoubleClickRow(IDC_SOURCE_LIST, -1);  // empty space: nothing
                  // a went to To by double-click and b to Bcc by button; the next row 0, c,
                  // followed b to Bcc by double-click.
                  EXPECT_EQ(w.Rows(IDC_BCC_LIST), (Rows{{"b@ex.jp"}, {"c@ex.jp"}}));
                  w.Click(IDC_PICKER_OK);
              }),
              "a@ex.jp , bcc:b@ex.jp , bcc:c@ex.jp");
}

TEST_F(RecipientPicker, EnterBuildsTheLineWhereverTheFocusIs) {
    WriteAddresses("0=Taro<taro@ex.jp>\r\n");
    // Nothing chosen: OK is disabled, yet Enter closes with an empty line.
    EXPECT_EQ(Run([](headless::Window& w) {
                  EXPECT_FALSE(w.IsEnabled(IDC_PICKER_OK));
                  w.PressEnter();
              }),
              "");
    // With focus on Cancel, Enter still closes as OK and returns the line.
    for (int focus : {IDC_SOURCE_LIST, int{IDCANCEL}}) {
        EXPECT_EQ(Run([&](headless::Window& w) {
                      w.SelectRow(IDC_SOURCE_LIST, 0);
                      w.Click(IDC_CC_BUTTON);
                      w.Focus(focus);
                      w.PressEnter();
                  }),
                  "cc:Taro<taro@ex.jp>")
            << focus;
    }
}

TEST_F(RecipientPicker, CancelReturnsNoLine) {
    WriteAddresses("0=Taro<taro@ex.jp>\r\n");
    const std::string before = Read();
    // Both ways out give IDCANCEL and an empty line, even after a double-click moved an entry.
    for (auto close : {&headless::Window::PressEscape, &headless::Window::PressCloseBox}) {
        EXPECT_EQ(Run(
                      [&](headless::Window& w) {
                          w.DoubleClickRow(IDC_SOURCE_LIST, 0);
                          (w.*close)();
                      },
                      IDCANCEL),
                  "");
    }
    // Neither cancelled run changed setup.ini.
    EXPECT_EQ(Read(), before);
}

}  // namespace
