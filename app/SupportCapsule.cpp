/*
 * Packs the state of a session into one zip file and, on another computer, puts such a zip back on
 * the program's pages with its capture playing. Writing gathers the members as strings, going
 * through temporary files where the program's own writers want a path or a stream, and then hands
 * them to libzip, which writes the archive when it is closed. Reading turns the members back into
 * the strings and the parsed capture of a SupportCapsule, and opening touches the settings only
 * after that has succeeded. The settings code works on shared edited and confirmed copies, so both
 * directions depend on the order in which these are saved, replaced and put back.
 */
#include "app/SupportCapsule.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <QString>
#include <QSysInfo>

#include "app/CaptureControl.h"
#include "app/CommissioningReport.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "hardware/LoadHistory.h"
#include "hardware/LogHistory.h"
#include "hardware/UnitIdentity.h"
#include "link/CapturePlayer.h"
#include "link/LinkCapture.h"
#include "link/SentenceStats.h"
#include "link/Timers.h"
#include "settings/FileHandler.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRPortConfig.h"

namespace {

// The names listed here repeat the members table of WriteSupportCapsule by hand: a member added or
// renamed there has to be changed here too.
const char kReadme[] =
    "Quaydesk support capsule\n"
    "\n"
    "capture.qdcap        the last ten minutes of the serial link, every byte with its time and\n"
    "                     direction (docs/capture-format.md); File > Open capture... plays it\n"
    "unit.txt             the unit's identity, and whether its settings were read from it\n"
    "settings.ini         the settings as edited (a Quaydesk settings file; the edits not sent say so)\n"
    "unit-settings.ini    the unit's settings as it last reported or accepted them (a settings file)\n"
    "report.html          the commissioning report: the unit's settings as it reported them, its\n"
    "                     sentences and load, warnings\n"
    "load-history.csv     the unit's load and buffer figures of the last ten minutes\n"
    "sentence-stats.csv   the sentences of each input channel with their rates\n"
    "connection-log.txt   the connection log\n"
    "version.txt          the program's version and the platform\n"
    "\n"
    "File > Open support capsule... in Quaydesk shows the unit and its settings (as the unit held\n"
    "them, with the edits not sent marked) and plays the capture.\n";

// The settings file of the unit's settings as it last reported or accepted
// them (the confirmed copies): written through the same code as the edited
// ones, with the confirmed copies in their place for the while, and the
// edits put back as they were.
int WriteUnitSettings(const char *path) {
    // Scanned before the copy below: the boxes are redrawn twice in this function, and what they
    // hold now has to be among the edits put back at the end.
    ScanInclusionListBoxes(GetIncListSelectedChannel());
    static InclusionListData edits[NO_INCL_CHANNELS];
    std::memcpy(edits, GetIncListTempData(), sizeof edits);
    const PortConfigData config = *GetConfigureTempData();
    const int configModified = GetPortConfigModified(), inclusionModified = GetInclusionModified();
    *GetConfigureTempData() = *GetConfirmedConfigData();
    std::memcpy(GetIncListTempData(), GetIncListConfirmedData(), sizeof edits);
    // With both flags at 0 the confirmed copies are written as settings with nothing left to send.
    // The flags saved above return with the edits.
    SetPortConfigModified(0);
    SetInclusionModified(0);
    // The write reads the shown channel's boxes.
    UpdateInclusionListDisplay();
    // The result is held and not acted on here: the edits and their flags have to be put back
    // after a failed write as well.
    const int r = WriteConfigFile(path);
    *GetConfigureTempData() = config;
    std::memcpy(GetIncListTempData(), edits, sizeof edits);
    SetPortConfigModified(configModified);
    SetInclusionModified(inclusionModified);
    // Without this second redraw the boxes would go on showing the unit's lists while the edited
    // copies hold the installer's.
    UpdateInclusionListDisplay();
    return r;
}

// A file the program writes (the settings, the log) read back whole.
bool ReadWhole(const char *path, std::string *out) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    // Cleared only once the file is open, so a failed open leaves the string as it was. An empty
    // file gives an empty string and true.
    out->clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
    std::fclose(f);
    return true;
}

// Builds a name and creates nothing; the callers remove the file. The process number keeps two
// running programs apart, but the same stem gives the same name again within one. With TMPDIR
// unset or empty and process 4242, "log.txt" becomes /tmp/quaydesk-4242-log.txt.
std::string TempName(const char *stem) {
    char path[MAX_PATHNAME_LEN];
    const char *tmp = std::getenv("TMPDIR");
    std::snprintf(path, sizeof path, "%s/quaydesk-%ld-%s", tmp && *tmp ? tmp : "/tmp", static_cast<long>(getpid()),
                  stem);
    return path;
}

