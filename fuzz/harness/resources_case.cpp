// The resource file case: the layer reads the file whole, every resource of the types
// the module and the layer know is fetched (converted to native order, the module's
// own types by its converter) and handed to its reader, then the record the module
// keeps in such a file is written into it, as after an integration. Written back and
// read again, every other resource must come back as it was.
#include "common.h"
#include "harness.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "zp_dialogs.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_menus.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "backup/flip.h"

namespace zyfuzz {

namespace {

// Writes the input as a resource file, opens it through the layer, and for each type listed here
// fetches the resources, copies their bytes and runs the matching reader. It then adds or replaces
// one record, updates and closes the file, opens it again and compares what comes back with the
// copies. The copies are found again by type and index, so both readings must use the same
// converter and select the file under test before fetching. The baseline spans the whole case, the
// refused file included.
const OSType kTypes[] = {
    FOURCC('S', 'T', 'R', '#'), FOURCC('S', 'T', 'R', ' '), FOURCC('M', 'E', 'N', 'U'), FOURCC('P', 'I', 'C', 'T'),
    FOURCC('D', 'L', 'O', 'G'), FOURCC('D', 'I', 'T', 'L'), FOURCC('W', 'I', 'N', 'D'), FOURCC('P', 'A', 'T', '#'),
    FOURCC('v', 'e', 'r', 's'), FOURCC('T', 'E', 'X', 'T'), FOURCC('M', 'S', 'T', 'L'), FOURCC('O', 'f', 's', 't'),
    FOURCC('F', 'L', 's', 't'), FOURCC('S', 'O', 'M', 'M'), FOURCC('S', 'e', 'g', 's'), FOURCC('O', 'w', 'n', 'r'),
    FOURCC('E', 'O', 'M', 'F'), FOURCC('b', 'o', 't', 'o'), FOURCC('F', 'o', 'S', 'i'), FOURCC('c', 'u', 's', 't'),
    FOURCC('B', 'a', 'c', 'k'), FOURCC('C', 'a', 'c', 'h'), FOURCC('M', 'D', 'E', 'F'),
};
const OSType kRecordType = FOURCC('S', 'T', 'R', ' ');
const int16_t kRecordId = 13005;
// Resources past the 64th of a type are neither used nor compared.
const int32_t kMostPerType = 64;

// Keyed by position within the type and not by ID, so two resources of an input that share an ID
// stay apart. The comparison counts on the write keeping the order.
struct Seen {
    OSType type;
    int16_t index;
    std::vector<uint8_t> bytes;   // native order, as the first read gave them
};

// Made once and kept for later cases, since pictures need a port to draw in.
WindowPtr DrawingWindow()
{
    static WindowPtr w = nullptr;
    if (w == nullptr) {
        Rect bounds{80, 80, 380, 480};
        w = NewWindow(nullptr, &bounds, (const unsigned char *)"\x04" "Pict", true, 1, kFrontMost, false, 0);
    }
    return w;
}

// The layer's and the module's readers of one resource, each on the resource as the
// chain gives it (the file under test is in front).
void UseResource(OSType type, int16_t id, Handle h)
{
    unsigned char text[256];
    if (type == FOURCC('S', 'T', 'R', '#')) {
        int32_t size = GetHandleSize(h);
        uint16_t count = 0;
        if (size >= 2)
            memcpy(&count, HDeref(h), 2);
        // Asks for one string more than the list counts, to try the reader past its end: a count
        // of 3 asks for 1 to 4, and a count of 0 still asks for 1. The limit of 300 matters
        // because the count comes from the input and can reach 65535.
        for (int16_t k = 0; k <= count && k < 300; k++)
            GetIndString(text, id, (int16_t)(k + 1));
    } else if (type == FOURCC('M', 'E', 'N', 'U')) {
        MenuHandle m = GetMenu(id);
        if (m != 0) {
            int16_t items = CountMenuItems(m);
            GetMenuTitle(m, text);
            for (int16_t i = 1; i <= items && i < 300; i++) {
                GetMenuItemText(m, i, text);
                IsItemEnabled(m, i);
                GetItemCmd(m, i);
            }
        }
    } else if (type == FOURCC('P', 'I', 'C', 'T')) {
        SetPortWindowPort(DrawingWindow());
        Rect frame;
        if (GetPictureFrame(h, &frame)) {
            // Drawn twice: scaled into a fixed rectangle 190 high and 290 wide, then at the
            // picture's own frame, which the input chooses.
            Rect dst{10, 10, 200, 300};
            DrawPicture(h, &dst);
            DrawPicture(h, &frame);
        }
    } else if (type == FOURCC('D', 'L', 'O', 'G')) {
        DialogPtr d = GetNewDialog(id, nullptr, kFrontMost);
        if (d != nullptr) {
            int16_t items = CountDITL(d);
            for (int16_t i = 1; i <= items && i < 300; i++) {
                int16_t kind;
                void *item;
                Rect box;
                GetDialogItem(d, i, &kind, &item, &box);
                // The top bit only marks a disabled item, so it is masked off: 136 & 0x7F is 8,
                // static text, and its text is read too.
                if ((kind & 0x7F) == statText || (kind & 0x7F) == editText)
                    GetDialogItemText(d, i, text);
            }
            DrawDialog(d);
            DisposeDialog(d);
        }
    } else if (type == FOURCC('W', 'I', 'N', 'D')) {
        WindowPtr w = GetNewWindow(id, nullptr, kFrontMost);
        if (w != nullptr) {
            GetWTitle(w, text);
            DisposeWindow(w);
        }
    } else if (type == FOURCC('P', 'A', 'T', '#')) {
        Pattern pat;
        // Asks for four patterns however many the list holds.
        for (int16_t k = 1; k <= 4; k++)
            GetIndPattern(&pat, id, k);
    }
}

// Returns a copy, which outlives the handle when the file is closed. A null or empty block gives
// an empty vector.
std::vector<uint8_t> BytesOf(Handle h)
{
    int32_t size = GetHandleSize(h);
    const uint8_t *p = static_cast<const uint8_t *>(HDeref(h));
    return size > 0 && p != nullptr ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>();
}

}  // namespace

std::string ResourcesCase(const uint8_t *data, size_t size)
{
    // The window has to exist before the baseline is taken, or the first case would count its
    // handles as left behind.
    DrawingWindow();
    Baseline before = TakeBaseline();
    std::string path = WriteWorkFile("fuzz.rsrc", data, size);
    int16_t ref = OpenResFilePath(path.c_str(), fsRdWrPerm);
    char line[200];
    if (ref <= 0) {
        // Refusing a damaged file is a proper outcome, not a breakage. The error is read before
        // another resource call can replace it.
        snprintf(line, sizeof line, "refused %d", (int)ResError());
        UseResFile(ModuleResFile());
        CheckBaseline(before, "a refused resource file");
        return Outcome(line);
    }
    SetResourceFlipper(ref, FlipResource);

    std::vector<Seen> seen;
    int32_t resources = 0;
    for (OSType type : kTypes) {
        UseResFile(ref);
        int16_t count = Count1Resources(type);
        for (int16_t i = 1; i <= count && i <= kMostPerType; i++) {
            // Selected again on each pass, because the count and the fetch look only in the
            // current file and a reader has run in between.
            UseResFile(ref);
            Handle h = Get1IndResource(type, i);
            // The index lies within the count the layer just gave, so a null handle here
            // contradicts that count.
            if (h == 0) {
                Broken("a counted resource could not be fetched");
                continue;
            }
            int16_t id = 0;
            OSType got = 0;
            unsigned char name[256];
            GetResInfo(h, &id, &got, name);
            if (got != type)
                Broken("a resource fetched under another type");
            // Copied before the reader runs, so the bytes are those of the fetch, whatever the
            // reader does to the block.
            seen.push_back(Seen{type, i, BytesOf(h)});
            resources++;
            UseResource(type, id, h);
        }
    }

    // The record the module keeps in such a file (a counted path), added or replaced.
    UseResFile(ref);
    const unsigned char record[] = "\x0cmy:database";
    Handle existing = Get1Resource(kRecordType, kRecordId);
    if (existing != 0) {
        // The old record can be of another length, so the block is resized first and filled only
        // if that worked. ChangedResource marks it for writing; without it the update would leave
        // the file's old bytes.
        SetHandleSize(existing, (int32_t)sizeof record - 1);
        if (MemError() == noErr) {
            memcpy(HDeref(existing), record, sizeof record - 1);
            ChangedResource(existing);
        }
    } else {
        // AddResource hands the new block to the resource file, whose closing releases it, so it
        // is not disposed of here.
        AddResource(NewHandleFrom(record, (int32_t)sizeof record - 1), kRecordType, kRecordId, (const unsigned char *)"");
    }
    bool recordAdded = existing == 0;
    for (Seen &s : seen)
        if (existing != 0 && s.type == kRecordType) {
            // The replaced record is the one of these that Get1Resource found first.
            Handle h = Get1IndResource(s.type, s.index);
            // A loaded resource is fetched as the same handle again, so comparing handles tells
            // the replaced record from others of its type. This has to happen while the file is
            // still open.
            if (h == existing)
                s.bytes.assign(record, record + sizeof record - 1);
        }
    UpdateResFile(ref);
    // Saved before CloseResFile sets an error of its own. A failed write skips the comparison and
    // shows only as the code in the outcome line.
    OSErr written = ResError();
    CloseResFile(ref);

    int32_t changed = 0;
    if (written == noErr) {
        int16_t again = OpenResFilePath(path.c_str(), fsRdPerm);
        if (again <= 0) {
            Broken("a resource file the layer wrote cannot be read again");
        } else {
            // Without the converter the module's own types would come back in file order and
            // differ from the native bytes kept in seen.
            SetResourceFlipper(again, FlipResource);
            for (const Seen &s : seen) {
                UseResFile(again);
                Handle h = Get1IndResource(s.type, s.index);
                if (h == 0 || BytesOf(h) != s.bytes)
                    changed++;
            }
            UseResFile(again);
            // Fetched by ID this time, since an added record has no entry in seen.
            Handle h = Get1Resource(kRecordType, kRecordId);
            if (h == 0 || BytesOf(h) != std::vector<uint8_t>(record, record + sizeof record - 1))
                Broken("the record written is not the one read back");
            if (recordAdded && Count1Resources(kRecordType) == 0)
                Broken("the record added is missing");
            CloseResFile(again);
        }
        if (changed != 0)
            Broken("writing the file changed resources that were not changed");
    }
    // Closing the file under test took away the current file; the later cases expect the module's.
    UseResFile(ModuleResFile());
    snprintf(line, sizeof line, "read %d resources, written %d", (int)resources, (int)written);
    // Both openings are closed by now, so handles still alive beyond the baseline were left by the
    // readers or the layer.
    CheckBaseline(before, "the resource file");
    return Outcome(line);
}

}  // namespace zyfuzz
