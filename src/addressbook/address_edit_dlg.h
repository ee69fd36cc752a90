// The entry editor: one name and address, typed in for a new entry or changed for an
// existing one.
#pragma once

#include <array>
#include <string>

#include "framework/dialog.h"
#include "resources/resource.h"

class CAddressEditDlg : public fw::Dialog {
public:
    CAddressEditDlg() : Dialog(IDD_ADDRESS_EDIT) {}

    // Element 0 the name, element 1 the address. Set both before DoModal (an empty address
    // opens the window for a new entry); they change only when the window closes with OK,
    // then holding the name as typed and the address in small letters.
    std::array<std::string, 2> m_entry;

private:
    void DoDataExchange(fw::DataExchange& dx) override;
    bool PreTranslateMessage(const fw::Message& message) override;
    bool OnInitDialog() override;
    void OnOK() override;

    std::string m_editName;
    std::string m_editAddress;
};
