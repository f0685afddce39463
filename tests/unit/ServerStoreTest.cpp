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

// Runs each test once per backend, with the parameter naming the backend. Each test gets a scratch
// directory and, for PostgreSQL, a cluster of its own, so no test sees another's rows.
class ServerStoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Missing PostgreSQL programs skip the test, but a cluster that is there and does not start
  // fails it. Either way gtest does not run the test body, so the tests may use store without
  // checking it.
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

  // Each call opens another Store on the same database, with its own pool. On failure it returns
  // null and leaves the reason in error.
  std::unique_ptr<Store> Open(int pool = 4) { return Store::Open(db, dir.Path(), pool, error); }

  // The uid is drawn and used in one transaction, and the lambda assigns it afresh, so a repeated
  // run of the work would still return the uid that was inserted.
  std::string NewPlayer(const std::string& state = "{}") {
    std::string uid;
    store->Transact([&](StoreTransaction& tx) {
      uid = tx.NextUid();
      tx.InsertPlayer(uid, state, 1);
    });
    return uid;
  }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // store closes its connections before the scratch directory and the cluster go away.
  std::unique_ptr<pqtest::PostgresCluster> cluster;
  pqtest::ScratchDir dir;
  std::string db;
  std::string error;
  std::unique_ptr<Store> store;
};

TEST_P(ServerStoreTest, MigrationsRunOnceAndANewerSchemaIsRefused) {
  // Opening again finds the schema in place and keeps the data.
  std::string uid = NewPlayer(R"({"kept":true})");
  // Closing the store first makes the next Open start from what is in the database alone.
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
    // A connection outside the store writes the version row, since the store offers no way to do
    // so.
    auto connection = std::make_unique<pqserver::PostgresConnection>(db);
    connection->Begin();
    connection->Exec("INSERT INTO schema_version (version, applied_ms) VALUES ($1, 0)", {later});
    connection->Commit();
  }
  store.reset();
  // The refusal is a null store, with the reason in error, and not an exception.
  EXPECT_FALSE(Open());
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

// Three different tables are written before the throw, so a partial rollback would show. The
// handler's own exception type must come out of Transact unchanged.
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
    // The age limit of 0 rules out expiry, so a missing session can only mean that it was never
    // kept.
    session = tx.SessionUid("hash-x", 0);
  });
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, "{}");
  EXPECT_FALSE(device);
  EXPECT_FALSE(session);
}

