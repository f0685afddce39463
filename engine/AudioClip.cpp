/*
 * Makes clips from sound files, working out the length from a few header bytes instead of
 * decoding. LoadAsset tries the file endings and calls Load, which calls ReadLength; that picks
 * the WAV or Ogg parser by the first four bytes, not by the file's ending.
 */
#include "engine/AudioClip.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "engine/Engine.h"

namespace engine {
namespace {

// Both formats store numbers low byte first, whatever the machine's own order.
uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// RIFF WAVE: the "fmt " chunk gives the byte rate, the "data" chunk the number of bytes.
double WavLength(std::ifstream& in) {
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "WAVE", 4))
    return 0;
  uint32_t byteRate = 0;
  while (true) {
    unsigned char chunk[8];
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return 0;
    uint32_t size = Le32(chunk + 4);
    if (!std::memcmp(chunk, "fmt ", 4)) {
      unsigned char fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return 0;
      byteRate = Le32(fmt + 8);
      // Skips what is left of the chunk plus the pad byte that follows an odd size: for a size of
      // 18, 2 more bytes.
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (!std::memcmp(chunk, "data", 4)) {
      // 176400 bytes at 88200 bytes a second give 2 seconds. A data chunk met before the format
      // chunk gives 0.
      return byteRate ? static_cast<double>(size) / byteRate : 0;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
    if (!in) return 0;
  }
}

// Ogg Vorbis: the sample rate is in the identification header of the first page, the total
// number of samples is the granule position of the last page.
double OggLength(std::ifstream& in) {
  std::vector<unsigned char> first(64);
  in.read(reinterpret_cast<char*>(first.data()), 64);
  if (in.gcount() < 58 || std::memcmp(first.data(), "OggS", 4)) return 0;
  size_t segments = first[26];
  // The packet follows the 27-byte page header and its segment table; with one segment it starts
  // at 28 and the rate lies at 40.
  size_t packet = 27 + segments;
  if (packet + 16 > first.size() || first[packet] != 1 || std::memcmp(&first[packet + 1], "vorbis", 6)) return 0;
  uint32_t rate = Le32(&first[packet + 12]);
  if (!rate) return 0;
  // A file shorter than 64 bytes has set the end and fail flags, and seeking would fail until they
  // are cleared.
  in.clear();
  in.seekg(0, std::ios::end);
  std::streamoff end = in.tellg();
  // An Ogg page is smaller than 64 KiB, so this tail holds the whole last page.
  std::streamoff from = end > 65536 ? end - 65536 : 0;
  std::vector<unsigned char> tail(static_cast<size_t>(end - from));
  in.seekg(from);
  in.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
  // Searches backwards for the last page. The first index tried is size - 14, the last one whose
  // granule bytes (6 to 13) still fit.
  for (size_t i = tail.size() >= 14 ? tail.size() - 13 : 0; i-- > 0;) {
    if (std::memcmp(&tail[i], "OggS", 4)) continue;
    uint64_t granule = 0;
    for (int b = 7; b >= 0; --b) granule = granule << 8 | tail[i + 6 + b];
    return static_cast<double>(granule) / rate;
  }
  return 0;
}

}  // namespace

double AudioClip::ReadLength(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  char magic[4] = {};
  in.read(magic, 4);
  in.seekg(0);
  if (!std::memcmp(magic, "RIFF", 4)) return WavLength(in);
  if (!std::memcmp(magic, "OggS", 4)) return OggLength(in);
  return 0;
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::filesystem::path& file, std::string name) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
  auto clip = std::make_shared<AudioClip>();
  clip->name = name.empty() ? file.stem().string() : std::move(name);
  clip->file = file.string();
  // An unreadable header still yields a clip, with length 0.
  clip->length = ReadLength(file);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::LoadAsset(const std::string& path) {
  // Any ".." in the path is refused, even inside a name.
  if (path.find("..") != std::string::npos || !Engine::exists()) return nullptr;
  for (const char* ext : {".wav", ".ogg"})
    if (auto clip = Load(Engine::current().resources().assetsDir() / "sounds" / (path + ext), path)) return clip;
  return nullptr;
}

}  // namespace engine
