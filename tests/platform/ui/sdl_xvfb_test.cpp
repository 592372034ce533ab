// The SDL screen on a real X server (Xvfb): what the layer draws reaches the X screen
// pixel for pixel, real X input (sent with xdotool, the close button as a window
// manager sends it) comes back through the layer's events, and the window goes away
// when the backend stops. The X screen is read with xwd and saved as PNG in
// build/test-output. Without Xvfb, xwd or xdotool the tests are skipped and say why.
#include "support/ui_test_util.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

// Under LeakSanitizer: SDL's session bus, Xlib and the Mesa driver SDL starts (GL,
// EGL for the offscreen driver) keep a few blocks past the video subsystem's end. Their
// libraries are loaded for good before any test starts SDL, so their frames can be
// named (a library SDL has already unloaded cannot be) and left out of the report.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libX11.so\n";
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
class KeepThirdPartyLibrariesLoaded : public ::testing::Environment {
public:
    void SetUp() override {
        const char *libs[] = {"libX11.so.6", "libdbus-1.so.3", "libEGL_mesa.so.0",
                              "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
        for (const char *l : libs) dlopen(l, RTLD_NOW | RTLD_NODELETE);
    }
};
const ::testing::Environment *const g_keepLoaded =
    ::testing::AddGlobalTestEnvironment(new KeepThirdPartyLibrariesLoaded);
#endif

const int kScreenW = 800, kScreenH = 600;   // the layer's screen, inside Xvfb's 1024 x 768

bool OnPath(const char *tool) {
    const char *path = getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= p.size()) {
        size_t end = p.find(':', at);
        if (end == std::string::npos) end = p.size();
        std::string f = p.substr(at, end - at) + "/" + tool;
        if (access(f.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

std::string Output(const std::string &cmd) {
    std::string out;
    FILE *f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

bool Shell(const std::string &cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

int OpenFiles() {
    int n = 0;
    for (int fd = 0; fd < 4096; fd++)
        if (fcntl(fd, F_GETFD) != -1) n++;
    return n;
}

// ---- Xvfb on a display number it picks itself ----

struct Server {
    pid_t pid = -1;
    int display = -1;
};

Server StartXvfb() {
    Server s;
    int fds[2];
    if (pipe(fds) != 0) return s;
    pid_t pid = fork();
    if (pid == 0) {
        // A test run that is killed must not leave the server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) { dup2(null, 1); dup2(null, 2); }
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) { close(fds[0]); return s; }
    s.pid = pid;
    // Xvfb writes its display number once it takes connections.
    std::string got;
    for (int i = 0; i < 200 && got.find('\n') == std::string::npos; i++) {
        struct pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c[16];
        ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        got.append(c, (size_t)n);
    }
    close(fds[0]);
    if (got.find('\n') != std::string::npos) s.display = atoi(got.c_str());
    return s;
}

void StopXvfb(Server *s) {
    if (s->pid > 0) {
        kill(s->pid, SIGTERM);
        waitpid(s->pid, nullptr, 0);
    }
    *s = Server{};
}

// ---- the X screen as xwd gives it ----

struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> px;   // 0x00RRGGBB
    uint32_t At(int x, int y) const { return px[(size_t)y * w + x]; }
};

uint32_t Be32(const std::string &d, size_t at) {
    const unsigned char *p = (const unsigned char *)d.data() + at;
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

int Shift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) { mask >>= 1; s++; }
    return s;
}

bool GrabRoot(Image *img, std::string *why) {
    std::string d = Output("xwd -root -silent");
    if (d.size() < 100) { *why = "xwd gave no image"; return false; }
    uint32_t headerSize = Be32(d, 0), format = Be32(d, 8), width = Be32(d, 16), height = Be32(d, 20);
    uint32_t byteOrder = Be32(d, 28), bpp = Be32(d, 44), stride = Be32(d, 48);
    uint32_t masks[3] = {Be32(d, 56), Be32(d, 60), Be32(d, 64)};
    uint32_t ncolors = Be32(d, 76);
    if (format != 2 || (bpp != 24 && bpp != 32) || width == 0 || height == 0) {
        char what[96];
        snprintf(what, sizeof what, "xwd image is no ZPixmap of 24 or 32 bits (format %u, %u bits)", format, bpp);
        *why = what;
        return false;
    }
    size_t at = headerSize + (size_t)ncolors * 12;
    if (d.size() < at + (size_t)stride * height) { *why = "xwd image is cut short"; return false; }
    img->w = (int)width;
    img->h = (int)height;
    img->px.resize((size_t)width * height);
    const size_t bytes = bpp / 8;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const unsigned char *p = (const unsigned char *)d.data() + at + (size_t)y * stride + x * bytes;
            uint32_t v = 0;
            for (size_t i = 0; i < bytes; i++) v |= (uint32_t)p[byteOrder ? i : bytes - 1 - i] << (8 * (bytes - 1 - i));
            uint32_t rgb = 0;
            for (int c = 0; c < 3; c++) rgb = rgb << 8 | ((v & masks[c]) >> Shift(masks[c]) & 0xFF);
            img->px[(size_t)y * width + x] = rgb;
        }
    }
    return true;
}

// ---- a plain PNG writer (stored deflate), for looking at what the X screen showed ----

uint32_t Crc(const unsigned char *p, size_t n, uint32_t c = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c;
}

void Put32(std::string *s, uint32_t v) {
    for (int i = 3; i >= 0; i--) s->push_back((char)(v >> (i * 8)));
}

void Chunk(std::string *png, const char *type, const std::string &data) {
    Put32(png, (uint32_t)data.size());
    std::string body = std::string(type, 4) + data;
    png->append(body);
    Put32(png, Crc((const unsigned char *)body.data(), body.size()) ^ 0xFFFFFFFFu);
}

bool SavePng(const Image &img, const std::string &path) {
    std::string raw;
    for (int y = 0; y < img.h; y++) {
        raw.push_back(0);
        for (int x = 0; x < img.w; x++) {
            uint32_t p = img.At(x, y);
            raw.push_back((char)(p >> 16));
            raw.push_back((char)(p >> 8));
            raw.push_back((char)p);
        }
    }
    std::string z = "\x78\x01";
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) { a = (a + c) % 65521; b = (b + a) % 65521; }
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t n = std::min((size_t)65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back((char)(n & 0xFF));
        z.push_back((char)(n >> 8));
        z.push_back((char)(~n & 0xFF));
        z.push_back((char)((~n >> 8) & 0xFF));
        z.append(raw, at, n);
        if (at + n >= raw.size()) break;
    }
    Put32(&z, b << 16 | a);
    std::string ihdr;
    Put32(&ihdr, (uint32_t)img.w);
    Put32(&ihdr, (uint32_t)img.h);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(&png, "IHDR", ihdr);
    Chunk(&png, "IDAT", z);
    Chunk(&png, "IEND", "");
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    return fclose(f) == 0 && ok;
}

// ---- Xlib ----

// A few Xlib calls, loaded when needed, for what the tools cannot do: send the close
// button's message and give keys to characters the server's keyboard map lacks.
struct Xlib {
    void *lib = nullptr;
    Display *(*open)(const char *) = nullptr;
    int (*closeDisplay)(Display *) = nullptr;
    Atom (*atom)(Display *, const char *, Bool) = nullptr;
    Status (*send)(Display *, Window, Bool, long, XEvent *) = nullptr;
    int (*sync)(Display *, Bool) = nullptr;
    int (*keycodes)(Display *, int *, int *) = nullptr;
    KeySym *(*getMap)(Display *, KeyCode, int, int *) = nullptr;
    int (*changeMap)(Display *, int, int, KeySym *, int) = nullptr;
    int (*free)(void *) = nullptr;
    KeySym (*keysym)(const char *) = nullptr;
    Display *d = nullptr;

