// The unit's bootloader and the two overlays it runs (the Programming
// Overlay, which writes the inclusion list to flash, and the Memory Test
// Overlay): the RAM the bootloader loads an overlay into and how a loaded
// overlay is recognised. The unit's handling of the bootloader start, the
// overlay lines, the programming commands and the memory test is defined
// in unit_bootloader.cpp as members of Unit (unit.h).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace kmxsim {

enum class LoadedOverlay { None, Programming, MemoryTest };

class OverlayMemory {
  public:
    void clear();
    // Stores one decoded overlay line: count, 24-bit address, data. False
    // for a bad count or an address outside RAM and the top page.
    bool store(const std::vector<uint8_t> &message);
    // Which overlay is loaded whole: its code one block from the load
    // address on, and its entry vector present.
    LoadedOverlay loaded() const;

  private:
    std::array<uint8_t, 0x900> ram_{};
    std::bitset<0x900> ramLoaded_;
    std::array<uint8_t, 0x100> top_{};
    std::bitset<0x100> topLoaded_;
};

}  // namespace kmxsim
