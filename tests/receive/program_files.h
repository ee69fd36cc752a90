// The files that receive mode keeps beside the program (here the test executable): setup.ini,
// popmail.log and saved mail files. Each test starts and ends without them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "test_files.h"

class ProgramFiles {
public:
    ProgramFiles() { Clean(); }
    ~ProgramFiles() { Clean(); }
    ProgramFiles(const ProgramFiles&) = delete;
    ProgramFiles& operator=(const ProgramFiles&) = delete;

    static std::string Directory() {
        char directory[kPathCapacity];
        ModuleDirectory(directory);
        return directory;
    }
    static std::string SetupIni() { return ModuleFilePath("setup.ini"); }
    static std::string Log() { return ModuleFilePath("popmail.log"); }
    // The saved mail files lying beside the program, sorted.
    static std::vector<std::string> SavedMailFiles() {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(Directory())) {
            if (entry.path().extension() == ".eml") files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

private:
    static void Clean() {
        std::filesystem::remove_all(SetupIni());
        std::filesystem::remove_all(Log());
        std::filesystem::remove_all(ModuleFilePath("popmail.uidl"));
        std::filesystem::remove_all(ModuleFilePath("popmail.lock"));
        for (const std::string& file : SavedMailFiles()) std::filesystem::remove(file);
    }
};
