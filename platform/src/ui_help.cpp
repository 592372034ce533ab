// Help requests (WinHelpA): every request is a `help COMMAND DATA` line of the
// transcript; on the desktop the help file's page is also opened in the desktop's
// help or web viewer.
//
// A help file NAME is a set of HTML pages in the help folder ($ZY_HELP_DIR, else
// help/ beside this library) with the topic table topics.txt: lines of a context
// number and "page#anchor". The contents page is topic 0, else NAME.html; a topic the
// table does not hold opens the contents. The viewer is started as the fixed
// program xdg-open with one argument, the page's file URL, never through a shell.
#include "layer_state.h"
#include "ui_backend.h"
#include "ui_internal.h"
#include "zp_backend.h"
#include "zp_debug.h"
#include "zp_win32.h"

#include <ctype.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

bool PlainWord(const std::string &s, const char *extra) {
    if (s.empty() || s.size() > 64 || s[0] == '.') return false;
    for (unsigned char c : s)
        if (!isalnum(c) && !strchr(extra, c)) return false;
    return true;
}

std::string HelpFolder() {
    const char *env = getenv("ZY_HELP_DIR");
    if (env && *env) return env;
    Dl_info info;
    if (dladdr((void *)&WinHelpA, &info) && info.dli_fname) {
        const char *slash = strrchr(info.dli_fname, '/');
        if (slash) return std::string(info.dli_fname, (size_t)(slash - info.dli_fname)) + "/help";
    }
    return "help";
}

// The page and anchor of a topic from the table; false when it has none (or only an
// entry that is not a plain page of the folder).
bool Topic(const std::string &folder, const std::string &file, uint32_t number, std::string *page, std::string *anchor) {
    std::ifstream in(folder + "/topics.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string num, target;
        if (!(words >> num >> target) || num[0] == '#') continue;
        char *end;
        unsigned long n = strtoul(num.c_str(), &end, 10);
        if (*end || n != number) continue;
        size_t hash = target.find('#');
        std::string p = target.substr(0, hash), a = hash == std::string::npos ? "" : target.substr(hash + 1);
        // Only pages of this help file, by plain names.
        if (!PlainWord(p, "._-") || p.compare(0, file.size() + 1, file + ".") != 0) return false;
        if (!a.empty() && !PlainWord(a, "_-")) return false;
        *page = p;
        *anchor = a;
        return true;
    }
    return false;
}

std::string FileUrl(const std::string &path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (isalnum(c) || strchr("/-._~", c)) url += (char)c;
        else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// A viewer is started only where the screen is a window on a desktop, which is where
// the viewer's window will show: not on the headless screen, nor on a video driver
// that was named without a desktop.
bool OnDesktop() {
    const ZpBackend *b = zpui::CurrentBackend();
    return b && zpui::Availability(b) == kZpOnDesktop;
}

void Reap(bool wait) {
    for (size_t i = 0; i < Layer().help.viewers.size();) {
        int status;
        if (waitpid(Layer().help.viewers[i], &status, wait ? 0 : WNOHANG) != 0) Layer().help.viewers.erase(Layer().help.viewers.begin() + (long)i);
        else i++;
    }
}

}  // namespace

namespace zpui {

// The viewer's command line for a request; false when there is nothing to open
// (help-quit, a name that is not a plain word, no page).
bool HelpViewerArgs(const char *file, UINT command, uint32_t data, std::vector<std::string> *argv) {
    argv->clear();
    if (!file || command == HELP_QUIT) return false;
    std::string name = file;
    if (!PlainWord(name, "_-")) return false;
    std::string folder = HelpFolder();
    char real[4096];
    if (!realpath(folder.c_str(), real)) return false;
    folder = real;
    std::string page, anchor;
    bool found = command == HELP_CONTEXT && Topic(folder, name, data, &page, &anchor);
    if (!found && !Topic(folder, name, 0, &page, &anchor)) {
        page = name + ".html";
        anchor.clear();
    }
    std::string path = folder + "/" + page;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string url = FileUrl(path);
    if (!anchor.empty()) url += "#" + anchor;
    argv->push_back("xdg-open");
    argv->push_back(url);
    return true;
}

// Waits for the viewers started so far (tests), or only collects those that ended.
void ReapHelpViewers(bool wait) { Reap(wait); }

}  // namespace zpui

extern "C" BOOL WinHelpA(HWND, const char *file, UINT command, uint32_t data) {
    char line[64];
    snprintf(line, sizeof line, "help %u %u", command, data);
    TranscriptLine(line);
    Reap(false);
    if (!OnDesktop()) return 1;
    std::vector<std::string> args;
    if (!zpui::HelpViewerArgs(file, command, data, &args)) {
        if (command != HELP_QUIT) DebugSinkWrite("WinHelpA: no help page to show");
        return command == HELP_QUIT;
    }
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        DebugSinkWrite("WinHelpA: cannot start xdg-open");
        return 0;
    }
    Layer().help.viewers.push_back(pid);
    return 1;
}
