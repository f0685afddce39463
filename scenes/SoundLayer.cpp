#include "scenes/SoundLayer.h"

#include "engine/AudioSource.h"
#include "engine/GameObject.h"
#include "framework/ObjectPool.h"
#include "scenes/BackgroundMusic.h"
#include "scenes/GameSounds.h"
#include "scenes/SoundFx.h"
#include "scenes/SoundManager.h"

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
  // Every effect the game plays belongs to a level, and the match-3 scene registers those
  // itself (its gameSounds) for as long as it lives, so the manager starts with none.
  managerObject->AddComponent<SoundManager>();

  engine::GameObject* musicObject = engine::GameObject::Create("BackgroundMusic");
  auto* source = musicObject->AddComponent<engine::AudioSource>();
  source->clip = GameSounds::Load(GameSounds::kMusic);
  source->loop = true;
  musicObject->AddComponent<BackgroundMusic>();
}

}  // namespace pq
