// Choosing how the screen is shown, at start: headless (memory only, with an operator
// script and a transcript) or SDL2 (one real window on the desktop). Also the
// transcript, screenshots, and input injection for tests.
//
// When no backend was started, the first window or drawing call starts a headless
// screen of 1024 x 768 with no script.
//
// Operator script, one step per line, '#' starts a comment (but not inside a quoted
// text). A TEXT, PATH or NAME below may be written in the quoted form, and a PREFIX
// always is: "..." (zp_script_text.h: \" \\ \n \r \t \xHH inside), which stands
// for exactly the bytes it holds: a newline, a '#', a quote, blanks at either end, a
// leading '-' all stay data of that one step. Bare, a PATH or TEXT is the rest of the
// line, blanks at its end cut (so it cannot start with a quote), and a NAME one word.
// A program that writes a script from names it did not choose writes every one
// quoted. Lines may be of any length.
//   click ITEM        press and release on item ITEM of the module window's item list
//   menu N            item N of the strip's command menu (its title pressed, released on N)
//   menu "TEXT"       the same for the item whose text is TEXT ("Choose fields...");
//                     a greyed item, a separator or one past the last is refused
//   key NAME [cmd]    a character, or up, down, left, right, enter, return, tab, esc, f1
//   row N             click the list row that shows entry N
//   select N          the same for any entry of the list: when its row is not shown,
//                     first the scroll bar's thumb is dragged near it, then its arrows
//                     or page areas are pressed until the row shows (the list must be
//                     shown; an entry past the list's end is refused)
//   choose PATH|-     answer of the get-file dialog (a bare - cancels; "-" is the
//                     file of that name)
//   save PATH|-       answer of the put-file dialog; a question whether to replace the
//                     file that exists takes an `answer` that follows (1 replaces,
//                     2 cancels), and without one the file is replaced
//   answer N          hit item N of the alert, question or dialog; in a list window
//                     the module names (the field choice), press its button N
//   type ITEM TEXT    type TEXT into editable item ITEM of the dialog
//   pick LIST TEXT    in the list window the module names, click the cell of its list
//                     LIST (from 1) whose text, marks left aside, is TEXT; the list
//                     is scrolled with its arrows until the cell shows
//                     (a PATH or TEXT that no key of the module's character set
//                     types, such as one with a control character, is not typed: the
//                     step fails, and a file dialog is cancelled)
//   screenshot PATH   save the screen as PNG
//   wait              until the module is idle
//   forget            the same, then the answers still kept are dropped: they were
//                     for dialogs that did not come (a dialog waiting for input takes
//                     answers only up to here)
//   quit              the module window's close box
//   stop "PREFIX"     from this step on, a transcript line that starts with PREFIX
//                     ("alert", "error:") ends the script there: the steps left are
//                     dropped (standing answers still answer the dialogs that come) and
//                     the module window is asked to close, as at the script's end; the
//                     transcript says `script stopped (line N)`
//   pass "PREFIX"     from this step on, a transcript line that starts with PREFIX
//                     ends nothing, whatever `stop` it would match ("alert 10831/13 ")
//   need "PREFIX"     the script ends here, as at a stop, unless a transcript line
//                     that starts with PREFIX came before (a dialog the steps counted on)
//   when "PREFIX" ANSWER
//                     a standing answer (ANSWER: answer N, choose PATH|-, save PATH|-)
//                     for every dialog whose transcript line starts with PREFIX
//                     ("alert", "question 600/2", "getfile"), from this step on.
//                     It answers a dialog when the queue holds no answer of the
//                     dialog's kind (choose for a get-file dialog, save for a put-file
//                     dialog, answer or type for the others),
//                     once per dialog shown; the longest matching PREFIX wins, and a
//                     rule for the same PREFIX replaces an earlier one. A dialog's line
//                     is the one its creator announced (TranscriptAnnounceDialog), else
//                     `dialog ID`, with or without a transcript.
// A step that cannot be taken (no such item, row, entry or key, a menu item off the
// screen, a screenshot that cannot be written, a dialog without the item answered or
// typed into, a text no key types) fails: the transcript says
// `error: WHAT (script line N: STEP)`, with the step as written, and the script ends
// there as at a stop (the steps and queued answers left are dropped, standing answers
// still answer the dialogs that come, the module window is asked to close); the run's
// exit status is then 1 (OperatorScriptFailedLine).
// Dialog answers (choose, save, answer, type) are for the dialog that is up when the
// script reaches them: a dialog that waits for input reads the steps from where the
// script stands, taking the `screenshot` steps there (which then show it), skipping
// `wait`, and uses the first answer; other steps are not for it. Answers the script
// reaches while no dialog is up are kept for the dialog the step before them brings
// up (an integration, then its question), and a `screenshot` right before such an
// answer waits with it, to show that dialog. They are kept only while the module
// works: before the script goes past them (to a step that makes input, or a `wait`)
// the module must be idle, and an answer no dialog took by then fails as a step that
// cannot be taken (`no dialog came for this answer`), so that it can never answer a
// later dialog it was not written for; `forget` drops them instead. Answers the script
// ends with stay for a dialog that comes before the run ends (their screenshots are
// taken at the end). An answer
// of the wrong kind for the dialog that takes it fails the same way (a choose at a
// put-file dialog, an item the dialog lacks). A dialog that waits with no answer (nor
// a standing one) ends the run at once (exit status 1) with a line in the transcript,
// never a hang. After the last step, once the module is idle (work the last step started
// goes on to its end, however long), the transcript says `script done` and the module
// window is asked to close, again every 10,000 idle polls while it stays open; after
// 100,000 idle polls (polls with nothing done in the layer since the one before; a
// working operation's do not count) the run ends with exit status 1 and the line
// `error: the script is done and the module does not end`. The transcript
// gets one line per thing the operator saw: `dialog ID` for every dialog (unless
// announced, below), `help COMMAND DATA`, lines of the module, and `end`; and
// `diagnostic TEXT` for every diagnostic of the module and the layer, which the
// operator never sees.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"


