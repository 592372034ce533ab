// The cases' shared ground: one work folder per process, the headless screen, the
// module's resource file with its converter, and the alerts shown.
#include "common.h"
#include "harness.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "zp_backend.h"
#include "zp_debug.h"
#include "zp_events.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "host/resource_ids.h"
#include "backup/flip.h"
#include "ui/alerts.h"

namespace zyfuzz {

namespace {

// Sets up, once per process, the ground the cases run on, and holds the state they share: the work
// folder, the module's resource file, the alerts shown and the breakage found. Prepare must come
// first; a case then writes its input into the folder, runs, takes the alerts and compares the
// layer's live handles and open files with its baseline. Broken either aborts or saves its text
// for Outcome, so the checks have to run before Outcome builds the line.
std::string gWork;
int16_t gModuleRes = -1;
bool gBrokenIsFatal = true;
std::string gBroken;        // breakage found in the current case
std::string gAlerts;
int32_t gAlertCount = 0;

void ObserveAlert(int16_t list, int16_t index, ConstStringPtr, void *)
{
    char number[16];
    // An alert of the module's own list gives its number, index plus base; one of another list
    // gives the negated index, so index 4 there reads " -4".
    snprintf(number, sizeof number, " %d", list == kAlertStrings ? index + kAlertNumberBase : -index);
    gAlerts += number;
    gAlertCount++;
}

void RemoveWorkFolder()
{
    if (gWork.empty())
        return;
    std::string command = "rm -rf '" + gWork + "'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "cannot remove %s\n", gWork.c_str());
}

}  // namespace

void SetBrokenIsFatal(bool fatal) { gBrokenIsFatal = fatal; }

// In the collecting mode several breakages of one case add up in order until Outcome takes them.
// In the fatal mode abort runs no exit handlers, so the work folder stays behind with the case's
// files.
void Broken(const char *what)
{
    if (gBrokenIsFatal) {
        fprintf(stderr, "broken: %s\n", what);
        abort();
    }
    gBroken += " broken: ";
    gBroken += what;
}

std::string Outcome(const std::string &line)
{
    std::string out = line + gBroken;
    // Cleared so that one case's breakage does not show in the next one's line.
    gBroken.clear();
    return out;
}

bool Prepare(const char *binDir)
{
    if (!gWork.empty())
        return true;
    // In memory where the system has such a folder: the cases write files all the
    // time, and the resource files are flushed to the disk on every write.
    char tmpl[] = "/dev/shm/zy-fuzz-XXXXXX";
    // mkdtemp fills in the X's in place, so the second try needs a fresh template; the /tmp one is
    // shorter and fits the same array.
    if (mkdtemp(tmpl) == nullptr) {
        strcpy(tmpl, "/tmp/zy-fuzz-XXXXXX");
        if (mkdtemp(tmpl) == nullptr)
            return false;
    }
    gWork = tmpl;
    if (chdir(gWork.c_str()) != 0)
        return false;
    if (!StartHeadlessBackend(1024, 768, nullptr, nullptr))
        return false;
    SetHeadlessRealSleep(false);
    // The current folder has changed by now: a relative binDir would be looked up inside the work
    // folder.
    std::string res = std::string(binDir) + "/Restore.rsrc";
    gModuleRes = OpenResFilePath(res.c_str(), fsRdPerm);
    if (gModuleRes <= 0) {
        fprintf(stderr, "cannot open %s\n", res.c_str());
        return false;
    }
    SetResourceFlipper(gModuleRes, FlipResource);
    // Every resource of the module's file loaded once, so that a case's count of live
    // handles only shows its own blocks, not the first use of a template or a list.
    const OSType types[] = {
        FOURCC('S', 'T', 'R', '#'), FOURCC('S', 'T', 'R', ' '), FOURCC('D', 'L', 'O', 'G'), FOURCC('D', 'I', 'T', 'L'),
        FOURCC('W', 'I', 'N', 'D'), FOURCC('M', 'E', 'N', 'U'), FOURCC('P', 'I', 'C', 'T'), FOURCC('P', 'A', 'T', '#'),
        FOURCC('M', 'S', 'T', 'L'), FOURCC('O', 'f', 's', 't'), FOURCC('v', 'e', 'r', 's'), FOURCC('T', 'E', 'X', 'T'),
        FOURCC('M', 'D', 'E', 'F'), FOURCC('C', 'a', 'c', 'h'),
    };
    for (OSType type : types)
        for (int16_t i = 1; i <= Count1Resources(type); i++)
            Get1IndResource(type, i);
    atexit(RemoveWorkFolder);
    SetAlertObserver(ObserveAlert, nullptr);
    return true;
}

bool PrepareBesideProgram()
{
    char exe[PATH_MAX];
    // readlink adds no closing zero; the byte held back leaves room for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return false;
    exe[n] = 0;
    char *slash = strrchr(exe, '/');
    if (slash != nullptr)
        *slash = 0;
    return Prepare(exe);
}

const std::string &WorkFolder() { return gWork; }
int16_t ModuleResFile() { return gModuleRes; }

std::string WriteWorkFile(const char *name, const uint8_t *data, size_t size)
{
    std::string path = gWork + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        Broken("cannot write a work file");
        return path;
    }
    size_t done = 0;
    // write may take fewer bytes than asked for, so the rest is offered again. An empty input
    // skips the loop and leaves an empty file.
    while (done < size) {
        ssize_t w = write(fd, data + done, size - done);
        if (w <= 0)
            break;
        done += (size_t)w;
    }
    close(fd);
    return path;
}

