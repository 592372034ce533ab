// The transcript of a headless run: one line per thing the operator would have seen,
// every diagnostic text (never shown to the operator) as `diagnostic TEXT`, and `end`
// when the run stops.
#include "layer_state.h"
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

// Diagnostic texts are the module's Windows-1252 bytes; the transcript is a text file
// of this platform, UTF-8 like every line the module writes into it.
void OnDebug(const char *text, void *) {
    if (!Layer().transcript.file || !text) return;
    std::string t;
    size_t n = strlen(text);
    std::string utf8(n * 3 + 1, '\0');
    int32_t m = ConvertText((const unsigned char *)text, (int32_t)n, (unsigned char *)&utf8[0], (int32_t)utf8.size(),
                            kTextToFile);
    t.assign(utf8.data(), m > 0 ? (size_t)m : 0);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    for (char &c : t)
        if (c == '\n' || c == '\r') c = ' ';
    fprintf(Layer().transcript.file, "diagnostic %s\n", t.c_str());
    Layer().transcript.unflushed = true;
}

}  // namespace

namespace zpui {

bool OpenTranscript(const char *path) {
    if (Layer().transcript.file) fclose(Layer().transcript.file);
    Layer().transcript.file = fopen(path, "w");
    if (!Layer().transcript.file) return false;
    AddDebugReceiver(OnDebug, nullptr);
    return true;
}

void FlushTranscript() {
    if (!Layer().transcript.unflushed || !Layer().transcript.file) return;
    fflush(Layer().transcript.file);
    Layer().transcript.unflushed = false;
}

void CloseTranscript() {
    if (!Layer().transcript.file) return;
    fputs("end\n", Layer().transcript.file);
    fclose(Layer().transcript.file);
    Layer().transcript.file = nullptr;
    Layer().transcript.unflushed = false;
    RemoveDebugReceiver(OnDebug, nullptr);
}

// The `dialog ID` line of a dialog, unless its creator announced it in its own words;
// returns the line that stands for the dialog either way.
std::string TranscriptDialog(int16_t id) {
    if (Layer().transcript.announced) {
        Layer().transcript.announced = false;
        return Layer().transcript.announcedLine;
    }
    char line[32];
    snprintf(line, sizeof line, "dialog %d", id);
    TranscriptLine(line);
    return line;
}

}  // namespace zpui

void TranscriptLine(const char *text) {
    zpui::ScriptSawLine(text);
    if (!Layer().transcript.file || !text) return;
    fprintf(Layer().transcript.file, "%s\n", text);
    fflush(Layer().transcript.file);
    Layer().transcript.unflushed = false;
}

void TranscriptAnnounceDialog(const char *text) {
    TranscriptLine(text);
    Layer().transcript.announcedLine = text ? text : "";
    Layer().transcript.announced = true;
}

bool TranscriptIsOpen(void) { return Layer().transcript.file != nullptr; }
