// The root container's indexes under churn: the name index and the set of live objects, driven by
// long random runs of adds and removals (names that collide, names given up and taken again, the
// tables growing) and checked against plain maps after every step.
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "components/scene/component_names.h"

namespace kova {
namespace {

// Distinct addresses standing for objects; the indexes never look behind them.
TKovaObject* Object(size_t i) { return reinterpret_cast<TKovaObject*>(uintptr_t(0x10000) + 16 * i); }

TEST(ComponentNamesTest, HoldersMatchAPlainMapThroughAddsAndRemovals) {
  TComponentNames index;
  std::map<std::string, std::map<uint64_t, TKovaObject*>> expected;
  std::vector<std::pair<uint64_t, std::string>> held;  // (serial, name) of every holder
  std::mt19937 random(11);
  uint64_t serial = 1;
  for (int step = 0; step < 20000; ++step) {
    // Few names at first, so that many holders share one; then many, so that the table grows and
    // gives up names in every order.
    const uint32_t names = step < 4000 ? 40 : 5000;
    if (held.empty() || random() % 3 != 0) {
      const std::string name = "n" + std::to_string(random() % names);
      index.Add(Object(serial), serial, name);
      expected[name][serial] = Object(serial);
      held.emplace_back(serial++, name);
    } else {
      const size_t at = random() % held.size();
      const auto [s, name] = held[at];
      index.Remove(Object(s), s, name);
      expected[name].erase(s);
      if (expected[name].empty()) expected.erase(name);
      held[at] = held.back();
      held.pop_back();
    }
    if (step % 97 != 0 && step != 19999) continue;
    for (uint32_t n = 0; n < names; ++n) {
      const std::string name = "n" + std::to_string(n);
      const TNameHolders* holders = index.Holders(name);
      const auto it = expected.find(name);
      ASSERT_EQ(holders != nullptr, it != expected.end()) << name << " at step " << step;
      if (!holders) continue;
      std::vector<std::pair<uint64_t, TKovaObject*>> got(holders->begin(), holders->end());
      std::vector<std::pair<uint64_t, TKovaObject*>> want(it->second.begin(), it->second.end());
      ASSERT_EQ(got, want) << name << " at step " << step;
    }
  }
  // Removing a holder that does not hold the name changes nothing.
  const auto& [name, holders] = *expected.begin();
  index.Remove(Object(999999), 999999, name);
  EXPECT_EQ(index.Holders(name)->begin()->second, holders.begin()->second);
  index.Clear();
  EXPECT_EQ(index.Holders(name), nullptr);
}

// The hints that find the first free number of a prefix (a particle field's, a film's) or the
// next counter of a renamed base go with the names they speak of: a game that makes and frees
// fields of a thousand names keeps no trace of them, and the numbers found stay the first free.
TEST(ComponentNamesTest, HintsGoWithTheNamesTheySpeakOf) {
  TComponentNames index;
  const auto held = [&](const std::string& n) { return index.Holders(n) != nullptr; };
  uint64_t serial = 1;
  std::vector<std::pair<uint64_t, std::string>> names;
  for (int field = 0; field < 1000; ++field) {
    const std::string prefix = "\x01field" + std::to_string(field) + std::string(40, 'x') + "\x01";
    for (int k = 0; k < 3; ++k) {
      const int64_t number = index.FirstFreeNumber(prefix, held);
      ASSERT_EQ(number, k);
      names.emplace_back(serial, prefix + std::to_string(number));
      index.Add(Object(serial), serial, names.back().second);
      ++serial;
    }
    const std::string base = "btn" + std::to_string(field) + std::string(40, 'y');
    for (int k = 2; k < 4; ++k) {
      const int64_t counter = index.FirstFreeCounter(base, 2, held);
      ASSERT_EQ(counter, k);
      names.emplace_back(serial, base + "_" + std::to_string(counter));
      index.Add(Object(serial), serial, names.back().second);
      ++serial;
    }
  }
  EXPECT_EQ(index.HintCount(), 2000u);
  // A name freed in the middle moves its hint back; the next number found is that one.
  index.Remove(Object(2), 2, names[1].second);
  EXPECT_EQ(index.FirstFreeNumber(names[1].second.substr(0, names[1].second.size() - 1), held), 1);
  index.Add(Object(2), 2, names[1].second);
  for (const auto& [s, name] : names) index.Remove(Object(s), s, name);
  EXPECT_EQ(index.HintCount(), 0u);
}

TEST(ComponentNamesTest, ObjectSetMatchesAPlainSetThroughInsertsAndErasures) {
  TObjectSet set;
  std::set<const TKovaObject*> expected;
  std::mt19937 random(5);
  EXPECT_FALSE(set.Contains(Object(1)));
  EXPECT_FALSE(set.Erase(Object(1)));
  for (int step = 0; step < 60000; ++step) {
    // Addresses from a range that widens, so the set grows while members come and go.
    const TKovaObject* p = Object(random() % (1000 + size_t(step) / 2));
    if (random() % 5 < 3) {
      ASSERT_EQ(set.Insert(p), expected.insert(p).second);
    } else {
      ASSERT_EQ(set.Erase(p), expected.erase(p) == 1);
    }
    ASSERT_EQ(set.size(), expected.size());
    if (step % 1000 != 0) continue;
    for (size_t i = 0; i < 1000 + size_t(step) / 2; ++i) {
      ASSERT_EQ(set.Contains(Object(i)), expected.count(Object(i)) == 1) << i << " at step " << step;
    }
  }
  EXPECT_FALSE(set.Contains(nullptr));
  set.Clear();
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.Contains(*expected.begin()));
}

}  // namespace
}  // namespace kova
