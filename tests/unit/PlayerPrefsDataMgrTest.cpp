/*
 * Checks how the manager flattens typed values into single PlayerPrefs entries and builds them
 * back. The tests save through the manager, look at the raw keys and values that appear in the
 * store, then load and compare, so the key layout itself is pinned down and not just the round
 * trip. Home and Profile supply the record cases; their PrefsRecord specializations tell the
 * manager which fields to walk and what to call them. State lives in the PlayerPrefs store shared
 * by the whole process, which is why the fixture closes it around each test.
 */
#include "framework/PlayerPrefsDataMgr.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "framework/OrderedDict.h"

namespace game {

// Used both as a field of Profile and as a dictionary value, so its keys show up nested under
// other keys.
struct Home {
  int32_t x = 0;
  int32_t y = 0;
  // Lets EXPECT_EQ compare whole records, also when they sit inside lists and dictionaries.
  bool operator==(const Home&) const = default;
};

// Mixes scalars, containers, a nested record and optionals. The initial values, such as level 1,
// hold only for a freshly made object: loading overwrites them even when nothing was stored.
struct Profile {
  int32_t level = 1;
  float volume = 0.5f;
  std::string name;
  bool vip = false;
  std::vector<std::string> friends;
  pq::OrderedDict<std::string, int32_t> stars;
  Home home;
  std::optional<std::string> motto;
  std::optional<std::vector<int32_t>> recent;
};

}  // namespace game

// `name` starts the part of the key that the record adds for its own fields, while `fullName` is
// the type text shown in parentheses when the record is a field of another one.
template <>
struct pq::PrefsRecord<game::Home> {
  static constexpr const char* name = "Home";
  static constexpr const char* fullName = "game::Home";
  static constexpr auto fields = std::tuple{pq::PrefsField{"x", &game::Home::x}, pq::PrefsField{"y", &game::Home::y}};
};

// These strings end up in stored keys together with the field's type, as in "level(int32)".
// Renaming a field or changing its type therefore makes the manager look under a new key, and the
// value saved earlier is no longer found.
template <>
struct pq::PrefsRecord<game::Profile> {
  static constexpr const char* name = "Profile";
  static constexpr const char* fullName = "game::Profile";
  static constexpr auto fields =
      std::tuple{pq::PrefsField{"level", &game::Profile::level},     pq::PrefsField{"volume", &game::Profile::volume},
                 pq::PrefsField{"name", &game::Profile::name},       pq::PrefsField{"vip", &game::Profile::vip},
                 pq::PrefsField{"friends", &game::Profile::friends}, pq::PrefsField{"stars", &game::Profile::stars},
                 pq::PrefsField{"home", &game::Profile::home},       pq::PrefsField{"motto", &game::Profile::motto},
                 pq::PrefsField{"recent", &game::Profile::recent}};
};

