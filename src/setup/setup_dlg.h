// The settings dialog: the SMTP server and the user's own mobile mail address, shown from
// setup.ini when it opens and stored, exactly as typed, on OK.
#pragma once

#include "setup/bound_dialog.h"

class CSetupDlg : public BoundDialog {
public:
    CSetupDlg();

private:
    bool OnInitDialog() override;
    void OnOK() override;
};
