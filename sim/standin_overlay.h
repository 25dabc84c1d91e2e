// Stand-in overlay images for the simulator, the tests and the demo.
//
// The real Programming Overlay and Memory Test Overlay are the unit maker's
// code for the unit's processor; we do not have them and must never send a
// program of our own to a real unit. These stand-ins only have the overlays'
// shape (an S0 header, S1 records loading one block from 0x0280, one S2
// record of 4 bytes at 0xFFFFDC, an S8 end record); their S0 header and
// their data bytes say STAND-IN, and the simulator runs them by their role.
#pragma once

#include <string>

namespace kmxsim {

enum class OverlayRole { Programming, MemoryTest };

// The S-record text (CR LF line ends) of a stand-in overlay:
// Programming: 104 S1 records loading 0x0280..0x08B1;
// MemoryTest: 79 S1 records loading 0x0280..0x0717.
std::string standinOverlayText(OverlayRole role);

// The S0 header text every stand-in carries.
extern const char kStandinHeader[];

// Writes programming-overlay.s19 and memory-test-overlay.s19 into dir
// (created when missing). False with a reason in error.
bool writeStandinOverlays(const std::string &dir, std::string *error);

}  // namespace kmxsim
