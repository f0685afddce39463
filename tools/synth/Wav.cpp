/*
 * Builds a WAV file in memory, then puts it on disk. The Put helpers append to one buffer, so the
 * order of their calls in EncodeWav is the file's layout. WriteWav saves those bytes under a
 * temporary name and renames the result.
 */
#include "tools/synth/Wav.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace synth {
namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<uint8_t> EncodeWav(const Signal& s) {
  constexpr uint16_t channels = 1;
  constexpr uint16_t bits = 16;
  constexpr uint32_t blockAlign = channels * bits / 8;
  const uint32_t dataBytes = static_cast<uint32_t>(s.size() * blockAlign);

  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // Counts what follows this field: the 44 header bytes less the first 8, plus the data. 100
  // samples make 200 data bytes, so 236 here and 244 in the file.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);  // size of the PCM format block
  Put16(out, 1);   // PCM
  Put16(out, channels);
  Put32(out, kSampleRate);
  Put32(out, kSampleRate * blockAlign);
  Put16(out, blockAlign);
  Put16(out, bits);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (float v : s) {
    // Clamping first keeps the result within int16_t; 0.5 becomes 16383.5, rounded away from zero
    // to 16384.
    long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
    Put16(out, static_cast<uint16_t>(static_cast<int16_t>(q)));
  }
  return out;
}

bool WriteWav(const std::filesystem::path& file, const Signal& s, std::string& error) {
  std::vector<uint8_t> bytes = EncodeWav(s);
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot open " + tmp.string() + " for writing";
      return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      error = "cannot write " + tmp.string();
      return false;
    }
  }
  std::error_code ec;
  // The stream was closed at the end of the block above. A failed open or write returns before
  // this point, so an earlier `file` keeps its contents.
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    error = "cannot rename " + tmp.string() + " to " + file.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace synth
