// Scenario tests: zyengine open with the real restore module on the headless screen,
// driven by an operator script; what the operator saw is read back from the
// transcript, what the engine was asked from its --verbose trace.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"

#include "support/test_output.h"

namespace scenario {

using enginetest::ReadText;
using enginetest::TempDir;
using enginetest::WriteText;

struct Outcome {
    int status = -1;   // 124: it had to be stopped
    std::string err;
    std::string transcript;
    std::vector<std::string> lines;   // of the transcript
};

// A journal backup of db's journal over archive files of at most volumeBytes, its
// first file `first`: the command's result, and in *files the files it names on its
// output, in its order.
inline enginetest::RunResult BackUpJournal(const TempDir &dir, const std::string &db, const std::string &first,
                                           int volumeBytes, std::vector<std::string> *files) {
    const enginetest::RunResult r = enginetest::RunEngine(
        "backup-journal " + db + " " + first + " --volume-size " + std::to_string(volumeBytes), dir.path);
    std::istringstream out(r.out);
    for (std::string l; std::getline(out, l);) files->push_back(l);
    return r;
}

// A database "shop" in dir, made from the demo structure.
inline std::string NewShop(const TempDir &dir) {
    const std::string db = dir / "shop";
    const enginetest::RunResult r =
        enginetest::RunEngine("new " + db + " --structure " + enginetest::DemoStructure(), dir.path);
    return r.status == 0 ? db : std::string();
}

// zyengine open DB --headless with `script` and the extra arguments; never waits for
// more than a minute, so a run that hangs fails instead of blocking the tests.
inline Outcome Open(const TempDir &dir, const std::string &db, const std::string &script,
                const std::string &extra) {
    WriteText(dir / "script.txt", script);
    const std::string err = dir / ".stderr";
    const std::string cmd = "timeout 60 '" + enginetest::Engine() + "' open '" + db + "' --headless --script '" +
                            (dir / "script.txt") + "' --force --transcript '" + (dir / "transcript.txt") +
                            "' --verbose " + extra + " >/dev/null 2>'" + err + "' </dev/null";
    const int rc = std::system(cmd.c_str());
    Outcome r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.err = ReadText(err);
    r.transcript = ReadText(dir / "transcript.txt");
    std::istringstream in(r.transcript);
    std::string line;
    while (std::getline(in, line)) r.lines.push_back(line);
    return r;
}

// The selectors the engine received, in order, from its --verbose trace (from the
// first line that holds `from`, when given).
inline std::vector<int> Selectors(const std::string &err, const std::string &from = "") {
    std::vector<int> out;
    std::istringstream in(from.empty() ? err : err.substr(std::min(err.size(), err.find(from))));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("zyengine: selector ", 0) == 0) out.push_back(std::stoi(line.substr(19)));
    return out;
}

inline bool Has(const std::vector<int> &v, int x) {
    for (int y : v)
        if (y == x) return true;
    return false;
}

inline bool HasLineStarting(const Outcome &r, const std::string &start) {
    for (const std::string &l : r.lines)
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

inline int LinesStarting(const Outcome &r, const std::string &start) {
    int n = 0;
    for (const std::string &l : r.lines) n += l.rfind(start, 0) == 0;
    return n;
}

// Width and height from a PNG's header; false when the file is no PNG.
inline bool PngSize(const std::string &path, uint32_t *width, uint32_t *height) {
    const std::vector<uint8_t> b = enginetest::ReadBytes(path);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() < 24) return false;
    for (int i = 0; i < 8; i++)
        if (b[i] != kSignature[i]) return false;
    if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return false;
    *width = enginetest::Be32(b, 16);
    *height = enginetest::Be32(b, 20);
    return true;
}

}  // namespace scenario
