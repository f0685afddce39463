// The store on both backends: migrations, one transaction per unit of work (all or nothing),
// the player row lock that keeps concurrent updates of one player from losing each other,
// unique stored replies, and cascading deletion. The PostgreSQL cases run against a throwaway
// cluster of their own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "server/store/Migrations.h"
#include "server/store/PostgresConnection.h"
#include "server/store/Store.h"
#include "tests/unit/OpensslTool.h"
#include "tests/unit/PostgresCluster.h"

namespace {

using pqserver::Store;
using pqserver::StoreError;
using pqserver::StoreTransaction;

class ServerStoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      cluster = std::make_unique<pqtest::PostgresCluster>();
      if (cluster->BinariesMissing()) GTEST_SKIP() << cluster->Problem();
      ASSERT_TRUE(cluster->Available()) << cluster->Problem();
      db = cluster->NewDatabase("store");
      ASSERT_FALSE(db.empty()) << cluster->Problem();
    } else {
      db = "sqlite";
    }
    store = Open();
    ASSERT_TRUE(store) << error;
  }

  std::unique_ptr<Store> Open(int pool = 4) { return Store::Open(db, dir.Path(), pool, error); }

  std::string NewPlayer(const std::string& state = "{}") {
    std::string uid;
    store->Transact([&](StoreTransaction& tx) {
      uid = tx.NextUid();
      tx.InsertPlayer(uid, state, 1);
    });
    return uid;
  }

  std::unique_ptr<pqtest::PostgresCluster> cluster;
  pqtest::ScratchDir dir;
  std::string db;
  std::string error;
  std::unique_ptr<Store> store;
};

TEST_P(ServerStoreTest, MigrationsRunOnceAndANewerSchemaIsRefused) {
  // Opening again finds the schema in place and keeps the data.
  std::string uid = NewPlayer(R"({"kept":true})");
  store.reset();
  store = Open();
  ASSERT_TRUE(store) << error;
  std::optional<pqserver::PlayerRecord> record;
  store->Transact([&](StoreTransaction& tx) { record = tx.LockPlayer(uid); });
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, R"({"kept":true})");

  // A database written by a newer server is left alone.
  std::string later = std::to_string(pqserver::Migrations::Latest() + 1);
  if (GetParam() == "sqlite") {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir.Path() / "pebblequest.sqlite3").c_str(), &raw), SQLITE_OK);
    std::string sql = "INSERT INTO schema_version (version, applied_ms) VALUES (" + later + ", 0)";
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  } else {
    auto connection = std::make_unique<pqserver::PostgresConnection>(db);
    connection->Begin();
    connection->Exec("INSERT INTO schema_version (version, applied_ms) VALUES ($1, 0)", {later});
    connection->Commit();
  }
  store.reset();
  EXPECT_FALSE(Open());
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST_P(ServerStoreTest, AFailedUnitOfWorkLeavesNothingBehind) {
  std::string uid = NewPlayer();
  EXPECT_THROW(store->Transact([&](StoreTransaction& tx) {
    tx.SavePlayer(uid, R"({"changed":true})", 2);
    tx.LinkDevice("device-x", uid, 2, false);
    tx.AddSession("hash-x", uid, 2);
    throw std::runtime_error("the handler failed half-way");
  }),
               std::runtime_error);
  std::optional<pqserver::PlayerRecord> record;
  std::optional<std::string> device, session;
  store->Transact([&](StoreTransaction& tx) {
    record = tx.LockPlayer(uid);
    device = tx.DeviceUid("device-x");
    session = tx.SessionUid("hash-x", 0);
  });
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, "{}");
  EXPECT_FALSE(device);
  EXPECT_FALSE(session);
}

TEST_P(ServerStoreTest, ThePlayerLockKeepsConcurrentUpdatesFromLosingEachOther) {
  std::string uid = NewPlayer(R"({"count":0})");
  constexpr int kThreads = 6, kEach = 10;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        try {
          store->Transact([&](StoreTransaction& tx) {
            auto record = tx.LockPlayer(uid);
            auto state = nlohmann::json::parse(record->state);
            state["count"] = state["count"].get<int>() + 1;
            // A pause between read and write, where an unlocked update would be overtaken.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            tx.SavePlayer(uid, state.dump(), 3);
          });
        } catch (const StoreError&) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  std::optional<pqserver::PlayerRecord> record;
  store->Transact([&](StoreTransaction& tx) { record = tx.LockPlayer(uid); });
  EXPECT_EQ(nlohmann::json::parse(record->state)["count"], kThreads * kEach);
}