    bool Load(std::string *why) {
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib) { *why = "no libX11"; return false; }
        open = (Display * (*)(const char *)) dlsym(lib, "XOpenDisplay");
        closeDisplay = (int (*)(Display *))dlsym(lib, "XCloseDisplay");
        atom = (Atom(*)(Display *, const char *, Bool))dlsym(lib, "XInternAtom");
        send = (Status(*)(Display *, Window, Bool, long, XEvent *))dlsym(lib, "XSendEvent");
        sync = (int (*)(Display *, Bool))dlsym(lib, "XSync");
        keycodes = (int (*)(Display *, int *, int *))dlsym(lib, "XDisplayKeycodes");
        getMap = (KeySym * (*)(Display *, KeyCode, int, int *)) dlsym(lib, "XGetKeyboardMapping");
        changeMap = (int (*)(Display *, int, int, KeySym *, int))dlsym(lib, "XChangeKeyboardMapping");
        free = (int (*)(void *))dlsym(lib, "XFree");
        keysym = (KeySym(*)(const char *))dlsym(lib, "XStringToKeysym");
        if (!open || !closeDisplay || !atom || !send || !sync || !keycodes || !getMap || !changeMap || !free ||
            !keysym) {
            *why = "libX11 lacks a call";
            return false;
        }
        d = open(nullptr);
        if (!d) { *why = "cannot reach the X server"; return false; }
        return true;
    }
    ~Xlib() {
        if (d) closeDisplay(d);
        if (lib) dlclose(lib);
    }

