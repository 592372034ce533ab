// The commands that open and close a journal, and the state of the command menu and
// the open button that follows whether a journal is open.
#pragma once
#include "zp_types.h"
#include "zp_menus.h"

struct RestoreContext;

// The strip's command menu (kCommandMenu), 0 while the strip has none.
MenuHandle ModuleCommandMenu(RestoreContext *ctx);

// Lets the operator choose a journal, analyses it and, when it is accepted, leaves it
// open (journalopen) with the window 119 high and the list hidden. Anything else
// (nothing chosen, a journal backup, a refused journal) leaves no journal open and
// the window compact. The command menu follows either way.
void OpenJournal(RestoreContext *ctx);

// Closes the open journal: appends the integration history when entries were
// integrated since it was opened (only to a history file that already exists),
// releases the index, the structure lists and the field choices, and brings the
// window back to its compact state.
void CloseJournal(RestoreContext *ctx);

// Item 1's text and the open button's title (string 1 or 2 of kButtonStrings), items 3
// to 6 enabled and the scroll bar shown only while a journal is open.
void ShowJournalCommandState(RestoreContext *ctx);
