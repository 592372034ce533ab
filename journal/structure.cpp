// The structure description reader: the form without lists that the analysis uses,
// and the form with lists that builds the field choice's tables and fields lists.
#include "journal/structure.h"

#include <string.h>

#include "zp_byteorder.h"
#include "zp_files.h"
#include "zp_lists.h"
#include "zp_memory.h"
#include "base/diagnostics.h"
#include "base/fileio.h"
#include "host/context.h"

enum { kNameSlot = 32, kMaxNameWidth = 32, kMaxFieldSize = 32 + 2 + 32 };

struct StructLayout {
    int32_t namewidth;   // N
    int32_t headsize;    // table head: name, field count, fixed part
    int32_t blocksize;   // subtable block head: field count, fixed part
    int32_t fieldsize;   // one field: name, two type bytes, fixed part
};

static StructLayout LayoutFor(bool wide)
{
    StructLayout l;
    l.namewidth = wide ? 32 : 16;
    int32_t headfixed = wide ? 30 : 24;
    int32_t fieldfixed = wide ? 32 : 28;
    l.headsize = l.namewidth + 2 + headfixed;
    l.blocksize = 2 + headfixed;
    l.fieldsize = l.namewidth + 2 + fieldfixed;
    return l;
}

// The parse's position in the file: reads go through here so that the bytes still
// left in the file are known, and absurd counts can be refused before they are used.
struct StructReader {
    int16_t ref;
    uint32_t remaining;   // bytes between the mark and the end of file
};

static OSErr ReadBytes(StructReader *r, int32_t count, void *buffer)
{
    OSErr status = MyFSRead(r->ref, count, buffer);
    if (status == noErr)
        r->remaining = (uint32_t)count <= r->remaining ? r->remaining - (uint32_t)count : 0;
    return status;
}

// What the list form adds to the parse: the lists being filled and the table whose
// fields are read. Without lists the parse carries nullptr instead.
struct ListBuild {
    RestoreContext *ctx;
    ListRef fields;   // the current table's fields list
    uint16_t table;
};

enum { kListCellWidth = 100, kListCellHeight = 15, kShownEntrySize = 10, kShownPlaces = 4 };
static const Rect kTablesView = {50, 20, 200, 120};
static const Rect kFieldsView = {50, 160, 200, 260};

static OSErr ReadCount(StructReader *r, uint16_t *count)
{
    unsigned char b[2];
    OSErr status = ReadBytes(r, 2, b);
    if (status == noErr)
        *count = ReadBE16(b);
    return status;
}

// Refuses `count` items of `size` bytes each when they cannot all lie in the rest of
// the file; the parse would only fail later at the end of file anyway.
static OSErr CheckFits(const StructReader *r, uint64_t count, int32_t size)
{
    return count * (uint64_t)size <= r->remaining ? noErr : eofErr;
}

// The mark of field number `number` of the build's table: the digit of the last place
// that holds it in the table's shownfields entry, else nochoicemark for the types whose
// values cannot be shown, else a space. The entry is read only where the block really
// holds it, and its count is kept to the four places an entry has.
static unsigned char FieldMark(const ListBuild *b, int32_t number, uint8_t type)
{
    const RestoreContext *ctx = b->ctx;
    int64_t at = (int64_t)b->table * kShownEntrySize;
    if (ctx->shownfields != 0 && at + kShownEntrySize <= GetHandleSize(ctx->shownfields)) {
        int16_t entry[1 + kShownPlaces];
        memcpy(entry, static_cast<const unsigned char *>(HDeref(ctx->shownfields)) + at, sizeof entry);
        int16_t count = entry[0] < kShownPlaces ? entry[0] : (int16_t)kShownPlaces;
        unsigned char mark = 0;
        for (int16_t k = 1; k <= count; k++)
            if (entry[k] == number)
                mark = (unsigned char)('0' + k);
        if (mark != 0)
            return mark;
    }
    if (type == 2 || type == 3 || type == 7 || type == 30)
        return ctx->nochoicemark;
    return ' ';
}

// The characters of the counted name in a field of width bytes; a length byte that
// claims more than the field holds is taken as the field's rest, so nothing past the
// field is ever shown. The journal's names are already in the module's character set,
// so they go into the lists as they stand.
static int32_t NameLength(const unsigned char *name, int32_t width)
{
    return name[0] < width ? name[0] : width - 1;
}

static void PutFieldCell(const ListBuild *b, uint16_t row, const unsigned char *field, int32_t width)
{
    unsigned char text[2 + kMaxNameWidth];
    int32_t length = NameLength(field, width);
    text[0] = FieldMark(b, (int32_t)row + 1, field[width]);
    text[1] = ' ';
    memcpy(text + 2, field + 1, (size_t)length);
    Cell cell{(int16_t)row, 0};
    LSetCell(text, (int16_t)(2 + length), cell, b->fields);
}

