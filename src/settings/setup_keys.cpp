/*
 * Reads and writes setup.ini keys through their SetupKey descriptions, always in the settings file
 * of the program's folder.
 */
#include "settings/setup_keys.h"

#include <cstring>

std::string ReadSetupKey(const SetupKey& key) {
    return ReadSetupKey(key, key.capacity);
}

std::string ReadSetupKey(const SetupKey& key, std::size_t capacity) {
    // ReadSetting fills the buffer, and the buffer is then shrunk to its terminated length.
    // Capacity zero gives the empty text.
    std::string value(capacity, '\0');
    ReadSetting(SettingsFilePath().c_str(), key.section, key.name, key.fallback, value.data(),
                capacity);
    value.resize(std::strlen(value.c_str()));
    return value;
}

bool IsSetupKeyStored(const SetupKey& key) {
    return ReadProfileValue(SettingsFilePath(), key.section, key.name).has_value();
}

bool WriteSetupKey(const SetupKey& key, const std::string& value) {
    return WriteSetting(SettingsFilePath().c_str(), key.section, key.name, value.c_str());
}

bool WriteSetupKeys(const std::vector<SetupValue>& values) {
    // An empty batch counts as success without saving the file.
    if (values.empty()) return true;
    const char* section = values.front().key.section;
    std::vector<ProfileEntry> entries;
    for (const SetupValue& each : values) {
        // A key from another section fails the whole batch before anything is written.
        if (std::string_view(each.key.section) != section) return false;
        entries.push_back({each.key.name, each.value});
    }
    return WriteSettings(SettingsFilePath().c_str(), section, entries);
}
