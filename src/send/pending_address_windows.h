// Stand-ins for the address book windows until their own classes are in the tree: each
// opens its template and closes again; the picker chooses nothing.
#pragma once

#include <string>

#include "framework/dialog.h"
#include "resources/resource.h"

class CRecipientDlg : public fw::Dialog {
public:
    CRecipientDlg() : Dialog(IDD_RECIPIENT) {}
    std::string m_recipients;
};

class CAddressBookDlg : public fw::Dialog {
public:
    CAddressBookDlg() : Dialog(IDD_ADDRESS_BOOK) {}
};
