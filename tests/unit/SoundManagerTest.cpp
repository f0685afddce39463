// The sound layer on the headless audio backend: switches and their preferences, effects that
// overlap on pooled players, registration by name, the music that mutes but keeps running, and
// the screens' sounds the layer keeps (every button's click, the level's end, the reward).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Audio.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/PlayerPrefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/RectTransform.h"
#include "framework/ObjectPool.h"
#include "scenes/BackgroundMusic.h"
#include "scenes/GameSounds.h"
#include "scenes/PlaySound.h"
#include "scenes/SoundFx.h"
#include "scenes/SoundLayer.h"
#include "scenes/SoundManager.h"
#include "ui/AnimatedButton.h"
#include "ui/UiKit.h"
#include "ui/UiSound.h"

using engine::Audio;
using engine::AudioClip;
using engine::AudioSource;
using engine::GameObject;
using engine::PlayerPrefs;

namespace {

// Drives a SoundManager with its player pool and a BackgroundMusic object in the test engine, and
// reads the outcome from the headless backend's history of played clips and from the state of its
// voices. Clip makes named, timed clips without a file, BuildSoundObjects lays them out as scene
// objects, and the fixture's helpers split the history into effects and music by the clip name.
// The tests step at least one frame after building before they use the manager. Switch states are
// set up by writing the preferences, which live in memory for the length of one test.
std::shared_ptr<AudioClip> Clip(const std::string& name, double length) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->length = length;
  return clip;
}

// Non-owning pointers into the scene's objects. Nothing clears them when an object is destroyed,
// so the scene-load test follows the short-lived copies through engine::Handle instead.
struct SoundObjects {
  pq::SoundManager* manager = nullptr;
  pq::ObjectPool* pool = nullptr;
  pq::BackgroundMusic* music = nullptr;
};

// What a scene that carries the sound layer lays out: the manager with its pool of players,
// and the music player.
SoundObjects BuildSoundObjects(std::vector<std::shared_ptr<AudioClip>> sounds, int poolSize = 2) {
  // Stays open until the function returns, so it also covers the fields set after each
  // AddComponent, such as the pool's size and prefab and the music's clip.
  engine::BuildScope scope;
  SoundObjects out;
  GameObject* managerObj = GameObject::Create("SoundManager");
  out.pool = managerObj->AddComponent<pq::ObjectPool>();
  out.pool->initialSize = poolSize;
  // The players must hang under the pool's own object: ActivePlayers and the childCount checks
  // find them by walking its children.
  out.pool->prefab = [](GameObject* parent) {
    GameObject* player = GameObject::Create("SoundFx", parent);
    player->AddComponent<AudioSource>();
    player->AddComponent<pq::SoundFx>();
    return player;
  };
  out.manager = managerObj->AddComponent<pq::SoundManager>();
  out.manager->sounds = std::move(sounds);

  GameObject* musicObj = GameObject::Create("BackgroundMusic");
  auto* source = musicObj->AddComponent<AudioSource>();
  // Effects and MusicStarts recognise the music by this exact name. Under another name its start
  // would be counted as an effect.
  source->clip = Clip("MusicLoop", 24);
  source->loop = true;
  out.music = musicObj->AddComponent<pq::BackgroundMusic>();
  return out;
}

class SoundManagerTest : public pqtest::EngineTest {
 protected:
  // Opens a fresh in-memory preference store for each test, so no switch value leaks from one test
  // to the next and a missing key really means a new installation.
  void SetUp() override {
    EngineTest::SetUp();
    PlayerPrefs::Open(":memory:");
    Audio::SetBackend(nullptr);
  }
  // The engine goes down first, while the audio backend and the preferences are still there for
  // anything its objects do on their way out.
  void TearDown() override {
    EngineTest::TearDown();
    Audio::SetBackend(nullptr);
    PlayerPrefs::Close();
  }

  // Looked up on each call rather than kept, and dereferenced unchecked, so the headless backend
  // must be the one in use.
  engine::HeadlessAudio& A() { return *Audio::headless(); }

