// Everything the module tells or asks the operator goes through these modal dialogs:
// alerts of kAlertStrings (number index + 200, explanation from kExplanationStrings),
// the yes/no questions of kWindowStrings, plain modal messages and the about box. Also
// the standard menu commands, offered before the module's own dispatch.
//
// Dialogs (host/resource_ids.h): kAlertDialog (^0 message, ^1 text, ^2 explanation, ^3
// number; item 5 a user item that draws the explanation), kQuestionDialog (items 1 and
// 2 the answers), kAboutDialog (^0 the short version), kCannotStartDialog, the message
// of a refused start. Item 1 is the default of every dialog. The parameter texts stay set after an alert or a question.
#pragma once
#include <stddef.h>

#include "zp_types.h"
#include "zp_uitypes.h"

enum {
    kAlertNumberBase = 200,
};

// The explanation of the alert being shown (a counted string); the alert's item 5
// draws it. It keeps the last explanation until the next alert.
extern Str255 alertexplanation;

// Shows message index of list (kAlertStrings) with its explanation (list +
// kExplanationOffset, same index) and the number index + 200; text (or nullptr) is
// ^1. Returns when item 1 is hit.
void ShowAlert(int16_t list, int16_t index, ConstStringPtr text);
// Asks question index of list (kWindowStrings), text (or nullptr) as ^1: true for
// item 1, false for item 2.
bool AskQuestion(int16_t list, int16_t index, ConstStringPtr text);
// When status is linkErr (a symbolic link stood where the module meant to write one of
// its own files, opened with fsNoFollow), shows alert 230 naming the file and
// returns true; otherwise does nothing and returns false.
bool RefusedLink(OSErr status, ConstStringPtr name);
// Shows dialog id with the parameter texts as they are; returns when item 1 is hit.
void ShowModalMessage(int16_t id);
// The same, named in a headless run's transcript by line.
void ShowModalMessageSaying(int16_t id, const char *line);
// The about box with the short version of vers versionId as ^0; clears all four
// parameter texts afterwards.
void ShowAboutBox(int16_t versionId);
// The about box, desk accessories and edit commands of kAppleMenu, kAboutMenu and
// kAboutMenuAlias, and kEditMenuAlias; true when the choice was one of them. Removes the menu highlight.
bool HandleStandardMenus(int32_t choice);
// User-item procedure of the alert's item 5: alertexplanation wrapped into its box.
void DrawAlertExplanation(DialogPtr dialog, int16_t item);

// The most bytes AppendQuoted adds: a counted string's 255 characters, each up to 3
// bytes of UTF-8, and the two quotes. A line sized with it for every text it quotes
// (and its terminator) always holds them whole.
enum { kQuotedTextRoom = 3 * 255 + 2 };

// Appends text (a counted string, Windows-1252) to a transcript line as UTF-8 in
// double quotes, a quote inside it turned into an apostrophe; line holds room bytes
// and stays terminated. false, with line unchanged, when the quoted text does not fit
// whole: a transcript never shows a text cut short as if it were the whole.
bool AppendQuoted(char *line, size_t room, ConstStringPtr text);

// For tests of the parts that raise alerts: while an observer is set, every alert is
// handed to it instead of being shown, since no operator is there to answer it.
// nullptr removes it.
typedef void (*AlertObserverProc)(int16_t list, int16_t index, ConstStringPtr text, void *user);
void SetAlertObserver(AlertObserverProc proc, void *user);
