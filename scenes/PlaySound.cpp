/*
 * Forwards a button's sound request to the live sound manager, unlooped.
 */
#include "scenes/PlaySound.h"

#include "scenes/SoundManager.h"

namespace pq {

void PlaySound::Play(const std::string& soundName) {
  if (SoundManager* manager = SoundManager::instance.get()) manager->PlaySound(soundName, false);
}

}  // namespace pq