    // What a window manager sends when the close button is pressed.
    bool SendCloseButton(long window) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = (Window)window;
        e.xclient.message_type = atom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)atom(d, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        bool ok = send(d, (Window)window, False, NoEventMask, &e) != 0;
        sync(d, False);
        return ok;
    }

    // Puts each named key symbol on a key that has none, unless a key has it already.
    bool BindKeysyms(std::initializer_list<const char *> names, std::string *why) {
        int lo, hi, per;
        keycodes(d, &lo, &hi);
        KeySym *map = getMap(d, (KeyCode)lo, hi - lo + 1, &per);
        if (!map) { *why = "no keyboard map"; return false; }
        bool ok = true;
        for (const char *n : names) {
            KeySym want = keysym(n);
            int spare = -1;
            bool have = false;
            for (int k = 0; k <= hi - lo && !have; k++) {
                bool empty = true;
                for (int j = 0; j < per; j++) {
                    if (map[k * per + j] == want) have = true;
                    if (map[k * per + j] != NoSymbol) empty = false;
                }
                if (empty && spare < 0) spare = k;
            }
            if (have) continue;
            if (spare < 0 || want == NoSymbol) { *why = std::string("no key for ") + n; ok = false; break; }
            std::vector<KeySym> syms((size_t)per, NoSymbol);
            syms[0] = want;
            changeMap(d, lo + spare, per, syms.data(), 1);
            for (int j = 0; j < per; j++) map[spare * per + j] = syms[(size_t)j];
        }
        free(map);
        sync(d, False);
        return ok;
    }
};

// ---- the test screen ----

Server g_server;
std::string g_skip;

struct Where {
    long id = 0;
    int x = 0, y = 0;
};

// The SDL window as the X server knows it, or id 0 when there is none.
Where FindScreenWindow() {
    Where w;
    std::string ids = Output("timeout 5 xdotool search --name '^Zy engine$' 2>/dev/null");
    w.id = atol(ids.c_str());
    if (!w.id) return w;
    std::string g = Output("xdotool getwindowgeometry --shell " + std::to_string(w.id));
    size_t x = g.find("X="), y = g.find("Y=");
    if (x == std::string::npos || y == std::string::npos) return Where{};
    w.x = atoi(g.c_str() + x + 2);
    w.y = atoi(g.c_str() + y + 2);
    return w;
}

// Against Xvfb about one connection in a hundred made right after the last one closed
// is refused (a bare SDL program that starts and stops video in a loop shows the same);
// the next try gets through. A backend that cannot start fails all three.
bool StartSdl() {
    for (int attempt = 0; attempt < 3; attempt++)
        if (StartSdlBackend(kScreenW, kScreenH)) return true;
    return false;
}