TEST_P(ServerStoreTest, RepliesSessionsDevicesAndAccountsBelongToTheirPlayer) {
  std::string uid = NewPlayer(), other = NewPlayer();
  EXPECT_NE(uid, other);
  store->Transact([&](StoreTransaction& tx) {
    tx.LinkDevice("device-a", uid, 5, false);
    tx.LinkAccount(2, "google-sub", uid, 5);
    tx.AddSession("hash-a", uid, 5);
    tx.StoreReply(uid, "finish:1", R"({"code":1})", 5);
  });
  // A second reply under the same key is a conflict, repeated and then given up.
  EXPECT_THROW(store->Transact([&](StoreTransaction& tx) { tx.StoreReply(uid, "finish:1", "{}", 6); }), StoreError);
  // A plain link of a linked device conflicts too; a replacing link moves it.
  EXPECT_THROW(store->Transact([&](StoreTransaction& tx) { tx.LinkDevice("device-a", other, 6, false); }), StoreError);
  store->Transact([&](StoreTransaction& tx) {
    EXPECT_EQ(tx.StoredReply(uid, "finish:1"), R"({"code":1})");
    EXPECT_FALSE(tx.StoredReply(other, "finish:1")) << "keys are per player";
    EXPECT_EQ(tx.SessionUid("hash-a", 5), uid);
    EXPECT_FALSE(tx.SessionUid("hash-a", 6)) << "a session older than the limit has expired";
    EXPECT_EQ(tx.AccountUid(2, "google-sub"), uid);
    tx.LinkDevice("device-b", uid, 6, false);
    tx.LinkDevice("device-a", other, 6, true);
  });

  store->Transact([&](StoreTransaction& tx) { EXPECT_TRUE(tx.DeletePlayer(uid)); });
  store->Transact([&](StoreTransaction& tx) {
    EXPECT_FALSE(tx.LockPlayer(uid));
    EXPECT_FALSE(tx.DeviceUid("device-b"));
    EXPECT_EQ(tx.DeviceUid("device-a"), other) << "the moved device stays with its new player";
    EXPECT_FALSE(tx.AccountUid(2, "google-sub"));
    EXPECT_FALSE(tx.SessionUid("hash-a", 0));
    EXPECT_FALSE(tx.StoredReply(uid, "finish:1"));
    EXPECT_FALSE(tx.DeletePlayer(uid));
  });

  // Pruning removes what is older than the limits only.
  store->Transact([&](StoreTransaction& tx) {
    tx.AddSession("old", other, 10);
    tx.AddSession("new", other, 20);
    tx.StoreReply(other, "old", "{}", 10);
    tx.StoreReply(other, "new", "{}", 20);
    EXPECT_EQ(tx.Prune(15, 15), 2);
    EXPECT_TRUE(tx.SessionUid("new", 0));
    EXPECT_TRUE(tx.StoredReply(other, "new"));
  });
}

// A session read for a quick request carries its age for the caller to judge, and follows
// every commit, whichever connection made it.
TEST_P(ServerStoreTest, SessionReadsFollowCommitsFromAnyConnection) {
  std::string uid = NewPlayer(R"({"v":1})");
  store->Transact([&](StoreTransaction& tx) { tx.AddSession("hash-1", uid, 1234); });
  auto read = store->ReadSession("hash-1");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->player.uid, uid);
  EXPECT_EQ(read->player.state, R"({"v":1})");
  EXPECT_EQ(read->createdMs, 1234);
  EXPECT_FALSE(store->ReadSession("hash-2"));

  store->Transact([&](StoreTransaction& tx) { tx.SavePlayer(uid, R"({"v":2})", 2); });
  ASSERT_TRUE(store->ReadSession("hash-1"));
  EXPECT_EQ(store->ReadSession("hash-1")->player.state, R"({"v":2})");

  auto other = Open(1);
  ASSERT_TRUE(other) << error;
  other->Transact([&](StoreTransaction& tx) { tx.SavePlayer(uid, R"({"v":3})", 3); });
  ASSERT_TRUE(store->ReadSession("hash-1"));
  EXPECT_EQ(store->ReadSession("hash-1")->player.state, R"({"v":3})");
  other->Transact([&](StoreTransaction& tx) { tx.AddSession("hash-2", uid, 5); });
  EXPECT_TRUE(store->ReadSession("hash-2"));
  other->Transact([&](StoreTransaction& tx) { EXPECT_TRUE(tx.DeletePlayer(uid)); });
  EXPECT_FALSE(store->ReadSession("hash-1"));
  EXPECT_FALSE(store->ReadSession("hash-2"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerStoreTest, ::testing::Values("sqlite", "postgresql"));

TEST(ServerStoreOpenTest, AnUnknownDatabaseIsRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(Store::Open("mysql://x", "/tmp", 1, error));
  EXPECT_NE(error.find("unknown database"), std::string::npos);
  EXPECT_FALSE(Store::Open("postgresql://nobody@127.0.0.1:1/none?connect_timeout=2", "/tmp", 1, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
