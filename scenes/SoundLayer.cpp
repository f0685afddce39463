#include "scenes/SoundLayer.h"

#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/GameObject.h"
#include "framework/ObjectPool.h"
#include "scenes/BackgroundMusic.h"
#include "scenes/GameSounds.h"
#include "scenes/SoundFx.h"
#include "scenes/SoundManager.h"
#include "ui/UiSound.h"

namespace pq {
namespace {

// Enough players for a cascade of effects at once; the pool grows beyond it when needed.
constexpr int kEffectPlayers = 8;

engine::GameObject* MakeEffectPlayer(engine::GameObject* parent) {
  engine::GameObject* player = engine::GameObject::Create("SoundFx", parent);
  player->AddComponent<engine::AudioSource>();
  player->AddComponent<SoundFx>();
  return player;
}

}  // namespace

void BuildSoundLayer() {
  engine::GameObject* managerObject = engine::GameObject::Create("SoundManager");
  auto* pool = managerObject->AddComponent<ObjectPool>();
  pool->initialSize = kEffectPlayers;
  pool->prefab = MakeEffectPlayer;
  // The effects of the board belong to a level, and the match-3 scene registers those itself
  // (its gameSounds) for as long as it lives; the manager keeps the ones of the screens: the
  // buttons' click, the level's end and the reward.
  auto* manager = managerObject->AddComponent<SoundManager>();
  manager->sounds = GameSounds::Load(
      std::vector<std::string>{UiSound::kButtonClick, GameSounds::kLevelWon, GameSounds::kLevelLost, UiSound::kReward});

  engine::GameObject* musicObject = engine::GameObject::Create("BackgroundMusic");
  auto* source = musicObject->AddComponent<engine::AudioSource>();
  source->clip = GameSounds::Load(GameSounds::kMusic);
  source->loop = true;
  musicObject->AddComponent<BackgroundMusic>();
}

}  // namespace pq