// The length byte comes first and no closing zero follows: "fuzz.rsrc" becomes 9 and its nine
// characters. Longer text is cut at 255, the most one byte can count, so out needs up to 256
// bytes.
void Counted(const char *text, unsigned char *out)
{
    size_t n = strlen(text);
    if (n > 255)
        n = 255;
    out[0] = (unsigned char)n;
    memcpy(out + 1, text, n);
}

int16_t OpenWorkFile(const char *name)
{
    unsigned char counted[256];
    Counted(name, counted);
    int16_t ref = 0;
    return FSOpen(counted, 0, &ref) == noErr ? ref : 0;
}

// Taking the alerts also resets AlertCount, so a caller wanting the number must read it first.
std::string TakeAlerts()
{
    std::string a = gAlerts;
    gAlerts.clear();
    gAlertCount = 0;
    return a;
}

int32_t AlertCount() { return gAlertCount; }

// Tries the references 1 to 512 in rising order, so two lists can be compared directly.
static std::vector<int16_t> OpenFiles()
{
    std::vector<int16_t> open;
    for (int16_t ref = 1; ref <= 512; ref++) {
        FCBInfo info;
        if (PBGetFCBInfo(ref, &info) == noErr)
            open.push_back(ref);
    }
    return open;
}

Baseline TakeBaseline() { return Baseline{LiveHandleCount(), OpenFiles()}; }

// Handles are compared by number only: 40 before and 42 after reads "left 2 handles", and a
// negative number means that more were freed than made.
void CheckBaseline(const Baseline &before, const char *what)
{
    int32_t handles = LiveHandleCount();
    if (handles != before.handles) {
        char text[160];
        snprintf(text, sizeof text, "%s left %d handles", what, (int)(handles - before.handles));
        Broken(text);
    }
    if (OpenFiles() != before.files) {
        std::string text = std::string(what) + " left a file open";
        Broken(text.c_str());
    }
}

void HoldOption(bool down)
{
    InjectKeyState(kKeyOption, down);
    EventRecord ev;
    // An update event keeps coming back until its window has been through BeginUpdate and
    // EndUpdate; the limit of 100 ends the loop in any case.
    for (int i = 0; i < 100 && GetNextEvent(everyEvent, &ev); i++) {
        if (ev.what == updateEvt) {
            BeginUpdate(EventWindow(&ev));
            EndUpdate(EventWindow(&ev));
        }
    }
}

}  // namespace zyfuzz