// Takes events (answering updates) until one is wanted; false when none comes within
// a bounded number of short waits.
bool WaitForEvent(const std::function<bool(const EventRecord &)> &want, EventRecord *out, int tries = 400) {
    for (int i = 0; i < tries; i++) {
        EventRecord ev;
        if (!WaitNextEvent(everyEvent, &ev, 1, nullptr)) continue;
        if (ev.what == updateEvt) {
            BeginUpdate(EventWindow(&ev));
            EndUpdate(EventWindow(&ev));
            continue;
        }
        if (want(ev)) {
            if (out) *out = ev;
            return true;
        }
    }
    return false;
}

bool WaitForKeyState(int16_t code, bool down) {
    for (int i = 0; i < 400; i++) {
        EventRecord ev;
        WaitNextEvent(everyEvent, &ev, 1, nullptr);
        if (IsKeyDown(code) == down) return true;
    }
    return false;
}

void Drain() {
    EventRecord ev;
    WaitForEvent([](const EventRecord &) { return false; }, &ev, 20);
}

class SdlXvfbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!OnPath("Xvfb")) { g_skip = "Xvfb is not installed (package xvfb)"; return; }
        if (!OnPath("xwd")) { g_skip = "xwd is not installed (package x11-apps)"; return; }
        if (!OnPath("xdotool")) { g_skip = "xdotool is not installed (package xdotool)"; return; }
        g_server = StartXvfb();
        if (g_server.display < 0) {
            StopXvfb(&g_server);
            g_skip = "Xvfb did not start";
            return;
        }
        std::string d = ":" + std::to_string(g_server.display);
        setenv("DISPLAY", d.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    static void TearDownTestSuite() {
        StartHeadlessBackend(800, 600, nullptr, nullptr);
        StopXvfb(&g_server);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_RENDER_DRIVER");
    }

    WindowPtr win = nullptr;
    Where at;

    // Starts the SDL screen with a test window at (100, 80), 300 x 200, drawn.
    void Start(const char *renderDriver) {
        if (renderDriver) setenv("SDL_RENDER_DRIVER", renderDriver, 1);
        else unsetenv("SDL_RENDER_DRIVER");
        SetHeadlessRealSleep(false);
        ASSERT_TRUE(StartSdl())
            << (waitpid(g_server.pid, nullptr, WNOHANG) == 0 ? "Xvfb is running" : "Xvfb has gone") << ", "
            << OpenFiles() << " files open";
        ASSERT_FALSE(BackendIsHeadless());
        ClearInjectedInput();
        Rect r{80, 100, 280, 400};
        const unsigned char title[] = "\x04Test";
        win = NewWindow(nullptr, &r, title, true, documentProc, kFrontMost, true, 0);
        ASSERT_NE(win, nullptr);
        SetPortWindowPort(win);
        at = FindScreenWindow();
        ASSERT_NE(at.id, 0) << "the X server shows no window named Zy engine";
        Drain();
    }
    void SetUp() override {
        if (!g_skip.empty()) GTEST_SKIP() << g_skip;
    }
    void TearDown() override {
        if (win) DisposeWindow(win);
        win = nullptr;
        StartHeadlessBackend(800, 600, nullptr, nullptr);
        ClearInjectedInput();
    }

    // Paints colours whose channels all differ, so a swap of red and blue shows.
    void Paint() {
        SetPortWindowPort(win);
        struct Fill {
            Rect r;
            RGBColor c;
        } fills[] = {
            {{10, 10, 60, 90}, {0xFFFF, 0, 0}},
            {{10, 100, 60, 180}, {0, 0xFFFF, 0}},
            {{10, 190, 60, 270}, {0, 0, 0xFFFF}},
            {{80, 10, 180, 280}, {0x1212, 0x3434, 0x5656}},
        };
        for (const Fill &f : fills) {
            RGBForeColor(&f.c);
            PaintRect(&f.r);
        }
        FlushScreen();
    }

    // Compares the X screen with the layer's screen at points across it (the desktop,
    // the menu bar, the window's frame and each colour), retrying while the server
    // catches up with the window being mapped.
    void ExpectScreenShown(const std::string &png) {
        struct Probe {
            int x, y;
        } probes[] = {{5, 5}, {400, 10}, {700, 500}, {150, 110}, {240, 110}, {330, 110}, {250, 200},
                      {100, 79}, {399, 279}};
        Image img;
        std::string why;
        std::string mismatch;
        for (int attempt = 0; attempt < 60; attempt++) {
            FlushScreen();
            Drain();
            ASSERT_TRUE(GrabRoot(&img, &why)) << why;
            mismatch.clear();
            for (const Probe &p : probes) {
                uint32_t layer = ScreenPixel(p.x, p.y);   // 0x00BBGGRR
                uint32_t want = (layer & 0xFF) << 16 | (layer & 0xFF00) | (layer >> 16 & 0xFF);
                uint32_t got = img.At(at.x + p.x, at.y + p.y);
                if (got != want) {
                    char line[96];
                    snprintf(line, sizeof line, "(%d,%d): X %06X, layer %06X; ", p.x, p.y, got, want);
                    mismatch += line;
                }
            }
            if (mismatch.empty()) break;
        }
        std::string dir = TestOutputDir();
        EXPECT_TRUE(SavePng(img, dir + "/" + png));
        EXPECT_EQ(mismatch, "");
        // The painted colours themselves, in case both sides were wrong alike.
        EXPECT_EQ(img.At(at.x + 150, at.y + 110), 0xFF0000u);
        EXPECT_EQ(img.At(at.x + 240, at.y + 110), 0x00FF00u);
        EXPECT_EQ(img.At(at.x + 330, at.y + 110), 0x0000FFu);
        EXPECT_EQ(img.At(at.x + 250, at.y + 200), 0x123456u);
    }
};