// Reads `count` fields; each subtable field (type 7, whatever its second type byte)
// adds one block to *pending. With a build, each field also gets its cell.
static OSErr ReadFields(StructReader *r, const StructLayout *l, uint16_t count, uint64_t *pending,
                        const ListBuild *build)
{
    OSErr status = CheckFits(r, count, l->fieldsize);
    unsigned char field[kMaxFieldSize];
    for (uint16_t j = 0; status == noErr && j < count; j++) {
        // Name, type bytes and fixed part in one read: only the first type byte matters.
        status = ReadBytes(r, l->fieldsize, field);
        if (status != noErr)
            break;
        if (build != nullptr)
            PutFieldCell(build, j, field, l->namewidth);
        if (field[l->namewidth] == 7)
            (*pending)++;
    }
    return status;
}

// Reads the queue of subtable blocks breadth-first until it is empty. The queue only
// holds a count, since blocks carry no name; every block consumes bytes, so a queue
// longer than the rest of the file can hold is refused at once.
static OSErr ReadSubtableBlocks(StructReader *r, const StructLayout *l, uint64_t pending)
{
    OSErr status = noErr;
    unsigned char head[2 + 30];
    while (status == noErr && pending > 0) {
        status = CheckFits(r, pending, l->blocksize);
        if (status == noErr)
            status = ReadBytes(r, l->blocksize, head);
        if (status == noErr) {
            pending--;
            status = ReadFields(r, l, ReadBE16(head), &pending, nullptr);
        }
    }
    return status;
}

static OSErr StoreTableCount(RestoreContext *ctx, uint16_t count)
{
    // Also when the block is short of the slots, whatever the count says: the names
    // are written into it.
    if (count == (uint16_t)ctx->tablecount && ctx->tablecount >= 0 &&
        GetHandleSize(ctx->tablenames) >= (int32_t)count * kNameSlot)
        return noErr;
    SetHandleSize(ctx->tablenames, (int32_t)count * kNameSlot);
    OSErr status = MemError();
    if (!CheckOSErr(status, "SetHandleSize"))
        return status;
    ctx->tablecount = (int16_t)count;
    return noErr;
}

static void StoreTableName(RestoreContext *ctx, uint16_t t, const unsigned char *name, int32_t width)
{
    int8_t state = HGetState(ctx->tablenames);
    HLock(ctx->tablenames);
    unsigned char *slot = static_cast<unsigned char *>(HDeref(ctx->tablenames)) + (size_t)t * kNameSlot;
    memcpy(slot, name, (size_t)width);
    // A narrow name fills half its slot; clearing the rest keeps no byte of an earlier,
    // wider description behind the name.
    memset(slot + width, 0, (size_t)(kNameSlot - width));
    HSetState(ctx->tablenames, state);
}

ListRef StructList(const RestoreContext *ctx, int32_t index)
{
    if (ctx->structlists == 0 || index < 0 ||
        (int64_t)(index + 1) * (int64_t)sizeof(ListRef) > GetHandleSize(ctx->structlists))
        return nullptr;
    ListRef l;
    memcpy(&l, static_cast<const unsigned char *>(HDeref(ctx->structlists)) + (size_t)index * sizeof(ListRef),
           sizeof l);
    return l;
}

static void PutStructList(RestoreContext *ctx, int32_t index, ListRef l)
{
    memcpy(static_cast<unsigned char *>(HDeref(ctx->structlists)) + (size_t)index * sizeof(ListRef), &l, sizeof l);
}

void DisposeStructLists(RestoreContext *ctx)
{
    if (ctx->structlists == 0)
        return;
    // The block's own size says how many entries it has, whatever tablecount became.
    int32_t entries = GetHandleSize(ctx->structlists) / (int32_t)sizeof(ListRef);
    for (int32_t i = 0; i < entries; i++)
        LDispose(StructList(ctx, i));
    DisposeHandle(ctx->structlists);
    ctx->structlists = 0;
}

// One list of the choice window with rows cells, not drawn while it is filled.
static ListRef NewChoiceList(RestoreContext *ctx, const Rect *view, uint16_t rows)
{
    Rect bounds{0, 0, (int16_t)rows, 1};
    Point cellSize{kListCellHeight, kListCellWidth};
    return LNew(view, &bounds, cellSize, 0, ctx->choicewindow, false, false, false, true);
}

// The block of (count + 1) list entries, all empty, and the tables list in entry 0.
static OSErr BeginLists(RestoreContext *ctx, uint16_t count)
{
    DisposeStructLists(ctx);
    Handle h = NewHandleClear(((int32_t)count + 1) * (int32_t)sizeof(ListRef));
    if (h == 0)
        return memFullErr;
    ctx->structlists = h;
    ListRef tables = NewChoiceList(ctx, &kTablesView, count);
    if (tables == nullptr)
        return memFullErr;
    PutStructList(ctx, 0, tables);
    LSetSelect(true, Cell{0, 0}, tables);
    return noErr;
}