// A settings file of the capsule loaded as File > Load loads one: its port
// configuration and inclusion lists become the edited copies. The port it
// names is the installer's, on another computer: it is not opened. Results
// as LoadSettingsFileFor.
int LoadCapsuleSettings(const std::string &text) {
    // The settings loader takes a path, so the member's text goes through a temporary file,
    // removed again whether or not the load succeeded.
    const std::string settingsPath = TempName("capsule-settings.ini");
    FILE *f = std::fopen(settingsPath.c_str(), "wb");
    if (f == nullptr) return -1;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The close stands first so that it happens after a short write too. It can also fail itself,
    // when the last buffered bytes are written; either way the incomplete file is not loaded and
    // the result is -1.
    const int r = std::fclose(f) == 0 && written ? LoadSettingsFileFor(settingsPath.c_str(), SETTINGS_KEEP_PORT) : -1;
    std::remove(settingsPath.c_str());
    return r;
}

// One key=value line for each figure, the form CapsuleValue searches. OpenSupportCapsule looks up
// several of these keys by name, among them portConfigRead and inclusionListRead, so a key renamed
// here has to be renamed there.
std::string UnitText(void) {
    const HardwareInfo &i = *GetLastIdentifiedHardwareInfo();
    char text[1024];
    std::snprintf(text, sizeof text,
                  "identified=%d\nproduct=%s\nproductId=%d\nserialNumber=%s\nfirmwareVersion=%s\n"
                  "firmwareDate=%s\nhardwareVersion=%s\nsecondaryVersion=%s\nsecondaryDate=%s\n"
                  "auxiliaryVersion=%s\nrunningTime=%s\nrunningTimeSeconds=%u\ncounters=%s\n"
                  "portConfigRead=%d\ninclusionListRead=%d\n",
                  GetHardwareDetection(), i.productName, static_cast<int>(i.productId), i.serialNumber,
                  i.firmwareVersion, i.firmwareDate, i.hardwareVersion, i.secondaryVersion, i.secondaryDate,
                  i.auxiliaryVersion, i.upTime, static_cast<unsigned>(i.upTimeSeconds), i.counterList,
                  PortConfigReadFromUnit(), InclusionListReadFromUnit());
    return text;
}

// One row for each load point, in the order the history gives them. The header is fixed text for
// five inputs and two outputs while the rows follow the LOAD_HISTORY constants, so a change of
// those needs a new header.
std::string LoadHistoryCsv(void) {
    std::string s =
        "seconds ago,input 0 load,input 1 load,input 2 load,input 3 load,input 4 load,"
        "input 0 buffer,input 1 buffer,input 2 buffer,input 3 buffer,input 4 buffer,"
        "output 1 load,output 2 load\n";
    // Read once, so that the ages in all rows count from the same moment. A point stamped 12300
    // with now at 14800 gives 2.5 seconds.
    const uint32_t now = GetSessionMilliseconds();
    for (int i = 0; i < GetLoadPointCount(); ++i) {
        const LoadPoint *p = GetLoadPoint(i);
        // Each print continues at n, the length so far. With the header's twelve columns a row
        // needs at most 153 characters: 9 for the age and 12 for each number with its comma. More
        // columns need the size checked again.
        char line[200];
        int n = std::snprintf(line, sizeof line, "%.1f", (now - p->ms) / 1000.0);
        for (int k = 0; k < LOAD_HISTORY_INPUTS; ++k)
            n += std::snprintf(line + n, sizeof line - n, ",%d", p->inputLoad[k]);
        for (int k = 0; k < LOAD_HISTORY_INPUTS; ++k)
            n += std::snprintf(line + n, sizeof line - n, ",%d", p->inputBuffer[k]);
        for (int k = 0; k < LOAD_HISTORY_OUTPUTS; ++k)
            n += std::snprintf(line + n, sizeof line - n, ",%d", p->outputLoad[k]);
        s += line;
        s += "\n";
    }
    return s;
}

// The four tables stand one below the other, each under its own "input N" line, so the member is
// not a single table with one header.
std::string SentenceStatsCsv(void) {
    std::string s;
    // Static to keep 64 KB off the stack. It is refilled for each channel, after the previous
    // table has been appended to s.
    static char csv[65536];
    for (int channel = 1; channel <= 4; ++channel) {
        s += "input " + std::to_string(channel) + "\n";
        FormatStatsCsv(channel, nullptr, 0, GetSessionMilliseconds(), csv, sizeof csv);
        s += csv;
        // A table that ends without a line break gets one, so that the next "input N" starts on
        // its own line.
        if (!s.empty() && s.back() != '\n') s += "\n";
    }
    return s;
}

