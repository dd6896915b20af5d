#include "cv-core/json_alloc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "cv-core/json_text.hpp"

namespace cv::core {
namespace json_alloc_test {

bool aligned(void* p) { return reinterpret_cast<std::uintptr_t>(p) % JsonNodeCache::kGrain == 0; }

TEST(JsonNodeCache, NodesOfEverySizeAreAlignedAndDisjoint) {
  JsonNodeCache cache;
  std::vector<std::pair<char*, std::size_t>> nodes;
  for (std::size_t bytes = 1; bytes <= kJsonNodeMax; ++bytes) {
    auto* p = static_cast<char*>(cache.allocate(bytes));
    ASSERT_TRUE(aligned(p)) << bytes;
    std::memset(p, static_cast<int>(bytes), bytes);
    nodes.emplace_back(p, bytes);
  }
  std::sort(nodes.begin(), nodes.end());
  for (std::size_t i = 1; i < nodes.size(); ++i)
    EXPECT_LE(nodes[i - 1].first + nodes[i - 1].second, nodes[i].first) << "overlap at size " << nodes[i].second;
  for (const auto& [p, bytes] : nodes) EXPECT_EQ(static_cast<unsigned char>(p[bytes - 1]), bytes);
}

TEST(JsonNodeCache, FreedNodesAreReusedWithinTheirSizeClassOnly) {
  JsonNodeCache cache;
  void* a = cache.allocate(80);
  void* b = cache.allocate(24);
  cache.free(a, 80);
  cache.free(b, 24);
  void* other = cache.allocate(33);  // 33..48 is neither a's class nor b's
  EXPECT_NE(other, a);
  EXPECT_NE(other, b);
  EXPECT_EQ(cache.allocate(72), a);  // 65..80 is a's class
  EXPECT_EQ(cache.allocate(17), b);  // 17..32 is b's class
}

TEST(JsonNodeCache, BlocksFollowOneAnotherAndTheRestOfABlockIsKept) {
  JsonNodeCache cache;
  // Fill the first block but for 48 bytes.
  std::set<void*> seen;
  auto* first = static_cast<char*>(cache.allocate(kJsonNodeMax));
  seen.insert(first);
  for (std::size_t i = 2; i < JsonNodeCache::kFirstBlock / kJsonNodeMax; ++i)
    ASSERT_TRUE(seen.insert(cache.allocate(kJsonNodeMax)).second);
  ASSERT_EQ(cache.allocate(80), first + JsonNodeCache::kFirstBlock - kJsonNodeMax);
  // A node that does not fit opens a new block; the 48 bytes left become a
  // free node.
  void* big = cache.allocate(kJsonNodeMax);
  EXPECT_TRUE(seen.insert(big).second);
  EXPECT_EQ(cache.allocate(48), first + JsonNodeCache::kFirstBlock - 48);
  // Far more than one huge block: still distinct nodes.
  for (std::size_t i = 0; i < 2 * JsonNodeCache::kBlock / kJsonNodeMax; ++i)
    ASSERT_TRUE(seen.insert(cache.allocate(kJsonNodeMax)).second);
}

TEST(JsonNodeCache, AdoptTakesFreeNodesAndTheRestOfTheBlock) {
  JsonNodeCache finished;
  void* a = finished.allocate(40);
  void* b = finished.allocate(40);
  finished.free(a, 40);
  JsonNodeCache next;
  next.adopt(finished);
  EXPECT_EQ(next.allocate(40), a);
  // The finished cache's block is now next's: its nodes come after b.
  auto* c = static_cast<char*>(next.allocate(40));
  EXPECT_EQ(c, static_cast<char*>(b) + 48);
  // The finished cache starts afresh.
  void* d = finished.allocate(40);
  EXPECT_NE(d, a);
  EXPECT_NE(d, b);
  EXPECT_NE(static_cast<void*>(c), d);
}

TEST(JsonAllocator, ValuesMadeOnOneThreadLiveOnAndDieOnAnother) {
  std::vector<Json> made(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < made.size(); ++t)
    threads.emplace_back([&, t] {
      Json list = Json::array();
      for (int i = 0; i < 5000; ++i)
        list.push_back(Json{{"id", "item-" + std::to_string(i)}, {"n", i}, {"thread", t}});
      made[t] = std::move(list);
    });
  for (auto& th : threads) th.join();
  for (std::size_t t = 0; t < made.size(); ++t) {
    ASSERT_EQ(made[t].size(), 5000u);
    EXPECT_EQ(made[t][4999]["id"], "item-4999");
    EXPECT_EQ(made[t][17]["thread"], t);
  }
  // Freed here, reused by a later thread.
  made.clear();
  std::thread later([] {
    Json again = Json::array();
    for (int i = 0; i < 1000; ++i) again.push_back(Json{{"k", std::string(40, 'x')}});
    EXPECT_EQ(again[999]["k"].get_ref<const std::string&>().size(), 40u);
  });
  later.join();
}

}  // namespace json_alloc_test
}  // namespace cv::core