static void PutTableCell(RestoreContext *ctx, uint16_t t, const unsigned char *name, int32_t width)
{
    Cell cell{(int16_t)t, 0};
    LSetCell(name + 1, (int16_t)NameLength(name, width), cell, StructList(ctx, 0));
}

static OSErr ReadTables(RestoreContext *ctx, StructReader *r, const StructLayout *l, bool withLists)
{
    uint16_t count;
    OSErr status = ReadCount(r, &count);
    if (status != noErr)
        return status;
    // tablecount is 16-bit signed; a larger count could not be kept or shown.
    if (count > INT16_MAX)
        return paramErr;
    status = CheckFits(r, count, l->headsize);
    if (status == noErr)
        status = StoreTableCount(ctx, count);
    if (status == noErr && withLists)
        status = BeginLists(ctx, count);

    unsigned char name[kMaxNameWidth];
    unsigned char rest[2 + 30];
    for (uint16_t t = 0; status == noErr && t < count; t++) {
        status = ReadBytes(r, l->namewidth, name);
        if (status != noErr)
            break;
        StoreTableName(ctx, t, name, l->namewidth);
        if (withLists)
            PutTableCell(ctx, t, name, l->namewidth);
        status = ReadBytes(r, l->headsize - l->namewidth, rest);
        if (status != noErr)
            break;
        uint16_t fields = ReadBE16(rest);
        ListBuild build{ctx, nullptr, t};
        if (withLists) {
            // Refused before the list is made, as the other counts are.
            status = CheckFits(r, fields, l->fieldsize);
            if (status == noErr) {
                build.fields = NewChoiceList(ctx, &kFieldsView, fields);
                status = build.fields != nullptr ? noErr : memFullErr;
            }
            if (status != noErr)
                break;
            PutStructList(ctx, (int32_t)t + 1, build.fields);
        }
        uint64_t pending = 0;
        status = ReadFields(r, l, fields, &pending, withLists ? &build : nullptr);
        if (status == noErr)
            status = ReadSubtableBlocks(r, l, pending);
    }
    return status;
}

// The list form finds the description again from structpos: the record header before
// it is read once more for its tag, which says the name width.
static OSErr ReturnToDescription(RestoreContext *ctx, bool *wide, uint32_t *start)
{
    // A description always follows a 24-byte record header; a structpos before that
    // was never set by the analysis.
    if (ctx->structpos < kRecordHeaderSize)
        return posErr;
    // MySetFPos reaches positions past 2 GiB too, and reports a failure as "SetFPos".
    OSErr status = MySetFPos(ctx->logref, ctx->structpos - kRecordHeaderSize);
    if (status != noErr)
        return status;
    unsigned char header[kRecordHeaderSize];
    status = MyFSRead(ctx->logref, kRecordHeaderSize, header);
    if (!CheckOSErr(status, "FileRead"))
        return status;
    uint32_t tag;
    memcpy(&tag, header, sizeof tag);
    *wide = ByteReverse32(tag) == kTagWide;
    *start = ctx->structpos;
    return noErr;
}

OSErr ReadStructureStatus(RestoreContext *ctx, bool withLists, bool wide)
{
    if (withLists && ctx->choicewindow == nullptr)
        return paramErr;

    StructReader reader;
    reader.ref = ctx->logref;
    reader.remaining = 0;

    uint32_t start = 0;
    OSErr status;
    if (withLists) {
        status = ReturnToDescription(ctx, &wide, &start);
    } else {
        status = GetFPos(reader.ref, &start);
        if (CheckOSErr(status, "GetFPos"))
            ctx->structpos = start;
    }
    if (status == noErr) {
        uint32_t eof = 0;
        status = GetEOF(reader.ref, &eof);
        if (CheckOSErr(status, "GetEOF")) {
            reader.remaining = eof > start ? eof - start : 0;
            StructLayout layout = LayoutFor(wide);
            status = ReadTables(ctx, &reader, &layout, withLists);
        }
    }

    uint32_t mark = 0;
    OSErr markStatus = GetFPos(reader.ref, &mark);
    if (CheckOSErr(markStatus, "GetFPos"))
        ctx->readpos = mark;
    else if (status == noErr)
        status = markStatus;   // without the mark the next record cannot be found

    if (status != noErr)
        DebugText("structure description bad");
    return status;
}

bool ReadStructure(RestoreContext *ctx, bool withLists, bool wide)
{
    return ReadStructureStatus(ctx, withLists, wide) == noErr;
}