// Start the headless screen. script and transcript may be nullptr. false (with a
// message on stderr) when a file cannot be opened or the script is malformed.
bool StartHeadlessBackend(int16_t width, int16_t height, const char *scriptPath,
                          const char *transcriptPath);
// Start the SDL2 screen (loads libzyplatform_sdl.so beside the layer); false when SDL
// cannot show a window, and at once when there is no display (DISPLAY and
// WAYLAND_DISPLAY unset) unless SDL_VIDEODRIVER names a video driver explicitly.
bool StartSdlBackend(int16_t width, int16_t height);
// Whether StartSdlBackend may be asked here: a display is named, or a video driver
// (the SDL backend's own availability check; its library is loaded to ask, and false
// comes with a message when it cannot be). It opens no window.
bool SdlBackendAvailable(void);
// Drives the screen already started (the SDL window, say) with an operator script,
// and writes the transcript; either may be nullptr. Dialogs then take their answers
// from the script as on the headless screen. false (with a message on stderr) when a
// file cannot be opened or the script is malformed.
bool StartOperatorScript(const char *scriptPath, const char *transcriptPath);
// Writes `end` to the transcript, closes it and the backend's window.
void StopBackend(void);
bool BackendIsHeadless(void);
bool HeadlessScriptFinished(void);
// The line of the first step of the operator script that failed, 0 while none did: a
// run whose script failed did not do what the script said, and ends with status 1.
int OperatorScriptFailedLine(void);
// How often something went through the layer (a file read or written, drawing, a
// change of the windows). A count that did not move between two looks means the
// program did nothing in the layer meanwhile: it was idle, waiting for events, and
// not in the middle of work.
uint64_t LayerActivityCount(void);

