// The module started by the real zyengine with a resource file that lacks one of the
// resources it needs, each in turn: the run does not start; the operator is told with
// dialog kCannotStartDialog which resource is missing, or, when that dialog is the one missing, the
// diagnostic output and the engine's error output say it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "entry/resource_check.h"
#include "host/resource_ids.h"
#include "integrate_fixture.h"
#include "zp_resources.h"

namespace {

using scenario::Count;
using scenario::Outcome;
using scenario::TempDir;

std::string Name(const NeededResource &r)
{
    char text[16];
    snprintf(text, sizeof text, "%c%c%c%c %d", (char)(r.type >> 24), (char)(r.type >> 16), (char)(r.type >> 8),
             (char)r.type, r.id);
    return text;
}

// The module and a copy of its resource file without `r`, in folder.
void ModuleWithout(const std::string &folder, const NeededResource &r)
{
    std::filesystem::create_directories(folder);
    const auto over = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(std::string(ZY_BIN_DIR) + "/Restore.ZYX", folder + "/Restore.ZYX", over);
    std::filesystem::copy_file(std::string(ZY_BIN_DIR) + "/Restore.rsrc", folder + "/Restore.rsrc", over);
    const int16_t before = CurResFile();
    const int16_t ref = OpenResFilePath((folder + "/Restore.rsrc").c_str(), fsRdWrPerm);
    ASSERT_GT(ref, 0);
    Handle h = Get1Resource(r.type, r.id);
    ASSERT_NE(h, 0u) << Name(r) << " is in the module's file";
    RemoveResource(h);
    CloseResFile(ref);
    UseResFile(before);
}

TEST(ResourceCheck, EachMissingResourceStopsTheRunAndIsNamed)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    for (const NeededResource &r : kNeededResources) {
        SCOPED_TRACE(Name(r));
        const std::string folder = dir / "module";
        ModuleWithout(folder, r);
        Outcome o = scenario::Open(dir, shop, "answer 1\n", "--launch --module " + folder + "/Restore.ZYX");
        const std::string line = "Restore.rsrc lacks " + Name(r) + ": the module does not start";
        EXPECT_NE(o.err.find("Kelvarin Restore: " + line), std::string::npos) << o.err;
        EXPECT_EQ(Count(o, "diagnostic " + line), 1) << o.transcript;
        const bool dialogMissing = r.id == kCannotStartDialog && r.type != FOURCC('S', 'T', 'R', '#');
        EXPECT_EQ(Count(o, "message " + std::to_string(kCannotStartDialog) + " resources"), dialogMissing ? 0 : 1)
            << o.transcript;
        EXPECT_EQ(Count(o, "getfile"), 0);
        EXPECT_EQ(Count(o, "alert"), 0);
        // The run ended at once: nothing was asked of the database.
        EXPECT_EQ(scenario::Has(scenario::Selectors(o.err), 113), false) << o.err;
    }
    // The complete file starts the run as ever.
    Outcome whole = scenario::Open(dir, shop, "quit\n", "--launch");
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err.find("lacks"), std::string::npos) << whole.err;
}

}  // namespace
