#pragma once
#include <QString>

#include <array>

namespace KLObdProtocol {
// One command of the adapter initialisation, with its answer timeout.
struct InitCommand {
    const char *cmd;
    double timeout;
    bool optional; // informational: every command is sent, whatever it answers
};

// Echo, line feeds and spaces off, CAN headers on, ISO 15765-4 CAN 11-bit 500 kbit/s,
// requests to 7E0 and only 7E8 let through.
inline constexpr std::array<InitCommand, 13> initCommands{{
    {"ATZ", 2.0, false},
    {"STI", 0.8, true},
    {"ATE0", 0.8, false},
    {"ATL0", 0.8, false},
    {"ATS0", 0.8, false},
    {"ATH1", 0.8, false},
    {"ATCAF1", 0.8, false},
    {"ATAL", 0.8, true},
    {"ATST32", 0.8, true},
    {"ATSP6", 1.0, false},
    {"ATSH7E0", 0.8, false},
    {"ATCRA7E8", 0.8, false},
    {"STFAC", 0.8, true},
}};
} // namespace KLObdProtocol
