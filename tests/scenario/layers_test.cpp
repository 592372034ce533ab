// The include check of the module's layers (tools/check_layers.cmake), as the build
// runs it: the module's own folders keep their order, and small trees that break it
// each way are refused with the file and line of the break.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "integrate_fixture.h"

namespace {

using scenario::TempDir;

struct Check {
    int status;
    std::string output;
};

// Words as a CMake list.
std::string List(std::string words)
{
    for (char &c : words)
        if (c == ' ')
            c = ';';
    return words;
}

// The check over the tree at root, with the module's order and faces; its output in
// dir/check.log.
Check RunCheck(const TempDir &dir, const std::string &root)
{
    const std::string log = dir / "check.log";
    const std::string cmd = "'" ZY_CMAKE "' -DSOURCE_DIR='" + root + "' '-DLAYERS=" + List(ZY_MODULE_LAYERS) +
                            "' '-DFACES=" + List(ZY_MODULE_FACES) + "' -DSTAMP='" + (dir / "stamp") + "' -P '" ZY_SOURCE_DIR
                            "/tools/check_layers.cmake' >'" + log + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    return Check{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, enginetest::ReadText(log)};
}

void Write(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

TEST(Layers, TheModulesFoldersIncludeOnlyTheFoldersBelowThem)
{
    TempDir dir;
    Check c = RunCheck(dir, ZY_SOURCE_DIR);
    EXPECT_EQ(c.status, 0) << c.output;
    EXPECT_NE(enginetest::ReadText(dir / "stamp").find("keep the order base < host"), std::string::npos);
}

TEST(Layers, AnIncludeThatClimbsIsRefusedWhereItStands)
{
    // Every tree has a file in the lowest folder and one in a middle one that include
    // only what they may; each case adds one line that breaks the order, after code
    // whose semicolons and brackets must not throw the count of lines off.
    const std::string code = "char open = '[';\n#define ONE \\\n    1;\n";
    const std::string fine = "#include \"base/strings.h\"\n#include \"zp_types.h\"\n#include <string.h>\n";
    struct Case {
        const char *what;
        std::string file, line;   // added as the file's second line
        std::string error;        // "" when the tree is in order
    } cases[] = {
        {"a face, from above host", "journal/walk.cpp", "#include \"ui/alerts.h\"", ""},
        {"a folder below, from above", "ui/list.cpp", "#include \"journal/walk.h\"", ""},
        {"a higher folder", "journal/walk.cpp", "#include \"ui/list_view.h\"", "journal/walk.cpp:5: includes ui/list_view.h"},
        {"the lowest folder, one above it", "base/strings.cpp", "#include \"host/context.h\"",
         "base/strings.cpp:5: includes host/context.h"},
        {"a face, from the base", "base/strings.cpp", "#include \"ui/alerts.h\"", "base/strings.cpp:5: includes ui/alerts.h"},
        {"a face naming more than host", "ui/alerts.h", "#include \"journal/walk.h\"",
         "ui/alerts.h:5: includes journal/walk.h: a face"},
        {"a way out of the folder", "journal/walk.cpp", "#include \"../ui/list_view.h\"", "climbs out of its folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string root = dir / "tree";
        for (const char *f : {"base/strings.cpp", "journal/walk.cpp", "ui/alerts.h", "ui/list.cpp"})
            Write(root + "/" + f, "// a file\n" + code + (f == c.file ? c.line + "\n" : std::string()) + fine);
        Check r = RunCheck(dir, root);
        if (c.error.empty()) {
            EXPECT_EQ(r.status, 0) << r.output;
            continue;
        }
        EXPECT_NE(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(dir / "stamp"));
    }
}

}  // namespace
