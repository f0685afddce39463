// Level files as the game reads them: any text is read into a playable level or refused with
// a reason, never a crash; a level that was read is playable and, written out as JSON again,
// reads back to the same level.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "match3/JsonSerializer.h"
#include "match3/Level.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  pq::JsonSerializer serializer;
  auto level = serializer.Deserialize<pq::Level>(text, "Levels/fuzz");
  if (!level) {
    pqfuzz::Check(!serializer.lastError().empty(), "a refused level file says why");
    return 0;
  }
  pqfuzz::Check(level->Validate().empty(), "a level that was read is playable");
  pqfuzz::Check(level->tiles.size() == std::size_t(level->width) * std::size_t(level->height),
                "the board has width x height cells");
  level->NeededCollectables();

  const std::string written = pq::LevelToJson(*level).dump();
  auto again = serializer.Deserialize<pq::Level>(written, "Levels/fuzz-again");
  pqfuzz::Check(again.has_value(), "a level written out as JSON reads back");
  pqfuzz::Check(pq::LevelToJson(*again).dump() == written, "a level written out reads back the same");
  return 0;
}
