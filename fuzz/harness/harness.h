// The fuzzed cases, shared by the libFuzzer programs of fuzz/ and by the kept
// regression cases of tests/regress/: each case takes the bytes of one input, runs
// them in-process through the module or the porting layer on the headless screen
// (with a stand-in engine where the module calls one), checks what must hold whatever
// the input, and sums up what happened in one line. A kept case must give the same
// line again.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

namespace zyfuzz {

// Once per process, before any case: makes the folder the cases work in (under
// /dev/shm, else /tmp; the default folder from then on, removed at exit), starts the headless screen and opens the
// module's resource file from binDir (where Restore.rsrc lies). false when one of
// them cannot be had.
bool Prepare(const char *binDir);
// The same with the folder of the running program as binDir: the fuzz programs lie
// beside Restore.rsrc.
bool PrepareBesideProgram();

// What a case found broken (a check that must hold whatever the input): by default
// written to standard error and the process aborted, so that libFuzzer keeps the
// input as a crash; with SetBrokenIsFatal(false) it is added to the outcome line
// instead ("broken: ..."), for the regression tests.
void SetBrokenIsFatal(bool fatal);
void Broken(const char *what);

// A journal: analysed against a stand-in engine whose journal state is taken from
// the header, then integrated into it. The header's spare word (bytes 4 to 7, which
// the module never reads) picks the engine's answers: bits 0-1 the database counter
// (firstop, lastop, 0, firstop + bits 8-15), bit 2 another database, bit 3 the option
// key held, bit 4 integration to the middle entry only, bits 16-23 the action that
// the engine refuses (0: none), bits 24-25 the code it refuses with.
std::string AnalyseCase(const uint8_t *data, size_t size);

// A record header (24 bytes; its tag gives the names' width) and the structure
// description after it: read as the analysis reads it, then again with lists as the
// field choice does, with shown fields picked by the header's stamp bytes.
std::string StructureCase(const uint8_t *data, size_t size);

// A resource file: read by the layer with the module's converter for its own types,
// every resource of the known types fetched and used by its reader (string lists,
// menus, pictures, dialog and window templates), then a resource added and the file
// written back, which must leave every other resource as it was.
std::string ResourcesCase(const uint8_t *data, size_t size);

// A journal backup: the archive files of one backup, one after the other, each
// starting with "ZYVOL" and a digit (the first may leave it out). The first is
// restored from, the others answer the next-volume dialogs in turn.
std::string ArchiveCase(const uint8_t *data, size_t size);

// An operator script driving a small event loop with the module's item list, a
// command menu and list rows. Inputs that could name a screenshot file are passed
// over (a fuzzed path could write anywhere).
std::string ScriptCase(const uint8_t *data, size_t size);

}  // namespace zyfuzz
