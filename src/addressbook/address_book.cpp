#include "addressbook/address_book.h"

#include "settings/settings_file.h"
#include "settings/setup_keys.h"
#include "text/sjis.h"

namespace {

// Every slot's text, in slot order, from one read of setup.ini.
std::vector<std::string> ReadSlots(std::size_t capacity) {
    std::vector<std::string> keys;
    for (int slot = 0; slot < AddressSlotCount; ++slot) keys.push_back(IntToText(slot));
    return ReadSettings(SettingsFilePath().c_str(), setup_key::kAddressSection, keys, capacity);
}

}  // namespace

std::optional<AddressEntry> ParseEntryText(std::string_view text, NameRule rule) {
    const std::size_t at = sjis::Find(text, '@');
    if (at == sjis::npos) return std::nullopt;
    const std::size_t open = sjis::Find(text, '<');
    if (open == sjis::npos) {
        const std::string_view name = rule == NameRule::LocalPartName ? text.substr(0, at) : "";
        return AddressEntry{std::string(name), std::string(text)};
    }
    std::string_view address = text.substr(open + 1);
    // Only the run of ">" that closes the address goes; one inside it stays. A plain byte
    // test is exact: 0x3E is never the second byte of a double-byte character.
    while (!address.empty() && address.back() == '>') address.remove_suffix(1);
    return AddressEntry{std::string(text.substr(0, open)), std::string(address)};
}

std::string FormatEntryText(const AddressEntry& entry) {
    if (entry.name.empty()) return entry.address;
    return entry.name + "<" + entry.address + ">";
}

std::vector<std::string> LoadEntryTexts(std::size_t capacity) {
    std::vector<std::string> texts;
    for (std::string& text : ReadSlots(capacity)) {
        if (sjis::Contains(text, '@')) texts.push_back(std::move(text));
    }
    return texts;
}

std::vector<StoredAddress> LoadStoredAddresses(std::size_t capacity, NameRule rule) {
    std::vector<StoredAddress> stored;
    for (std::string& text : ReadSlots(capacity)) {
        if (auto entry = ParseEntryText(text, rule)) stored.push_back({*entry, std::move(text)});
    }
    return stored;
}

std::vector<AddressEntry> LoadAddressBook(std::size_t capacity, NameRule rule) {
    std::vector<AddressEntry> entries;
    for (StoredAddress& stored : LoadStoredAddresses(capacity, rule))
        entries.push_back(std::move(stored.entry));
    return entries;
}

void SaveEntryTexts(const std::vector<std::string>& texts) {
    const std::string path = SettingsFilePath();
    // An entry text is stored whole, however long: cutting it would lose part of an address.
    const int count =
        texts.size() < AddressSlotCount ? static_cast<int>(texts.size()) : AddressSlotCount;
    std::vector<ProfileEntry> writes;
    for (int slot = 0; slot < count; ++slot) writes.push_back({IntToText(slot), texts[slot]});
    // Slots that never held text are left alone, so no empty keys appear.
    const std::vector<std::string> stored = ReadSlots(300);
    for (int slot = count; slot < AddressSlotCount; ++slot) {
        if (!stored[slot].empty()) writes.push_back({IntToText(slot), ""});
    }
    // One rewrite of the file for the whole book: each rewrite is made durable on disk.
    WriteSettings(path.c_str(), setup_key::kAddressSection, writes);
}
