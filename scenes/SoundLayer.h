// SoundLayer: the objects that carry the game's sound, as every scene lays them out. The first
// scene that builds them keeps them for the rest of the run; the copies later scenes build remove
// themselves, so whichever scene the game starts in, the sound layer is there.
#pragma once

namespace pq {

// Creates "SoundManager" (the manager with its pool of effect players) and "BackgroundMusic"
// (the looping music) in the scene being built.
void BuildSoundLayer();

}  // namespace pq
