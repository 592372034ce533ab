// The machine-readable results (--json, --progress=json) of restore, verify and run, with
// the real engine and module, read back with a JSON parser: one object on standard
// output for a success and for each kind of refusal, its fields telling what was asked,
// what was done and why not, with the exit status; and progress lines on standard error,
// each a JSON object, phases in order and counts that never go back.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "integrate_fixture.h"

namespace {

using enginetest::RunEngine;
using enginetest::RunResult;
using json = nlohmann::json;
using scenario::Engine;
using scenario::TempDir;

// Standard output as one JSON object: the test fails when it is anything else.
json Parsed(const RunResult &r)
{
    json j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not one JSON object:\n" << r.out << r.err;
    EXPECT_TRUE(j.is_object()) << r.out;
    return j;
}

// The alert numbers of a result, in order.
std::vector<int> AlertNumbers(const json &j)
{
    std::vector<int> n;
    for (const json &a : j["alerts"]) n.push_back(a["number"].get<int>());
    return n;
}

struct Fixture {
    TempDir dir;
    std::string source, base, journal;
    Fixture()
    {
        source = scenario::NewShop(dir);
        base = dir / "base";
        EXPECT_TRUE(Engine(dir, "copy " + source + " " + base));
        EXPECT_TRUE(Engine(dir, "run " + source + " --ops 600 --processes 2 --txn-percent 30"));
        journal = dir / "kept.journal";
        std::filesystem::copy_file(source + "/shop.journal", journal);
    }
    std::string Copy(const std::string &name)
    {
        const std::string db = dir / name;
        EXPECT_TRUE(Engine(dir, "copy " + base + " " + db));
        return db;
    }
};

TEST(JsonResults, ARestoreThatDidWhatWasAskedSaysWhatAndWhere)
{
    Fixture f;
    const std::string db = f.Copy("r");
    const RunResult r = RunEngine("restore " + db + " --journal " + f.journal + " --all --finish --json", f.dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const json j = Parsed(r);
    EXPECT_EQ(j["command"], "restore");
    EXPECT_EQ(j["exit_status"], 0);
    EXPECT_TRUE(j["errors"].empty());
    EXPECT_EQ(j["asked"]["journal"], f.journal);
    EXPECT_TRUE(j["asked"]["backup"].is_null());
    EXPECT_EQ(j["asked"]["stop"], "all");
    EXPECT_EQ(j["asked"]["finish"], "yes");
    EXPECT_EQ(j["counter"]["before"], 0);
    EXPECT_EQ(j["counter"]["after"], 600);
    EXPECT_EQ(j["integrated"]["operations"], 600);
    EXPECT_EQ(j["integrated"]["first_entry"], 1);
    EXPECT_EQ(j["integrated"]["last_entry"], j["journal"]["entries"]);
    EXPECT_EQ(j["integrated"]["entries"], j["journal"]["entries"]);
    EXPECT_EQ(j["integrated"]["first_moment"], j["journal"]["first_moment"]);
    EXPECT_EQ(j["integrated"]["last_moment"], j["journal"]["last_moment"]);
    EXPECT_EQ(j["handed_over"], true);
    EXPECT_EQ(j["current_journal"], f.journal);
    EXPECT_TRUE(j["alerts"].empty());
    EXPECT_TRUE(j["stopped_by"].is_null());
    EXPECT_EQ(scenario::Dump(f.dir, db), scenario::Dump(f.dir, f.source));

    // A dry run lists what would be integrated in the object, nothing else on standard output.
    const std::string dry = f.Copy("dry");
    const RunResult d = RunEngine("restore " + dry + " --journal " + f.journal + " --until-entry 5 --dry-run --json",
                                  f.dir.path);
    ASSERT_EQ(d.status, 0) << d.out << d.err;
    const json dj = Parsed(d);
    EXPECT_EQ(dj["dry_run"], true);
    ASSERT_EQ(dj["would_integrate"].size(), 5u);
    EXPECT_EQ(dj["integrated"]["entries"], 0);
    EXPECT_EQ(dj["counter"]["after"], 0);
}

// Each kind of refusal: its exit status, the module's alert with its texts where the
// module refused, the reason among the errors, and nothing integrated.
TEST(JsonResults, EachRefusalSaysWhyWithItsStatus)
{
    Fixture f;
    const std::string other = f.dir / "other";
    ASSERT_TRUE(Engine(f.dir, "new " + other + " --structure " + enginetest::DemoStructure()));
    ASSERT_TRUE(Engine(f.dir, "run " + other + " --ops 10"));
    // A journal the engine refuses to replay: a record image it cannot read.
    const std::string bad = f.dir / "bad", badBase = f.dir / "badbase";
    ASSERT_TRUE(Engine(f.dir, "new " + bad + " --structure " + enginetest::DemoStructure()));
    ASSERT_TRUE(Engine(f.dir, "copy " + bad + " " + badBase));
    enginetest::WriteText(f.dir / "bad.txt", "create Customers 1 Name=a\nraw 1 process=3 table=1 record=2 data=0x00\n");
    ASSERT_TRUE(Engine(f.dir, "apply " + bad + " " + (f.dir / "bad.txt")));
    // A backup without its second volume.
    std::filesystem::create_directories(f.dir / "media");
    ASSERT_TRUE(Engine(f.dir, "backup-journal " + f.source + " " + (f.dir / "media/b.zyib") + " --volume-size " +
                                  std::to_string(512 + 21504)));
    std::filesystem::remove(f.dir / "media/b.2.zyib");
    struct Case {
        const char *what;
        std::string db, args;
        int status;
        std::vector<int> alerts;
        const char *error;   // part of the first error
    } cases[] = {
        // (A database at counter 0 would take any journal as its own: this one holds the source.)
        {"another database's journal", "source", "--journal " + other + "/other.journal", 3, {203},
         "belongs to another"},
        {"a moment before the journal", "r2", "--journal " + f.journal + " --until '2001-01-01 00:00:00'", 3, {212},
         "before the first operation"},
        {"a volume missing", "r3", "--backup " + (f.dir / "media/b.zyib"), 4, {}, "is missing"},
        {"an operation the engine refuses", "", "--journal " + bad + "/bad.journal", 5, {224}, "refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string db = c.db.empty() ? badBase : c.db == "source" ? f.dir / "held" : f.Copy(c.db);
        if (c.db == "source") {
            EXPECT_TRUE(Engine(f.dir, "copy " + f.source + " " + db));
        }
        const std::string before = scenario::Dump(f.dir, db);
        const RunResult r = RunEngine("restore " + db + " " + c.args + " --json", f.dir.path);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        const json j = Parsed(r);
        EXPECT_EQ(j["exit_status"], c.status);
        EXPECT_EQ(AlertNumbers(j), c.alerts);
        for (const json &a : j["alerts"]) {
            EXPECT_EQ(a["severity"], "error");
            EXPECT_FALSE(a["message"].get<std::string>().empty());
            EXPECT_FALSE(a["explanation"].get<std::string>().empty());
        }
        ASSERT_FALSE(j["errors"].empty());
        EXPECT_NE(j["errors"][0].get<std::string>().find(c.error), std::string::npos) << j["errors"];
        EXPECT_EQ(j["handed_over"], false);
        if (c.db.empty()) {
            // Refused at the second entry: the first is in.
            EXPECT_EQ(j["integrated"]["entries"], 1);
        } else {
            EXPECT_EQ(scenario::Dump(f.dir, db), before);
        }
    }
}

TEST(JsonResults, VerifyAndRunTellTheirResults)
{
    Fixture f;
    std::filesystem::create_directories(f.dir / "media");
    ASSERT_TRUE(Engine(f.dir, "backup-journal " + f.source + " " + (f.dir / "media/b.zyib") + " --volume-size " +
                                  std::to_string(512 + 2 * 21504)));
    const std::string db = f.Copy("v");
    RunResult r = RunEngine("verify --backup " + (f.dir / "media/b.zyib") + " --database " + db + " --json", f.dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    json j = Parsed(r);
    EXPECT_EQ(j["command"], "verify");
    EXPECT_EQ(j["verdict"], "whole");
    EXPECT_GE(j["volumes"]["found"].get<int>(), 2);
    EXPECT_EQ(j["sectors"]["damaged"], 0);
    EXPECT_EQ(j["journal"]["operations"], 600);
    EXPECT_EQ(j["database"]["belongs"], true);
    EXPECT_EQ(j["database"]["integrity_check"], "ok");
    EXPECT_EQ(j["exit_status"], 0);

    const std::string other = f.dir / "other";
    ASSERT_TRUE(Engine(f.dir, "new " + other + " --structure " + enginetest::DemoStructure()));
    ASSERT_TRUE(Engine(f.dir, "run " + other + " --ops 10"));
    r = RunEngine("verify --backup " + (f.dir / "media/b.zyib") + " --database " + other + " --json", f.dir.path);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    j = Parsed(r);
    EXPECT_EQ(j["database"]["belongs"], false);
    EXPECT_EQ(AlertNumbers(j), std::vector<int>{203});

    r = RunEngine("run " + db + " --ops 300 --seed 4 --json", f.dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    j = Parsed(r);
    EXPECT_EQ(j["command"], "run");
    EXPECT_EQ(j["operations"]["total"], 300);
    EXPECT_EQ(j["asked"]["ops"], 300);
    EXPECT_EQ(j["counter"], 300);
    EXPECT_TRUE(j["stopped_by"].is_null());
}

// --progress=json: every line on standard error a JSON object of the command, its phases
// in the order the work goes, its count never going back and ending at the total.
TEST(JsonResults, ProgressLinesAreJsonAndGoForward)
{
    Fixture f;
    const std::string db = f.Copy("p");
    const RunResult r =
        RunEngine("restore " + db + " --journal " + f.journal + " --all --no-finish --progress=json", f.dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream lines(r.err);
    std::vector<std::string> phases;
    uint64_t last = 0, total = 0;
    for (std::string line; std::getline(lines, line);) {
        const json j = json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << line;
        EXPECT_EQ(j["command"], "restore");
        if (phases.empty() || phases.back() != j["phase"]) phases.push_back(j["phase"]);
        if (j["phase"] == "integrating") {
            EXPECT_GE(j["done"].get<uint64_t>(), last) << line;
            last = j["done"];
            total = j["total"];
        }
    }
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), "start");
    EXPECT_EQ(phases.back(), "integrating");
    EXPECT_EQ(last, total);
    EXPECT_GT(total, 0u);
}

}  // namespace
