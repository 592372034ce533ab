// The program as an operator installs it, away from the build: `cmake --install` into a
// temporary prefix, the prefix moved elsewhere, and a restore run from there (the
// module, its resources and the layer's libraries are found relative to the program);
// and the Debian package `cpack -G DEB` makes of the same build, its files and its
// declared dependencies, unpacked and run the same way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "integrate_fixture.h"

namespace {

using scenario::TempDir;

int Shell(const std::string &cmd)
{
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool OnPath(const char *program) { return Shell(std::string("command -v ") + program + " >/dev/null 2>&1") == 0; }

// A restore with the zyengine at `engine`, in dir: a new database, a copy, operations on
// the original, its journal integrated into the copy, which must then equal it.
void RestoreWith(const TempDir &dir, const std::string &engine, const std::string &structure)
{
    const std::string z = "'" + engine + "' ";
    const std::string log = dir / "run.log";
    ASSERT_EQ(Shell("cd '" + dir.path + "' && " + z + "new shop --structure '" + structure + "' >>'" + log +
                    "' 2>&1 && " + z + "copy shop restored >>'" + log + "' 2>&1 && " + z +
                    "run shop --ops 500 --processes 2 --txn-percent 30 >>'" + log + "' 2>&1 && " + z +
                    "restore restored --journal shop/shop.journal --all --no-finish >>'" + log + "' 2>&1 && " + z +
                    "dump shop >shop.dump && " + z + "dump restored >restored.dump"),
              0)
        << enginetest::ReadText(log);
    EXPECT_EQ(enginetest::ReadText(dir / "restored.dump"), enginetest::ReadText(dir / "shop.dump"));
}

TEST(Install, AnInstalledTreeMovedElsewhereRestores)
{
    TempDir dir;
    const std::string prefix = dir / "prefix", moved = dir / "elsewhere";
    ASSERT_EQ(Shell("'" ZY_CMAKE "' --install '" ZY_BUILD_DIR "' --prefix '" + prefix + "' >'" + (dir / "install.log") +
                    "' 2>&1"),
              0)
        << enginetest::ReadText(dir / "install.log");
    std::filesystem::rename(prefix, moved);
    for (const char *f : {"bin/zyengine", "lib/kelvarin-restore/Restore.ZYX", "lib/kelvarin-restore/Restore.rsrc",
                          "lib/kelvarin-restore/zyengine.rsrc", "lib/kelvarin-restore/libzyplatform.so",
                          "lib/kelvarin-restore/help/KELVARIN.html", "share/doc/kelvarin-restore/README.md"})
        EXPECT_TRUE(std::filesystem::exists(moved + "/" + f)) << f;
    // No run path of what was installed names the build.
    EXPECT_NE(Shell("for f in '" + moved + "'/bin/* '" + moved + "'/lib/kelvarin-restore/*.so* '" + moved +
                    "'/lib/kelvarin-restore/Restore.ZYX; do readelf -d \"$f\"; done | grep -i path | grep -F '" +
                    ZY_BUILD_DIR + "' >/dev/null"),
              0);
    TempDir work;
    RestoreWith(work, moved + "/bin/zyengine", moved + "/share/kelvarin-restore/examples/demo.structure");
}

TEST(Install, TheDebianPackageHoldsTheProgramAndDeclaresWhatItNeeds)
{
    if (!OnPath("dpkg-deb") || !OnPath("dpkg-shlibdeps")) GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps is missing";
    TempDir dir;
    // Made from the build's own packaging rules into this test's folder (-B), so that
    // nothing is left in the build folder.
    const std::string log = dir / "cpack.log";
    ASSERT_EQ(Shell("cd '" + dir.path + "' && '" ZY_CPACK "' -G DEB --config '" ZY_BUILD_DIR "/CPackConfig.cmake' -B '" +
                    dir.path + "' >'" + log + "' 2>&1"),
              0)
        << enginetest::ReadText(log);
    std::string deb;
    for (const auto &e : std::filesystem::directory_iterator(dir.path))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_FALSE(deb.empty()) << enginetest::ReadText(log);
    ASSERT_EQ(Shell("dpkg-deb -f '" + deb + "' Depends >'" + (dir / "depends") + "'"), 0);
    const std::string depends = enginetest::ReadText(dir / "depends");
    for (const char *p : {"libsqlite3-0", "libfreetype6", "libpng16-16", "libsdl2-2.0-0", "fonts-dejavu-core"})
        EXPECT_NE(depends.find(p), std::string::npos) << p << " in " << depends;
    const std::string root = dir / "root";
    ASSERT_EQ(Shell("dpkg-deb -x '" + deb + "' '" + root + "'"), 0);
    TempDir work;
    RestoreWith(work, root + "/usr/bin/zyengine", root + "/usr/share/kelvarin-restore/examples/demo.structure");
}

}  // namespace
