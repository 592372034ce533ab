// The power-cut properties' common frame: rounds of one command on a fresh power-cut
// tree, each cut at a random changing operation of the command (the first after its
// end, so that what it reported done is held to), half of them keeping a random part
// of what was not synced; and the engine's commands, dumps and journals they check.
//
// ZY_POWERCUT_CUTS sets the rounds of each property (3 in the suite), ZY_POWERCUT_SEED
// the moments and what stays of the unsynced writes.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cut_run.h"
#include "engine/engine_fixture.h"
#include "powercut_fixture.h"
#include "support/env.h"

namespace powercuttest {

inline long EnvNumber(const char *name, long fallback) {
    const char *v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// zyengine with the arguments, its output kept in `files`; the words are quoted by the
// caller (only temporary paths and plain words).
inline enginetest::RunResult Zy(const std::string &args, const std::string &files) {
    return enginetest::RunEngine(args, files);
}

inline std::string Quoted(const std::string &path) { return "'" + path + "'"; }

// A dump without its first three lines (base id, counter, journal number): the records.
inline std::string Records(const std::string &dump) {
    size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; i++) {
        at = dump.find('\n', at);
        if (at != std::string::npos) at++;
    }
    return at == std::string::npos ? std::string() : dump.substr(at);
}

inline int64_t Counter(const std::string &dump) {
    const size_t at = dump.find("counter ");
    return at == std::string::npos ? -1 : std::stoll(dump.substr(at + 8));
}

// The engine opens the database with the module and quits at once: the next open
// after a cut, which recovers what the cut left.
inline enginetest::RunResult OpenAndQuit(const std::string &db, const std::string &files) {
    enginetest::WriteText(files + "/quit.txt", "wait\nquit\n");
    return Zy("open " + Quoted(db) + " --launch --headless --script " + Quoted(files + "/quit.txt") +
                  " --force --transcript " + Quoted(files + "/quit-transcript.txt"),
              files);
}

// One unit of a source script: what a journal replays as one entry. Units are never
// interleaved, so the source after the units up to a counter is what a replay up to
// that counter holds.
struct Unit {
    std::string text;
    int ops = 0;
};

// About `ops` record operations over Customers and Products: single operations and
// transactions of several processes, committed or cancelled.
inline std::vector<Unit> MakeUnits(uint32_t seed, int ops) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return (int)(rng() % (uint32_t)n); };
    std::vector<int> live[2];
    int next[2] = {1000, 1000};
    std::vector<Unit> units;
    int made = 0;
    auto op = [&](Unit *u, std::vector<int> *state) {
        const int t = pick(2);
        const std::string table = t == 0 ? "Customers" : "Products", field = t == 0 ? "Name" : "Title";
        const int choice = state[t].empty() ? 0 : pick(10);
        if (choice < 5) {
            const int rec = next[t]++;
            u->text += "create " + table + " " + std::to_string(rec) + " " + field + "=c" + std::to_string(rec) + "\n";
            state[t].push_back(rec);
        } else {
            const size_t at = (size_t)pick((int)state[t].size());
            const int rec = state[t][at];
            if (choice < 8) {
                u->text += "modify " + table + " " + std::to_string(rec) + " " + field + "=m" +
                           std::to_string(rng() % 100000) + "\n";
            } else {
                u->text += "delete " + table + " " + std::to_string(rec) + "\n";
                state[t].erase(state[t].begin() + (long)at);
            }
        }
        u->ops++;
    };
    while (made < ops) {
        Unit u;
        u.text = "process " + std::to_string(1 + pick(4)) + "\n";
        if (pick(2) == 0) {
            op(&u, live);
        } else {
            std::vector<int> inside[2] = {live[0], live[1]};
            u.text += "begin\n";
            for (int i = 0, n = 1 + pick(4); i < n; i++) op(&u, inside);
            if (pick(3) != 0) {
                u.text += "commit\n";
                live[0] = inside[0];
                live[1] = inside[1];
            } else {
                u.text += "cancel\n";
            }
        }
        made += u.ops;
        units.push_back(u);
    }
    return units;
}

