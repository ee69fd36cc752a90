// Every key of setup.ini: its section, its name, the buffer it is read into and what an absent
// key reads as. Users bring the file from earlier versions, so a name here never changes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_file.h"

struct SetupKey {
    const char* section;
    const char* name;
    // Bytes the value is read into, terminating zero included: a longer value arrives cut to
    // capacity - 1 bytes, never inside a double-byte character.
    std::size_t capacity;
    const char* fallback;  // what an absent file, section or key reads as
};

namespace setup_key {

inline constexpr const char* kSettingsSection = "setup";

// Sending: the settings dialog stores them; each send reads them into its job.
inline constexpr SetupKey kServer{kSettingsSection, "server", 520, ""};
// The sender; each confirmed send stores it back with To.
inline constexpr SetupKey kFrom{kSettingsSection, "from", 520, ""};
// Empty: the server takes mail without login.
inline constexpr SetupKey kSmtpUser{kSettingsSection, "smtpuser", 520, ""};
inline constexpr SetupKey kSmtpPassword{kSettingsSection, "smtppass", 520, ""};
// The destination line of the last confirmed send, as typed; the compose window opens with it.
inline constexpr SetupKey kTo{kSettingsSection, "to", kPathCapacity, ""};

// Receiving: the receive window shows them; each run stores what it was started with.
inline constexpr SetupKey kPop3{kSettingsSection, "pop3", kPathCapacity, ""};
inline constexpr SetupKey kUser{kSettingsSection, "user", kPathCapacity, ""};
inline constexpr SetupKey kPassword{kSettingsSection, "pass", kPathCapacity, ""};
// Check boxes: "1" is checked, anything else is not.
inline constexpr SetupKey kDeleteOnServer{kSettingsSection, "delmail", 8, "0"};
inline constexpr SetupKey kApop{kSettingsSection, "apop", 8, "0"};
inline constexpr SetupKey kNewOnly{kSettingsSection, "newonly", 8, "0"};

inline constexpr SetupKey kAll[] = {kServer, kFrom, kSmtpUser, kSmtpPassword,   kTo,
                                    kPop3,   kUser, kPassword, kDeleteOnServer, kApop,
                                    kNewOnly};

// The address book: slot i holds one entry text under the key IntToText(i). Each reader
// passes its own capacity (address_book.h).
inline constexpr const char* kAddressSection = "address";

}  // namespace setup_key

// The key's value in setup.ini, read into key.capacity bytes, or into capacity bytes for a
// reader that holds less.
std::string ReadSetupKey(const SetupKey& key);
std::string ReadSetupKey(const SetupKey& key, std::size_t capacity);

// Whether setup.ini holds the key at all, even with an empty value.
bool IsSetupKeyStored(const SetupKey& key);

// Stores value under the key, as WriteSetting does. False when it was not stored.
bool WriteSetupKey(const SetupKey& key, const std::string& value);

// Several keys of one section stored with one save of the file, as WriteSettings does. False
// when any was not stored; nothing is written when they are not all of one section.
struct SetupValue {
    const SetupKey& key;
    std::string value;
};
bool WriteSetupKeys(const std::vector<SetupValue>& values);
