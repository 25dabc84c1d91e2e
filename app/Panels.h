// Panel resource numbers and control ids. The designs live in app/panels/.
#pragma once

// Panel resources
enum {
    RES_ABOUT = 1,
    RES_QDSTATUS = 2,
    RES_FLASH = 3,
    RES_ERROR = 4,
    RES_MAIN = 5,
    RES_KMXCONNEX = 6,
    RES_KMXINFO = 7,
    RES_KMXSTATUS = 8,
    RES_SIMULATE = 9,
};

// Main panel
enum {
    MAIN_RX_LED = 2,
    MAIN_TX_LED,
    MAIN_IDLE_TIMER,
    MAIN_UPDATE_TIMER,
    MAIN_SIM_TIMER,
};

// Main panel menu bar
enum {
    MENUBAR_FILE = 1,
    MENUBAR_FILE_EXIT,
};
