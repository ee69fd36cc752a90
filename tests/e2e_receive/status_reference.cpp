// mirunero-receive-reference TEXT: the receive window's template with TEXT (UTF-8) in its
// status line, drawn by the desktop backend, so that a test can compare the real window's
// status line with it pixel for pixel.
#include <memory>
#include <string>

#include "framework/dialog.h"
#include "framework/gtk/gtk_backend.h"
#include "resources/resources.h"
#include "text/sjis.h"

namespace {

class StatusReference : public fw::Dialog {
public:
    explicit StatusReference(std::string status) : Dialog(IDD_RECV), m_status(std::move(status)) {}

private:
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        SetDlgItemText(IDC_RECV_STATUS, m_status);
        return true;
    }
    std::string m_status;
};

}  // namespace

int main(int argc, char** argv) {
    fw::SetResources(&res::Program());
    const std::unique_ptr<gtkbackend::GtkBackend> backend =
        gtkbackend::GtkBackend::Start(argc, argv, IDI_APP);
    if (!backend || argc != 2) return 1;
    fw::SetBackend(backend.get());
    StatusReference window(sjis::FromUtf8(argv[1]));
    window.DoModal();
    return 0;
}