// What the script needs to know of the module window to turn its steps into events:
// the window, the item list it was built from and where its list's rows lie. The
// layer knows nothing of the program's windows; the program names them once its
// window is built (and again when they move). Until it does (or after it took them
// back with nullptr), the script takes the back-most document window for `quit` and
// has no item list nor rows: `click N` presses a control of the window only where
// controls[N - 1] names one, and `row`, `select` fail.
struct ScriptTargets {
    WindowPtr window;
    int16_t itemListID;     // DITL the window was built from, 0 for none
    int16_t stripOffset;    // items lie this much lower in the window
    Point menuTitle;        // local point on the command menu's title
    Point menuItems;        // local top left of the command menu's item 1 once popped up
    int16_t rowTop;         // local y of the first list row
    int16_t rowHeight;
    int32_t topEntry;       // entry shown in the first row
    // When set, the module's own count of the entry in the first row, read at every
    // `row` step, so a list scrolled since the targets were named is clicked exactly;
    // it must stay live until the targets are named again or cleared.
    const int32_t *topEntryRef;
    // The list's vertical scroll bar and, live like topEntryRef, the entries one of its
    // steps stands for: `select` scrolls with them. Without them it only clicks rows
    // already shown.
    ControlRef scrollbar;
    const int32_t *scrollScaleRef;
    // Live, the entries the list holds: `select` refuses an entry past them.
    const int32_t *entryCountRef;
    // The command menu (a MenuHandle), for `menu "TEXT"`; 0: only numbers are taken.
    Handle commandMenu;
    // The controls of the first items where the window's layout moved them (a window
    // wider than its template moves its buttons right): `click N` presses
    // controls[N - 1] when it is set, the item list's rectangle otherwise.
    ControlRef controls[4];
};
void SetScriptTargets(const ScriptTargets *targets);

// A modal window of lists and push buttons that is not a dialog of the Dialog
// Manager (the module's field choice), which a script answers with `pick` and
// `answer`. The module names it once the window is up, again when one of its lists is
// replaced by another, and takes the name back (nullptr) before disposing of it.
enum : int16_t { kScriptChoiceMost = 4 };
struct ScriptChoice {
    WindowPtr window;
    int16_t listCount;
    ListRef lists[kScriptChoiceMost];   // `pick N` clicks in lists[N - 1]
    int16_t marks[kScriptChoiceMost];   // leading characters of each cell that are marks
    int16_t buttonCount;
    ControlRef buttons[kScriptChoiceMost];   // `answer N` presses buttons[N - 1]
};
void SetScriptChoice(const ScriptChoice *choice);

// Transcript: a line, and a line that stands for the next dialog (its `dialog ID` line
// is then left out).
void TranscriptLine(const char *text);
void TranscriptAnnounceDialog(const char *text);
bool TranscriptIsOpen(void);

bool SaveScreenshot(const char *pngPath);
// The screen's pixels (0x00BBGGRR), width, height; for tests.
const uint32_t *ScreenPixels(int16_t *width, int16_t *height);
// Brings what was drawn to the real screen now (otherwise at most 60 times a second).
void FlushScreen(void);

// Input as the hardware would give it, queued in order (screen coordinates).
void InjectMouseMove(Point global);
void InjectMouseDown(Point global, uint16_t modifiers);
void InjectMouseUp(Point global);
void InjectKey(int16_t ch, int16_t keyCode, uint16_t modifiers);
void InjectKeyState(int16_t keyCode, bool down);   // a key held without an event (option)
void InjectKeyRepeat(int16_t ch, int16_t keyCode, uint16_t modifiers);   // comes as a key repeat (event 5)
void InjectCloseRequest(void);   // the desktop's close button of the screen window
void ClearInjectedInput(void);
// Headless only: sleep for real when idle (default true; tests turn it off).
void SetHeadlessRealSleep(bool on);

// ---- The operator's stop, asked from outside the run --------------------------------
//
// RequestOperatorStop asks the run to end the way an operator ends it: from the next
// event fetch on, the operator script's steps left are dropped (the answers that
// follow the last step taken and the standing answers still answer the dialogs that
// come; the transcript says `stop requested`); while the module names a button that stops the work under way, each
// event fetch that could take a press (no modal dialog, no input waiting) is given a
// press released over that button, so the work ends at its next safe point as when
// the operator presses it (an integration after its current entry); and once nothing
// works, the module window is asked to close (the script's end does it; without a
// script the layer asks again about once a second). It only sets a flag, so a signal
// handler may call it; asking again changes nothing.
void RequestOperatorStop(void);
bool OperatorStopRequested(void);
// The request forgotten, as if it never came (a test's next case).
void ClearOperatorStop(void);
// The module names the push button that stops its work under way (the analysis, the
// integration, the export) while it is titled for that (stops true), and takes the
// name back when it is titled otherwise (stops false; a button not named is left
// alone). A button that went away with its window is never pressed.
void SetStopControl(ControlRef button, bool stops);
