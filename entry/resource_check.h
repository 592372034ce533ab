// The resources a run cannot do without, and the check made before a run starts: a
// module whose resource file lacks one would run with alerts that show nothing (the
// refusals and data-loss warnings among them), windows without items or menus without
// commands.
#pragma once
#include "zp_types.h"
#include "base/journal_format.h"
#include "host/resource_ids.h"

struct NeededResource {
    OSType type;
    int16_t id;
};

// Every template, string list, menu, picture and layout resource the module uses.
inline constexpr NeededResource kNeededResources[] = {
    {FOURCC('S', 'T', 'R', '#'), kFileStrings},
    {FOURCC('S', 'T', 'R', '#'), kWindowStrings},
    {FOURCC('S', 'T', 'R', '#'), kAlertStrings},
    {FOURCC('S', 'T', 'R', '#'), kButtonStrings},
    {FOURCC('S', 'T', 'R', '#'), kExplanationStrings},
    {FOURCC('D', 'L', 'O', 'G'), kAboutDialog},       {FOURCC('D', 'I', 'T', 'L'), kAboutDialog},
    {FOURCC('D', 'L', 'O', 'G'), kAlertDialog},       {FOURCC('D', 'I', 'T', 'L'), kAlertDialog},
    {FOURCC('D', 'L', 'O', 'G'), kQuestionDialog},    {FOURCC('D', 'I', 'T', 'L'), kQuestionDialog},
    {FOURCC('D', 'L', 'O', 'G'), kCannotStartDialog}, {FOURCC('D', 'I', 'T', 'L'), kCannotStartDialog},
    {FOURCC('D', 'L', 'O', 'G'), kGoToDateDialog},    {FOURCC('D', 'I', 'T', 'L'), kGoToDateDialog},
    {FOURCC('D', 'L', 'O', 'G'), kGetFileDialog},     {FOURCC('D', 'I', 'T', 'L'), kGetFileDialog},
    {FOURCC('D', 'L', 'O', 'G'), kWideModuleWindow},  {FOURCC('D', 'I', 'T', 'L'), kWideModuleWindow},
    {FOURCC('D', 'L', 'O', 'G'), kModuleWindow},      {FOURCC('D', 'I', 'T', 'L'), kModuleWindow},
    {FOURCC('M', 'E', 'N', 'U'), kAboutMenu},
    {FOURCC('M', 'E', 'N', 'U'), kCommandMenu},
    {FOURCC('M', 'D', 'E', 'F'), kStripMenuDef},
    {FOURCC('P', 'A', 'T', '#'), kListPatterns},
    {FOURCC('P', 'I', 'C', 'T'), kToggleHiddenPict},
    {FOURCC('P', 'I', 'C', 'T'), kToggleShownPict},
    {FOURCC('P', 'I', 'C', 'T'), kEmblemPict},
    // The row icons, in colour and in 1 bit.
    {FOURCC('P', 'I', 'C', 'T'), kColourIconBase + RecordOp1},
    {FOURCC('P', 'I', 'C', 'T'), kColourIconBase + RecordOp2},
    {FOURCC('P', 'I', 'C', 'T'), kColourIconBase + RecordOp3},
    {FOURCC('P', 'I', 'C', 'T'), kColourIconBase + CommitTrans},
    {FOURCC('P', 'I', 'C', 'T'), kColourIconBase + CancelTrans},
    {FOURCC('P', 'I', 'C', 'T'), kMonoIconBase + RecordOp1},
    {FOURCC('P', 'I', 'C', 'T'), kMonoIconBase + RecordOp2},
    {FOURCC('P', 'I', 'C', 'T'), kMonoIconBase + RecordOp3},
    {FOURCC('P', 'I', 'C', 'T'), kMonoIconBase + CommitTrans},
    {FOURCC('P', 'I', 'C', 'T'), kMonoIconBase + CancelTrans},
    {FOURCC('O', 'f', 's', 't'), kColumnTable},
    {FOURCC('M', 'S', 'T', 'L'), kStripLayout},
};

// The first needed resource the module's resource file (ModuleResFile) lacks; false
// when none is missing.
bool FindMissingResource(NeededResource *missing);

// When a needed resource is missing: says which on the diagnostic output and on the
// engine's error output, shows kCannotStartDialog (when that is there itself) telling the
// operator the module cannot start and why, and returns false. true: all are there.
bool CheckModuleResources(void);
