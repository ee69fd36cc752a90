// The address book: slots 0 to 99 of setup_key::kAddressSection in setup.ini, each holding one
// entry text: name + "<" + address + ">", or the bare address when there is no name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr int AddressSlotCount = 100;

struct AddressEntry {
    std::string name;
    std::string address;
    bool operator==(const AddressEntry&) const = default;
};

// What a text without "<" gives as name: nothing (the recipient picker), or the part
// before the first "@" (the address book window).
enum class NameRule { EmptyName, LocalPartName };

// The entry a slot's text stands for, or nothing when the text has no "@" (an empty or
// foreign slot, which is skipped).
std::optional<AddressEntry> ParseEntryText(std::string_view text, NameRule rule);

// The text an entry is stored and shown as.
std::string FormatEntryText(const AddressEntry& entry);

// The texts of the slots that hold an "@", in slot order, each read with capacity bytes, as
// stored (the destination list shows them so).
std::vector<std::string> LoadEntryTexts(std::size_t capacity);

// An entry and the text its slot held.
struct StoredAddress {
    AddressEntry entry;
    std::string text;
};

// The entries of all slots in slot order, each read with capacity bytes; gaps close up.
std::vector<StoredAddress> LoadStoredAddresses(std::size_t capacity, NameRule rule);
std::vector<AddressEntry> LoadAddressBook(std::size_t capacity, NameRule rule);

// Stores the texts under slots 0, 1, ... in order and empties every later slot that holds
// text. Slots that are already empty or absent are not written.
void SaveEntryTexts(const std::vector<std::string>& texts);