  // Effects asked for so far (the music excluded), in order.
  std::vector<engine::HeadlessAudio::Played> Effects() {
    // A copy, so a result kept in a local does not grow with later sounds; call again to see new
    // ones.
    std::vector<engine::HeadlessAudio::Played> out;
    for (const auto& p : A().played())
      if (p.clip != "MusicLoop") out.push_back(p);
    return out;
  }
  // Counts starts in the history, not voices running now. Muting leaves it at 1, while a stop and
  // a new start would make it 2.
  int MusicStarts() {
    return static_cast<int>(
        std::count_if(A().played().begin(), A().played().end(), [](const auto& p) { return p.clip == "MusicLoop"; }));
  }
  int MusicVoice(const SoundObjects& s) { return s.music->audioSource->voice(); }
  // Players waiting in the pool remain as inactive children, so the active ones are those out
  // playing.
  int ActivePlayers(const SoundObjects& s) {
    int n = 0;
    for (GameObject* child : s.pool->gameObject()->GetChildren()) n += child->activeSelf();
    return n;
  }

  // The lengths matter to the timing tests: a player goes back 0.1 s after its clip ends, so these
  // return after 0.3, 0.6 and 0.4 s.
  std::vector<std::shared_ptr<AudioClip>> kSounds = {Clip("CubePress", 0.2), Clip("Bomb", 0.5), Clip("Ball", 0.3)};
};

TEST_F(SoundManagerTest, AFreshInstallationIsSilentUntilASwitchIsUsed) {
  SoundObjects s = BuildSoundObjects(kSounds);
  Frames(2);
  ASSERT_EQ(pq::SoundManager::instance.get(), s.manager);

  s.manager->PlaySound("CubePress", false);
  EXPECT_TRUE(Effects().empty());
  // The music runs from the start, muted.
  EXPECT_EQ(MusicStarts(), 1);
  // Playing and audible are separate states of a voice: muted music still counts as playing.
  EXPECT_TRUE(A().IsPlaying(MusicVoice(s)));
  EXPECT_FALSE(A().Audible(MusicVoice(s)));
  EXPECT_FALSE(PlayerPrefs::HasKey("sound_enabled"));
  EXPECT_FALSE(PlayerPrefs::HasKey("music_enabled"));

  // The first toggle of each switch turns it on.
  s.manager->ToggleSound();
  s.manager->ToggleMusic();
  // A music switch is given a frame before Audible is checked. Effects need none, as the
  // preference counts at the moment of the PlaySound call.
  Frames(1);
  EXPECT_EQ(PlayerPrefs::GetInt("sound_enabled"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("music_enabled"), 1);
  EXPECT_TRUE(A().Audible(MusicVoice(s)));
  s.manager->PlaySound("CubePress", false);
  ASSERT_EQ(Effects().size(), 1u);
  EXPECT_EQ(Effects()[0].clip, "CubePress");
  EXPECT_FALSE(Effects()[0].loop);
}

TEST_F(SoundManagerTest, EffectsPlayOnlyWhenSoundEnabledIsExactlyOne) {
  struct Case {
    std::optional<int> stored;
    bool plays;
  };
  // The values 2 and -1 tell an exact comparison with 1 from a mere test for non-zero.
  const Case cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {2, false}, {-1, false}};
  SoundObjects s = BuildSoundObjects(kSounds);
  Frames(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "missing");
    A().ClearHistory();
    // Removes the value left by the case before, so that the nullopt case really runs without the
    // key.
    PlayerPrefs::DeleteKey("sound_enabled");
    if (c.stored) PlayerPrefs::SetInt("sound_enabled", *c.stored);
    s.manager->PlaySound("Ball", false);
    s.manager->PlaySound(Clip("Direct", 0.1), false);
    // Two when allowed, because the lookup by name and the clip passed directly must both obey the
    // switch.
    EXPECT_EQ(Effects().size(), c.plays ? 2u : 0u);
  }
  // A missing clip plays nothing, even with sound on.
  A().ClearHistory();
  s.manager->PlaySound(std::shared_ptr<AudioClip>(), false);
  EXPECT_TRUE(Effects().empty());
}

