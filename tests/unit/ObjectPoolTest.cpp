// The object pool: its initial fill, reuse, growth on demand, Reset and safe returns.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "framework/ObjectPool.h"
#include "framework/PooledObject.h"

using engine::GameObject;

namespace {

// Drives an object pool through a prefab callback that counts its calls, so a test can tell a
// reused copy from a newly built one. MakePool only configures the pool; each test then runs one
// frame, in which the initial fill happens, before it takes or returns objects.
class ObjectPoolTest : public pqtest::EngineTest {
 protected:
  pq::ObjectPool* MakePool(int initialSize) {
    pq::ObjectPool* pool = GameObject::Create("Pool")->AddComponent<pq::ObjectPool>();
    pool->initialSize = initialSize;
    // The callback holds the fixture through this, so the pool may build copies only while the
    // test object is alive.
    pool->prefab = [this](GameObject* parent) {
      ++built;
      return GameObject::Create("Tile", parent);
    };
    return pool;
  }
  int built = 0;
};

TEST_F(ObjectPoolTest, FillsOnStartThenReusesAndGrowsOnDemand) {
  pq::ObjectPool* pool = MakePool(2);
  Frames(1);
  EXPECT_EQ(built, 2);
  ASSERT_EQ(pool->instances.size(), 2u);
  for (GameObject* child : pool->gameObject()->GetChildren()) {
    EXPECT_FALSE(child->activeSelf());
    auto* pooled = child->GetComponent<pq::PooledObject>();
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pooled->pool.get(), pool);
  }

  GameObject* a = pool->GetObject();
  GameObject* b = pool->GetObject();
  GameObject* c = pool->GetObject();  // the stack is empty: a new copy
  EXPECT_EQ(built, 3);
  for (GameObject* g : {a, b, c}) {
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->activeSelf());
    EXPECT_EQ(g->parent(), pool->gameObject());
  }
  EXPECT_NE(a, b);

  a->GetComponent<pq::PooledObject>()->ReturnToPool();
  a->GetComponent<pq::PooledObject>()->ReturnToPool();  // twice: still one entry
  EXPECT_FALSE(a->activeSelf());
  // Three were taken from a pool of two, which left the stack empty, so one entry here is a alone.
  EXPECT_EQ(pool->instances.size(), 1u);
  EXPECT_EQ(pool->GetObject(), a);
  EXPECT_EQ(built, 3);
}

TEST_F(ObjectPoolTest, ResetReturnsEveryActiveInstanceAndDestroyedOnesAreSkipped) {
  pq::ObjectPool* pool = MakePool(0);
  Frames(1);
  GameObject* a = pool->GetObject();
  GameObject* b = pool->GetObject();
  GameObject* c = pool->GetObject();
  pool->ReturnObject(c);
  pool->Reset();
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  // With a size of 0 all three copies were built on demand. c was already back, so Reset adds just
  // a and b: 3 entries, not 4.
  EXPECT_EQ(pool->instances.size(), 3u);

  // One copy destroyed behind the pool's back is never handed out again.
  GameObject* top = pool->instances.back().get();
  engine::Destroy(top);
  Frames(1);
  GameObject* next = pool->GetObject();
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, top);
  EXPECT_TRUE(next->activeSelf());
  // Still 3: the pool passed over the destroyed entry and used a remaining copy instead of
  // building a fourth.
  EXPECT_EQ(built, 3);
}

}  // namespace
