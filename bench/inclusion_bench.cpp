// The inclusion list: building the image and its download lines from the
// edited lists (goal: at most 100 us), decoding an image read back, and
// redrawing the page when the user switches channels (goal: at most 20 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/UIRMain.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "settings/InclusionImage.h"
#include "settings/UIRInclusion.h"
#include "transfer/FlashFileHandler.h"

namespace {

void BM_ImageAndDownloadLines(benchmark::State &state) {
    // Every channel passing everything: the longest image (199 lines).
    InclusionListData *lists = GetIncListTempData();
    for (int c = 0; c < NO_INCL_CHANNELS; ++c) {
        std::memset(lists[c].sentence, 1, NO_NMEA_SENTENCES);
        std::memset(lists[c].group, 1, NO_NMEA_GROUPS);
    }
    for (auto _ : state) {
        InclusionListImage *image = GenerateInclusionListStruct();
        SaveInclusionListStructFiles(image);
        benchmark::DoNotOptimize(GetInclusionListPtr()[198].checksum);
    }
}
BENCHMARK(BM_ImageAndDownloadLines)->Unit(benchmark::kMicrosecond);

void BM_DecodeImage(benchmark::State &state) {
    static InclusionListData lists[NO_INCL_CHANNELS];
    std::memset(lists, 1, sizeof lists);
    static InclusionListImage image;
    BuildInclusionListImage(lists, &image);
    for (auto _ : state) {
        int r = DecodeInclusionListImage(&image, lists);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DecodeImage)->Unit(benchmark::kMicrosecond);

// The page offscreen: each switch scans the 119 boxes of the channel left
// and sets them from the channel shown, with its seen marks.
void BM_ChannelSwitchRedraw(benchmark::State &state) {
    static bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static char name[] = "inclusion_bench";
        static char *argv[] = {name, nullptr};
        InitCVIRTE(1, argv);
        RegisterQuaydeskModules();
        LoadQuaydeskPanels();
        OpenQuaydesk();
        DisplayPanel(_Main);
        return true;
    }();
    (void)started;
    // Channels 1 and 2 differ in every box; channel 2 has seen traffic.
    InclusionListData *lists = GetIncListTempData();
    std::memset(&lists[1], 1, sizeof lists[1]);
    std::memset(&lists[2], 0, sizeof lists[2]);
    CopyDisplayData(0);
    for (int k = 0; k < NO_NMEA_SENTENCES; k += 2) {
        char header[16] = "GP";
        std::memcpy(header + 2, SentenceNameTable[k], 3);
        std::memcpy(header + 5, ",1", 3);
        CountReceivedSentence(2, header);
    }
    int channel = 1;
    for (auto _ : state) {
        channel = channel == 1 ? 2 : 1;
        SetCtrlVal(_Main, MAIN_INCL_CHANNEL_RING, channel);
        IncListChannelSelectCallback(_Main, MAIN_INCL_CHANNEL_RING, EVENT_COMMIT, nullptr, 0, 0);
        ProcessDrawEvents();
    }
}
BENCHMARK(BM_ChannelSwitchRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
