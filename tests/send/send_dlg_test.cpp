// The compose window around the Send command: opening and the first-run path, the
// drop-down list, the status line, the picker, the menu commands and the ways it closes.
#include <gmock/gmock.h>

#include "fake_mail.h"
#include "platform/executable_path.h"
#include "send_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The first-run text; the box appends the folder where setup.ini belongs.
const std::string kFirstRunMessage =
    "ご利用ありがとうございます。はじめに設定を行います。\n\n"
    "以前のﾊﾞｰｼﾞｮﾝをお使いの方は「setup.ini」をﾌｫﾙﾀﾞにｺﾋﾟｰして下さい。\n";

// With settings present, no message box appears; the stored "to" value fills the destination and
// the limits match the cut tests below.
TEST_F(SendWindowTest, OpensWithTheRememberedLineTheAboutItemAndTheIcon) {
    Configure();
    Store("to", "山田 <yamada@example.jp> , cc:b@example.jp");

    RunComposeWindow([](headless::Window& w) {
        EXPECT_EQ(w.Caption(), "ミルネロ");
        EXPECT_EQ(w.Text(IDC_DESTINATION), "山田 <yamada@example.jp> , cc:b@example.jp");
        EXPECT_EQ(w.Focused(), IDC_DESTINATION);
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "送信先を設定してください");
        EXPECT_THAT(w.SystemMenuItems(), ElementsAre("", "ﾊﾞｰｼﾞｮﾝ情報(&A)..."));
        EXPECT_EQ(w.Icon(), IDI_APP);
        EXPECT_EQ(w.Limit(IDC_BODY), 5000u);
        EXPECT_EQ(w.Limit(IDC_SUBJECT), 256u);
    });
    EXPECT_THAT(headless::MessageBoxes(), IsEmpty());
}

// 300 'a' plus the domain are stored, and only the first 259 bytes come back, so both the
// remaining 'a's and the domain are lost.
TEST_F(SendWindowTest, RememberedLineComesBackCutTo259Bytes) {
    Configure();
    Store("to", std::string(300, 'a') + "@example.jp");
    RunComposeWindow(
        [](headless::Window& w) { EXPECT_EQ(w.Text(IDC_DESTINATION), std::string(259, 'a')); });
}

// Each start lacks the server, the sender or both; any of these leads to one first-run box and one
// settings dialog before the window works.
TEST_F(SendWindowTest, FirstRunShowsTheMessageThenTheSettings) {
    struct Start {
        const char* name;
        const char* server;
        const char* from;
    };
    for (const Start start :
         {Start{"no setup.ini", nullptr, nullptr}, Start{"server only", "smtp.example.jp", nullptr},
          Start{"sender only", nullptr, "me@example.jp"}}) {
        SCOPED_TRACE(start.name);
        // Files are removed each round so values stored in an earlier round do not carry over.
        RemoveFiles();
        if (start.server) Store("server", start.server);
        if (start.from) Store("from", start.from);
        // The box record grows across rounds, so only boxes added in this round are counted.
        const std::size_t boxesBefore = headless::MessageBoxes().size();
        int settingsOpened = 0;
        // The user gives up on the settings: the window opens all the same.
        headless::OnOpen(IDD_SETUP, [&](headless::Window& w) {
            ++settingsOpened;
            EXPECT_EQ(w.Focused(), IDC_SERVER);  // ready for typing, not on OK
            w.PressEscape();
        });

        RunComposeWindow([&](headless::Window& w) {
            EXPECT_EQ(settingsOpened, 1);
            EXPECT_EQ(w.Focused(), IDC_DESTINATION);
        });

        ASSERT_EQ(headless::MessageBoxes().size(), boxesBefore + 1);
        const headless::MessageBoxRecord& box = headless::MessageBoxes().back();
        // Followed by the folder setup.ini belongs in: here the test program's own.
        EXPECT_EQ(box.text, kFirstRunMessage + PathText(DirectoryOf(ExecutablePath())));
        EXPECT_EQ(box.title, "ミルネロ");
        EXPECT_EQ(box.icon, fw::MessageIcon::Warning);
    }
}

