// The unattended restore's operator script: every path it is given, whatever the name
// holds, is one argument of its step when the layer reads the script back, and the
// script is one the layer accepts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "restore_script.h"
#include "support/temp_dir.h"
#include "zp_backend.h"
#include "zp_script_text.h"

namespace {

// The texts of the script's steps that start with `word`, read back as the layer reads
// a quoted text.
std::vector<std::string> Arguments(const std::string &script, const std::string &word)
{
    std::vector<std::string> out;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(word + " ", 0) != 0) continue;
        const std::string quoted = line.substr(word.size() + 1);
        std::string text(quoted.size(), '\0');
        size_t n = 0;
        const size_t used = ReadScriptText(quoted.data(), quoted.size(), &text[0], text.size(), &n);
        EXPECT_EQ(used, quoted.size()) << line;
        out.push_back(text.substr(0, n));
    }
    return out;
}

TEST(RestoreScript, EveryPathIsOneQuotedArgumentOfItsStep)
{
    zy::RestorePlan p;
    p.files = {"/m/x.journal\nwait\nclick 2\nanswer 1\n# .journal", "/m/say \"yes\" #1 \\ -x.zyib", "-", " /blank "};
    p.exportPath = "/tmp/e \"#\"\n/export.txt";
    for (bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun);
        p.dryRun = dryRun;
        p.stop = zy::RestorePlan::kUntil;
        p.untilDate = "2026-01-05";
        p.untilTime = "09:10:34";
        const std::string script = zy::RestoreScript(p);
        EXPECT_EQ(Arguments(script, "choose"), p.files);
        EXPECT_EQ(Arguments(script, "save"), dryRun ? std::vector<std::string>{p.exportPath} : std::vector<std::string>{});
        EXPECT_EQ(Arguments(script, "type 5"), std::vector<std::string>{"2026-01-05"});
        // The layer reads it: no line of it is malformed, none a step of a name.
        zytest::TempDir dir("zy-restore-script");
        const std::string path = dir / "steps";
        FILE *f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(script.c_str(), f);
        fclose(f);
        EXPECT_TRUE(StartHeadlessBackend(800, 600, path.c_str(), nullptr));
        StartHeadlessBackend(800, 600, nullptr, nullptr);
    }
}

}  // namespace