// The units' script up to `counter`; false when the counter falls inside a unit.
inline bool ScriptUpTo(const std::vector<Unit> &units, int64_t counter, std::string *script) {
    int64_t at = 0;
    script->clear();
    for (size_t i = 0; i < units.size() && at < counter; i++) {
        *script += units[i].text;
        at += units[i].ops;
    }
    return at == counter;
}

// A copy of the folder `from` (with everything in it) at `to`.
inline void CopyTree(const std::string &from, const std::string &to) {
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// What the rounds of one property add up to.
struct Tally {
    int rounds = 0, inside = 0, afterEnd = 0, keptSome = 0;
};

struct Round {
    int index = 0;
    int variant = 0;      // which of the property's commands this round runs
    int64_t cutAt = -1;   // changing operations let through before the cut; -1: the whole command
    powercut::CutOptions cut;
};

// Runs the rounds of a property, whose rounds take turns between `variants` commands.
// For each: `prepare` fills the empty backing folder, the tree is mounted, `command`
// (given the mount point) runs until the cut, the power is cut, the tree mounted again
// and `check` looks at what survived. The first round of each variant runs its command
// whole (the cut comes after its end) and counts its changing operations; the others
// cut it at a random one of them. False when FUSE is not to be had (then skip).
inline bool RunRounds(const char *property, int variants, const std::string &files,
                      const std::function<void(const std::string &backing, const Round &)> &prepare,
                      const std::function<std::string(const std::string &mount, const Round &)> &command,
                      const std::function<void(Tree &, const CutRun &, const Round &)> &check, Tally *tally,
                      std::string *why) {
    const int rounds = std::max((int)EnvNumber("ZY_POWERCUT_CUTS", 3), variants);
    const uint32_t seed = (uint32_t)EnvNumber("ZY_POWERCUT_SEED", 24);
    std::mt19937 rng(seed * 2654435761u + (uint32_t)std::hash<std::string>()(property));
    std::vector<uint64_t> total((size_t)variants, 0);
    for (int k = 0; k < rounds; k++) {
        Round round;
        round.index = k;
        round.variant = k % variants;
        const bool whole = k < variants;
        round.cutAt = whole ? -1 : (int64_t)(rng() % std::max<uint64_t>(1, total[(size_t)round.variant]));
        round.cut.keepSome = (k / variants) % 2 == 1;
        round.cut.seed = (uint32_t)rng();
        SCOPED_TRACE(std::string(property) + " round " + std::to_string(k) + " (variant " +
                     std::to_string(round.variant) + "), cut after operation " + std::to_string(round.cutAt) +
                     (round.cut.keepSome ? ", some unsynced writes kept" : ""));
        Tree t;
        prepare(t.backing, round);
        if (!t.Mount()) {
            *why = t.why;
            return false;
        }
        const CutRun run = RunUntilCut(t.fs, command(t.mount, round), round.cutAt, files);
        if (whole) total[(size_t)round.variant] = run.operations;
        EXPECT_TRUE(run.cut || run.finished) << "the command neither ended nor was cut in time\n" << run.err;
        if (whole) {
            EXPECT_EQ(run.status, 0) << run.out << run.err;
        }
        if (!t.CutAndRemount(round.cut)) {
            ADD_FAILURE() << "the cut failed: " << t.why;
            return true;
        }
        tally->rounds++;
        if (run.cut) tally->inside++;
        else tally->afterEnd++;
        if (round.cut.keepSome) tally->keptSome++;
        check(t, run, round);
        if (::testing::Test::HasFatalFailure()) return true;
    }
    std::string counts;
    for (uint64_t n : total) counts += (counts.empty() ? "" : ", ") + std::to_string(n);
    std::printf("[ PowerCut ] %s: %d cut points, %d inside the command (of %s changing operations), %d after "
                "its end; %d kept part of what was not synced\n",
                property, tally->rounds, tally->inside, counts.c_str(), tally->afterEnd, tally->keptSome);
    ::testing::Test::RecordProperty("cuts", tally->rounds);
    ::testing::Test::RecordProperty("inside", tally->inside);
    return true;
}

}  // namespace powercuttest
