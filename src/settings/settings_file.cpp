/*
 * Chooses the program's folder once and builds every settings and log path from it, refusing paths
 * that would not fit kPathCapacity rather than cutting them. Reads and writes go through
 * SettingsPath, which uses a full path as given and places any other name in that folder. Reads
 * cut values to the caller's capacity on Shift-JIS character boundaries.
 */
#include "settings/settings_file.h"

#include <cstring>

#include "platform/delete_file.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/user_folder.h"
#include "settings/setup_keys.h"
#include "text/sjis.h"

namespace {

// Full path for a file argument, or the empty text when there is none that fits.
std::string SettingsPath(const char* file) {
    // A full path is used unchanged, even one longer than kPathCapacity. An empty name gives the
    // empty text, so reads fall back to def and writes fail.
    if (IsFullPath(file)) return file;
    if (file[0] == '\0') return {};
    return ModuleFilePath(file);
}

}  // namespace

const ProgramFolder& ChooseProgramFolder() {
    // The lambda runs only at the first call, so the folder chosen stays the same for the whole
    // run even if writability changes later.
    static const ProgramFolder folder = [] {
        ProgramFolder chosen{DirectoryOf(ExecutablePath()), FolderState::Ready};
        if (!FolderWritable(chosen.path)) {
            // When the user's folder cannot be made, the path is still kept but marked NotCreated.
            chosen.path = UserFolder("mirunero");
            if (!MakePrivateFolder(chosen.path)) chosen.state = FolderState::NotCreated;
        }
        // The longest name the program keeps there.
        constexpr std::string_view longest = "sendmail.log";
        // The path is measured with the longest name, so shorter names fit as well. TooLong
        // replaces a NotCreated state.
        if (PathInDirectory(chosen.path, longest).size() >= kPathCapacity)
            chosen.state = FolderState::TooLong;
        return chosen;
    }();
    return folder;
}

void ModuleDirectory(char* out) {
    const std::string& directory = ChooseProgramFolder().path;
    // A directory of kPathCapacity bytes or more is copied as zero bytes, giving the empty text
    // instead of a cut path.
    const std::size_t length = directory.size() < kPathCapacity ? directory.size() : 0;
    std::memcpy(out, directory.data(), length);
    out[length] = '\0';
}

std::string ModuleFilePath(const std::string& name) {
    // From the whole directory, not a cut one, so a too-long directory can never turn into
    // a path of some other file.
    std::string path = PathInDirectory(ChooseProgramFolder().path, name);
    // For example, a 250-byte folder plus the separator and the 12-byte "sendmail.log" gives 263
    // bytes, which is not below 260, so the empty path is returned.
    if (path.size() >= kPathCapacity) return {};
    return path;
}

std::string SettingsFilePath() {
    return ModuleFilePath("setup.ini");
}

void RemoveStaleSettingsTemporaries() {
    // Each file FilesIn lists for the ".setup.ini." pattern is deleted, and DeleteFile's result is
    // not checked.
    for (const std::string& path : FilesIn(ChooseProgramFolder().path, ".setup.ini.", ""))
        DeleteFile(path);
}

void KeepPasswordPrivate(const std::string& path) {
    // The loop stops at the first password key with a non-empty value. A file whose passwords are
    // absent or empty keeps its permissions.
    for (const SetupKey& key : {setup_key::kPassword, setup_key::kSmtpPassword}) {
        const std::optional<std::string> value = ReadProfileValue(path, key.section, key.name);
        if (value && !value->empty()) {
            MakeFilePrivate(path);
            return;
        }
    }
}

void ReadSetting(const char* file, const char* section, const char* key, const char* def, char* out,
                 std::size_t capacity) {
    // With zero capacity, out is left untouched, as there is no room even for the terminator.
    if (capacity == 0) return;
    const std::string path = SettingsPath(file);
    std::optional<std::string> value;
    if (!path.empty()) value = ReadProfileValue(path, section, key);
    // A stored empty value wins over def; only an absent key or an unusable path falls back to
    // def.
    const std::string whole = value ? *value : std::string(def);
    // For example, capacity 8 and a stored "abcdefghij" give "abcdefg" followed by the terminator.
    const std::string_view text = sjis::CutToBytes(whole, capacity - 1);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
}

std::vector<std::string> ReadSettings(const char* file, const char* section,
                                      const std::vector<std::string>& keys, std::size_t capacity) {
    std::vector<std::string> values(keys.size());
    const std::string path = SettingsPath(file);
    // Zero capacity or no usable path gives one empty text per key, still matching the count of
    // keys.
    if (capacity == 0 || path.empty()) return values;
    const std::vector<std::optional<std::string>> stored = ReadProfileValues(path, section, keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!stored[i]) continue;
        const std::string_view text = sjis::CutToBytes(*stored[i], capacity - 1);
        // The value is cut at an embedded zero byte, so it matches what ReadSetting's
        // zero-terminated buffer would hold.
        values[i] = text.substr(0, text.find('\0'));
    }
    return values;
}

bool WriteSetting(const char* file, const char* section, const char* key, const char* value) {
    const std::string path = SettingsPath(file);
    // An unusable path fails without touching any file.
    return !path.empty() && WriteProfileValue(path, section, key, value);
}

bool WriteSettings(const char* file, const char* section, const std::vector<ProfileEntry>& values) {
    const std::string path = SettingsPath(file);
    return !path.empty() && WriteProfileValues(path, section, values);
}

std::string IntToText(int n) {
    return std::to_string(n);
}