// The program's name and version have to stay on the first line: OpenSupportCapsule shows the text
// up to the first line break as what wrote the capsule.
std::string VersionText(void) {
    char when[64];
    std::time_t t = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&t));
    return std::string("Quaydesk ") + QD_VERSION + "\nplatform: " + QSysInfo::prettyProductName().toStdString() +
           ", kernel " + QSysInfo::kernelVersion().toStdString() + ", " +
           QSysInfo::currentCpuArchitecture().toStdString() + "\nwritten: " + when + "\n";
}

int AddMember(zip_t *z, const char *name, const std::string &data, std::vector<std::string *> *keep) {
    // libzip reads the buffer when the archive is closed: it is kept until then.
    auto *copy = new std::string(data);
    // Put in the list before anything can fail, so the caller frees the copy on the error paths
    // too. The 0 passed to zip_source_buffer tells libzip not to free it.
    keep->push_back(copy);
    zip_source_t *src = zip_source_buffer(z, copy->data(), copy->size(), 0);
    if (src == nullptr) return -1;
    if (zip_file_add(z, name, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // The archive takes over the source only when the add succeeds; after a failure it still
        // belongs to this function.
        zip_source_free(src);
        return -1;
    }
    return 0;
}

// True only when the whole member was read; an empty member counts as read.
bool ReadMember(zip_t *z, const char *name, std::string *out) {
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
    // The size comes from the archive and decides the allocation below, so it is limited to 512
    // MiB before any memory is taken.
    if (st.size > 512u * 1024u * 1024u) return false;
    zip_file_t *f = zip_fopen(z, name, 0);
    if (f == nullptr) return false;
    out->assign(static_cast<size_t>(st.size), '\0');
    zip_int64_t n = zip_fread(f, out->data(), st.size);
    zip_fclose(f);
    return n == static_cast<zip_int64_t>(st.size);
}

}  // namespace

// Compares only at line starts and with the "=" included, so "product" does not match the
// productId line. For "productId" in "product=A\nproductId=7\n" the first line fails, the search
// moves to position 10, and the one character between 20 and the line break at 21 is returned. The
// first match counts, and the last line needs no line break.
std::string CapsuleValue(const std::string &text, const char *key) {
    const std::string k = std::string(key) + "=";
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, k.size(), k) == 0) return text.substr(at + k.size(), end - at - k.size());
        at = end + 1;
    }
    return "";
}

void RegisterSupportCapsule(void) {
    REGISTER_MENU_CALLBACK(MenuFileSaveCapsule);
    REGISTER_MENU_CALLBACK(MenuFileOpenCapsule);
}

