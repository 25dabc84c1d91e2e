// Inclusion-list helpers the tests share: sentence names to indexes, the
// user's usual edit on the page, and a bit-by-bit CRC-16/XMODEM written
// apart from the program's table-driven one, to check it against.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "settings/InclusionImage.h"
#include "settings/UIRInclusion.h"

// The sentence's index in SentenceNameTable; a name not in the table fails
// the test (and gives 0, so that the caller stays in range).
inline int SentenceIndex(const char *name) {
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
        if (std::strcmp(SentenceNameTable[k], name) == 0) return k;
    ADD_FAILURE() << name << " not in the sentence table";
    return 0;
}

// On the Inclusion List page, as a user does it: everything cleared, GGA
// and RMC on input 1, the proprietary sentences on input 2.
inline void EditListOnThePage(void) {
    UserClick(_Main, MAIN_INCL_TAB);
    UserClick(_Main, MAIN_INCL_RESET_BUTTON);
    UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 1);
    UserSetCtrlVal(_Main, MAIN_SENTENCE_BOX + SentenceIndex("GGA"), 1);
    UserSetCtrlVal(_Main, MAIN_SENTENCE_BOX + SentenceIndex("RMC"), 1);
    UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 2);
    UserSetCtrlVal(_Main, MAIN_GROUP_BOX + static_cast<int>(PROPRIETARY_GROUP), 1);
    EXPECT_EQ(GetInclusionModified(), 1);
}

inline uint16_t ReferenceCrc16Xmodem(const uint8_t *data, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}
