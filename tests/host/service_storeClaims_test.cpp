// Shared checking at the store: claims under a lease, on both engines; and how a store that cannot be
// opened is reported, without a password.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "service/store/storeTarget.h"
#include "storeEngines.h"

namespace {

class ServiceStoreClaims : public StoreOnEngine {};
INSTANTIATE_TEST_SUITE_P(Engines, ServiceStoreClaims, testing::Values(Engine::sqlite, Engine::postgres), engineName);

std::vector<NewProxy> entries(int count) {
  std::vector<NewProxy> result;
  for (int i = 0; i < count; ++i) result.push_back({"1.45.0.1", static_cast<std::uint16_t>(1000 + i), "", "", ""});
  return result;
}

std::set<std::int64_t> idsOf(const std::vector<DueProxy>& proxies) {
  std::set<std::int64_t> ids;
  for (const DueProxy& proxy : proxies) ids.insert(proxy.id);
  return ids;
}

TEST_P(ServiceStoreClaims, TwoWorkersNeverHoldTheSameEntryAndAWrittenOutcomeEndsTheLease) {
  std::string target = newTarget();
  std::unique_ptr<PoolStore> first = open(target);
  std::unique_ptr<PoolStore> second = open(target);
  EXPECT_NE(first->owner(), second->owner());
  first->add(entries(5), "t", 0);

  std::vector<DueProxy> a = first->claimDue(1000, 600, 3, 60000);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].port, 1000) << "oldest check first, then insertion order";
  std::vector<DueProxy> b = second->claimDue(1000, 600, 10, 60000);
  ASSERT_EQ(b.size(), 2u) << "only what the first does not hold";
  std::set<std::int64_t> both = idsOf(a);
  for (std::int64_t id : idsOf(b)) EXPECT_TRUE(both.insert(id).second) << "claimed twice: " << id;
  EXPECT_TRUE(first->claimDue(1000, 600, 10, 60000).empty()) << "every entry is held";
  EXPECT_EQ(second->due(1000, 600).size(), 5u) << "due() still lists leased entries";
  std::size_t held = 0;
  std::string error;
  ASSERT_TRUE(first->renewLeases(60000, held, error)) << error;
  EXPECT_EQ(held, 3u);

  // An outcome releases its entry and makes it not due for this period; a release makes it due for others.
  ASSERT_TRUE(first->recordChecks({{a[0].id, true, 20, 1000}, {a[1].id, false, 0, 1000}}, error)) << error;
  ASSERT_TRUE(first->renewLeases(60000, held, error)) << error;
  EXPECT_EQ(held, 1u);
  first->releaseLeases({a[2].id});
  std::vector<DueProxy> again = second->claimDue(1000, 600, 10, 60000);
  ASSERT_EQ(again.size(), 1u) << "checked entries are not due again within the period";
  EXPECT_EQ(again[0].id, a[2].id);
  EXPECT_EQ(second->renewLeases(60000), 3u);
  second->releaseAllLeases();
  EXPECT_EQ(second->renewLeases(60000), 0u);
  EXPECT_EQ(first->claimDue(1000, 600, 10, 60000).size(), 3u);

  // An outcome for an entry whose lease passed to another worker is written, and the lease stays theirs.
  std::vector<StoredProxy> all = first->all();
  EXPECT_EQ(all[0].checks, 1);
  EXPECT_EQ(all[2].checks, 0);
}

TEST_P(ServiceStoreClaims, ALeaseThatRunsOutLetsAnotherWorkerTakeTheEntries) {
  std::string target = newTarget();
  std::unique_ptr<PoolStore> dying = open(target);
  std::unique_ptr<PoolStore> other = open(target);
  dying->add(entries(4), "t", 0);
  ASSERT_EQ(dying->claimDue(1000, 600, 4, 1000).size(), 4u);
  EXPECT_TRUE(other->claimDue(1000, 600, 4, 60000).empty());
  // The holder never renews (it died): once the lease ends, the other takes all.
  std::vector<DueProxy> taken;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       taken.empty() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    taken = other->claimDue(1000, 600, 10, 60000);
  }
  EXPECT_EQ(taken.size(), 4u);
  // The late holder's renewal no longer covers them; its outcome is still written, the lease stays the other's.
  EXPECT_EQ(dying->renewLeases(60000), 0u);
  std::string error;
  ASSERT_TRUE(dying->recordChecks({{taken[0].id, true, 5, 1000}}, error)) << error;
  EXPECT_EQ(other->renewLeases(60000), 4u);
  // An outcome held back (the database was away) and written after the other's newer one is counted, but
  // what the entry is known to be stays the newer outcome's.
  ASSERT_TRUE(other->recordChecks({{taken[1].id, false, 0, 2000}}, error)) << error;
  ASSERT_TRUE(dying->recordChecks({{taken[1].id, true, 5, 1500}, {taken[2].id, true, 7, 1500}}, error)) << error;
  std::vector<StoredProxy> all = other->all();
  auto entry = [&all](std::int64_t id) {
    return *std::find_if(all.begin(), all.end(), [id](const StoredProxy& proxy) { return proxy.id == id; });
  };
  EXPECT_EQ(entry(taken[1].id).lastChecked, 2000);
  EXPECT_EQ(entry(taken[1].id).failures, 1);
  EXPECT_EQ(entry(taken[1].id).lastAlive, 0);
  EXPECT_EQ(entry(taken[1].id).checks, 2);
  EXPECT_EQ(entry(taken[2].id).lastChecked, 1500) << "an outcome newer than the last is written as always";
  EXPECT_EQ(entry(taken[2].id).latencyMs, 7u);
}

TEST_P(ServiceStoreClaims, AStoreThatCannotBeOpenedIsReportedWithoutItsPassword) {
  std::string error;
  if (!onPostgres()) {
    EXPECT_FALSE(PoolStore::open("/nonexistent-folder/x/pool.db", error));
    EXPECT_FALSE(error.empty());
    return;
  }
  PgCluster& cluster = *PgCluster::get();
  std::string target = cluster.fresh();
  std::string wrong = "postgresql://postgres:Wr0ng-Secret@127.0.0.1:" + std::to_string(cluster.port()) + "/postgres";
  EXPECT_FALSE(PoolStore::open(wrong, error));
  EXPECT_NE(error.find("password authentication failed"), std::string::npos) << error;
  EXPECT_EQ(error.find("Wr0ng-Secret"), std::string::npos) << error;
  EXPECT_EQ(maskedTarget(wrong), "postgresql://postgres:***@127.0.0.1:" + std::to_string(cluster.port()) + "/postgres");
  std::string inQuery = "postgresql://127.0.0.1:" + std::to_string(cluster.port()) +
                        "/nosuchdb?user=postgres&password=" + cluster.password();
  EXPECT_FALSE(PoolStore::open(inQuery, error));
  EXPECT_NE(error.find("nosuchdb"), std::string::npos) << error;
  EXPECT_EQ(error.find(cluster.password()), std::string::npos) << error;
  EXPECT_EQ(maskedTarget(inQuery).find(cluster.password()), std::string::npos);

  std::unique_ptr<PoolStore> store = open(target);
  EXPECT_EQ(store->name().find(cluster.password()), std::string::npos) << store->name();
  EXPECT_NE(store->name().find("127.0.0.1"), std::string::npos) << store->name();
}

}  // namespace