// The settings, log and capture are gathered before the archive is opened, so a failure there
// leaves a file already at path as it was.
int WriteSupportCapsule(const char *path, std::string *why) {
    // The files the program writes for itself, through the same code.
    const std::string settingsPath = TempName("settings.ini"), logPath = TempName("log.txt");
    std::string settings, unitSettings, log;
    // The order matters: both settings files use the same temporary path, so the edited settings
    // have to be read back before the unit's are written over them. The first failure skips the
    // rest.
    const bool settingsWritten =
        WriteConfigFile(settingsPath.c_str()) == 0 && ReadWhole(settingsPath.c_str(), &settings) &&
        WriteUnitSettings(settingsPath.c_str()) == 0 && ReadWhole(settingsPath.c_str(), &unitSettings);
    const bool logWritten = WriteLogHistory(logPath.c_str()) == 0 && ReadWhole(logPath.c_str(), &log);
    std::remove(settingsPath.c_str());
    std::remove(logPath.c_str());
    // When both failed, the message names the settings.
    if (!settingsWritten || !logWritten) {
        *why = std::string("the ") + (settingsWritten ? "connection log" : "settings") +
               " could not be written for it: " + std::strerror(errno);
        return -1;
    }
    static CaptureData recent;
    CopyRecentLinkBytes(CAPTURE_RING_SECONDS, &recent);
    const std::string captureName = TempName("capture.qdcap");
    FILE *cf = std::fopen(captureName.c_str(), "wb+");
    std::string capture;
    // From here e is an error number, 0 for success, whether it comes from the open, the capture
    // writer or the read-back.
    int e = cf ? WriteCaptureData(recent, cf) : errno;
    // Closed before the read-back: bytes still in the stream's buffer would be missing from the
    // file.
    if (cf) std::fclose(cf);
    if (e == 0 && !ReadWhole(captureName.c_str(), &capture)) e = errno;
    std::remove(captureName.c_str());
    // The static object outlives the call; assigning an empty one lets go of the copied link
    // bytes.
    recent = CaptureData();
    if (e != 0) {
        *why = std::string("the capture could not be written for it: ") + std::strerror(e);
        return -1;
    }

    int zerr = 0;
    zip_t *z = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &zerr);
    if (z == nullptr) {
        zip_error_t ze;
        // A failed open leaves no archive to ask for its error, so the text is made from the code.
        // It is copied into why before zip_error_fini, which may free it.
        zip_error_init_with_code(&ze, zerr);
        *why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return -1;
    }
    std::vector<std::string *> keep;
    // These names are the capsule's format. ReadSupportCapsule asks for each of them except
    // README.txt, so one renamed or dropped here makes new capsules fail to open.
    const struct {
        const char *name;
        std::string data;
    } members[] = {
        {"README.txt", kReadme},
        {"capture.qdcap", capture},
        {"unit.txt", UnitText()},
        {"settings.ini", settings},
        {"unit-settings.ini", unitSettings},
        {"report.html", CommissioningReportHtml(true)},
        {"load-history.csv", LoadHistoryCsv()},
        {"sentence-stats.csv", SentenceStatsCsv()},
        {"connection-log.txt", log},
        {"version.txt", VersionText()},
    };
    int r = 0;
    // After the first failure nothing more is added, so the archive's error text still tells of
    // that one.
    for (const auto &m : members)
        if (r == 0 && AddMember(z, m.name, m.data, &keep) != 0) r = -1;
    if (r != 0) {
        *why = zip_strerror(z);
        zip_discard(z);
    } else if (zip_close(z) != 0) {
        *why = zip_strerror(z);
        // A failed close leaves the archive open, so it has to be discarded as well, after its
        // error text has been copied.
        zip_discard(z);
        r = -1;
    }
    // Freed only after the close or the discard, on success and failure alike: until then the
    // archive's sources point into these strings.
    for (std::string *s : keep) delete s;
    return r;
}

// out is emptied first, but after a failure it can hold the members read before the one that
// failed; use it only when the result is 0.
int ReadSupportCapsule(const char *path, SupportCapsule *out, std::string *why) {
    *out = SupportCapsule();
    int zerr = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an archive that fails them is
    // refused here, before any member is read.
    zip_t *z = zip_open(path, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (z == nullptr) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, zerr);
        *why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return -1;
    }
    std::string capture;
    // Each member in this table is required. README.txt is left out, since nothing in the program
    // uses its text.
    const struct {
        const char *name;
        std::string *to;
    } members[] = {
        {"capture.qdcap", &capture},
        {"unit.txt", &out->unit},
        {"settings.ini", &out->settings},
        {"unit-settings.ini", &out->unitSettings},
        {"report.html", &out->report},
        {"load-history.csv", &out->loadHistory},
        {"sentence-stats.csv", &out->sentenceStats},
        {"connection-log.txt", &out->connectionLog},
        {"version.txt", &out->version},
    };
    int r = 0;
    for (const auto &m : members)
        if (r == 0 && !ReadMember(z, m.name, m.to)) {
            *why = std::string("it has no readable ") + m.name + " (" + zip_strerror(z) + ")";
            r = -1;
        }
    // Nothing was changed, so discarding just frees the archive. It comes after the loop because
    // the message there still needs the archive's error text.
    zip_discard(z);
    if (r == 0 &&
        ReadCaptureBytes(reinterpret_cast<const uint8_t *>(capture.data()), capture.size(), &out->capture) != 0) {
        *why = "its capture is of another version";
        r = -1;
    }
    return r;
}

