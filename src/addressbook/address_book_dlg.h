// The address book window: the entries of setup.ini in a list that the user edits, reorders
// and saves with OK. The list itself is the working copy; Cancel writes nothing.
#pragma once

#include <string>
#include <vector>

#include "framework/dialog.h"
#include "resources/resource.h"

class CAddressBookDlg : public fw::Dialog {
public:
    CAddressBookDlg() : Dialog(IDD_ADDRESS_BOOK, messages) {}

private:
    bool OnInitDialog() override;
    void OnOK() override;

    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnUp();
    void OnDown();
    void OnItemChangedList();

    // Runs the entry editor on name and address; true when it handed back an entry.
    bool EditEntry(std::string& name, std::string& address);
    void InsertEntryAtTop(const std::string& name, const std::string& address);
    // Takes row `from` out and puts it back at row `to`, both columns unchanged.
    void MoveRow(int from, int to);
    void UpdateButtons();

    static const fw::MessageTable<CAddressBookDlg> messages;

    // Per stored entry: the text it goes back as, and name and address as the list showed
    // them. A row still showing them goes back as that text: the list cannot show every
    // stored byte.
    struct ShownEntry {
        std::string text, name, address;
    };
    std::vector<ShownEntry> m_shown;
};