// Each renderer: the accelerated one takes the layer's pixels as they are, the
// software one gets red and blue swapped into its own format.
class SdlRendererTest : public SdlXvfbTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(SdlRendererTest, DrawingReachesTheXScreen) {
    Start(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    Paint();
    ExpectScreenShown(std::string("sdl_xvfb_") + GetParam() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Renderers, SdlRendererTest, ::testing::Values("software", "opengl", "opengles2"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

TEST_F(SdlXvfbTest, StartedAgainKeepsShowing) {
    Start(nullptr);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(StartSdl());
    at = FindScreenWindow();
    ASSERT_NE(at.id, 0) << "the second start closed the window";
    Paint();
    ExpectScreenShown("sdl_xvfb_restarted.png");
}

std::string Xdo(const Where &at, int x, int y) {
    return "xdotool mousemove --sync " + std::to_string(at.x + x) + " " + std::to_string(at.y + y);
}

TEST_F(SdlXvfbTest, MouseArrivesInScreenCoordinates) {
    Start(nullptr);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Shell(Xdo(at, 150, 120) + " click 1"));
    EventRecord ev;
    ASSERT_TRUE(WaitForEvent([](const EventRecord &e) { return e.what == mouseDown; }, &ev));
    EXPECT_EQ(ev.where.h, 150);
    EXPECT_EQ(ev.where.v, 120);
    EXPECT_EQ(ev.modifiers & btnState, 0);   // the button is down
    Point local = ev.where;
    GlobalToLocal(&local);
    EXPECT_EQ(local.h, 50);
    EXPECT_EQ(local.v, 40);
    ASSERT_TRUE(WaitForEvent([](const EventRecord &e) { return e.what == mouseUp; }, &ev));
    EXPECT_EQ(ev.where.h, 150);
    EXPECT_FALSE(Button());

    // A press held while the mouse moves: tracking sees the moves, then the release.
    ASSERT_TRUE(Shell(Xdo(at, 200, 150) + " mousedown 1 mousemove --sync " + std::to_string(at.x + 260) + " " +
                    std::to_string(at.y + 170) + " mouseup 1"));
    ASSERT_TRUE(WaitForEvent([](const EventRecord &e) { return e.what == mouseDown; }, &ev));
    EXPECT_EQ(ev.where.h, 200);
    int stillDown = 0;
    while (StillDown() && stillDown < 1000) stillDown++;
    Point g;
    GetGlobalMouse(&g);
    EXPECT_EQ(g.h, 260);
    EXPECT_EQ(g.v, 170);
    EXPECT_GT(stillDown, 0);
    EXPECT_LT(stillDown, 1000);

    // Only the first button is the toolbox's button.
    ASSERT_TRUE(Shell(Xdo(at, 220, 160) + " click 3"));
    EXPECT_FALSE(WaitForEvent([](const EventRecord &e) { return e.what == mouseDown; }, &ev, 40));
}

// Gestures that stand still: menus, buttons and drags track while the button is held,
// however long nothing moves, and end at the release, also one that never reached the
// window (here: the window is unmapped while the button is down, so the server sends
// the release elsewhere).
TEST_F(SdlXvfbTest, HeldPressTracksUntilTheRelease) {
    Start(nullptr);
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char *name;
        int x;   // each press elsewhere: xdotool's synced move waits long for a move to where it is
        std::string release;
    } cases[] = {
        {"release seen", 150, "xdotool mouseup 1"},
        {"release lost", 170, "xdotool windowunmap --sync " + std::to_string(at.id) + " mouseup 1 windowmap --sync " +
                                  std::to_string(at.id)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Shell(Xdo(at, c.x, 120) + " mousedown 1"));
        EventRecord ev;
        ASSERT_TRUE(WaitForEvent([](const EventRecord &e) { return e.what == mouseDown; }, &ev));
        int held = 0;
        while (held < 20 && StillDown()) held++;
        EXPECT_EQ(held, 20) << "the gesture ended with the button still down";
        ASSERT_TRUE(Shell(c.release));
        int more = 0;
        while (more < 400 && StillDown()) more++;
        EXPECT_LT(more, 400) << "the gesture never ended";
        EXPECT_FALSE(WaitMouseUp());
        EXPECT_FALSE(Button());
        Drain();
    }
}

TEST_F(SdlXvfbTest, KeysArriveWithCodeAndCharacter) {
    Start(nullptr);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Shell(Xdo(at, 300, 200)));   // the keyboard follows the pointer (no window manager)
    {
        // Keys of their own for characters the US map lacks (xdotool would lend one for a
        // moment only, gone again before SDL reads the press).
        Xlib x;
        std::string why;
        ASSERT_TRUE(x.Load(&why)) << why;
        ASSERT_TRUE(x.BindKeysyms({"Eacute", "EuroSign"}, &why)) << why;
        Drain();
    }
    struct Case {
        const char *xdo;
        int32_t message;    // key code << 8 | character; key code -1: any
        uint16_t mods;      // modifiers that must be set
        uint16_t notMods;   // and those that must not
    } cases[] = {
        {"key a", 0x0061, 0, cmdKey | shiftKey},
        {"key shift+a", 0x0041, shiftKey, cmdKey},
        {"key 7", 0x1A37, 0, 0},
        {"key space", 0x3120, 0, 0},
        {"key ctrl+q", 0x0C71, cmdKey, 0},
        {"key super+w", 0x0D77, cmdKey, 0},
        {"key alt+x", 0x0778, optionKey, cmdKey},
        {"key Return", 0x240D, 0, 0},
        {"key KP_Enter", 0x4C03, 0, 0},
        {"key Tab", 0x3009, 0, 0},
        {"key Escape", 0x351B, 0, 0},
        {"key BackSpace", 0x3308, 0, 0},
        {"key Delete", 0x757F, 0, 0},
        {"key Up", 0x7E1E, 0, 0},
        {"key Down", 0x7D1F, 0, 0},
        {"key Left", 0x7B1C, 0, 0},
        {"key Right", 0x7C1D, 0, 0},
        {"key F1", 0x7A10, 0, 0},
        {"key Eacute", -0xC9, 0, 0},   // text beyond ASCII, into Windows-1252
        {"key EuroSign", -0x80, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xdo);
        ASSERT_TRUE(Shell(std::string("xdotool ") + c.xdo));
        EventRecord ev;
        ASSERT_TRUE(WaitForEvent([](const EventRecord &e) { return e.what == keyDown || e.what == autoKey; }, &ev));
        EXPECT_EQ(ev.what, keyDown);
        if (c.message >= 0) EXPECT_EQ(ev.message & 0xFFFF, c.message);
        else EXPECT_EQ(ev.message & charCodeMask, -c.message);
        EXPECT_EQ(ev.modifiers & c.mods, c.mods);
        EXPECT_EQ(ev.modifiers & c.notMods, 0);
        // One key, one key-down event: the press and its text became one.
        EXPECT_FALSE(WaitForEvent([](const EventRecord &e) { return e.what == keyDown || e.what == autoKey; }, &ev, 15))
            << "a second key event, message " << std::hex << ev.message;
    }
}

TEST_F(SdlXvfbTest, OptionKeyIsHeldInTheKeyMap) {
    Start(nullptr);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Shell(Xdo(at, 300, 200)));
    ASSERT_TRUE(Shell("xdotool keydown alt"));
    EXPECT_TRUE(WaitForKeyState(kKeyOption, true));
    // A press while it is held carries it.
    ASSERT_TRUE(Shell("xdotool click 1"));
    EventRecord ev;
    ASSERT_TRUE(WaitForEvent([](const EventRecord &e) { return e.what == mouseDown; }, &ev));
    EXPECT_NE(ev.modifiers & optionKey, 0);
    ASSERT_TRUE(Shell("xdotool keyup alt"));
    EXPECT_TRUE(WaitForKeyState(kKeyOption, false));
    ASSERT_TRUE(Shell("xdotool click 1"));
    ASSERT_TRUE(WaitForEvent([](const EventRecord &e) { return e.what == mouseDown; }, &ev));
    EXPECT_EQ(ev.modifiers & optionKey, 0);
}

