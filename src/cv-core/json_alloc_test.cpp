/*
 * Checks the JSON node pool from the bottom up: a JsonNodeCache's free lists and carving over
 * static buffers, then the process pool through json_pool_allocate and json_pool_free, the
 * huge-page arrays, and JsonAllocator through Json values. The pool is process-wide, so the thread
 * tests pick size classes no other test uses and join each thread before starting the next. A
 * thread's exit hands its free nodes and the rest of its block to the depot, and the next thread
 * finds them there.
 */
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

using Block = JsonNodeCache::Block;

bool aligned(void* p, std::size_t to) { return reinterpret_cast<std::uintptr_t>(p) % to == 0; }

TEST(JsonNodeCache, FreeListsPerClassAndWholeListsGivenAtOnce) {
  alignas(16) static char memory[16 * 64];
  auto node = [](int i) { return static_cast<void*>(memory + 16 * i); };
  JsonNodeCache a, b;
  EXPECT_EQ(JsonNodeCache::size_class(1), 0u);
  EXPECT_EQ(JsonNodeCache::size_class(16), 0u);
  EXPECT_EQ(JsonNodeCache::size_class(17), 1u);
  EXPECT_EQ(JsonNodeCache::class_size(JsonNodeCache::size_class(80)), 80u);
  EXPECT_EQ(a.pop(4), nullptr);
  a.push(4, node(0));
  a.push(4, node(5));
  a.push(2, node(10));
  EXPECT_EQ(a.count(4), 2u);
  EXPECT_EQ(a.pop(4), node(5));  // last freed, first reused
  b.push(4, node(20));
  b.push(4, node(25));
  a.give(4, b);
  EXPECT_EQ(a.count(4), 0u);
  EXPECT_EQ(a.pop(4), nullptr);
  EXPECT_EQ(a.count(2), 1u);
  EXPECT_EQ(b.count(4), 3u);
  // give() spliced a's one node in front of b's list, so node(0) pops first, but only the set of
  // nodes is checked.
  std::set<void*> got{b.pop(4), b.pop(4), b.pop(4)};
  EXPECT_EQ(got, (std::set<void*>{node(0), node(20), node(25)}));
  EXPECT_EQ(b.pop(4), nullptr);
  b.give(4, a);  // an empty list gives nothing
  EXPECT_EQ(a.count(4), 0u);
}

TEST(JsonNodeCache, NodesAreCarvedFromTheBlockUntilItIsShort) {
  alignas(16) static char memory[200];
  JsonNodeCache cache;
  EXPECT_EQ(cache.carve(0), nullptr);  // no block yet
  Block none = cache.swap_block({memory, memory + 200});
  EXPECT_EQ(none.begin, nullptr);
  EXPECT_EQ(cache.carve(JsonNodeCache::size_class(80)), memory);
  EXPECT_EQ(cache.carve(JsonNodeCache::size_class(100)), memory + 80);  // 112 bytes
  EXPECT_EQ(cache.carve(JsonNodeCache::size_class(16)), nullptr);      // 8 bytes left
  // Swapping in an empty block returns what is left of the old one: 200 - 80 - 112 = 8 bytes at
  // memory + 192. That is fewer than the kGrain json_pool_allocate needs to keep it as a node.
  Block rest = cache.swap_block({});
  EXPECT_EQ(rest.begin, memory + 192);
  EXPECT_EQ(rest.size(), 8u);
}

