// What the compose window tests share: setup.ini and sendmail.log beside the test program
// and a headless session, all fresh for every test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "framework/headless/headless.h"
#include "resources/resources.h"
#include "send/send_dlg.h"
#include "settings/settings_file.h"
#include "test_files.h"

class SendWindowTest : public ::testing::Test {
protected:
    void SetUp() override { RemoveFiles(); }
    void TearDown() override { RemoveFiles(); }

    static void RemoveFiles() {
        std::filesystem::remove_all(ModuleFilePath("setup.ini"));
        std::filesystem::remove_all(ModuleFilePath("sendmail.log"));
    }

    static void Store(const char* key, const std::string& value) {
        WriteSetting("setup.ini", "setup", key, value.c_str());
    }
    static void StoreSlot(int slot, const std::string& text) {
        WriteSetting("setup.ini", "address", IntToText(slot).c_str(), text.c_str());
    }
    // Server and sender as a user who has been through the settings has them.
    static void Configure() {
        Store("server", "smtp.example.jp");
        Store("from", "me@example.jp");
    }
    static std::string SetupFile() { return ReadFileBytes(ModuleFilePath("setup.ini")); }
    static std::string SendLog() { return ReadFileBytes(ModuleFilePath("sendmail.log")); }

    // Opens the compose window, runs script in it and closes it with Esc if still open
    // (the body emptied first, so that nothing asks); returns the window's result.
    static int RunComposeWindow(const std::function<void(headless::Window&)>& script) {
        headless::OnOpen(IDD_SEND, [&](headless::Window& w) {
            script(w);
            if (!w.IsOpen()) return;
            if (w.IsEnabled(IDC_BODY)) w.ClearText(IDC_BODY);
            w.PressEscape();
        });
        CSendDlg window;
        return window.DoModal();
    }

    headless::Session session{res::Program()};
};