TEST_F(SoundManagerTest, SwitchesStoreOneOrZeroAndToggleFromTheStoredValue) {
  SoundObjects s = BuildSoundObjects(kSounds);
  Frames(1);
  s.manager->SetSoundEnabled(true);
  // The default of -9 is neither 0 nor 1, so a key that was never written cannot pass for a stored
  // value.
  EXPECT_EQ(PlayerPrefs::GetInt("sound_enabled", -9), 1);
  s.manager->ToggleSound();
  EXPECT_EQ(PlayerPrefs::GetInt("sound_enabled", -9), 0);
  s.manager->ToggleSound();
  EXPECT_EQ(PlayerPrefs::GetInt("sound_enabled", -9), 1);
  s.manager->SetSoundEnabled(false);
  EXPECT_EQ(PlayerPrefs::GetInt("sound_enabled", -9), 0);

  s.manager->SetMusicEnabled(true);
  Frames(1);
  EXPECT_EQ(PlayerPrefs::GetInt("music_enabled", -9), 1);
  EXPECT_TRUE(A().Audible(MusicVoice(s)));
  s.manager->SetMusicEnabled(false);
  Frames(1);
  EXPECT_EQ(PlayerPrefs::GetInt("music_enabled", -9), 0);
  EXPECT_FALSE(A().Audible(MusicVoice(s)));
  s.manager->ToggleMusic();
  Frames(1);
  EXPECT_EQ(PlayerPrefs::GetInt("music_enabled", -9), 1);
  EXPECT_TRUE(A().Audible(MusicVoice(s)));
}

TEST_F(SoundManagerTest, MutedMusicKeepsRunningAndIsNeverRestarted) {
  PlayerPrefs::SetInt("music_enabled", 1);
  SoundObjects s = BuildSoundObjects(kSounds);
  Frames(1);
  EXPECT_TRUE(A().Audible(MusicVoice(s)));

  for (int i = 0; i < 3; ++i) {
    s.manager->ToggleMusic();
    Frames(1);
    EXPECT_TRUE(A().IsPlaying(MusicVoice(s)));
    EXPECT_TRUE(s.music->audioSource->isPlaying());
    // The music starts audible, so the toggles give off, on, off: only i = 1 ends audible.
    EXPECT_EQ(A().Audible(MusicVoice(s)), i % 2 == 1);
  }
  EXPECT_EQ(MusicStarts(), 1);
}

TEST_F(SoundManagerTest, OverlappingSoundsEachTakeAPooledPlayerThatComesBackAfterTheClip) {
  PlayerPrefs::SetInt("sound_enabled", 1);
  SoundObjects s = BuildSoundObjects(kSounds, 2);
  Frames(1);
  // The instances list holds idle players only: two before any sound, none while both are out, two
  // again at the end.
  ASSERT_EQ(s.pool->instances.size(), 2u);
  EXPECT_EQ(ActivePlayers(s), 0);

  s.manager->PlaySound("CubePress", false);  // 0.2 s: back after 0.3 s
  s.manager->PlaySound("Bomb", false);       // 0.5 s: back after 0.6 s
  auto fx = Effects();
  ASSERT_EQ(fx.size(), 2u);
  // Different voices show that the second sound did not cut off or take over the first.
  EXPECT_NE(fx[0].voice, fx[1].voice);
  EXPECT_TRUE(A().IsPlaying(fx[0].voice));
  EXPECT_TRUE(A().IsPlaying(fx[1].voice));
  EXPECT_EQ(ActivePlayers(s), 2);
  EXPECT_TRUE(s.pool->instances.empty());

  // At 0.4 s CubePress is past its 0.3 s and Bomb is still short of its 0.6 s. The next step
  // brings the total to 0.7 s, past both.
  E().Advance(0.4);
  EXPECT_EQ(ActivePlayers(s), 1);
  EXPECT_FALSE(A().IsPlaying(fx[0].voice));
  EXPECT_TRUE(A().IsPlaying(fx[1].voice));
  E().Advance(0.3);
  EXPECT_EQ(ActivePlayers(s), 0);
  EXPECT_EQ(s.pool->instances.size(), 2u);

  // The pool grows when more sounds overlap than it holds, and reuses what came back.
  for (const char* name : {"Ball", "Ball", "Ball"}) s.manager->PlaySound(name, false);
  // Three sounds meet two idle players, so the pool makes a third. It stays as a child afterwards,
  // which is why the later Ball leaves the child count at 3.
  EXPECT_EQ(ActivePlayers(s), 3);
  EXPECT_EQ(s.pool->gameObject()->childCount(), 3);
  E().Advance(0.5);
  EXPECT_EQ(ActivePlayers(s), 0);
  s.manager->PlaySound("Ball", false);
  EXPECT_EQ(s.pool->gameObject()->childCount(), 3);
}

