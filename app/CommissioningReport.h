// The commissioning report: what an installer hands the owner once the
// unit is set up. One page per topic, black on white: the vessel and
// installer, the unit, its port configuration and operating mode, each
// input's inclusion list and received sentences with their rates, the
// outputs' load, the load plots of the last ten minutes, the sends of the
// session and any warning. Written as PDF (Qt's PDF writer) or HTML.
#pragma once

#include <string>

void RegisterCommissioningReport(void);
// The report's HTML; images named "load-inputs.png" and "load-outputs.png"
// as data: URLs when inlineImages, else as resources of the PDF's document.
std::string CommissioningReportHtml(bool inlineImages);
// By the path's extension: ".pdf" or ".html"/".htm". 0, or -1 with why.
int WriteCommissioningReport(const char *path, std::string *why);

void MenuFileCommissioningReport(int menuBar, int menuItem, void *callbackData, int panel);