TEST(JsonPool, NodesOfEverySizeAreAlignedAndDisjointAcrossBlocks) {
  std::vector<std::pair<char*, std::size_t>> nodes;
  // 300 rounds of every size from 1 to 128 ask for 9216 bytes of class sizes a round, about 2.7 MB
  // in all, more than one 2 MiB block holds.
  for (int round = 0; round < 300; ++round)
    for (std::size_t bytes = 1; bytes <= kJsonNodeMax; ++bytes) {
      auto* p = static_cast<char*>(json_pool_allocate(bytes));
      ASSERT_TRUE(aligned(p, 16)) << bytes;
      std::memset(p, static_cast<int>(bytes), bytes);
      nodes.emplace_back(p, bytes);
    }
  // Sorted by address, each node must end before the next begins; the ranges use the requested
  // bytes.
  std::sort(nodes.begin(), nodes.end());
  for (std::size_t i = 1; i < nodes.size(); ++i)
    ASSERT_LE(nodes[i - 1].first + nodes[i - 1].second, nodes[i].first) << "overlap at size " << nodes[i].second;
  // Each node was filled before later nodes were handed out, so a later node overlapping it would
  // have changed its last byte.
  for (const auto& [p, bytes] : nodes) ASSERT_EQ(static_cast<unsigned char>(p[bytes - 1]), bytes);
  for (const auto& [p, bytes] : nodes) json_pool_free(p, bytes);
}

TEST(JsonPool, NodesFreedOnOneThreadServeTheOthers) {
  // Made on one thread, freed on a second: past the bound a thread keeps,
  // and all of the rest when the second ends, they go to the depot, where a
  // third thread finds them before carving new memory.
  constexpr std::size_t kBytes = 72;  // a size class no other test uses
  // 20000 is above kJsonKeptNodes (16384). The second thread's 16385th free sends all 16385 to the
  // depot, and its exit sends the other 3615. The third thread's first allocation then takes all
  // 20000 from the depot in one give.
  constexpr std::size_t kCount = 20000;
  std::vector<void*> made;
  std::thread([&] {
    for (std::size_t i = 0; i < kCount; ++i) made.push_back(json_pool_allocate(kBytes));
  }).join();
  std::set<void*> freed(made.begin(), made.end());
  ASSERT_EQ(freed.size(), kCount);
  std::thread([&] {
    for (void* p : made) json_pool_free(p, kBytes);
  }).join();
  std::size_t reused = 0;
  std::thread([&] {
    std::vector<void*> again;
    for (std::size_t i = 0; i < kCount; ++i) again.push_back(json_pool_allocate(kBytes));
    for (void* p : again) reused += freed.contains(p);
    for (void* p : again) json_pool_free(p, kBytes);
  }).join();
  EXPECT_EQ(reused, kCount);
}

TEST(JsonPool, AFinishedThreadsBlockIsCarvedByTheNext) {
  constexpr std::size_t kBytes = 104;  // a size class no other test uses
  char* first = nullptr;
  std::thread([&] { first = static_cast<char*>(json_pool_allocate(kBytes)); }).join();
  char* next = nullptr;
  std::thread([&] {
    // The first node of a size nobody freed: carved from the block the
    // finished thread left, right after its node.
    next = static_cast<char*>(json_pool_allocate(kBytes));
  }).join();
  // 104 bytes round to class size 112. The finished thread left the rest of its block among the
  // spare blocks, and next_block takes the last one left first.
  EXPECT_EQ(next, first + 112);
  json_pool_free(first, kBytes);
  json_pool_free(next, kBytes);
}

TEST(JsonLargeArrays, HugePageAlignedWritableAndGivenBack) {
  // 3 MiB + 5 bytes are mapped as 4 MiB, two huge pages, and json_large_free must be given the
  // same size to unmap them all.
  const std::size_t bytes = kJsonLargeArray * 3 + 5;
  auto* p = static_cast<char*>(json_large_allocate(bytes));
  EXPECT_TRUE(aligned(p, std::size_t{2} << 20));
  std::memset(p, 7, bytes);
  EXPECT_EQ(p[bytes - 1], 7);
  json_large_free(p, bytes);
}

TEST(JsonAllocator, ValuesMadeOnOneThreadLiveOnAndDieOnAnother) {
  // Four threads build lists and exit; the main thread then reads and clears them, freeing nodes
  // made elsewhere, and a fifth thread builds new values after that.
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