TEST_F(SoundManagerTest, ALoopingEffectStopsWhenItsPlayerGoesBack) {
  PlayerPrefs::SetInt("sound_enabled", 1);
  SoundObjects s = BuildSoundObjects(kSounds);
  Frames(1);
  // Hum is not among the registered sounds; a clip handed over directly needs no entry. Its player
  // is due back at 0.3 s, and the checks at 0.25 and 0.35 s lie on either side of that.
  s.manager->PlaySound(Clip("Hum", 0.2), true);
  ASSERT_EQ(Effects().size(), 1u);
  int voice = Effects()[0].voice;
  EXPECT_TRUE(Effects()[0].loop);
  E().Advance(0.25);  // past the clip's length: still looping
  EXPECT_TRUE(A().IsPlaying(voice));
  E().Advance(0.1);  // past length + 0.1 s: the player is back in the pool
  EXPECT_FALSE(A().IsPlaying(voice));
  EXPECT_EQ(ActivePlayers(s), 0);
}

TEST_F(SoundManagerTest, SoundsAreRegisteredAndRemovedByName) {
  PlayerPrefs::SetInt("sound_enabled", 1);
  SoundObjects s = BuildSoundObjects(kSounds);
  Frames(1);
  EXPECT_EQ(s.manager->nameToSound.size(), 3u);

  // A scene's own sounds, as the board registers them while it lives.
  std::vector<std::shared_ptr<AudioClip>> gameSounds = {Clip("Stone", 0.3), Clip("IceBreak", 0.4)};
  s.manager->AddSounds(gameSounds);
  s.manager->PlaySound("Stone", false);
  // Removal gets the same list that was added, and takes out both of its names while leaving the
  // manager's own sounds alone.
  s.manager->RemoveSounds(gameSounds);
  s.manager->PlaySound("Stone", false);  // gone: nothing plays, nothing breaks
  s.manager->PlaySound("IceBreak", false);
  s.manager->PlaySound("CubePress", false);  // the game-wide sounds stay
  auto fx = Effects();
  // Of the four calls only the first Stone and CubePress count; the second Stone and IceBreak come
  // after the removal.
  ASSERT_EQ(fx.size(), 2u);
  EXPECT_EQ(fx[0].clip, "Stone");
  EXPECT_EQ(fx[1].clip, "CubePress");
  EXPECT_EQ(s.manager->nameToSound.count("Stone"), 0u);

  // A layout's button plays through the live manager.
  GameObject* button = GameObject::Create("Button");
  // The component is given no manager here, only the sound's name.
  button->AddComponent<pq::PlaySound>()->Play("Bomb");
  ASSERT_EQ(Effects().size(), 3u);
  EXPECT_EQ(Effects()[2].clip, "Bomb");
}

TEST_F(SoundManagerTest, OneManagerAndOneMusicPlayerLiveAcrossSceneLoads) {
  PlayerPrefs::SetInt("music_enabled", 1);
  SoundObjects first = BuildSoundObjects(kSounds);
  Frames(1);
  int musicVoice = MusicVoice(first);

  // Every scene may carry the sound objects; the copies remove themselves.
  engine::Handle<pq::SoundManager> copy;
  engine::Handle<pq::BackgroundMusic> musicCopy;
  E().scenes().Register("Next", [&] {
    // Only the copy carries Other, so finding that name in the kept manager would mean the copy's
    // sounds had been merged in.
    SoundObjects again = BuildSoundObjects({Clip("Other", 0.1)});
    copy = engine::MakeHandle(again.manager);
    musicCopy = engine::MakeHandle(again.music);
  });
  E().scenes().LoadScene("Next");
  Frames(3);

  EXPECT_FALSE(copy.alive());
  EXPECT_FALSE(musicCopy.alive());
  ASSERT_EQ(pq::SoundManager::instance.get(), first.manager);
  ASSERT_EQ(pq::BackgroundMusic::instance.get(), first.music);
  EXPECT_EQ(first.manager->nameToSound.count("Other"), 0u);
  // The copy has a music clip of the same name, so a start by the copy before it went away would
  // show up here as a second one.
  EXPECT_EQ(MusicStarts(), 1);
  EXPECT_TRUE(A().Audible(musicVoice));

  // The kept manager still plays, and still switches the kept music.
  PlayerPrefs::SetInt("sound_enabled", 1);
  first.manager->PlaySound("Ball", false);
  EXPECT_EQ(Effects().size(), 1u);
  first.manager->ToggleMusic();
  Frames(1);
  EXPECT_FALSE(A().Audible(musicVoice));
  EXPECT_TRUE(A().IsPlaying(musicVoice));
}