TEST_F(SdlXvfbTest, HeldKeyRepeatsAsRepeat) {
    Start(nullptr);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Shell(Xdo(at, 300, 200)));
    ASSERT_TRUE(Shell("xdotool keydown Down"));
    EventRecord first, repeat;
    bool gotFirst = WaitForEvent([](const EventRecord &e) { return e.what == keyDown || e.what == autoKey; }, &first);
    // The server repeats a held key after its delay; bounded, not timed.
    bool gotRepeat = WaitForEvent([](const EventRecord &e) { return e.what == keyDown || e.what == autoKey; }, &repeat, 1000);
    ASSERT_TRUE(Shell("xdotool keyup Down"));
    ASSERT_TRUE(gotFirst);
    EXPECT_EQ(first.what, keyDown);
    EXPECT_EQ(first.message & 0xFFFF, 0x7D1F);
    ASSERT_TRUE(gotRepeat) << "the server gave no repeat";
    EXPECT_EQ(repeat.what, autoKey);
    EXPECT_EQ(repeat.message & 0xFFFF, 0x7D1F);
    ASSERT_TRUE(WaitForEvent([](const EventRecord &e) { return e.what == keyUp; }, &repeat));
    EXPECT_EQ(repeat.message & 0xFFFF, 0x7D1F);
}

