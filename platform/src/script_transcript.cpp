// The transcript of a headless run: one line per thing the operator would have seen,
// every diagnostic text (never shown to the operator) as `diagnostic TEXT`, and `end`
// when the run stops.
#include "ui_internal.h"
#include "zp_backend.h"
#include "zp_debug.h"
#include "zp_text.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace zpui {
void ScriptSawLine(const char *text);
}

namespace {

FILE *g_transcript = nullptr;
// Diagnostic lines written and not flushed yet: a restoration that rebuilds a sector
// in every block says "bad checksum" tens of thousands of times, and a system call for
// each would cost more than the rebuilding. They reach the file with the next line of
// any other kind, at the next event poll or system task, and at the end.
bool g_unflushed = false;
// The line that stands for the next dialog, kept also without a transcript: the
// script's standing answers match it.
bool g_announced = false;
std::string g_announcedLine;

// Diagnostic texts are the module's Windows-1252 bytes; the transcript is a text file
// of this platform, UTF-8 like every line the module writes into it.
void OnDebug(const char *text, void *) {
    if (!g_transcript || !text) return;
    std::string t;
    size_t n = strlen(text);
    std::string utf8(n * 3 + 1, '\0');
    int32_t m = ConvertText((const unsigned char *)text, (int32_t)n, (unsigned char *)&utf8[0], (int32_t)utf8.size(),
                            kTextToFile);
    t.assign(utf8.data(), m > 0 ? (size_t)m : 0);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    for (char &c : t)
        if (c == '\n' || c == '\r') c = ' ';
    fprintf(g_transcript, "diagnostic %s\n", t.c_str());
    g_unflushed = true;
}

}  // namespace

namespace zpui {

bool OpenTranscript(const char *path) {
    if (g_transcript) fclose(g_transcript);
    g_transcript = fopen(path, "w");
    if (!g_transcript) return false;
    AddDebugReceiver(OnDebug, nullptr);
    return true;
}

void FlushTranscript() {
    if (!g_unflushed || !g_transcript) return;
    fflush(g_transcript);
    g_unflushed = false;
}

void CloseTranscript() {
    if (!g_transcript) return;
    fputs("end\n", g_transcript);
    fclose(g_transcript);
    g_transcript = nullptr;
    g_unflushed = false;
    RemoveDebugReceiver(OnDebug, nullptr);
}

// The `dialog ID` line of a dialog, unless its creator announced it in its own words;
// returns the line that stands for the dialog either way.
std::string TranscriptDialog(int16_t id) {
    if (g_announced) {
        g_announced = false;
        return g_announcedLine;
    }
    char line[32];
    snprintf(line, sizeof line, "dialog %d", id);
    TranscriptLine(line);
    return line;
}

}  // namespace zpui

void TranscriptLine(const char *text) {
    zpui::ScriptSawLine(text);
    if (!g_transcript || !text) return;
    fprintf(g_transcript, "%s\n", text);
    fflush(g_transcript);
    g_unflushed = false;
}

void TranscriptAnnounceDialog(const char *text) {
    TranscriptLine(text);
    g_announcedLine = text ? text : "";
    g_announced = true;
}

bool TranscriptIsOpen(void) { return g_transcript != nullptr; }
