// Module-wide state kept between runs, the exported entry point and the run routine.
#pragma once
#include "zp_types.h"

struct EngineParamBlock;

// The resource file that was current at initialisation: the module's own file.
extern int16_t ModuleResFile;
// Pop-up menus of the strip switch titles through posted clicks on systems whose
// menu loop does not do it itself; probed once per loaded module.
extern bool StripClickEmulation;

extern "C" {
__attribute__((visibility("default"))) void ZyPack(int32_t selector, void *param, void *reserved, int32_t *result);
// The run routine, called by the engine in the task that EX_StartRun asked for.
void RunModule(void);
}

// From the platform version word: major version in the low byte, bit 31 set outside
// the NT family.
bool ComputeStripClickEmulation(uint32_t versionWord);
// Asks the engine for a run of RunModule, with the block EX_Get_infos just filled.
void StartRun(EngineParamBlock *pb);
