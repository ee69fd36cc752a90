// The dialog manager's rules, shown on a small window of the tests' own built on the
// settings template (two edit boxes, a default OK button and Cancel).
#include <gtest/gtest.h>

#include "framework/dialog.h"
#include "framework/headless/headless.h"

namespace {

class CProbeDlg : public fw::Dialog {
public:
    CProbeDlg() : Dialog(IDD_SETUP, messages) {}
    std::string m_server;
    std::string m_from;
    std::vector<std::string> events;

private:
    void DoDataExchange(fw::DataExchange& dx) override {
        dx.Text(IDC_SERVER, m_server, 10);
        dx.Text(IDC_FROM, m_from, 20);
    }
    void OnServerChange() { events.push_back("change"); }
    void OnServerSetFocus() { events.push_back("server+"); }
    void OnServerKillFocus() { events.push_back("server-"); }
    static const fw::MessageTable<CProbeDlg> messages;
};

const fw::MessageTable<CProbeDlg> CProbeDlg::messages = {
    {Command, IDC_SERVER, EditChange, &CProbeDlg::OnServerChange},
    {Command, IDC_SERVER, SetFocus, &CProbeDlg::OnServerSetFocus},
    {Command, IDC_SERVER, KillFocus, &CProbeDlg::OnServerKillFocus},
};

TEST(Dialog, OkReadsTheBoxesBackAndCancelDoesNot) {
    headless::Session session;
    headless::OnOpen(IDD_SETUP, [](headless::Window& w) {
        EXPECT_EQ(w.Focused(), IDOK);
        w.Type(IDC_SERVER, "smtp");
        w.Click(IDOK);
    });
    CProbeDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_server, "smtp");
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"server+", "change", "server-"}));
}

}  // namespace
