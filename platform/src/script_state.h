// The state of an operator script (script_runner.cpp), of the transcript
// (script_transcript.cpp) and of a stop asked from outside the run
// (operator_stop.cpp): parts of the layer's record (layer_state.h).
#pragma once
#include <signal.h>
#include <stdio.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "zp_backend.h"

struct ControlRecord;

enum StepKind { kClick, kMenu, kKey, kRow, kSelect, kPick, kChoose, kSave, kAnswer, kType, kShot, kWait, kForget, kQuit, kWhen, kStop, kPass, kNeed };

struct Step {
    StepKind kind = kWait;
    int line = 0;
    int number = 0;          // item, menu item (0: by its text), row, answer, list
    std::string text;        // path, key name, typed text, menu item's or cell's text
    bool cmd = false;
    bool cancel = false;     // a file answer that cancels its dialog (a bare `-`)
    std::string prefix;      // of a standing answer (kWhen): the dialog lines it answers
    StepKind answer = kWait; // and the kind of answer it gives
    std::string source;      // the step as the script writes it
    bool readByDialog = false;   // an answer a dialog read from the steps: it is for that one
};

// A standing answer: every dialog whose transcript line starts with prefix, and for
// which the queue holds no answer of its kind, gets this one.
struct Rule {
    std::string prefix;
    Step step;
};

// Where a `select` step is: the thumb is dragged once, then the arrows and page areas
// are pressed until the entry's row is shown.
struct Selecting {
    bool dragged = false;
    int64_t lastTop = -1;
    int stuck = 0;
    int presses = 0;
};

struct ScriptState {
    bool active = false;
    std::deque<Step> steps;
    // The answers read and not used yet, each for the dialog up when it was read or,
    // read while none was, for the one the step before brings up; a screenshot that
    // waits to show that dialog stands before its answer.
    std::deque<Step> answers;
    bool keptByStop = false;   // answers kept for a dialog when a stop came from outside
    ScriptTargets targets{};
    bool haveTargets = false;
    ScriptChoice choice{};
    bool haveChoice = false;
    bool waiting = false;
    uint64_t waitMark = 0;
    // The end of the script: the close request goes once the module is idle, and is
    // asked again now and then while it stays open; the run ends after kIdleAtEnd
    // idle polls (polls with nothing done in the layer since the one before). The
    // polls a working operation makes do not count, so long work the last step
    // started finishes, while a module left idle still ends the run.
    bool endWaiting = false;
    uint64_t endMark = 0;
    int64_t idleAfterEnd = 0;
    bool finished = false;
    std::vector<Rule> rules;
    Selecting selecting;
    int pickPresses = 0;       // scroll-bar presses of the `pick` step under way
    std::vector<Step> stops;   // the `stop` steps reached
    std::vector<Step> passes;  // the `pass` steps reached
    int stoppedBy = 0;         // the line of the one that matched (or of a `need` unmet, or of a failed step), 0 while none did
    int failedLine = 0;        // the line of the first step that failed, 0 while none did
    // The texts of the script's `need` steps, and whether a line that starts with
    // each has come yet.
    std::vector<std::pair<std::string, bool>> needs;
};

struct TranscriptState {
    FILE *file = nullptr;
    // Diagnostic lines written and not flushed yet: a restoration that rebuilds a sector
    // in every block says "bad checksum" tens of thousands of times, and a system call for
    // each would cost more than the rebuilding. They reach the file with the next line of
    // any other kind, at the next event poll or system task, and at the end.
    bool unflushed = false;
    // The line that stands for the next dialog, kept also without a transcript: the
    // script's standing answers match it.
    bool announced = false;
    std::string announcedLine;
};

struct StopState {
    // Set by a signal handler (RequestOperatorStop): the only field written outside the
    // run's thread. The record exists before main, so the handler reaches it.
    volatile sig_atomic_t requested = 0;
    bool taken = false;          // the request was taken up: the transcript told, the steps dropped
    bool scripted = false;       // a script runs, and its end asks the window to close
    ControlRecord *named = nullptr;
    bool closeAsked = false;     // without a script: a close request went, at closeTick
    uint32_t closeTick = 0;
};
