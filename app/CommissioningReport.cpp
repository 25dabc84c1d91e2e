/*
 * Builds a report on the unit, its settings and the session's traffic as one HTML text, then saves
 * that text or renders it to PDF through Qt. CommissioningReportHtml joins the page functions;
 * SentencesPage and SendsPage also add to a shared list of warnings, which is printed as the last
 * page once both have run. RegisterCommissioningReport has to run at start, because the time it
 * stores separates this session's log lines from earlier ones. The menu callback asks for the
 * names and the path, then calls WriteCommissioningReport.
 */
#include "app/CommissioningReport.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QString>
#include <QTextDocument>
#include <QUrl>

#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/LoadHistory.h"
#include "hardware/LogHistory.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitStatus.h"
#include "link/Comms.h"
#include "link/SentenceStats.h"
#include "link/Timers.h"
#include "settings/InclusionImage.h"
#include "settings/OutputLoad.h"
#include "settings/ReportDetails.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"

namespace {

// Channel 0 is the PC port and 1 to 4 are the NMEA inputs, so loops over ports run from 0 to
// REPORT_INPUTS inclusive and loops over inputs start at 1.
enum { REPORT_INPUTS = 4, PROPRIETARY_GROUP = 16 };
// A kind of sentence not seen for this long while its input goes on is a
// silent talker.
const uint32_t kSilentMs = 10000;
// The connection log holds earlier runs' lines too: this run's are those
// stamped since it started.
char sessionStart[32];

// Makes text fit for HTML content and quoted attributes. Working one character at a time keeps the
// "&" of an inserted entity from being escaped again: "A<B" becomes "A&lt;B". The text must not be
// null.
std::string Escape(const char *text) {
    std::string s;
    for (const char *c = text; *c; ++c) {
        switch (*c) {
            case '&': s += "&amp;"; break;
            case '<': s += "&lt;"; break;
            case '>': s += "&gt;"; break;
            case '"': s += "&quot;"; break;
            default: s += *c;
        }
    }
    return s;
}
std::string Escape(const std::string &text) { return Escape(text.c_str()); }

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The result is cut at 1023 characters, so text that can grow long, such as a list of sentence
// names, is joined outside it.
std::string Format(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Cells go in as HTML, unescaped, so a caller has to pass text from the unit, the user or the log
// through Escape first.
std::string Row(std::initializer_list<std::string> cells, bool head = false) {
    std::string s = "<tr>";
    for (const std::string &c : cells) s += (head ? "<th>" : "<td>") + c + (head ? "</th>" : "</td>");
    return s + "</tr>\n";
}

// Each page but the first carries its page break in the heading itself. The title is not escaped.
std::string Page(const char *title, bool first = false) {
    return std::string(first ? "<h1>" : "<h1 style=\"page-break-before: always\">") + title + "</h1>\n";
}

// The range is checked before the code is used as an index; a code whose table entry is not
// positive also reads "(not set)".
std::string RateText(int code) {
    if (code < 0 || code >= NO_BAUD_CODES || _BaudRateValue[code] <= 0) return "(not set)";
    return Format("%d bit/s", _BaudRateValue[code]);
}

std::string PortName(int channel) { return channel == 0 ? "PC port (RS-232/USB)" : Format("NMEA port %d", channel); }

// The load history as a picture: one line per series, told apart by
// their dashes so that it reads in black and white.
QImage LoadPlot(bool inputs) {
    // The plot area leaves room on the left for the percentages and below for the minutes and the
    // legend. QRect's right and bottom are the last pixels inside, here 1149 and 349.
    QImage image(1200, 420, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area(90, 30, 1060, 320);
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(area);
    QFont font = p.font();
    font.setPixelSize(20);
    p.setFont(font);
    for (int pct = 0; pct <= 100; pct += 25) {
        // The y axis points down, so the height is taken off the bottom edge: 50 % gives 349 - 160
        // = 189.
        int y = area.bottom() - area.height() * pct / 100;
        p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        p.drawLine(area.left(), y, area.right(), y);
        p.setPen(Qt::black);
        p.drawText(QRect(0, y - 12, 80, 24), Qt::AlignRight | Qt::AlignVCenter, QString("%1 %").arg(pct));
    }
    for (int m = 0; m <= 10; m += 2) {
        // Time runs to the right, with "now" at x 1149 and ten minutes ago at 89. The curves are
        // scaled by LOAD_HISTORY_MS instead, so that span and these labels have to agree.
        int x = area.right() - area.width() * m / 10;
        p.drawText(QRect(x - 60, area.bottom() + 6, 120, 24), Qt::AlignCenter,
                   m == 0 ? QString("now") : QString("-%1 min").arg(m));
    }
    const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
    // Read once, so that all series are placed against the same moment.
    const uint32_t now = GetSessionMilliseconds();
    const int series = inputs ? LOAD_HISTORY_INPUTS : LOAD_HISTORY_OUTPUTS;
    const int first = FirstRecentLoadPoint(now);
    for (int s = 0; s < series; ++s) {
        // The first series is drawn thicker. The styles repeat after five, so a sixth series would
        // share the first one's dashes.
        p.setPen(QPen(Qt::black, s == 0 ? 3 : 2, styles[s % 5]));
        QPointF last;
        bool have = false;
        // A negative first index is no position to start from, so the loop begins at 0 and leaves
        // it to the age test to drop old points.
        for (int i = first < 0 ? 0 : first; i < GetLoadPointCount(); ++i) {
            const LoadPoint *pt = GetLoadPoint(i);
            int v = inputs ? pt->inputLoad[s] : pt->outputLoad[s];
            // A negative load is not a reading. The point is skipped and the line joins its
            // neighbours across the gap.
            if (v < 0) continue;
            int16_t pct = LoadPercent(v);
            // The subtraction is unsigned, so the age stays right when the millisecond counter
            // wraps. 0 is the right edge and 1 the left.
            double age = (now - pt->ms) / static_cast<double>(LOAD_HISTORY_MS);
            if (age > 1) continue;
            // Loads above 100 % are drawn on the top edge. A point of 25 % at half the history's
            // length lies at x 1149 - 530 = 619 and y 349 - 80 = 269.
            QPointF q(area.right() - area.width() * age,
                      area.bottom() - area.height() * (pct > 100 ? 100 : pct) / 100.0);
            if (have) p.drawLine(last, q);
            last = q;
            have = true;
        }
        // The legend.
        const int lx = area.left() + 10 + s * 210, ly = area.bottom() + 50;
        // Drawn while the series' pen is still set, so the sample shows its dashes; the pen turns
        // black just for the name. Entries are 210 pixels apart, so a fifth starts at 940 and its
        // name ends at 1148, inside the picture.
        p.drawLine(lx, ly, lx + 50, ly);
        p.setPen(Qt::black);
        // An input's index is its channel, with 0 for the PC port, while outputs are counted from
        // 0 and shown from 1.
        QString name =
            inputs ? (s == 0 ? QString("PC port") : QString("input %1").arg(s)) : QString("output %1").arg(s + 1);
        p.drawText(QRect(lx + 58, ly - 12, 150, 24), Qt::AlignLeft | Qt::AlignVCenter, name);
    }
    return image;
}

QByteArray Png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// With inlineImages the picture is put into the tag as base64, so the HTML needs no second file.
// Otherwise the tag holds just the name, which has to be the one WriteCommissioningReport
// registers with the document.
std::string ImageTag(const char *name, const QImage &image, bool inlineImages) {
    const std::string source = inlineImages ? "data:image/png;base64," + Png(image).toBase64().toStdString() : name;
    return "<p><img src=\"" + source + "\" width=\"440\"></p>\n";
}

std::string UnitPage(void) {
    const HardwareInfo &i = *GetLastIdentifiedHardwareInfo();
    char when[64];
    std::time_t t = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", std::localtime(&t));
    std::string s = Page("Commissioning report", true);
    s += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n";
    // The names are tested by their first character: an empty one is shown as "(not given)".
    s += Row({"Vessel", Escape(*GetVesselName() ? GetVesselName() : "(not given)")});
    s += Row({"Installer", Escape(*GetInstallerName() ? GetInstallerName() : "(not given)")});
    s += Row({"Date", when});
    if (i.productId == NO_PRODUCT) {
        s += Row({"Unit", "no unit identified in this session"});
    } else {
        s += Row({"Product", Escape(i.productName)});
        s += Row({"Serial number", Escape(i.serialNumber)});
        s += Row({"Firmware", Escape(std::string(i.firmwareVersion) + " (" + i.firmwareDate + ")")});
        s += Row({"Hardware version", Escape(i.hardwareVersion)});
        s += Row({"Running time", Escape(i.upTime)});
    }
    s += Row({"Report written by", std::string("Quaydesk ") + QD_VERSION});
    s += "</table>\n";
    return s;
}

// The settings the report shows: the port configuration as the unit
// reported it (else as on the page), the lists as the unit holds them.
const PortConfigData &ReportedConfig(void) {
    // Both the configuration page and the load prediction take their settings from here, so the
    // two describe the same configuration. The reference is to the settings module's own data, not
    // to a copy.
    return PortConfigReadFromUnit() ? *GetConfirmedConfigData() : *GetConfigureTempData();
}

std::string PortConfigPage(void) {
    const bool fromUnit = PortConfigReadFromUnit() != 0;
    const PortConfigData &c = ReportedConfig();
    std::string s = Page("Port configuration and operating mode");
    s += fromUnit ? "<p>As the unit reported it.</p>\n"
                  : "<p>The unit did not report its configuration in this session: these are the settings "
                    "on the page.</p>\n";
    s += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n" + Row({"Port", "Baud rate"}, true);
    for (int ch = 0; ch <= REPORT_INPUTS; ++ch) s += Row({PortName(ch), RateText(c.baudCode[ch])});
    s += "</table>\n<p>Priority order (highest first): ";
    // Position 0 holds the highest priority, so printing in index order gives the order the text
    // promises.
    for (int p = 0; p <= REPORT_INPUTS; ++p) s += (p ? ", " : "") + std::to_string(c.priority[p]);
    s += "</p>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n";
    s += Row({"P-code", c.pcodeEnable ? "enabled" : "disabled"});
    s += Row({"Duplicate deletion", c.duplicateDelete ? "enabled" : "disabled"});
    s += Row({"Clone mode", c.cloneMode ? "enabled" : "disabled"});
    // The mode is kept apart from the port configuration, so the page's opening sentence about
    // where the settings come from is not based on it. A value other than the three known modes is
    // shown as "not reported".
    const int mode = GetModeID();
    s += Row({"Operating mode", mode == MODE_COMBINER     ? "combiner"
                                : mode == MODE_AUTOSWITCH ? "autoswitch"
                                : mode == MODE_OEM        ? "OEM"
                                                          : "not reported"});
    s += "</table>\n";
    return s;
}

std::string InclusionPage(void) {
    const InclusionListData *lists = GetIncListConfirmedData();
    std::string s = Page("Inclusion lists");
    s += InclusionListReadFromUnit() ? "<p>The sentences each input passes, as the unit reported them.</p>\n"
                                     : "<p>The sentences each input passes, as last sent to the unit (its lists "
                                       "were not read in this session).</p>\n";
    // The lists are indexed by channel, so entry 0 is passed over.
    for (int ch = 1; ch <= REPORT_INPUTS; ++ch) {
        const InclusionListData &l = lists[ch];
        std::string names;
        int n = 0;
        // n serves as both the count and the comma test: it is 0 at the first name, which gets no
        // comma, and three names leave it at 3 for the heading.
        for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
            if (l.sentence[k]) names += (n++ ? ", " : "") + std::string(SentenceNameTable[k]);
        const bool proprietary = l.group[PROPRIETARY_GROUP] != 0;
        // The names are added after Format has returned, as its buffer could cut a long list. With
        // no names, the text says whether the proprietary sentences still pass.
        s += Format("<h2>Input %d: %d sentence%s%s</h2>\n<p>", ch, n, n == 1 ? "" : "s",
                    proprietary ? " and the proprietary ones" : "") +
             (n ? names : std::string(proprietary ? "proprietary sentences only" : "none")) + "</p>\n";
    }
    return s;
}

// Prints a table for each input and adds silent talkers and bad checksums to *warnings, which the
// caller prints on a later page.
std::string SentencesPage(std::string *warnings) {
    const uint32_t now = GetSessionMilliseconds();
    std::string s = Page("Sentences received");
    for (int ch = 1; ch <= REPORT_INPUTS; ++ch) {
        const ChannelStats *st = GetChannelStats(ch);
        s += Format("<h2>Input %d</h2>\n", ch);
        if (st == nullptr || st->rows == 0) {
            s += "<p>No sentences received.</p>\n";
            continue;
        }
        s += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n" +
             Row({"Sentence", "Count", "Rate (per second)", "Checksum errors", "Longest gap (s)"}, true);
        uint32_t newest = 0;
        // Finds when the input was last heard by keeping the row with the smallest age. Comparing
        // ages instead of times holds across a wrap of the counter, and the test for 0 lets the
        // first row in.
        for (int r = 0; r < st->rows; ++r)
            if (now - st->row[r].lastMs < now - newest || newest == 0) newest = st->row[r].lastMs;
        for (int r = 0; r < st->rows; ++r) {
            const SentenceStatRow &row = st->row[r];
            s += Row({Escape(row.tag), std::to_string(row.count), Format("%.2f", SentenceRate(row, now)),
                      std::to_string(row.checksumErrors), Format("%.1f", row.longestGapMs / 1000.0)});
            // Both ages matter. At 60000 ms, with the newest sentence at 59000 and another last
            // heard at 40000, the other is reported as silent for 20 s. If the whole input has
            // stopped, no sentence is singled out.
            if (now - row.lastMs > kSilentMs && now - newest < kSilentMs)
                *warnings += Format(
                    "<li>Input %d: %s has not been heard for %u s while the input goes on "
                    "(a silent talker).</li>\n",
                    ch, Escape(row.tag).c_str(), static_cast<unsigned>((now - row.lastMs) / 1000));
            if (row.checksumErrors > 0)
                *warnings += Format("<li>Input %d: %u %s sentence%s with a bad checksum.</li>\n", ch,
                                    static_cast<unsigned>(row.checksumErrors), Escape(row.tag).c_str(),
                                    row.checksumErrors == 1 ? "" : "s");
        }
        s += "</table>\n";
    }
    return s;
}

// Sets the predicted load of each output beside the unit's own figures, then adds advice, the
// effect of edits not yet sent, and the two plots.
std::string LoadPage(bool inlineImages) {
    SystemStatusInfo *status = nullptr;
    GetKMXSystemStatus(&status);
    uint32_t statusAge = 0;
    // Decides whether the unit's figures are used at all; without a status report, status is not
    // read and the cells say so.
    const bool reported = GetLastStatusAge(&statusAge) != 0;
    // Static, so calls to this function share it and must not overlap.
    static LoadFigures figures;
    GatherLoadFigures(&figures);
    OutputPrediction p[LOAD_OUTPUTS];
    PredictOutputLoad(&figures, &ReportedConfig(), GetIncListConfirmedData(), p);
    std::string s = Page("Output load");
    s += "<p>The predicted load is of the port configuration and inclusion lists of this report, from the "
         "sentences measured on the link in this session. The unit's own figures are from its "
         "last status report.</p>\n";
    s += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n" +
         Row({"Output", "Rate", "Predicted load", "The unit reports (bytes/s)", "As load", "Buffer level"}, true);
    std::string advice;
    for (int o = 0; o < LOAD_OUTPUTS; ++o) {
        char percent[40], text[LOAD_TEXT_SIZE];
        FormatLoadPercent(&p[o], percent, sizeof percent);
        FormatOutputAdvice(o, &p[o], text, sizeof text);
        // Without a bit rate there is no load to give, and this also keeps the division by
        // capacity below from being done for such an output.
        const bool known = p[o].bitRate > 0;
        // The 0.5 rounds to the nearest whole percent: 333 bytes/s of a capacity of 960 is 34.7,
        // shown as 35 %.
        s += Row({OutputLoadName(o), known ? Format("%d bit/s", p[o].bitRate) : "(not set)", known ? percent : "-",
                  reported ? std::to_string(status->outputRate[o]) : "not reported",
                  reported && known
                      ? Format("%d %%", static_cast<int>(status->outputRate[o] * 100.0 / p[o].capacity + 0.5))
                      : "-",
                  reported ? std::to_string(status->outputBufferLevel[o]) : "-"});
        // Collected here and added after the table, since paragraphs cannot stand between its
        // rows.
        advice += "<p><b>" + std::string(OutputLoadName(o)) + ":</b> " + Escape(text) + "</p>\n";
    }
    s += "</table>\n" + advice;
    // Edits not sent are the installer's next step: what they would do.
    if (PortConfigDiffersFromUnit() || GetInclusionModified()) {
        OutputPrediction edited[LOAD_OUTPUTS];
        // Uses the same measured figures as the first prediction, so a difference between the two
        // comes from the settings alone.
        PredictOutputLoad(&figures, GetConfigureTempData(), GetIncListTempData(), edited);
        s += "<p>With the edits on the pages that were not sent to the unit: ";
        for (int o = 0; o < LOAD_OUTPUTS; ++o) {
            char percent[40];
            FormatLoadPercent(&edited[o], percent, sizeof percent);
            s += std::string(o ? "; " : "") + OutputLoadName(o) + " " + (edited[o].bitRate > 0 ? percent : "-") +
                 (edited[o].highPct > LOAD_RED_PCT ? ", will overflow" : "");
        }
        s += ".</p>\n";
    }
    s += Page("Load, the last ten minutes");
    // The picture's name has to match the one registered for the PDF, letter for letter.
    s += "<h2>Inputs</h2>\n" + ImageTag("load-inputs.png", LoadPlot(true), inlineImages);
    s += "<h2>Outputs</h2>\n" + ImageTag("load-outputs.png", LoadPlot(false), inlineImages);
    return s;
}

// Picks this session's sends out of the connection log by their wording, and adds the lines that
// speak of errors or faults to *warnings.
std::string SendsPage(std::string *warnings) {
    std::string s = Page("Sends of this session");
    std::string rows;
    for (int i = 0; i < GetLogHistoryCount(); ++i) {
        const char *text = GetLogHistoryText(i);
        // The stamps are compared as text. That gives the order in time as long as the log writes
        // them as sessionStart is written, largest unit first and padded with zeros: "08:59:59"
        // sorts before "09:00:00".
        if (std::strcmp(GetLogHistoryStamp(i), sessionStart) < 0) continue;
        // These words have to match the messages written to the log: a send logged in other words
        // would be missing from the table.
        if (std::strstr(text, "verified") || std::strstr(text, "successfully") || std::strstr(text, "differs in KMX"))
            rows += Row({Escape(GetLogHistoryStamp(i)), Escape(text)});
        // "rror" matches both "Error" and "error". The test is separate from the one above, so a
        // line may appear in the table and among the warnings.
        if (std::strstr(text, "rror") || std::strstr(text, "fault") || std::strstr(text, "Fault"))
            *warnings += "<li>" + Escape(GetLogHistoryStamp(i)) + ": " + Escape(text) + "</li>\n";
    }
    s += rows.empty() ? "<p>Nothing was sent to the unit in this session.</p>\n"
                      : "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n" + Row({"Time", "Send"}, true) +
                            rows + "</table>\n";
    return s;
}

}  // namespace

void RegisterCommissioningReport(void) {
    REGISTER_MENU_CALLBACK(MenuFileCommissioningReport);
    // Local time down to the second, in the layout SendsPage compares the log's stamps with.
    std::time_t t = std::time(nullptr);
    std::strftime(sessionStart, sizeof sessionStart, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
}

std::string CommissioningReportHtml(bool inlineImages) {
    std::string warnings;
    // Both functions that add warnings are finished when this statement ends, so the list is ready
    // for the last page.
    std::string body = UnitPage() + PortConfigPage() + InclusionPage() + SentencesPage(&warnings) +
                       LoadPage(inlineImages) + SendsPage(&warnings);
    if (GetLastIdentifiedHardwareInfo()->productId == NO_PRODUCT) warnings += "<li>No unit was identified.</li>\n";
    uint32_t faultReports = 0;
    // faultReports is filled by this call, and the text is used only when the count is above 0.
    const char *faults = GetReportedFaults(&faultReports);
    if (faultReports > 0)
        warnings += Format("<li>The unit reported a fault: %s (%u error report%s in this session).</li>\n",
                           Escape(faults).c_str(), static_cast<unsigned>(faultReports), faultReports == 1 ? "" : "s");
    body += Page("Warnings");
    body += warnings.empty() ? "<p>None.</p>\n" : "<ul>\n" + warnings + "</ul>\n";
    // The style sheet asks for page breaks as well as the headings do, and exempts the first
    // heading so that the report does not begin with an empty page.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Commissioning report</title>\n"
           "<style>body { font-family: sans-serif; color: black; background: white; }\n"
           "table { border-collapse: collapse; } th { text-align: left; }\n"
           "h1 { break-before: page; } h1:first-of-type { break-before: auto; }</style></head>\n<body>\n" +
           body + "</body></html>\n";
}

// The ending after the last dot chooses the format, in either case: "boat.v2.PDF" is written as
// PDF. Gives 0, or -1 with the reason in *why.
int WriteCommissioningReport(const char *path, std::string *why) {
    const char *dot = std::strrchr(path, '.');
    const bool pdf = dot && QString(dot).compare(".pdf", Qt::CaseInsensitive) == 0;
    const bool html = dot && (QString(dot).compare(".html", Qt::CaseInsensitive) == 0 ||
                              QString(dot).compare(".htm", Qt::CaseInsensitive) == 0);
    if (!pdf && !html) {
        *why = "the report is written as .pdf or .html";
        return -1;
    }
    if (html) {
        // Opened before the report is built, so a path that cannot be written fails at once. An
        // existing file is emptied by this.
        FILE *f = std::fopen(path, "wb");
        if (f == nullptr) {
            *why = std::strerror(errno);
            return -1;
        }
        const std::string text = CommissioningReportHtml(true);
        bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose stands first so that it runs even after a failed write. Its result counts too,
        // because buffered data may be written only then.
        ok = std::fclose(f) == 0 && ok;
        if (!ok) *why = std::strerror(errno);
        return ok ? 0 : -1;
    }
    // Opening the file first gives an error text to show, as printing the document returns no
    // result. It also creates or empties the file.
    QFile probe(QString::fromLocal8Bit(path));
    if (!probe.open(QIODevice::WriteOnly)) {
        *why = probe.errorString().toStdString();
        return -1;
    }
    // Closed before the PDF writer opens the same path.
    probe.close();
    QPdfWriter writer(QString::fromLocal8Bit(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setTitle("Commissioning report");
    writer.setCreator(QString("Quaydesk ") + QD_VERSION);
    QTextDocument doc;
    // The pictures are registered before setHtml under the names the tags use, so the document
    // finds them without looking for files.
    doc.addResource(QTextDocument::ImageResource, QUrl("load-inputs.png"), LoadPlot(true));
    doc.addResource(QTextDocument::ImageResource, QUrl("load-outputs.png"), LoadPlot(false));
    doc.setHtml(QString::fromUtf8(CommissioningReportHtml(false).c_str()));
    doc.print(&writer);
    return 0;
}

// Asks for the vessel, the installer and the path in turn; a cancel at any step ends it with no
// report written. A vessel's name already entered stays set if a later step is cancelled.
void MenuFileCommissioningReport(int, int, void *, int) {
    // One longer than the limit given to the popup, for the terminator.
    char reply[REPORT_DETAIL_LEN + 1] = "";
    std::string ask = std::string("The vessel's name") +
                      (*GetVesselName() ? std::string(" (leave empty to keep \"") + GetVesselName() + "\")" : "") + ":";
    if (GenericMessagePopup("Commissioning report", ask.c_str(), "OK", "Cancel", nullptr, reply, REPORT_DETAIL_LEN) !=
        1)
        return;
    if (reply[0]) SetVesselName(reply);
    // Emptied so that the vessel's name cannot be taken for the installer's.
    reply[0] = 0;
    ask = std::string("The installer's name") +
          (*GetInstallerName() ? std::string(" (leave empty to keep \"") + GetInstallerName() + "\")" : "") + ":";
    if (GenericMessagePopup("Commissioning report", ask.c_str(), "OK", "Cancel", nullptr, reply, REPORT_DETAIL_LEN) !=
        1)
        return;
    if (reply[0]) SetInstallerName(reply);
    char dir[MAX_PATHNAME_LEN] = "";
    GetProjectDir(dir);
    char path[MAX_PATHNAME_LEN] = "";
    // A result of 0 or less means that no file was chosen.
    if (FileSelectPopup(dir, "commissioning-report.pdf", "*.pdf;*.html", "Save Commissioning Report As",
                        VAL_SAVE_BUTTON, path) <= 0)
        return;
    std::string why;
    if (WriteCommissioningReport(path, &why) != 0) {
        char text[MAX_PATHNAME_LEN + 300];
        // The buffer has room for the longest path and 300 characters more; snprintf cuts what
        // goes beyond that.
        std::snprintf(text, sizeof text, "The commissioning report could not be written:\n%s\n\n%s", path, why.c_str());
        MessagePopup("Report not written", text);
    }
}