int OpenSupportCapsule(const char *path) {
    static SupportCapsule capsule;
    std::string why;
    if (ReadSupportCapsule(path, &capsule, &why) != 0) {
        char text[MAX_PATHNAME_LEN + 400];
        std::snprintf(text, sizeof text, "The support capsule could not be opened:\n%s\n\n%s", path, why.c_str());
        MessagePopup("Support capsule not opened", text);
        return -1;
    }
    // The unit's settings are loaded first and kept aside as what the unit
    // holds; the installer's edits are loaded over them. Then the capture,
    // which takes the port offline while it plays and forgets the unit, so
    // the confirmed copies are put in place after it starts.
    const int unitLoaded = LoadCapsuleSettings(capsule.unitSettings);
    static PortConfigData unitConfig;
    static InclusionListData unitLists[NO_INCL_CHANNELS];
    // LoadCapsuleSettings leaves what it loads in the edited copies, which the next load
    // overwrites. After a failed load these hold what was edited before, so they are used below
    // only when unitLoaded is 0.
    unitConfig = *GetConfigureTempData();
    std::memcpy(unitLists, GetIncListTempData(), sizeof unitLists);
    const int loaded = LoadCapsuleSettings(capsule.settings);
    // The file's name alone is shown: /home/user/box.zip gives box.zip, and a path without a slash
    // is used whole.
    const char *slash = std::strrchr(path, '/');
    StopCapturePlayback();
    OpenCapturePlaybackData(capsule.capture, slash ? slash + 1 : path);
    StartCapturePlaybackOpened();
    if (unitLoaded == 0) {
        // Only a value of exactly "1" counts as read from the unit; a missing key gives "" and so
        // counts as not read.
        SetConfirmedPortConfig(&unitConfig, CapsuleValue(capsule.unit, "portConfigRead") == "1");
        SetConfirmedInclusionLists(unitLists, CapsuleValue(capsule.unit, "inclusionListRead") == "1");
    }
    // The edits count as unsent where the installer's did.
    int unsentConfig = 0, unsentInclusion = 0;
    // The line break in front makes the name match only at the start of a line. A line
    // "_UnsentEdits = 1, 0" marks the port configuration as unsent and the inclusion lists as
    // sent; a missing line or number leaves 0, nothing unsent.
    const size_t unsentAt = capsule.settings.find("\n_UnsentEdits = ");
    if (unsentAt != std::string::npos)
        std::sscanf(capsule.settings.c_str() + unsentAt, "\n_UnsentEdits = %d, %d", &unsentConfig, &unsentInclusion);
    if (loaded == 0) {
        SetPortConfigModified(unsentConfig == 1);
        SetInclusionModified(unsentInclusion == 1);
    }
    const std::string unit = CapsuleValue(capsule.unit, "product") + " #" + CapsuleValue(capsule.unit, "serialNumber") +
                             ", firmware " + CapsuleValue(capsule.unit, "firmwareVersion") + ", running time " +
                             CapsuleValue(capsule.unit, "runningTime");
    AddToConnStatusBox((" Support capsule: " + unit).c_str());
    // Without a line break find gives npos, and substr then returns the whole text.
    std::string version = capsule.version.substr(0, capsule.version.find('\n'));
    std::string text = "Support capsule " + std::string(slash ? slash + 1 : path) + "\n\nUnit: " + unit +
                       "\nWritten by " + version + "\n\n" +
                       (unitLoaded == 0 ? "The pages show the unit's settings as it held them"
                                        : "The unit's settings could not be read") +
                       (loaded == 0 ? ", with the installer's edits; those not sent are marked"
                                    : "; the installer's edits could not be read") +
                       ". Its capture of the last ten minutes plays now (Playback menu).";
    PostMessagePopup("Support capsule", text.c_str());
    // The capsule is static, so its capture would otherwise stay in memory until the next one is
    // opened. The texts are kept.
    capsule.capture = CaptureData();
    return 0;
}

void MenuFileSaveCapsule(int, int, void *, int) {
    char dir[MAX_PATHNAME_LEN] = "";
    GetProjectDir(dir);
    char path[MAX_PATHNAME_LEN] = "";
    // A result of 0 or less means no file was chosen: nothing is written and nothing is said.
    if (FileSelectPopup(dir, "support-capsule.zip", "*.zip", "Save Support Capsule As", VAL_SAVE_BUTTON, path) <= 0)
        return;
    std::string why;
    if (WriteSupportCapsule(path, &why) != 0) {
        char text[MAX_PATHNAME_LEN + 400];
        std::snprintf(text, sizeof text, "The support capsule could not be written:\n%s\n\n%s", path, why.c_str());
        MessagePopup("Support capsule not written", text);
        return;
    }
    AddToConnStatusBox((std::string(" Support capsule written: ") + path).c_str());
}

void MenuFileOpenCapsule(int, int, void *, int) {
    char dir[MAX_PATHNAME_LEN] = "";
    GetProjectDir(dir);
    char path[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopup(dir, "*.zip", "*.zip", "Open Support Capsule", VAL_LOAD_BUTTON, path) <= 0) return;
    // The result is not needed here, because OpenSupportCapsule shows the reason itself when it
    // fails.
    OpenSupportCapsule(path);
}