// Without Configure this is a first run. The queued answers are used in order: OK for the
// first-run message, then Yes for the next box.
TEST_F(SendWindowTest, SettingsFromTheFirstRunAreUsedAtOnce) {
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        w.Type(IDC_SERVER, "127.0.0.1:2525");
        w.Type(IDC_FROM, "me@example.jp");
        // An address book copied in meanwhile shows up in the list.
        StoreSlot(0, "友達 <friend@example.jp>");
        w.Click(IDOK);
    });
    headless::AnswerMessageBoxes({IDOK, fw::IDYES});

    RunComposeWindow([](headless::Window& w) {
        EXPECT_THAT(w.ComboItems(IDC_DESTINATION), ElementsAre("友達 <friend@example.jp>"));
        w.ChooseComboItem(IDC_DESTINATION, 0);
        w.Type(IDC_BODY, "本文");
        w.Click(IDC_SEND);
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "送信が完了しました。");
    });
    ASSERT_EQ(fake_mail::Calls().size(), 1u);
    EXPECT_EQ(fake_mail::Calls()[0].server, "127.0.0.1:2525");
    // The chosen item's text is sent as it is, name and all.
    EXPECT_EQ(fake_mail::Calls()[0].recipients, "友達 <friend@example.jp>");
}

// Only slots holding "@" are listed, so slot 1 is left out at first; slot 99 shows that high slots
// are read too.
TEST_F(SendWindowTest, DropDownListHoldsSlotsWithAnAtSignInSlotOrderAndKeepsTypedText) {
    Configure();
    StoreSlot(0, "zeta@example.jp");
    StoreSlot(1, "no address here");
    StoreSlot(3, "阿部 <abe@example.jp>");
    StoreSlot(99, "last@example.jp");
    // Configure makes the first run unneeded, so this handler runs only for the Settings menu
    // command below.
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        StoreSlot(1, "beta@example.jp");
        w.Click(IDOK);
    });

    RunComposeWindow([](headless::Window& w) {
        EXPECT_THAT(w.ComboItems(IDC_DESTINATION),
                    ElementsAre("zeta@example.jp", "阿部 <abe@example.jp>", "last@example.jp"));
        w.Type(IDC_DESTINATION, "typed@exa");
        w.ChooseMenu(ID_SETTINGS);
        // After the settings close, the list is rebuilt in slot order with the new slot 1, while
        // the typed text stays.
        EXPECT_THAT(w.ComboItems(IDC_DESTINATION),
                    ElementsAre("zeta@example.jp", "beta@example.jp", "阿部 <abe@example.jp>",
                                "last@example.jp"));
        EXPECT_EQ(w.Text(IDC_DESTINATION), "typed@exa");
    });
}

TEST_F(SendWindowTest, StatusLineCountsBodyBytesAndPromptsForEachBox) {
    Configure();
    RunComposeWindow([](headless::Window& w) {
        w.Focus(IDC_SUBJECT);
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "件名を入力してください");
        w.Focus(IDC_BODY);
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "ﾒｰﾙの本文を入力してください(0ﾊﾞｲﾄ)");
        // Double-byte characters count 2, and so does each line break (CR LF).
        w.Type(IDC_BODY, "あいう\nab");
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "ﾒｰﾙの本文を入力してください(10ﾊﾞｲﾄ)");
        w.PressEnter();
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "ﾒｰﾙの本文を入力してください(12ﾊﾞｲﾄ)");
        // Leaving the box clears the line; the counter stops where typing stops.
        w.PressTab();
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "");
        // The body already holds 12 bytes, so 6012 are offered, 5000 fit and 1012 are dropped.
        w.Type(IDC_BODY, std::string(6000, 'x'));
        EXPECT_EQ(w.Text(IDC_BODY).size(), 5000u);
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "長すぎるため末尾の1012ﾊﾞｲﾄを切り捨てました");
        w.Focus(IDC_DESTINATION);
        EXPECT_EQ(w.Text(IDC_SEND_STATUS), "送信先を設定してください");
    });
}