// Six threads each add 1 ten times to the same player, so the count must end at 60; each lost
// update would leave it one lower. With a pool of four, some threads also have to wait for a
// connection.
TEST_P(ServerStoreTest, ThePlayerLockKeepsConcurrentUpdatesFromLosingEachOther) {
  std::string uid = NewPlayer(R"({"count":0})");
  constexpr int kThreads = 6, kEach = 10;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        // An exception leaving a thread's function would end the whole test program, so a
        // StoreError is counted here and checked after the join.
        try {
          store->Transact([&](StoreTransaction& tx) {
            // The lock has to be taken by the read itself and held to the end of the transaction:
            // the next thread then reads the count only after this one's save is committed.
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

// Follows one player's belongings through conflict, move, deletion and pruning. The steps build on
// each other, so their order matters.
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
    // The first reply must still stand: the conflicting "{}" above was rolled back and did not
    // replace it.
    EXPECT_EQ(tx.StoredReply(uid, "finish:1"), R"({"code":1})");
    EXPECT_FALSE(tx.StoredReply(other, "finish:1")) << "keys are per player";
    // The limit is inclusive: a session made at 5 still counts with a limit of 5 and no longer
    // with 6.
    EXPECT_EQ(tx.SessionUid("hash-a", 5), uid);
    EXPECT_FALSE(tx.SessionUid("hash-a", 6)) << "a session older than the limit has expired";
    EXPECT_EQ(tx.AccountUid(2, "google-sub"), uid);
    // After these two links the player owns device-b only, and device-a belongs to the other
    // player, so the deletion below has to tell them apart.
    tx.LinkDevice("device-b", uid, 6, false);
    tx.LinkDevice("device-a", other, 6, true);
  });

  // The deletion commits in a transaction of its own, so the checks after it read what was really
  // stored.
  store->Transact([&](StoreTransaction& tx) { EXPECT_TRUE(tx.DeletePlayer(uid)); });
  store->Transact([&](StoreTransaction& tx) {
    EXPECT_FALSE(tx.LockPlayer(uid));
    EXPECT_FALSE(tx.DeviceUid("device-b"));
    EXPECT_EQ(tx.DeviceUid("device-a"), other) << "the moved device stays with its new player";
    EXPECT_FALSE(tx.AccountUid(2, "google-sub"));
    EXPECT_FALSE(tx.SessionUid("hash-a", 0));
    EXPECT_FALSE(tx.StoredReply(uid, "finish:1"));
    // DeletePlayer reports whether there was a player to delete, so a second call gives false
    // without being an error.
    EXPECT_FALSE(tx.DeletePlayer(uid));
  });

  // Pruning removes what is older than the limits only.
  store->Transact([&](StoreTransaction& tx) {
    tx.AddSession("old", other, 10);
    tx.AddSession("new", other, 20);
    tx.StoreReply(other, "old", "{}", 10);
    tx.StoreReply(other, "new", "{}", 20);
    // Both limits lie between 10 and 20, so one session and one reply go, which makes 2. Rows left
    // over from the deleted player, dated 5, would have raised the count.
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
  // ReadSession takes no age limit, unlike SessionUid, so the caller has to check createdMs
  // itself.
  EXPECT_EQ(read->createdMs, 1234);
  // Asked before the session exists on purpose: if the store remembered this miss, the read after
  // the other store adds hash-2 would fail.
  EXPECT_FALSE(store->ReadSession("hash-2"));

  store->Transact([&](StoreTransaction& tx) { tx.SavePlayer(uid, R"({"v":2})", 2); });
  ASSERT_TRUE(store->ReadSession("hash-1"));
  EXPECT_EQ(store->ReadSession("hash-1")->player.state, R"({"v":2})");

  // A second store on the same database stands for another server process. The first store is not
  // told of its commits, so it must find them out from the database.
  auto other = Open(1);
  ASSERT_TRUE(other) << error;
  other->Transact([&](StoreTransaction& tx) { tx.SavePlayer(uid, R"({"v":3})", 3); });
  ASSERT_TRUE(store->ReadSession("hash-1"));
  EXPECT_EQ(store->ReadSession("hash-1")->player.state, R"({"v":3})");
  other->Transact([&](StoreTransaction& tx) { tx.AddSession("hash-2", uid, 5); });
  EXPECT_TRUE(store->ReadSession("hash-2"));
  // Deleting the player must end both sessions at once for the first store too, which has already
  // read them.
  other->Transact([&](StoreTransaction& tx) { EXPECT_TRUE(tx.DeletePlayer(uid)); });
  EXPECT_FALSE(store->ReadSession("hash-1"));
  EXPECT_FALSE(store->ReadSession("hash-2"));
}

// The session, its player and the envelope's earlier reply read in one statement give what
// the three separate reads give, case by case.
TEST_P(ServerStoreTest, TheFoldedSessionReadAgreesWithTheSeparateReads) {
  // The third player is deleted again below, to leave a token whose player no longer exists.
  std::string uid = NewPlayer(R"({"p":1})"), other = NewPlayer(R"({"p":2})"), gone = NewPlayer();
  store->Transact([&](StoreTransaction& tx) {
    // The sessions are dated 100 and 10 around the limit of 50 used in the loop, so "fresh" is
    // valid and "old" has expired.
    tx.AddSession("fresh", uid, 100);
    tx.AddSession("old", uid, 10);
    tx.AddSession("of-gone", gone, 100);
    tx.RecordSealed("answered", uid, std::string(R"({"code":1})"), 100);
    // An envelope recorded without a reply stands for one that was refused; it must still be
    // found, so that it is not taken for a new one.
    tx.RecordSealed("refused", uid, std::nullopt, 100);
    tx.RecordSealed("of-other", other, std::string("{}"), 100);
  });
  store->Transact([&](StoreTransaction& tx) { EXPECT_TRUE(tx.DeletePlayer(gone)); });

  // The token, player and envelope are the question; the rest is the expected answer. An empty
  // sealedReply with a sealedUid set means a recorded envelope without a reply, which differs from
  // no record at all.
  struct Case {
    const char* name;
    std::string token;
    std::optional<std::string> uid, envelope;
    bool found;
    std::optional<std::string> sealedUid, sealedReply;  // sealedUid empty: none recorded
  };
  const std::vector<Case> cases = {
      {"a valid session", "fresh", std::nullopt, std::nullopt, true, std::nullopt, std::nullopt},
      {"its own player named", "fresh", uid, std::nullopt, true, std::nullopt, std::nullopt},
      {"another player named", "fresh", other, std::nullopt, false, std::nullopt, std::nullopt},
      {"an expired session", "old", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
      {"an unknown token", "nobody", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
      {"the session of a deleted player", "of-gone", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
      {"a new envelope", "fresh", uid, std::string("new"), true, std::nullopt, std::nullopt},
      {"an answered envelope", "fresh", uid, std::string("answered"), true, uid, std::string(R"({"code":1})")},
      {"a refused envelope", "fresh", uid, std::string("refused"), true, uid, std::nullopt},
      {"another player's envelope", "fresh", uid, std::string("of-other"), true, other, std::string("{}")},
      {"an envelope on an expired session", "old", uid, std::string("answered"), false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store->Transact([&](StoreTransaction& tx) {
      // Checked in the same transaction as the separate reads, so no commit can fall between the
      // two answers.
      auto folded = tx.LockSessionPlayer(c.token, 50, c.uid, c.envelope);
      // The same question asked the long way.
      std::optional<pqserver::PlayerRecord> record;
      // A session that belongs to a player other than the one named counts as not found, just as
      // if the token were unknown.
      if (auto found = tx.SessionUid(c.token, 50); found && (!c.uid || *c.uid == *found))
        record = tx.LockPlayer(*found);
      // Inside the lambda a failed ASSERT leaves only the lambda, so the remaining cases still
      // run. Comparing the two reads first and the expected value second shows which of them went
      // wrong.
      ASSERT_EQ(folded.has_value(), record.has_value());
      ASSERT_EQ(folded.has_value(), c.found);
      if (!folded) return;
      EXPECT_EQ(folded->player.uid, record->uid);
      EXPECT_EQ(folded->player.state, record->state);
      EXPECT_EQ(folded->player.uid, uid);
      // An envelope recorded for another player is handed over with that player's uid and does not
      // fail the read, so the caller has to compare the uids.
      auto sealed = c.envelope ? tx.Sealed(*c.envelope) : std::nullopt;
      ASSERT_EQ(folded->sealed.has_value(), sealed.has_value());
      ASSERT_EQ(folded->sealed.has_value(), c.sealedUid.has_value());
      if (!sealed) return;
      EXPECT_EQ(folded->sealed->uid, sealed->uid);
      EXPECT_EQ(folded->sealed->reply, sealed->reply);
      EXPECT_EQ(folded->sealed->uid, *c.sealedUid);
      EXPECT_EQ(folded->sealed->reply, c.sealedReply);
    });
  }
}

// More requests at once than the pool has connections: each waits its turn and none is lost.
// A statement whose result is read later (the player's update) fails its transaction as a
// statement read at once does, and leaves nothing behind.
TEST_P(ServerStoreTest, AFewConnectionsServeManyRequestsAndADeferredFaultStillFails) {
  // The new store is opened before the assignment closes the old one, so both are open on the
  // database for a moment.
  store = Open(2);
  ASSERT_TRUE(store) << error;
  constexpr int kPlayers = 4, kThreads = 16, kEach = 8;
  std::vector<std::string> uids;
  for (int i = 0; i < kPlayers; ++i) uids.push_back(NewPlayer(R"({"count":0})"));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes it; what is captured by
    // reference outlives the join.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Threads start on different players and move on by one each time: thread 5 takes players
        // 1, 2, 3, 0 and round again. Each thread meets each player twice, so every player gets 32
        // of the 128 updates.
        const std::string& uid = uids[std::size_t((t + i) % kPlayers)];
        try {
          store->Transact([&](StoreTransaction& tx) {
            auto record = tx.LockPlayer(uid);
            auto state = nlohmann::json::parse(record->state);
            state["count"] = state["count"].get<int>() + 1;
            tx.SavePlayer(uid, state.dump(), 3);
            // Written in the same transaction as the state, so count and ledger rows must agree
            // for each player below; an update that lost its fault would break that.
            tx.AddLedgerEntry({uid, 1, 0, 0, "{}", "test", std::nullopt, 3});
          });
        } catch (const StoreError&) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  int total = 0;
  store->Transact([&](StoreTransaction& tx) {
    for (const auto& account : tx.LedgerAccounts("0", 100)) {
      auto state = nlohmann::json::parse(account.player.state);
      if (!state.contains("count")) continue;
      EXPECT_EQ(state["count"].get<int>(), int(account.entries.size())) << "every update has its ledger row";
      total += state["count"].get<int>();
    }
  });
  // 16 threads with 8 updates each make 128; the per-player check alone would miss an update that
  // vanished together with its ledger row.
  EXPECT_EQ(total, kThreads * kEach);

  // A player inserted twice: the second insert is a duplicate key, whenever it is reported.
  EXPECT_THROW(store->Transact([&](StoreTransaction& tx) {
    // The fault may surface here, at the next statement or at the commit. The device link after it
    // must vanish in each case.
    tx.InsertPlayer(uids[0], "{}", 4);
    tx.LinkDevice("device-after-the-fault", uids[0], 4, false);
  }),
               StoreError);
  store->Transact([&](StoreTransaction& tx) {
    EXPECT_FALSE(tx.DeviceUid("device-after-the-fault"));
    // The player's state still holds its count, so the second insert did not overwrite it with
    // "{}".
    EXPECT_NE(tx.LockPlayer(uids[0])->state, "{}");
  });
}

// A further backend needs its own branch in SetUp as well, since any name but "postgresql" is
// opened there as SQLite.
INSTANTIATE_TEST_SUITE_P(Backends, ServerStoreTest, ::testing::Values("sqlite", "postgresql"));

// A connection whose server process went away is dropped and replaced, and the work that met
// the loss runs again on the new one; a statement that cannot be prepared fails alone and
// leaves its connection usable.
TEST(ServerStorePostgresTest, ALostConnectionIsReplacedAndABadStatementFailsAlone) {
  pqtest::PostgresCluster cluster;
  if (cluster.BinariesMissing()) GTEST_SKIP() << cluster.Problem();
  ASSERT_TRUE(cluster.Available()) << cluster.Problem();
  std::string db = cluster.NewDatabase("faults");
  ASSERT_FALSE(db.empty()) << cluster.Problem();
  pqtest::ScratchDir dir;
  std::string error;
  auto store = Store::Open(db, dir.Path(), 2, error);
  ASSERT_TRUE(store) << error;
  std::string uid;
  store->Transact([&](StoreTransaction& tx) {
    uid = tx.NextUid();
    tx.InsertPlayer(uid, "{}", 1);
  });

  // This connection is not part of the store's pool, and the query in cut leaves out its own
  // process, so it survives the cut and can do its work.
  pqserver::PostgresConnection admin(db);
  // Ends every other connection to this database and returns how many there were, one row for
  // each.
  auto cut = [&] {
    admin.Begin();
    auto r = admin.Exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
        "AND pid <> pg_backend_pid()",
        {});
    admin.Commit();
    return r.rows.size();
  };
  // The cut comes before the separate connection further down is made, which would otherwise be
  // ended too.
  ASSERT_GE(cut(), 1u) << "the store's idle connection was cut";
  // PostgreSQL only signals the process and does not wait for it to end, so the pause lets the
  // connection really be gone before the store uses it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::optional<pqserver::PlayerRecord> record;
  // The work may run twice, the first time on the dead connection, so it only sets values and adds
  // nothing up. The read inside the transaction sees its own save.
  store->Transact([&](StoreTransaction& tx) {
    tx.SavePlayer(uid, R"({"after":"the cut"})", 2);
    record = tx.LockPlayer(uid);
  });
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, R"({"after":"the cut"})");
  EXPECT_EQ(store->ReadSession("none"), nullptr) << "a read after the cut works too";

  pqserver::PostgresConnection connection(db);
  // The second round repeats both statements on the same connection, so the count at the end shows
  // that the good one was reused and not prepared again.
  for (int round = 0; round < 2; ++round) {
    connection.Begin();
    EXPECT_THROW(connection.Exec("SELEC 1", {}), StoreError);
    // PostgreSQL refuses further statements in a transaction after an error, so it has to be
    // rolled back before the next Begin.
    connection.Rollback();
    EXPECT_TRUE(connection.Healthy());
    connection.Begin();
    auto r = connection.Exec("SELECT uid FROM players WHERE uid = $1", {uid});
    connection.Commit();
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0], uid);
  }
  EXPECT_EQ(connection.PreparedCount(), 1u) << "the good statement was prepared once, the bad one never";
}

TEST(ServerStoreOpenTest, AnUnknownDatabaseIsRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(Store::Open("mysql://x", "/tmp", 1, error));
  EXPECT_NE(error.find("unknown database"), std::string::npos);
  // A known kind of address that cannot be reached takes the other way to fail. The connect
  // timeout bounds the wait, and only some reason is required, as its wording depends on the
  // system.
  EXPECT_FALSE(Store::Open("postgresql://nobody@127.0.0.1:1/none?connect_timeout=2", "/tmp", 1, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
