// The resources a run cannot do without, and the check made before a run starts: a
// module whose resource file lacks one would run with alerts that show nothing (the
// refusals and data-loss warnings among them), windows without items or menus without
// commands.
#pragma once
#include "zp_types.h"

struct NeededResource {
    OSType type;
    int16_t id;
};

// Every template, string list, menu, picture and layout resource the module uses.
inline constexpr NeededResource kNeededResources[] = {
    {FOURCC('S', 'T', 'R', '#'), 10782}, {FOURCC('S', 'T', 'R', '#'), 10830}, {FOURCC('S', 'T', 'R', '#'), 10831},
    {FOURCC('S', 'T', 'R', '#'), 10832}, {FOURCC('S', 'T', 'R', '#'), 10931},
    {FOURCC('D', 'L', 'O', 'G'), 10780}, {FOURCC('D', 'I', 'T', 'L'), 10780},   // about box
    {FOURCC('D', 'L', 'O', 'G'), 10782}, {FOURCC('D', 'I', 'T', 'L'), 10782},   // alert
    {FOURCC('D', 'L', 'O', 'G'), 10785}, {FOURCC('D', 'I', 'T', 'L'), 10785},   // question
    {FOURCC('D', 'L', 'O', 'G'), 10833}, {FOURCC('D', 'I', 'T', 'L'), 10833},   // cannot start
    {FOURCC('D', 'L', 'O', 'G'), 10831}, {FOURCC('D', 'I', 'T', 'L'), 10831},   // go to date
    {FOURCC('D', 'L', 'O', 'G'), 10783}, {FOURCC('D', 'I', 'T', 'L'), 10783},   // get-file
    {FOURCC('D', 'L', 'O', 'G'), 10930}, {FOURCC('D', 'I', 'T', 'L'), 10930},   // window, wide screens
    {FOURCC('D', 'L', 'O', 'G'), 10830}, {FOURCC('D', 'I', 'T', 'L'), 10830},   // window, narrow screens
    {FOURCC('M', 'E', 'N', 'U'), 10880}, {FOURCC('M', 'E', 'N', 'U'), 10931},
    {FOURCC('M', 'D', 'E', 'F'), 256},   {FOURCC('P', 'A', 'T', '#'), 256},
    {FOURCC('P', 'I', 'C', 'T'), 10831}, {FOURCC('P', 'I', 'C', 'T'), 10832}, {FOURCC('P', 'I', 'C', 'T'), 10834},
    {FOURCC('P', 'I', 'C', 'T'), 10836}, {FOURCC('P', 'I', 'C', 'T'), 10837}, {FOURCC('P', 'I', 'C', 'T'), 10838},
    {FOURCC('P', 'I', 'C', 'T'), 10840}, {FOURCC('P', 'I', 'C', 'T'), 10841}, {FOURCC('P', 'I', 'C', 'T'), 10936},
    {FOURCC('P', 'I', 'C', 'T'), 10937}, {FOURCC('P', 'I', 'C', 'T'), 10938}, {FOURCC('P', 'I', 'C', 'T'), 10940},
    {FOURCC('P', 'I', 'C', 'T'), 10941},
    {FOURCC('O', 'f', 's', 't'), 10830}, {FOURCC('M', 'S', 'T', 'L'), 10780},
};

// The first needed resource the module's resource file (ModuleResFile) lacks; false
// when none is missing.
bool FindMissingResource(NeededResource *missing);

// When a needed resource is missing: says which on the diagnostic output and on the
// engine's error output, shows dialog 10833 (when that is there itself) telling the
// operator the module cannot start and why, and returns false. true: all are there.
bool CheckModuleResources(void);
