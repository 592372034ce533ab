// The module's run as a child process, and the files it is given (see module_child.h).
#include "module_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "restore_child.h"
#include "stop_signals.h"
#include "zp_files.h"
#include "zp_text.h"

// Checks the files meant for the module's dialog, then runs this same program again as a child and
// follows its transcript. FreshTranscript has to come before RunModuleChild, which reads through
// the stream it returns while the child writes to the same path. One polling loop passes on stop
// signals, collects transcript text and watches for the child's end. Parent and child share the
// transcript, the hold's descriptor and the environment entries added for the child.
extern char **environ;

namespace zy {

namespace {

// The file's four-character type as the module's file dialog sees it.
OSType FileType(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    // A file directly under the root has its slash at 0, where the plain substr would give an
    // empty folder; "/a.journal" must give "/" and "a.journal".
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash), name = path.substr(slash + 1);
    // A Pascal string: the length goes in byte 0 and up to 255 characters follow, hence counted +
    // 1 as the target.
    unsigned char counted[256];
    const int32_t n = ConvertTextExact(reinterpret_cast<const unsigned char *>(name.data()), (int32_t)name.size(),
                                       counted + 1, 255, nullptr);
    OSType type = 0, creator = 0;
    // Zero equals neither type that ModuleCanOpen compares with, so a name that fails to convert
    // or look up is refused there.
    if (n < 0) return 0;
    counted[0] = (unsigned char)n;
    if (GetFileTypeCreator(counted, VolumeForFolder(folder.c_str()), &type, &creator) != noErr) return 0;
    return type;
}

}  // namespace

std::string Absolute(const std::string &path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    // Without a readable current directory the path comes back still relative. Otherwise it is
    // only joined, with no "..", "." or link resolved.
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// Every character must have a Windows-1252 key, and none may be a control character,
// which the dialog's field drops or takes for a key of its own.
const char *Untypable(const std::string &text) {
    // The unsigned type matters: bytes from 0x80 up, as in accented letters, would be negative as
    // signed char and pass for control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return "it holds a control character, such as a newline";
    // The extra byte keeps the buffer from being empty when the text is.
    std::vector<unsigned char> cp(text.size() + 1);
    if (ConvertTextExact(reinterpret_cast<const unsigned char *>(text.data()), (int32_t)text.size(), cp.data(),
                         (int32_t)cp.size(), nullptr) < 0)
        return "a character has no Windows-1252 form";
    return nullptr;
}

bool ModuleCanOpen(const std::string &path, bool backup, std::string *why) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) {
        *why = path + ": not a file that can be read";
        return false;
    }
    if (const char *untypable = Untypable(path)) {
        // Quoted, so that what the name holds shows as it is, on one line.
        *why = ScriptText(path) + ": the module's file dialog cannot be given this path (" + untypable +
               "); rename the file";
        return false;
    }
    // The dialog hands back names of at most 63 characters (it lists longer ones greyed).
    if (path.size() - path.find_last_of('/') - 1 > 63) {
        *why = path + ": the module's file dialog cannot hand back a name longer than 63 characters; rename the file";
        return false;
    }
    // Checked last, so that a wrong type is reported only for a readable file with a usable name.
    // A file of the opposite kind gets a message naming the option it belongs to.
    const OSType type = FileType(path);
    const OSType journal = FOURCC('Z', 'L', 'O', 'G'), archive = FOURCC('Z', 'y', 'i', 'b');
    if (backup && type != archive) {
        *why = path + (type == journal ? ": this is a journal; give it with --journal"
                                       : ": not a journal backup (its file type is not Zyib, nor its name *.zyib)");
        return false;
    }
    if (!backup && type != journal) {
        *why = path + (type == archive ? ": this is a journal backup; give its first file with --backup"
                                       : ": not a journal (its file type is not ZLOG, nor its name *.journal)");
        return false;
    }
    return true;
}

std::string SelfPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "zyengine";
    // readlink adds no terminator; the size less one above leaves room for this one.
    path[n] = 0;
    return path;
}

bool WriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

std::string ReadWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

FILE *FreshTranscript(const std::string &path, std::string *why) {
    // Removing the old file and creating with O_EXCL gives a new file: earlier text cannot be read
    // as this run's, and a file or link that appears in between makes the open fail.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        *why = path + ": cannot be replaced: " + std::strerror(errno);
        return nullptr;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE *in = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (!in) {
        *why = path + ": cannot be made: " + std::strerror(errno);
        // Closed only after errno went into the message, since close may change it.
        if (fd >= 0) close(fd);
    }
    return in;
}

int RunModuleChild(const ModuleChild &child, FILE *in, const DbHold &hold, RestoreFacts *facts,
                   const std::function<void()> &poll, std::string *why) {
    const std::string self = SelfPath();
    std::vector<std::string> words = {self,         "open",   child.db,           "--launch",
                                      "--headless", "--script", child.script,     "--transcript",
                                      child.transcript, "--force", "--work-dir", child.workDir};
    std::vector<char *> argv;
    // argv points into the strings of words, so words must not change or go away before the spawn.
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int heldFd = -1;
    std::vector<std::string> added = RestoreChildEnvironment(child.scratch);
    std::string holdEntry;
    if (hold.fd >= 0) {
        if (!ShareHold(hold, &heldFd, &holdEntry)) {
            *why = std::string("cannot hand the database's hold to the module's run: ") + std::strerror(errno);
            return -1;
        }
        added.push_back(holdEntry);
    }
    // Pointers are taken only once added is complete, because push_back can move its strings. The
    // added entries precede the inherited ones, so a getenv that takes the first match finds them
    // before older ones of the same name.
    std::vector<char *> env;
    for (std::string &e : added) env.push_back(&e[0]);
    for (char **e = environ; *e; e++) env.push_back(*e);
    env.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    // With output sent to /dev/null, nothing the child prints can mix with the parent's own result
    // on standard output.
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &io, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&io);
    // The parent's shared descriptor is done with once the spawn returns, whether or not it
    // succeeded.
    if (heldFd >= 0) close(heldFd);
    // posix_spawn returns the error number itself, so strerror takes spawned and not errno.
    if (spawned != 0) {
        *why = "cannot start " + self + ": " + std::strerror(spawned);
        return -1;
    }
    TranscriptReader reader;
    int status = 0, passedOn = 0;
    for (;;) {
        // Each stop signal goes on to the module's run, which stops its work at the
        // next safe point and ends as after the operator's stop. (Before the wait: a
        // child not yet waited for keeps its process id.)
        for (; passedOn < StopSignalCount(); passedOn++) kill(pid, StopSignal());
        // The wait comes before the read on purpose. Once it reports the end, the child can write
        // no more, so the read below still picks up its last lines; in the other order they could
        // be missed.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // Text is handed on in raw chunks, so a transcript line can be split between two calls of
        // Take.
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) reader.Take(std::string(buf, n), facts);
        // End of file is sticky on a stdio stream; without clearing it, later reads could miss
        // what the child appends.
        std::clearerr(in);
        if (poll) poll();
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            *why = std::string("lost the module's run: ") + std::strerror(errno);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (status == -1) return -1;
    // An exit with 3 gives 3. A child ended by a signal gives -1, with *why left as it was.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zy