// Enter outside the body and Esc end the program as the close box does: at once with an
// empty body, after the question with a typed one.
TEST_F(SendWindowTest, EnterAndEscAskBeforeDroppingATypedBody) {
    // Each case gives the control that has focus, the key pressed there and the result the window
    // returns.
    Configure();
    struct Case {
        const char* name;
        int focus;
        void (*press)(headless::Window&);
        int result;
    };
    const Case cases[] = {
        {"Enter in the subject", IDC_SUBJECT, [](headless::Window& w) { w.PressEnter(); }, IDOK},
        {"Enter in the destination", IDC_DESTINATION, [](headless::Window& w) { w.PressEnter(); },
         IDOK},
        {"Esc", IDC_BODY, [](headless::Window& w) { w.PressEscape(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t boxesBefore = headless::MessageBoxes().size();
        // With an empty body the window closes on the first press and shows no box.
        EXPECT_EQ(RunComposeWindow([&](headless::Window& w) {
                      w.Focus(c.focus);
                      c.press(w);
                      EXPECT_FALSE(w.IsOpen());
                  }),
                  c.result);
        EXPECT_EQ(headless::MessageBoxes().size(), boxesBefore);

        // The first press asks and is answered No, so the window and body stay; the second press
        // asks again and Yes closes it, so there are two boxes.
        headless::AnswerMessageBoxes({fw::IDNO, fw::IDYES});
        EXPECT_EQ(RunComposeWindow([&](headless::Window& w) {
                      w.Type(IDC_BODY, "書きかけ");
                      w.Focus(c.focus);
                      c.press(w);
                      ASSERT_TRUE(w.IsOpen());
                      EXPECT_EQ(w.Text(IDC_BODY), "書きかけ");
                      c.press(w);
                      EXPECT_FALSE(w.IsOpen());
                  }),
                  c.result);
        ASSERT_EQ(headless::MessageBoxes().size(), boxesBefore + 2);
        EXPECT_EQ(headless::MessageBoxes().back().text, "ミルネロを終了します。\nよろしいですか？");
    }
}

// 8201 bytes pass the 8200 limit, so Enter shows the box and returns focus to the destination
// instead of closing.
TEST_F(SendWindowTest, EnterWithAnOverlongDestinationKeepsTheWindowOpen) {
    Configure();
    RunComposeWindow([](headless::Window& w) {
        w.Type(IDC_DESTINATION, std::string(8201, 'a'));
        w.PressEnter();
        EXPECT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Focused(), IDC_DESTINATION);
    });
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0].text,
              "半角 8200 文字（全角 4100 文字）以内で入力してください。");
}

// What does not fit is dropped with the bell, and the status line says how much.
TEST_F(SendWindowTest, ACutPasteSaysSoInTheStatusLine) {
    Configure();
    // Each box is filled to two bytes short of its limit; "あいう" offers 6 bytes, so "あ" fills the
    // box and 4 bytes are reported as dropped, with no character split.
    for (const auto& [id, limit] : {std::pair{IDC_BODY, 5000}, std::pair{IDC_SUBJECT, 256}}) {
        SCOPED_TRACE(id);
        RunComposeWindow([&](headless::Window& w) {
            w.Type(id, std::string(limit - 2, 'a'));
            EXPECT_THAT(w.Text(IDC_SEND_STATUS), ::testing::Not(::testing::HasSubstr("切り捨て")));
            w.Type(id, "あいう");  // only "あ" fits
            EXPECT_EQ(w.Text(id).size(), static_cast<std::size_t>(limit));
            EXPECT_EQ(w.Text(IDC_SEND_STATUS), "長すぎるため末尾の4ﾊﾞｲﾄを切り捨てました");
        });
    }
}

// Unlike in the other boxes, Enter here inserts CR LF and leaves the window open.
TEST_F(SendWindowTest, EnterInTheBodyBreaksTheLine) {
    Configure();
    RunComposeWindow([](headless::Window& w) {
        w.Type(IDC_BODY, "一");
        w.PressEnter();
        w.Type(IDC_BODY, "二");
        EXPECT_EQ(w.Text(IDC_BODY), "一\r\n二");
        EXPECT_TRUE(w.IsOpen());
    });
}

