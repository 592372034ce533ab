// The transcript of a headless run: one line per thing the operator would have seen,
// every diagnostic text as `debug TEXT`, and `end` when the run stops.
#include "ui_internal.h"
#include "zp_backend.h"
#include "zp_debug.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

FILE *g_transcript = nullptr;
bool g_announced = false;

void OnDebug(const char *text, void *) {
    if (!g_transcript || !text) return;
    std::string t(text);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    for (char &c : t)
        if (c == '\n' || c == '\r') c = ' ';
    fprintf(g_transcript, "debug %s\n", t.c_str());
    fflush(g_transcript);
}

}  // namespace

namespace zpui {

bool OpenTranscript(const char *path) {
    if (g_transcript) fclose(g_transcript);
    g_transcript = fopen(path, "w");
    if (!g_transcript) return false;
    SetDebugCapture(OnDebug, nullptr);
    return true;
}

void CloseTranscript() {
    if (!g_transcript) return;
    fputs("end\n", g_transcript);
    fclose(g_transcript);
    g_transcript = nullptr;
    SetDebugCapture(nullptr, nullptr);
}

// The `dialog ID` line of a dialog, unless its creator announced it in its own words.
void TranscriptDialog(int16_t id) {
    if (g_announced) {
        g_announced = false;
        return;
    }
    char line[32];
    snprintf(line, sizeof line, "dialog %d", id);
    TranscriptLine(line);
}

}  // namespace zpui

void TranscriptLine(const char *text) {
    if (!g_transcript || !text) return;
    fprintf(g_transcript, "%s\n", text);
    fflush(g_transcript);
}

void TranscriptAnnounceDialog(const char *text) {
    TranscriptLine(text);
    g_announced = true;
}

bool TranscriptIsOpen(void) { return g_transcript != nullptr; }
