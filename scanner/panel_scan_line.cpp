/*
 * Switches the ScanUI object on or off directly, keeping no state.
 */
#include "scanner/panel_scan_line.h"

void Panel_ScanLine::ShowMe() {
    ScanUI->SetActive(true);
}

void Panel_ScanLine::HideMe() {
    ScanUI->SetActive(false);
}
