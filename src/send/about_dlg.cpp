/*
 * Ties CAboutDlg to template IDD_ABOUT, adding nothing to fw::Dialog.
 */
#include "send/about_dlg.h"

#include "resources/resource.h"

CAboutDlg::CAboutDlg() : Dialog(IDD_ABOUT) {}