TEST_F(SoundManagerTest, TheBuiltSoundsLoadAsClipsUnderTheNamesTheGamePlays) {
  ASSERT_FALSE(pq::GameSounds::Folder().empty()) << "the build names the sounds folder";
  const std::vector<std::string> names = {"CubePressError", "CubePress",    "Ball",       "Stone",
                                          "IceBreak",       "Collectable",  "Bomb",       "ColorBomb",
                                          "Dynamite",       "BoosterAward", "ReachedGoal"};
  std::vector<std::shared_ptr<AudioClip>> clips = pq::GameSounds::Load(names);
  ASSERT_EQ(clips.size(), names.size());
  for (size_t i = 0; i < clips.size(); ++i) {
    EXPECT_EQ(clips[i]->name, names[i]);
    EXPECT_GT(clips[i]->length, 0.05) << names[i];
    EXPECT_LT(clips[i]->length, 1.5) << names[i];
  }
  auto music = pq::GameSounds::Load(pq::GameSounds::kMusic);
  ASSERT_NE(music, nullptr);
  EXPECT_GT(music->length, 20.0);
  EXPECT_EQ(pq::GameSounds::Load("NoSuchSound"), nullptr);
  // A name that carries a path is refused, not resolved to a file.
  EXPECT_EQ(pq::GameSounds::Load("../sounds/CubePress"), nullptr);

  PlayerPrefs::SetInt("sound_enabled", 1);
  SoundObjects s = BuildSoundObjects(clips);
  Frames(1);
  // Eleven sounds at once from a pool of two also make the pool grow; none may be dropped for want
  // of a player.
  for (const std::string& name : names) s.manager->PlaySound(name, false);
  auto fx = Effects();
  ASSERT_EQ(fx.size(), names.size());
  for (size_t i = 0; i < fx.size(); ++i) EXPECT_EQ(fx[i].clip, names[i]);
  // Every player is back once the longest sound has ended.
  E().Advance(1.5);
  // Players return 0.1 s after their clip, so this relies on the longest clip staying under about
  // 1.4 s.
  EXPECT_EQ(ActivePlayers(s), 0);
}

TEST_F(SoundManagerTest, TheLayerKeepsTheScreensSoundsAndEveryKitButtonClicks) {
  // Uses the game's own layer instead of BuildSoundObjects, so the manager is reached through its
  // instance.
  pq::BuildSoundLayer();
  Frames(1);
  pq::SoundManager* manager = pq::SoundManager::instance.get();
  ASSERT_NE(manager, nullptr);
  for (const char* name : {"ButtonClick", "LevelWon", "LevelLost", "Reward"})
    EXPECT_EQ(manager->nameToSound.count(name), 1u) << name;

  GameObject* root = engine::ui::CreateUiObject("Root");
  int actions = 0;
  engine::ui::Button* plain =
      pq::uikit::AddButton("Plain", root, "", {0.5f, 0.5f}, {0, 0}, {100, 100}, [&actions] { ++actions; });
  pq::AnimatedButton* animated =
      pq::uikit::AddAnimatedButton("Animated", root, "", {0.5f, 0.5f}, {0, 200}, {100, 100}, [&actions] { ++actions; });
  engine::ui::PointerEventData tap;
  auto tapBoth = [&] {
    // The click handlers are called directly, so the test needs no pointer position or hit test.
    plain->OnPointerClick(tap);
    animated->OnPointerClick(tap);
    E().Advance(0.6);  // the animated button's action, and its lock running out
  };
  tapBoth();
  EXPECT_EQ(actions, 2);
  EXPECT_TRUE(Effects().empty()) << "sound is off";

  PlayerPrefs::SetInt("sound_enabled", 1);
  tapBoth();
  EXPECT_EQ(actions, 4);
  pq::UiSound::Play(pq::UiSound::kReward);
  auto fx = Effects();
  // One click from each button plus the reward. The first round of taps, made with sound off, left
  // nothing behind.
  ASSERT_EQ(fx.size(), 3u);
  EXPECT_EQ(fx[0].clip, "ButtonClick");
  EXPECT_EQ(fx[1].clip, "ButtonClick");
  EXPECT_EQ(fx[2].clip, "Reward");

  // With the manager gone a button still works, silently.
  engine::Destroy(manager->gameObject());
  Frames(1);
  // Only the plain button is tapped, and its action runs within the call: the count goes from 4 to
  // 5 without advancing time.
  plain->OnPointerClick(tap);
  EXPECT_EQ(actions, 5);
  EXPECT_EQ(Effects().size(), 3u);
}

}  // namespace