TEST_F(SdlXvfbTest, CloseButtonIsOneCloseRequest) {
    Start(nullptr);
    ASSERT_FALSE(HasFatalFailure());
    Xlib x;
    std::string why;
    ASSERT_TRUE(x.Load(&why)) << why;
    ASSERT_TRUE(x.SendCloseButton(at.id));
    EventRecord ev;
    ASSERT_TRUE(WaitForEvent([](const EventRecord &e) { return e.what == kCloseRequestEvt; }, &ev));
    EXPECT_EQ(EventWindow(&ev), win);
    // SDL reports the last window's close twice (window and quit); the layer gets one.
    EXPECT_FALSE(WaitForEvent([](const EventRecord &e) { return e.what == kCloseRequestEvt; }, &ev, 30));
}

TEST_F(SdlXvfbTest, StoppedBackendClosesTheWindow) {
    Start(nullptr);
    ASSERT_FALSE(HasFatalFailure());
    StopBackend();
    EXPECT_EQ(FindScreenWindow().id, 0);
    // The layer may still draw and poll; nothing reaches SDL any more.
    Paint();
    EventRecord ev;
    EXPECT_FALSE(WaitForEvent([](const EventRecord &e) { return e.what != nullEvent; }, &ev, 5));
}

}  // namespace
