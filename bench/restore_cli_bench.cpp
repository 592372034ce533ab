// The unattended restore against the same steps given by hand: `zyengine restore DB
// --journal J` against `zyengine open DB --launch --headless --script S`, where S is the
// very script the restore writes for that command (RestoreScript), on a journal of a
// million operations by default. Both integrate the whole journal into a fresh copy of
// the same empty database and finish; the two are run alternately, hot cache, and the
// medians compared: the restore is the same path, so it must take no longer (its own
// share is a process start, reading the headers and the transcript).
//
//   build/bin/restore_cli_bench [--ops N] [--runs R] [--data DIR] [--fresh]
//
// The journal is made once with `zyengine run --processes 3 --txn-percent 30` on the
// demo structure and kept in DIR (default /tmp/zy-restore-cli-bench) for later runs.
// The exit status is 1 when the restore's median is more than 3 % above the script's.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "restore_script.h"

namespace {

std::string gEngine;

std::string Quote(const std::string &s) { return "'" + s + "'"; }

int Shell(const std::string &cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Seconds the command takes, or -1 when it fails.
double Timed(const std::string &cmd) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = Shell(cmd);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) {
        std::fprintf(stderr, "failed (%d): %s\n", rc, cmd.c_str());
        return -1;
    }
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
    long ops = 1000000;
    int runs = 3;
    std::string data = "/tmp/zy-restore-cli-bench";
    bool fresh = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--ops" && i + 1 < argc) ops = std::atol(argv[++i]);
        else if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (a == "--data" && i + 1 < argc) data = argv[++i];
        else if (a == "--fresh") fresh = true;
        else {
            std::fprintf(stderr, "usage: restore_cli_bench [--ops N] [--runs R] [--data DIR] [--fresh]\n");
            return 2;
        }
    }
    if (ops < 1 || runs < 1) return 2;
    const char *bin = std::getenv("ZY_BIN_DIR");
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = bin ? bin : "";
    if (dir.empty() && n > 0) {
        self[n] = 0;
        dir = self;
        dir = dir.substr(0, dir.find_last_of('/'));
    }
    gEngine = dir + "/zyengine";
    const std::string structure = std::string(ZY_SOURCE_DIR) + "/examples/demo.structure";

    const std::string set = data + "/" + std::to_string(ops);
    const std::string source = set + "/shop", empty = set + "/empty", journal = source + "/shop.journal";
    if (fresh) Shell("rm -rf " + Quote(set));
    if (!Exists(journal)) {
        std::printf("making a journal of %ld operations in %s...\n", ops, set.c_str());
        std::fflush(stdout);
        Shell("rm -rf " + Quote(set) + " && mkdir -p " + Quote(set));
        if (Shell(Quote(gEngine) + " new " + Quote(source) + " --structure " + Quote(structure) + " >/dev/null") != 0 ||
            Shell(Quote(gEngine) + " copy " + Quote(source) + " " + Quote(empty)) != 0 ||
            Shell(Quote(gEngine) + " run " + Quote(source) + " --ops " + std::to_string(ops) +
                  " --seed 7 --processes 3 --txn-percent 30 >/dev/null") != 0) {
            std::fprintf(stderr, "cannot make the journal\n");
            return 1;
        }
    }

    // The steps the restore gives the module for `--journal J --all`. J lies outside
    // the target's folder, so the restore does not hand it over (finish answered no).
    zy::RestorePlan plan;
    plan.files = {journal};
    plan.finish = 0;
    const std::string steps = set + "/steps.txt", work = set + "/work";
    std::ofstream(steps) << zy::RestoreScript(plan);
    Shell("mkdir -p " + Quote(work));

    std::vector<double> restore, script;
    std::printf("%-6s %14s %14s\n", "run", "restore (s)", "script (s)");
    for (int i = 0; i < runs; i++) {
        for (int side = 0; side < 2; side++) {
            // Alternately first, so neither side always finds the cache as the other left it.
            const bool restoring = (side == 0) == (i % 2 == 0);
            const std::string target = work + "/target";
            Shell("rm -rf " + Quote(target) + " " + Quote(work + "/shop.journal") + " && " + Quote(gEngine) + " copy " +
                  Quote(empty) + " " + Quote(target));
            const std::string cmd =
                restoring ? "cd " + Quote(work) + " && " + Quote(gEngine) + " restore " + Quote(target) + " --journal " +
                                Quote(journal) + " >/dev/null"
                          : "cd " + Quote(work) + " && " + Quote(gEngine) + " open " + Quote(target) +
                                " --launch --headless --script " + Quote(steps) + " --force --transcript " +
                                Quote(work + "/transcript.txt") + " >/dev/null";
            const double s = Timed(cmd);
            if (s < 0) return 1;
            (restoring ? restore : script).push_back(s);
        }
        std::printf("%-6d %14.2f %14.2f\n", i + 1, restore.back(), script.back());
        std::fflush(stdout);
    }
    const double r = Median(restore), s = Median(script);
    std::printf("median %14.2f %14.2f   restore / script = %.3f\n", r, s, s > 0 ? r / s : 0);
    const bool ok = r <= s * 1.03;
    std::printf("%s\n", ok ? "the restore takes no longer than the same steps through the operator script"
                           : "the restore takes longer than the same steps through the operator script");
    return ok ? 0 : 1;
}
