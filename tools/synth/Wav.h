// 16-bit PCM WAV files (mono, the synthesiser's sample rate) from float signals.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/synth/Signal.h"

namespace synth {

// The whole file: a 44-byte RIFF/WAVE header and the samples, clamped to full scale.
std::vector<uint8_t> EncodeWav(const Signal& s);
// Writes EncodeWav(s) to `file` (through a temporary name, so a half-written file never stays).
// Returns false and sets `error` when the file cannot be written.
bool WriteWav(const std::filesystem::path& file, const Signal& s, std::string& error);

}  // namespace synth
