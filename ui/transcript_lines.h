// The lines a transcript gets of the list and of an integration, in figures a program
// can read (the engine's unattended restore reads them; the operator reads the same
// things in the window):
//
//   list E entries, G greyed, entry S selected (YYYY-MM-DD HH:MM:SS)
//       the list's entries, how many of them are greyed (the database holds them), and
//       the number item 22 shows with the selected entry's moment; "entry 0 selected"
//       without a moment when nothing is. Said when a journal has been analysed and
//       whenever one of the three changes.
//   journal counter F to L, records to R
//       the counter before the journal's first operation and after the last one its
//       header vouches for, and the counter its records reach (the operations of
//       transactions left open at its end counted, those after L too): R short of L
//       means records are missing from the journal's end, so integrating all it lists
//       is not all its header claims. Said when a journal has been analysed (written
//       by journal/analyse.cpp).
//   journal moments YYYY-MM-DD HH:MM:SS to YYYY-MM-DD HH:MM:SS
//       the moments of the list's first and last entries, the span a go-to-date
//       searches. Said when a journal with entries has been analysed.
//   integrating D of T entries
//       D of the T entries of an integration done, at most about a hundred times
//       (written by integrate/integrate.cpp).
//   replayed from entry F (YYYY-MM-DD HH:MM:SS)
//       the first entry an integration replayed (from 1, as the list numbers it) and
//       its moment, just before the integration line; not said when it replayed none.
//   integration N entries, O operations, counter C, last entry S (YYYY-MM-DD HH:MM:SS), journal handed over
//       what an integration did once its finish is settled: the entries and record
//       operations replayed, the database's counter, the number and moment of the
//       last entry the database holds from this journal ("last entry 0" without a
//       moment when none), and "journal handed over" or "journal still open".
//   sector repaired "FILE" block B sector S
//   sector damaged "FILE" block B sector S
//       a data sector of a journal backup that failed its checksum, named once, as the
//       restoration meets it: the archive file's name, the block in that file and the
//       sector in the block, each from 0; repaired from the block's parity (or sound,
//       only its checksum word spoilt), or beyond what the parity mends (written by
//       backup/archive.cpp).
//   restored journal "NAME" L bytes, base id 0xB, number N, counter F to T
//       a journal backup restored into the working file, before its analysis: the
//       journal's name as it was backed up, the working file's length, and from the
//       journal header it holds the base id of its database, its journal number and
//       the counter before its first operation and after its last; the part from
//       ", base id" on is left out when the file holds no header (written by
//       backup/restore_journal.cpp).
#pragma once
#include <stdint.h>

struct RestoreContext;

// The list line, when the list changed since it was last told or always is set.
void TellListState(RestoreContext *ctx, bool always);

// The moments line, when the list has entries.
void TellJournalMoments(RestoreContext *ctx);

// Where an integration that replayed entries began: the index of its first entry and
// that entry's moment, just before the integration line:
//   replayed from entry F (YYYY-MM-DD HH:MM:SS)
void TellReplayStart(int32_t first, uint32_t moment);

// The integration line: entries and operations replayed, the database's counter, the
// index of the last entry it holds (-1: none) with its moment when there is one.
void TellIntegrationResult(int32_t entries, uint64_t operations, uint64_t counter, int32_t last, bool haveMoment,
                           uint32_t moment, bool handedOver);