namespace {

namespace fs = std::filesystem;
using engine::PlayerPrefs;
using pq::OrderedDict;
using pq::PlayerPrefsDataMgr;
using Mgr = PlayerPrefsDataMgr;

// Held as a std::string so that expectations can join it to literals with +.
const std::string kMarker(PlayerPrefsDataMgr::kMarker);

class PlayerPrefsDataMgrTest : public ::testing::Test {
 protected:
  void SetUp() override { PlayerPrefs::Close(); }
  // Also covers a test that stops early at a failed ASSERT with a file still open: the next one
  // starts on an empty in-memory store.
  void TearDown() override { PlayerPrefs::Close(); }
  PlayerPrefsDataMgr& mgr = PlayerPrefsDataMgr::Instance();
};

TEST_F(PlayerPrefsDataMgrTest, ScalarsRoundTripInDisguise) {
  // The offset is positive, so adding it to the int32 maximum leaves the range. That case passes
  // only if the sum wraps round and the subtraction on loading wraps it back.
  for (int32_t v : {0, 2, -1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE(v);
    mgr.SaveValue<int32_t>("i", v);
    EXPECT_EQ(mgr.LoadValue<int32_t>("i"), v);
    EXPECT_NE(PlayerPrefs::GetInt("i"), v);  // the raw store never shows the plain number
  }
  // The comparison is exact, without a tolerance, so adding and removing the offset must not round
  // these values.
  for (float v : {0.0f, 1.5f, -3.25f, 1000.0f}) {
    SCOPED_TRACE(v);
    mgr.SaveValue<float>("f", v);
    EXPECT_EQ(mgr.LoadValue<float>("f"), v);
    EXPECT_NE(PlayerPrefs::GetFloat("f"), v);
  }
  for (std::string v : {"", "Pebble", "简体中文 / 繁體中文"}) {
    SCOPED_TRACE(v);
    mgr.SaveValue<std::string>("s", v);
    EXPECT_EQ(mgr.LoadValue<std::string>("s"), v);
    EXPECT_EQ(PlayerPrefs::GetString("s"), v + kMarker);
  }
  // Without a template argument the type comes from the literal, yet the value must be stored in
  // the form that a std::string load expects.
  mgr.SaveValue("lit", "from a literal");
  EXPECT_EQ(mgr.LoadValue<std::string>("lit"), "from a literal");

  mgr.SaveValue("b", true);
  // Booleans are stored as a bare 1 or 0 with no offset. The default of -1 tells a stored 0 from a
  // missing key.
  EXPECT_EQ(PlayerPrefs::GetInt("b", -1), 1);
  EXPECT_TRUE(mgr.LoadValue<bool>("b"));
  mgr.SaveValue("b", false);
  EXPECT_EQ(PlayerPrefs::GetInt("b", -1), 0);
  EXPECT_FALSE(mgr.LoadValue<bool>("b"));
  PlayerPrefs::SetInt("b", 2);  // only exactly 1 reads as true
  EXPECT_FALSE(mgr.LoadValue<bool>("b"));

  // The language table's calls.
  mgr.SaveValue<int32_t>("Lang", 2);
  EXPECT_EQ(mgr.LoadValue<int32_t>("Lang"), 2);
}

TEST_F(PlayerPrefsDataMgrTest, MissingKeysLoadAsDefaults) {
  // A missing integer is 0 minus the offset: negative, so an unset "Lang" is never a language.
  EXPECT_EQ(mgr.LoadValue<int32_t>("Lang"), -PlayerPrefsDataMgr::kIntOffset);
  EXPECT_LT(mgr.LoadValue<int32_t>("Lang"), 0);
  EXPECT_EQ(mgr.LoadValue<float>("f"), -PlayerPrefsDataMgr::kFloatOffset);
  EXPECT_EQ(mgr.LoadValue<std::string>("s"), "");
  EXPECT_FALSE(mgr.LoadValue<bool>("IsHaveRefer"));
  // A container's size comes from its count entry; that is missing here and reads as 0, so the
  // result is empty.
  EXPECT_TRUE(mgr.LoadValue<std::vector<int32_t>>("L").empty());
  EXPECT_TRUE((mgr.LoadValue<OrderedDict<std::string, int32_t>>("D").empty()));
  EXPECT_TRUE((mgr.LoadValue<std::map<int32_t, std::string>>("M").empty()));
  // A value stored under another kind is as good as missing.
  PlayerPrefs::SetString("Lang", "1");
  // The store does not turn the text "1" into a number. GetInt falls back to 0 for an entry of
  // another kind, and the offset is then subtracted from that 0.
  EXPECT_EQ(mgr.LoadValue<int32_t>("Lang"), -PlayerPrefsDataMgr::kIntOffset);
}

TEST_F(PlayerPrefsDataMgrTest, EveryMarkerOccurrenceIsRemoved) {
  // The stored text holds two markers, the one inside and the one added at the end. Loading strips
  // both and joins the rest into "abcd".
  mgr.SaveValue<std::string>("s", "ab" + kMarker + "cd");
  EXPECT_EQ(mgr.LoadValue<std::string>("s"), "abcd");
  PlayerPrefs::SetString("raw", kMarker + "x" + kMarker + kMarker + "y");
  EXPECT_EQ(mgr.LoadValue<std::string>("raw"), "xy");
  PlayerPrefs::SetString("plain", "no marker");  // written without the manager
  EXPECT_EQ(mgr.LoadValue<std::string>("plain"), "no marker");
}

TEST_F(PlayerPrefsDataMgrTest, ListKeysAndStaleElements) {
  // A list is stored as its size under the key plus "Count" and its elements under the key plus
  // their index, here L0 to L2.
  mgr.SaveValue<std::vector<std::string>>("L", {"a", "b", "c"});
  EXPECT_EQ(PlayerPrefs::GetInt("LCount"), 3);  // a plain count, no offset
  EXPECT_EQ(PlayerPrefs::GetString("L0"), "a" + kMarker);
  EXPECT_EQ(PlayerPrefs::GetString("L2"), "c" + kMarker);
  EXPECT_EQ(mgr.LoadValue<std::vector<std::string>>("L"), (std::vector<std::string>{"a", "b", "c"}));

  // Shrinking rewrites the count and the first element; the old tail stays behind, unread.
  mgr.SaveValue<std::vector<std::string>>("L", {"z"});
  EXPECT_EQ(PlayerPrefs::GetInt("LCount"), 1);
  EXPECT_TRUE(PlayerPrefs::HasKey("L1"));
  EXPECT_TRUE(PlayerPrefs::HasKey("L2"));
  // The count of 1 limits the load to L0, so the leftover "b" and "c" do not come back.
  EXPECT_EQ(mgr.LoadValue<std::vector<std::string>>("L"), std::vector<std::string>{"z"});

  // std::vector<bool> packs its elements and hands out proxies instead of bool references, so it
  // needs a check of its own.
  mgr.SaveValue<std::vector<bool>>("B", {true, false, true});
  EXPECT_EQ(mgr.LoadValue<std::vector<bool>>("B"), (std::vector<bool>{true, false, true}));
}

TEST_F(PlayerPrefsDataMgrTest, ElementKeysHaveNoSeparator) {
  // "A" + "10" and "A1" + "0" are the same key.
  mgr.SaveValue<std::vector<int32_t>>("A1", {100});
  std::vector<int32_t> eleven;
  for (int32_t i = 0; i < 11; ++i) eleven.push_back(i);
  // A1 was saved as A1Count = 1 and A10 = 100. Saving eleven elements under A writes its last one,
  // 10, to the same A10, so A1 now loads as {10}. In the opposite order A would end in 100.
  mgr.SaveValue("A", eleven);
  EXPECT_EQ(mgr.LoadValue<std::vector<int32_t>>("A"), eleven);
  EXPECT_EQ(mgr.LoadValue<std::vector<int32_t>>("A1"), std::vector<int32_t>{10});
}

// A dictionary uses the key plus "Count", "_key_" and "_value_" with the entry's position. The
// keys are added out of alphabetical order, so position 0 must be "zeta", the first one added.
TEST_F(PlayerPrefsDataMgrTest, DictionariesKeepTheirOrder) {
  OrderedDict<std::string, int32_t> d;
  d.Add("zeta", 1);
  d.Add("alpha", 2);
  d.Add("mid", 3);
  mgr.SaveValue("D", d);
  EXPECT_EQ(PlayerPrefs::GetInt("DCount"), 3);
  EXPECT_EQ(PlayerPrefs::GetString("D_key_0"), "zeta" + kMarker);
  EXPECT_EQ(PlayerPrefs::GetInt("D_value_1"), 2 + PlayerPrefsDataMgr::kIntOffset);
  EXPECT_EQ((mgr.LoadValue<OrderedDict<std::string, int32_t>>("D")), d);

  std::map<int32_t, std::vector<std::string>> m{{5, {"x"}}, {-1, {}}, {9, {"y", "z"}}};
  // The map is stored in the order -1, 5, 9. Position 2 is thus the entry for 9, whose two strings
  // give M_value_2Count = 2.
  mgr.SaveValue("M", m);
  EXPECT_EQ(mgr.LoadValue<int32_t>("M_key_0"), -1);  // a map enumerates in key order
  EXPECT_EQ(PlayerPrefs::GetInt("M_value_2Count"), 2);
  EXPECT_EQ((mgr.LoadValue<std::map<int32_t, std::vector<std::string>>>("M")), m);
}

TEST_F(PlayerPrefsDataMgrTest, DuplicateStoredKeyIsAnError) {
  mgr.SaveValue("D", OrderedDict<std::string, int32_t>{{"a", 1}, {"b", 2}});
  mgr.SaveValue("M", std::map<std::string, int32_t>{{"a", 1}, {"b", 2}});
  // Edited by hand: the second key repeats the first.
  PlayerPrefs::SetString("D_key_1", PlayerPrefs::GetString("D_key_0"));
  // Copies the raw text, marker included, so it loads as a second "a". std::map would silently
  // ignore a repeated insert; the manager has to report it for both container types.
  PlayerPrefs::SetString("M_key_1", PlayerPrefs::GetString("M_key_0"));
  EXPECT_THROW((mgr.LoadValue<OrderedDict<std::string, int32_t>>("D")), std::invalid_argument);
  EXPECT_THROW((mgr.LoadValue<std::map<std::string, int32_t>>("M")), std::invalid_argument);
}

// A field's key is the record's key, "_", the record name, "_", the field name and the type in
// parentheses. That result serves in turn as the key of a nested list, dictionary or record.
TEST_F(PlayerPrefsDataMgrTest, RecordFieldKeys) {
  game::Profile p;
  p.level = 12;
  p.volume = 0.25f;
  p.name = "Pebble";
  p.vip = true;
  p.friends = {"ann", "bo"};
  p.stars.Add("1", 3);
  p.home = {4, -5};
  p.motto = "tap on";
  mgr.Save("P", p);  // `recent` is empty: no keys for it

  EXPECT_EQ(PlayerPrefs::GetInt("P_Profile_level(int32)"), 12 + PlayerPrefsDataMgr::kIntOffset);
  EXPECT_EQ(PlayerPrefs::GetString("P_Profile_name(string)"), "Pebble" + kMarker);
  EXPECT_EQ(PlayerPrefs::GetInt("P_Profile_vip(bool)"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("P_Profile_friends(list<string>)Count"), 2);
  EXPECT_EQ(PlayerPrefs::GetString("P_Profile_stars(dict<string,int32>)_key_0"), "1" + kMarker);
  EXPECT_EQ(PlayerPrefs::GetInt("P_Profile_home(game::Home)_Home_y(int32)"), -5 + PlayerPrefsDataMgr::kIntOffset);
  // The type text is that of the value inside the optional, so wrapping a field in std::optional
  // does not change its key.
  EXPECT_EQ(PlayerPrefs::GetString("P_Profile_motto(string)"), "tap on" + kMarker);
  for (auto& e : PlayerPrefs::All()) EXPECT_EQ(e.key.find("recent"), std::string::npos) << e.key;

  game::Profile back = mgr.Load<game::Profile>("P");
  EXPECT_EQ(back.level, 12);
  EXPECT_EQ(back.volume, 0.25f);
  EXPECT_EQ(back.name, "Pebble");
  EXPECT_TRUE(back.vip);
  EXPECT_EQ(back.friends, p.friends);
  EXPECT_EQ(back.stars, p.stars);
  EXPECT_EQ(back.home, p.home);
  EXPECT_EQ(back.motto, "tap on");
  EXPECT_EQ(back.recent, std::vector<int32_t>{});  // loaded fields always hold a value
}

// An empty optional is skipped when saving and its old entries are not deleted. Resetting `motto`
// and `recent` therefore cannot clear them in the store, while `level` does change from 1 to 30.
TEST_F(PlayerPrefsDataMgrTest, EmptyOptionalFieldKeepsTheStoredValue) {
  game::Profile p;
  p.motto = "first";
  p.recent = std::vector<int32_t>{1, 2};
  mgr.Save("P", p);
  p.motto.reset();
  p.recent.reset();
  p.level = 30;
  mgr.SaveValue("P", p);  // a record through SaveValue is saved the same way
  game::Profile back = mgr.LoadValue<game::Profile>("P");
  EXPECT_EQ(back.level, 30);
  EXPECT_EQ(back.motto, "first");
  EXPECT_EQ(back.recent, (std::vector<int32_t>{1, 2}));
}

TEST_F(PlayerPrefsDataMgrTest, MissingRecordLoadsFieldDefaultsOfTheScheme) {
  game::Profile back = mgr.Load<game::Profile>("nobody");
  // Not the 1 from the struct: the missing entry reads as 0, less the offset.
  EXPECT_EQ(back.level, -PlayerPrefsDataMgr::kIntOffset);
  EXPECT_EQ(back.volume, -PlayerPrefsDataMgr::kFloatOffset);
  EXPECT_EQ(back.name, "");
  EXPECT_FALSE(back.vip);
  EXPECT_TRUE(back.friends.empty());
  EXPECT_EQ(back.home.x, -PlayerPrefsDataMgr::kIntOffset);
  EXPECT_EQ(back.motto, "");
}

TEST_F(PlayerPrefsDataMgrTest, NestedStructuresFlattenRecursively) {
  using Rooms = std::vector<OrderedDict<std::string, game::Home>>;
  Rooms rooms(2);
  rooms[0].Add("north", {1, 2});
  rooms[1].Add("south", {3, 4});
  rooms[1].Add("east", {5, 6});
  mgr.SaveValue("R", rooms);
  // R1 is the second dictionary in the list, and R1Count is its size, not the list's. Its entry 1
  // is "east", whose value is a record, so x = 5 lands under R1_value_1 plus the record's own
  // suffix.
  EXPECT_EQ(PlayerPrefs::GetInt("R1Count"), 2);
  EXPECT_EQ(PlayerPrefs::GetString("R1_key_1"), "east" + kMarker);
  EXPECT_EQ(PlayerPrefs::GetInt("R1_value_1_Home_x(int32)"), 5 + PlayerPrefsDataMgr::kIntOffset);
  EXPECT_EQ(mgr.LoadValue<Rooms>("R"), rooms);
  // Type names are built from the inside out. The optional leaves no trace, and std::map is called
  // "map" where OrderedDict is called "dict", so swapping the two changes a field's key.
  EXPECT_EQ((Mgr::TypeName<std::vector<std::map<int32_t, std::optional<game::Home>>>>()),
            "list<map<int32,game::Home>>");
}

TEST_F(PlayerPrefsDataMgrTest, SaveFlushesTheStoreButSaveValueDoesNot) {
  std::string tmpl = (fs::temp_directory_path() / "pq-prefsmgr-XXXXXX").string();
  // mkdtemp writes the final name into the string, so `dir` may only be taken from it afterwards.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const fs::path wal = dir / "prefs.sqlite3-wal";
  PlayerPrefs::Open(dir / "prefs.sqlite3");
  mgr.SaveValue<int32_t>("Lang", 1);
  // SaveValue has reached SQLite's write-ahead log but not yet the main file; Save below empties
  // the log.
  EXPECT_GT(fs::file_size(wal), 0u);
  mgr.Save("P", game::Home{1, 2});
  EXPECT_EQ(fs::file_size(wal), 0u);
  PlayerPrefs::Close();
  // Closing dropped the values held in memory, so the loads below come from the file.
  PlayerPrefs::Open(dir / "prefs.sqlite3");
  EXPECT_EQ(mgr.LoadValue<int32_t>("Lang"), 1);
  EXPECT_EQ(mgr.Load<game::Home>("P"), (game::Home{1, 2}));
  PlayerPrefs::Close();
  fs::remove_all(dir);
}

}  // namespace
