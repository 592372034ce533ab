// The set of record numbers: against a plain model (a vector with the same
// swap-with-last erase, whose order the workloads' random picks depend on), through
// long random runs of inserts and erases over dense, sparse and extreme numbers, so
// that the table grows, wraps around its end and closes the holes erases leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "recnum_set.h"

namespace {

using zy::RecnumSet;

struct Model {
    std::vector<int32_t> items;
    bool Contains(int32_t r) const { return std::find(items.begin(), items.end(), r) != items.end(); }
    void Insert(int32_t r) {
        if (!Contains(r)) items.push_back(r);
    }
    void Erase(int32_t r) {
        auto it = std::find(items.begin(), items.end(), r);
        if (it == items.end()) return;
        *it = items.back();
        items.pop_back();
    }
};

struct Case {
    const char *name;
    int32_t low, high;   // numbers drawn from [low, high]
    int steps;
    int insertPercent;
};

TEST(RecnumSet, FollowsTheModelThroughRandomInsertsAndErases) {
    const Case cases[] = {
        {"dense, growing", 0, 3000, 20000, 70},
        {"dense, churning", 0, 500, 20000, 50},
        {"sparse", INT32_MIN, INT32_MAX, 5000, 60},
        {"around the extremes", INT32_MIN, INT32_MIN + 40, 5000, 50},
        {"negative and positive", -200, 200, 10000, 55},
        {"emptied again", 0, 2000, 8000, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int32_t> number(c.low, c.high);
        RecnumSet set;
        Model model;
        std::vector<int32_t> seen;
        for (int step = 0; step < c.steps; ++step) {
            // Erases pick a number that is there most of the time, so that runs close up.
            int32_t r = number(rng);
            const bool insert = (int)(rng() % 100) < c.insertPercent;
            if (!insert && !model.items.empty() && rng() % 4 != 0) r = model.items[rng() % model.items.size()];
            if (insert) {
                set.Insert(r);
                model.Insert(r);
                seen.push_back(r);
            } else {
                set.Erase(r);
                model.Erase(r);
            }
            ASSERT_EQ(set.Contains(r), model.Contains(r)) << "step " << step << " number " << r;
        }
        EXPECT_EQ(set.items, model.items);
        for (int32_t r : seen) ASSERT_EQ(set.Contains(r), model.Contains(r)) << "number " << r;
        EXPECT_FALSE(set.Contains(c.high == INT32_MAX ? 7 : c.high + 1) && !model.Contains(c.high + 1));
    }
}

TEST(RecnumSet, TheSmallestNumberIsAnOrdinaryMember) {
    RecnumSet set;
    EXPECT_FALSE(set.Contains(INT32_MIN));
    set.Insert(INT32_MIN);
    set.Insert(5);
    set.Insert(INT32_MIN);
    EXPECT_TRUE(set.Contains(INT32_MIN));
    EXPECT_EQ(set.items, (std::vector<int32_t>{INT32_MIN, 5}));
    set.Erase(INT32_MIN);
    EXPECT_FALSE(set.Contains(INT32_MIN));
    EXPECT_TRUE(set.Contains(5));
    EXPECT_EQ(set.items, (std::vector<int32_t>{5}));
    set.Erase(INT32_MIN);
    EXPECT_EQ(set.items, (std::vector<int32_t>{5}));
}

}  // namespace
