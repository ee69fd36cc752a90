// setup.ini beside the test program, written before a window opens and read back after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/headless/headless.h"
#include "resources/resources.h"
#include "settings/settings_file.h"
#include "test_files.h"

class SetupIni : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove(path); }
    void TearDown() override { std::filesystem::remove(path); }

    void Write(const std::string& bytes) { WriteFileBytes(path, bytes); }
    std::string Read() const { return ReadFileBytes(path); }

    // An [address] section holding "slot=text" lines as given.
    void WriteAddresses(const std::string& lines) { Write("[address]\r\n" + lines); }

    headless::Session session{res::Program()};
    const std::string path = ModuleFilePath("setup.ini");
};