TEST_F(SendWindowTest, ExitAsksOnlyWhenTheBodyHoldsText) {
    Configure();
    using Close = void (*)(headless::Window&);
    const Close closes[] = {
        [](headless::Window& w) { w.PressCloseBox(); },
        [](headless::Window& w) { w.ChooseMenu(ID_EXIT); },
    };
    for (const Close close : closes) {
        const std::size_t boxesBefore = headless::MessageBoxes().size();
        RunComposeWindow([&](headless::Window& w) {
            close(w);
            EXPECT_FALSE(w.IsOpen());
        });
        EXPECT_EQ(headless::MessageBoxes().size(), boxesBefore);

        // No keeps both the subject and the body; Yes then closes the window.
        headless::AnswerMessageBoxes({fw::IDNO, fw::IDYES});
        RunComposeWindow([&](headless::Window& w) {
            w.Type(IDC_SUBJECT, "件名");
            w.Type(IDC_BODY, "本文");
            close(w);
            ASSERT_TRUE(w.IsOpen());
            EXPECT_EQ(w.Text(IDC_SUBJECT), "件名");
            EXPECT_EQ(w.Text(IDC_BODY), "本文");
            close(w);
            EXPECT_FALSE(w.IsOpen());
        });
        ASSERT_EQ(headless::MessageBoxes().size(), boxesBefore + 2);
        const headless::MessageBoxRecord& box = headless::MessageBoxes().back();
        EXPECT_EQ(box.text, "ミルネロを終了します。\nよろしいですか？");
        EXPECT_EQ(box.title, "終了確認");
        EXPECT_EQ(box.icon, fw::MessageIcon::Question);
        // Enter answers No: one key too many must not end the program with the body.
        EXPECT_EQ(box.buttons, fw::MessageButtons::YesNoDefaultNo);
    }
}

// Each route opens the about box once, and the compose window stays open afterwards.
TEST_F(SendWindowTest, SystemMenuItemAndHelpMenuOpenTheSameAboutBox) {
    Configure();
    int opened = 0;
    headless::OnOpen(IDD_ABOUT, [&](headless::Window& w) {
        ++opened;
        EXPECT_EQ(w.Caption(), "ﾊﾞｰｼﾞｮﾝ情報");
        w.PressEnter();  // its default button closes it
        EXPECT_FALSE(w.IsOpen());
    });
    RunComposeWindow([](headless::Window& w) {
        w.SystemCommand(IDM_ABOUTBOX);
        w.ChooseMenu(ID_HELP_ABOUT);
        EXPECT_TRUE(w.IsOpen());
    });
    EXPECT_EQ(opened, 2);
}

TEST_F(SendWindowTest, PickedLineReplacesTheDestinationAndAnEmptyOneLeavesIt) {
    Configure();
    Store("to", "old@example.jp");
    StoreSlot(0, "友達 <friend@example.jp>");
    StoreSlot(1, "b@example.jp");
    struct Pick {
        const char* name;
        std::function<void(headless::Window&)> script;
        const char* line;
    };
    const Pick picks[] = {
        {"To and Bcc",
         [](headless::Window& w) {
             w.SelectRow(IDC_SOURCE_LIST, 0);
             w.Click(IDC_TO_BUTTON);
             w.SelectRow(IDC_SOURCE_LIST, 0);
             w.Click(IDC_BCC_BUTTON);
             w.Click(IDC_PICKER_OK);
         },
         "友達 <friend@example.jp> , bcc:b@example.jp"},
        {"cancelled", [](headless::Window& w) { w.PressEscape(); }, "old@example.jp"},
        {"nothing chosen", [](headless::Window& w) { w.PressEnter(); }, "old@example.jp"},
    };
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.name);
        headless::OnOpen(IDD_RECIPIENT, pick.script);
        RunComposeWindow([&](headless::Window& w) {
            w.Click(IDC_PICK_RECIPIENTS);
            EXPECT_EQ(w.Text(IDC_DESTINATION), pick.line);
            // The caret goes to the end of the line instead of selecting all of it.
            EXPECT_EQ(w.Focused(), IDC_DESTINATION);
            EXPECT_THAT(w.SynthesizedKeys(IDC_DESTINATION), ElementsAre("Left down", "Left up"));
        });
    }
}

// Escape still leads to a rebuild, so a slot saved while the address book was open appears in the
// list.
TEST_F(SendWindowTest, DropDownListIsRebuiltAfterTheAddressBook) {
    Configure();
    StoreSlot(0, "a@example.jp");
    headless::OnOpen(IDD_ADDRESS_BOOK, [](headless::Window& w) {
        StoreSlot(1, "b@example.jp");  // as if saved meanwhile
        w.PressEscape();
    });
    RunComposeWindow([](headless::Window& w) {
        w.ChooseMenu(ID_ADDRESS_BOOK);
        EXPECT_THAT(w.ComboItems(IDC_DESTINATION), ElementsAre("a@example.jp", "b@example.jp"));
    });
}

}  // namespace
