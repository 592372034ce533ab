// The export of the list in the real module window: a journal opened and analysed
// through the open command, the put-file dialog answered by the operator script, and
// the file's bytes read back. A wrapper around the list's stand-in engine counts the
// polls of the export (each poll gives the engine its time once), so a press on the
// stop button can be made to arrive at exactly the poll of a chosen entry.
#include "host/resource_ids.h"
#include "list_fixture.h"

#include <dirent.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "ui/export_list.h"
#include "zp_fault.h"
#include "zp_files.h"

#include "support/recorder.h"

namespace {

using lv::Built;
using lv::ListString;
using lv::MakeJournal;
using lv::Op;
using lv::StampOf;

struct Hooks {
    int yields = 0;
    std::function<void(int)> onYield;   // called with the poll's number, from 0
    bool replaceFieldText = false;
    std::string fieldText;              // given for every field when replaceFieldText
    std::vector<std::string> fieldTexts;   // otherwise, when not empty: one after the other
    size_t fieldCalls = 0;
};
Hooks *gHooks = nullptr;

extern "C" void ExportEngineEntry(int32_t selector, void *block)
{
    if (gHooks != nullptr && selector == kSelYield) {
        int n = gHooks->yields++;
        if (gHooks->onYield)
            gHooks->onYield(n);
    }
    if (gHooks != nullptr && selector == kSelFieldText &&
        (gHooks->replaceFieldText || !gHooks->fieldTexts.empty())) {
        EngineParamBlock *pb = static_cast<EngineParamBlock *>(block);
        const std::vector<std::string> &texts = gHooks->fieldTexts;
        lv::PutCounted(pb->text, gHooks->replaceFieldText ? gHooks->fieldText
                                                          : texts[gHooks->fieldCalls++ % texts.size()]);
        pb->result = 0;
        return;
    }
    lv::ListEngineEntry(selector, block);
}

std::string K(int16_t index) { return ListString(kWindowStrings, index); }
std::string D(size_t op)
{
    Str255 s;
    DateString(StampOf(op), s);
    return lv::Str(s);
}
std::string T(size_t op)
{
    Str255 s;
    TimeString(StampOf(op), true, s);
    return lv::Str(s);
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(text.substr(at, end + 2 - at));
    EXPECT_EQ(at, text.size()) << "the text ends with a whole line";
    return out;
}

class Export : public lv::ListTest {
protected:
    Hooks hooks;

    void SetUp() override
    {
        lv::ListTest::SetUp();
        gHooks = &hooks;
    }
    void TearDown() override
    {
        DisarmFaults();
        SetDateTimeFormats(nullptr, nullptr);
        gHooks = nullptr;
        lv::ListTest::TearDown();
    }

    // Opens the journal; each path of saves answers one put-file dialog, in order.
    void Open(const Built &journal, int64_t counter, const std::vector<std::string> &saves)
    {
        std::string steps;
        for (const std::string &s : saves)
            steps += "save " + s + "\n";
        Start(journal, counter, 1024, 768, steps);
        ASSERT_TRUE(ctx.journalopen);
        EngineEntry = ExportEngineEntry;
    }
    // 18,000 lines, about 2 MB.
    void OpenLarge(const std::vector<std::string> &saves);
    void ShowFields(int16_t table, std::vector<int16_t> fields)
    {
        ASSERT_NE(ctx.shownfields, 0u);
        ASSERT_GE(GetHandleSize(ctx.shownfields), table * 10);
        int16_t entry[5] = {(int16_t)fields.size(), 0, 0, 0, 0};
        for (size_t i = 0; i < fields.size(); i++)
            entry[1 + i] = fields[i];
        memcpy(static_cast<unsigned char *>(HDeref(ctx.shownfields)) + (table - 1) * 10, entry, sizeof entry);
    }
    void Run()
    {
        hooks.yields = 0;
        seen.shown.clear();
        ExportList(&ctx);
    }
    std::string Read(const std::string &name)
    {
        jt::Bytes b = jt::ReadFile(dir.File(name));
        return std::string(b.begin(), b.end());
    }
    // What the last export said it did (its `exported "..."` line, the text alone).
    std::string LastExported()
    {
        std::string said;
        std::istringstream in(Read("transcript.txt"));
        for (std::string l; std::getline(in, l);)
            if (l.rfind("exported \"", 0) == 0 && l.size() > 11)
                said = l.substr(10, l.size() - 11);
        return said;
    }
    std::string ButtonTitle()
    {
        Str255 t;
        GetControlTitle(ctx.integratebutton, t);
        return lv::Str(t);
    }
    // A press and release in the middle of the integrate button, queued as input.
    void PressIntegrateButton()
    {
        Rect b;
        GetControlBounds(ctx.integratebutton, &b);
        Point g = GlobalOf((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        InjectMouseMove(g);
        InjectMouseDown(g, 0);
        InjectMouseUp(g);
    }
    bool IsOpenForWriting(const std::string &name)
    {
        unsigned char cname[64];
        CToCountedString(name.c_str(), cname, 63);
        int16_t ref = 0;
        OSErr status = HOpen(VolumeForFolder(dir.path.c_str()), 0, cname, fsWrPerm, &ref);
        if (status == noErr)
            FSClose(ref);
        return status == opWrErr;
    }
    std::set<std::string> FilesInDir()
    {
        std::set<std::string> names;
        DIR *d = opendir(dir.path.c_str());
        for (dirent *e; d != nullptr && (e = readdir(d)) != nullptr;)
            names.insert(e->d_name);
        if (d != nullptr)
            closedir(d);
        return names;
    }
};

// Record operations of both user groups and tables with and without shown fields, a
// committed and a cancelled transaction: entries 0, 1, 2, the commit, 4 (op 6), the
// cancel.
std::vector<Op> MixedOps()
{
    return {
        {1, 1, 10, 1, 3, 5},     // 0 created by Alice, table 1, a 5-byte image
        {2, 3, 11, 2, 3, 0},     // 1 deleted by user usercount: the first group's last
        {3, -11, 12, 1, 4, 2},   // 2 modified by -11: the second group's first
        {4, 2, 0, 1, 5, 0},      // 3 a transaction of process 5 starts
        {1, 2, 13, 2, 5, 3},     // 4 inside it
        {5, 2, 0, 1, 5, 0},      // 5 committed
        {1, -5, 14, 2, 6, 4},    // 6 a user number that names nobody, table 2
        {4, 1, 0, 1, 7, 0},      // 7 a transaction of process 7
        {3, 1, 15, 1, 7, 1},     // 8
        {6, 1, 0, 1, 7, 0},      // 9 cancelled
    };
}

TEST_F(Export, WritesOneTabSeparatedLinePerEntryWithAndWithoutFieldValues)
{
    Open(MakeJournal(MixedOps()), 0, {dir.File("plain.txt"), dir.File("values.txt")});
    ASSERT_EQ(ctx.entrycount, 6);

    Run();
    EXPECT_TRUE(seen.shown.empty());
    std::string plain = K(18) + "\t1\t10\t3\tAlice\t" + D(0) + "\t" + T(0) + "\t\r\n" +
                        K(19) + "\t2\t11\t3\tChloe\t" + D(1) + "\t" + T(1) + "\t\r\n" +
                        K(20) + "\t1\t12\t4\tSales\t" + D(2) + "\t" + T(2) + "\t\r\n" +
                        K(21) + "\t\t\t5\tBruno\t" + D(5) + "\t" + T(5) + "\t\r\n" +
                        K(18) + "\t2\t14\t6\t\t" + D(6) + "\t" + T(6) + "\t\r\n" +
                        K(22) + "\t\t\t7\tAlice\t" + D(9) + "\t" + T(9) + "\t\r\n";
    EXPECT_EQ(Read("plain.txt"), plain);
    EXPECT_TRUE(engine.fieldCalls.empty()) << "no field shown, no image read";

    // Table 1 shows fields 2 and 3; table 2 none. The deleted record and the
    // transactions carry no values whatever their tables show.
    ShowFields(1, {2, 3});
    ShowFields(2, {});
    Run();
    EXPECT_TRUE(seen.shown.empty());
    std::string values = K(18) + "\t1\t10\t3\tAlice\t" + D(0) + "\t" + T(0) + "\tf2=160/5/t1\tf3=160/5/t1\r\n" +
                         K(19) + "\t2\t11\t3\tChloe\t" + D(1) + "\t" + T(1) + "\t\r\n" +
                         K(20) + "\t1\t12\t4\tSales\t" + D(2) + "\t" + T(2) + "\tf2=160/2/t1\tf3=160/2/t1\r\n" +
                         K(21) + "\t\t\t5\tBruno\t" + D(5) + "\t" + T(5) + "\t\r\n" +
                         K(18) + "\t2\t14\t6\t\t" + D(6) + "\t" + T(6) + "\t\r\n" +
                         K(22) + "\t\t\t7\tAlice\t" + D(9) + "\t" + T(9) + "\t\r\n";
    EXPECT_EQ(Read("values.txt"), values);
    EXPECT_EQ(engine.fieldCalls, (std::vector<int32_t>{2, 3, 2, 3}));

    OSType type = 0, creator = 0;
    unsigned char cname[64];
    CToCountedString("values.txt", cname, 63);
    ASSERT_EQ(GetFileTypeCreator(cname, VolumeForFolder(dir.path.c_str()), &type, &creator), noErr);
    EXPECT_EQ(type, FOURCC('T', 'E', 'X', 'T'));
    EXPECT_EQ(creator, FOURCC('Z', 'y', '0', '6'));
    EXPECT_FALSE(IsOpenForWriting("values.txt")) << "the file is closed";
    EXPECT_EQ(ButtonTitle(), ListString(kButtonStrings, 6));
}

// Transactions abandoned by a close of process 0 are cancelled (their icon, the
// integration): their lines say so, with their own process and the user of their own
// start, not the commit, process 0 and user of the record that closed them all.
TEST_F(Export, TransactionsAbandonedByACloseOfProcessZeroAreWrittenAsCancelled)
{
    Open(MakeJournal({
             {4, 2, 0, 1, 5, 0},     // 0 process 5 begins, Bruno
             {1, 2, 13, 2, 5, 3},    // 1 inside it
             {1, 1, 14, 1, 6, 0},    // 2 a single operation of process 6, Alice
             {5, -11, 0, 1, 0, 0},   // 3 process 0 commits: every transaction abandoned
         }),
         0, {dir.File("abandoned.txt")});
    ASSERT_EQ(ctx.entrycount, 2);
    Run();
    EXPECT_TRUE(seen.shown.empty());
    EXPECT_EQ(Read("abandoned.txt"), K(18) + "\t1\t14\t6\tAlice\t" + D(2) + "\t" + T(2) + "\t\r\n" + K(22) +
                                         "\t\t\t5\tBruno\t" + D(3) + "\t" + T(3) + "\t\r\n");
}

// Blocks of the shapes MixedOps has, with users, tables, record numbers and image
// lengths that vary from block to block: 6 entries per block, every kind of line.
std::vector<Op> VariedOps(int blocks)
{
    const int16_t users[] = {1, 2, 3, -11, -12, -5, 0, 4};
    std::vector<Op> ops;
    for (int b = 0; b < blocks; b++) {
        int16_t u = users[b % 8], v = users[(b + 3) % 8];
        int16_t table = (int16_t)(1 + b % 2);
        int32_t r = 7 * b;
        uint32_t len = (uint32_t)(b % 7);
        std::vector<Op> block = {
            {1, u, r, table, 3, len + 1}, {2, v, r + 1, table, 3, 0}, {3, u, r + 2, 1, 4, len},
            {4, v, 0, 1, 5, 0},           {1, v, r + 3, 2, 5, 3},      {5, v, 0, 1, 5, 0},
            {3, u, r + 4, 2, 6, len},     {4, u, 0, 1, 7, 0},         {3, u, r + 5, 1, 7, 1},
            {(uint8_t)(b % 3 == 0 ? 6 : 5), u, 0, 1, 7, 0},
        };
        ops.insert(ops.end(), block.begin(), block.end());
    }
    return ops;
}

void Export::OpenLarge(const std::vector<std::string> &saves)
{
    Open(MakeJournal(VariedOps(3000)), 0, saves);
    ShowFields(1, {1, 3});
    hooks.fieldTexts = {std::string(200, '\xE9'), "Paris"};
}

uint64_t Fnv1a64(const std::string &bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// 48,000 lines, several megabytes: field values of the module's set, of the engine's
// UTF-8 fallback and of 255 characters, user names with accents. Its bytes are those
// the export wrote when every piece of a line was a write of its own (their length
// and FNV-1a hash, taken then, with these date and time formats).
class ExportGolden : public Export {
protected:
    void Prepare(const std::vector<std::string> &saves)
    {
        engine.firstGroup = {"Zo\xEB", "Bruno", "Chlo\xE9"};
        engine.secondGroup = {"Ventes \xE0 l'\xE9tranger", "Accounting"};
        Open(MakeJournal(VariedOps(8000)), 0, saves);
        ASSERT_EQ(ctx.entrycount, 48000);
        ShowFields(1, {2, 3});
        ShowFields(2, {1});
        hooks.fieldTexts = {"Paris", "Caf\xE9", "5 \xE2\x82\xAC", std::string(255, '\xE9'), "", "a\tb"};
        ASSERT_TRUE(SetDateTimeFormats("%m/%d/%y", "%H:%M:%S"));
    }
    void CheckGolden(const std::string &text)
    {
        EXPECT_EQ(Lines(text).size(), 48000u);
        EXPECT_EQ(text.size(), 5273648u);
        EXPECT_EQ(Fnv1a64(text), 0x9d16aae15d0d97fbull);
    }
};

TEST_F(ExportGolden, TheBytesAreThoseOfTheLineByLineWriter)
{
    Prepare({dir.File("golden.txt")});
    Run();
    EXPECT_TRUE(seen.shown.empty());
    CheckGolden(Read("golden.txt"));
}

TEST_F(ExportGolden, WithoutItsLargeBlockTheExportWritesTheSameBytes)
{
    Prepare({dir.File("small.txt")});
    // The export's first allocation is its output block.
    ArmFault(kFaultAlloc, 0, memFullErr, false);
    Run();
    EXPECT_EQ(FaultHits(kFaultAlloc), 1);
    DisarmFaults();
    EXPECT_TRUE(seen.shown.empty());
    CheckGolden(Read("small.txt"));
}

// 60,000 lines, more than a mebibyte of journal: the headers and images come from
// successive stretches of it, and the same seconds of the day recur on other days (and
// one day holds morning and afternoon seconds), so kept time texts are reused. Every
// line is the one its record gives.
TEST_F(Export, ReadAheadAndKeptTimesGiveEveryLineItsRecordsFields)
{
    std::vector<Op> ops;
    for (int32_t i = 0; i < 60000; i++)
        ops.push_back({1, 1, i, 1, 1, (uint32_t)(i % 5)});
    Built j = MakeJournal(ops);
    std::vector<uint32_t> stamps;
    for (size_t i = 0; i < ops.size(); i++) {
        uint32_t stamp = 3000000000u + (uint32_t)(i / 7) * 86400u + (uint32_t)(i % 7) * 5u * 3600u + (uint32_t)(i % 3);
        jt::PutBE32(j.bytes, j.at[i] + 4, stamp);
        stamps.push_back(stamp);
    }
    ASSERT_GT(j.bytes.size(), 1100000u);
    ASSERT_TRUE(SetDateTimeFormats("%m/%d/%y", "%I:%M:%S %p"));
    Open(j, 0, {dir.File("all.txt")});
    ShowFields(1, {1});
    Run();
    EXPECT_TRUE(seen.shown.empty());
    std::vector<std::string> lines = Lines(Read("all.txt"));
    ASSERT_EQ(lines.size(), ops.size());
    for (size_t i = 0; i < lines.size(); i++) {
        Str255 d, t;
        DateString(stamps[i], d);
        TimeString(stamps[i], true, t);
        // The stand-in engine names the image's first byte and its length.
        std::string value = ops[i].datalen == 0 ? "" : "f1=160/" + std::to_string(ops[i].datalen) + "/t1";
        ASSERT_EQ(lines[i], K(18) + "\t1\t" + std::to_string(i) + "\t1\tAlice\t" + lv::Str(d) + "\t" + lv::Str(t) +
                                "\t" + value + "\r\n")
            << "line " << i;
    }
}

TEST_F(Export, AnExistingFileIsEmptiedFirst)
{
    std::ofstream(dir.File("old.txt")) << std::string(5000, 'x');
    Open(MakeJournal(lv::Creations(2)), 0, {dir.File("old.txt")});
    Run();
    EXPECT_TRUE(seen.shown.empty());
    EXPECT_EQ(Read("old.txt"), K(18) + "\t1\t0\t1\tAlice\t" + D(0) + "\t" + T(0) + "\t\r\n" + K(18) +
                                   "\t1\t1\t1\tAlice\t" + D(1) + "\t" + T(1) + "\t\r\n");
}

TEST_F(Export, TextsReachTheFileAsUtf8WholeAndConvertedOnce)
{
    struct Case {
        const char *what;
        std::string engineText;   // as the engine hands it over
        std::string inFile;
    };
    const std::vector<Case> cases = {
        {"plain", "Paris", "Paris"},
        {"the module's set", "Caf\xE9", "Caf\xC3\xA9"},
        {"the engine's UTF-8 fallback", "5 \xE2\x82\xAC", "5 \xE2\x82\xAC"},
        {"255 accented letters", std::string(255, '\xE9'), [] {
             std::string s;
             for (int i = 0; i < 255; i++)
                 s += "\xC3\xA9";
             return s;
         }()},
    };
    engine.firstGroup = {"Zo\xEB"};
    std::vector<std::string> saves;
    for (size_t i = 0; i < cases.size(); i++)
        saves.push_back(dir.File("t" + std::to_string(i) + ".txt"));
    Open(MakeJournal({{1, 1, 7, 1, 1, 2}}), 0, saves);
    ShowFields(1, {1, 2});
    hooks.replaceFieldText = true;
    for (size_t i = 0; i < cases.size(); i++) {
        hooks.fieldText = cases[i].engineText;
        Run();
        EXPECT_TRUE(seen.shown.empty()) << cases[i].what;
        EXPECT_EQ(Read("t" + std::to_string(i) + ".txt"), K(18) + "\t1\t7\t1\tZo\xC3\xAB\t" + D(0) + "\t" + T(0) +
                                                              "\t" + cases[i].inFile + "\t" + cases[i].inFile + "\r\n")
            << cases[i].what;
    }
}

TEST_F(Export, TheStopButtonEndsTheExportBeforeTheNextEntry)
{
    const std::vector<int> stops = {0, 2, 3};
    std::vector<std::string> saves = {dir.File("all.txt")};
    for (int k : stops)
        saves.push_back(dir.File("stop" + std::to_string(k) + ".txt"));
    Open(MakeJournal(lv::Creations(5)), 0, saves);
    ASSERT_EQ(GetControlHilite(ctx.integratebutton), 0) << "the button is active";
    Run();
    std::vector<std::string> all = Lines(Read("all.txt"));
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(hooks.yields, 5) << "one poll per entry";
    EXPECT_EQ(LastExported(), "5 lines exported to all.txt.");

    for (int k : stops) {
        // The press comes at the first poll from entry k on that finds no other event
        // waiting (closing the put-file dialog leaves the window's own events), so it
        // is the event that very poll takes.
        std::string titleThen;
        int pressedAt = -1;
        hooks.onYield = [&](int n) {
            EventRecord ev;
            if (n >= k && pressedAt < 0 && !EventAvail(everyEvent, &ev)) {
                pressedAt = n;
                titleThen = ButtonTitle();
                PressIntegrateButton();
            }
        };
        Run();
        ASSERT_GE(pressedAt, k);
        ASSERT_LE(pressedAt, k + 2);
        std::string want;
        for (int i = 0; i < pressedAt; i++)
            want += all[(size_t)i];
        EXPECT_EQ(Read("stop" + std::to_string(k) + ".txt"), want) << "stopped at " << pressedAt;
        EXPECT_EQ(hooks.yields, pressedAt + 1) << "no poll after the stop";
        EXPECT_EQ(titleThen, ListString(kButtonStrings, 5));
        EXPECT_EQ(ButtonTitle(), ListString(kButtonStrings, 6));
        EXPECT_FALSE(IsOpenForWriting("stop" + std::to_string(k) + ".txt"));
        EXPECT_TRUE(seen.shown.empty());
        // The window says where it stopped, and where what was written is.
        EXPECT_EQ(LastExported(), "Export stopped by the operator after " + std::to_string(pressedAt) +
                                      " of 5 lines; they are in stop" + std::to_string(k) + ".txt.");
    }
}

TEST_F(Export, AnInactiveButtonDoesNotStopIt)
{
    // The database is ahead of the journal: nothing to integrate, nothing to finish.
    Open(MakeJournal(lv::Creations(4)), 5, {dir.File("all.txt")});
    ASSERT_EQ(GetControlHilite(ctx.integratebutton), kControlInactive);
    hooks.onYield = [&](int n) {
        if (n == 1)
            PressIntegrateButton();
    };
    Run();
    EXPECT_EQ(Lines(Read("all.txt")).size(), 4u);
}

TEST_F(Export, TheWindowStaysDrawnWhileExporting)
{
    Open(MakeJournal(lv::Creations(8)), 0, {dir.File("list.txt")});
    Rect bar = Item(13);
    Rect inside = bar;
    InsetRect(&inside, 1, 1);
    uint32_t background = Pixels(inside).front();
    auto filled = [&] {
        int n = 0;
        for (uint32_t p : Pixels(inside))
            n += p != background;
        return n;
    };
    std::vector<int> fill;
    hooks.onYield = [&](int n) {
        fill.push_back(filled());
        if (n == 3) {
            SetPortWindowPort(ctx.window);
            Rect all{0, 0, 2000, 2000};
            InvalWindowRect(ctx.window, &all);
            Record();
        }
    };
    Run();
    ASSERT_EQ(fill.size(), 8u);
    EXPECT_EQ(fill[0], 0) << "an empty bar at the first entry";
    EXPECT_GT(fill[7], fill[2]) << "the bar grows with the entries";
    bool sawName = false;
    for (const lv::Drawn &d : drawn)
        sawName = sawName || d.text == "test.journal";
    EXPECT_TRUE(sawName) << "an update during the export redraws the window";
    lv::gDrawn = nullptr;
    // At the end the bar goes, frame and all (its right edge lies past the summary's
    // short text), and the row says what was done.
    Rect edge{bar.top, (int16_t)(bar.right - 1), bar.bottom, bar.right};
    for (uint32_t p : Pixels(edge))
        EXPECT_EQ(p, background) << "the bar's frame is gone";
    EXPECT_NE(Read("transcript.txt").find("\nexported \"8 lines exported to list.txt.\"\n"), std::string::npos)
        << Read("transcript.txt");
    EXPECT_EQ(Lines(Read("list.txt")).size(), 8u);
}

// The emptying of the file, then writes of about a mebibyte: each of them fails once in
// turn, and a list cut short is not left to pass for the whole list.
TEST_F(Export, AFailedWriteEndsTheExportWithItsAlert)
{
    std::vector<std::string> saves = {dir.File("full.txt")};
    for (int k = 0; k < 8; k++)
        saves.push_back(dir.File("w" + std::to_string(k) + ".txt"));
    OpenLarge(saves);
    Run();
    std::string full = Read("full.txt");
    ASSERT_EQ(Lines(full).size(), 18000u);
    ASSERT_GT(full.size(), 2000000u);

    int k = 0;
    for (; k < 8; k++) {
        std::string name = "w" + std::to_string(k) + ".txt";
        ArmFault(kFaultWrite, k, ioErr, false);
        Run();
        bool hit = FaultHits(kFaultWrite) == 1;
        DisarmFaults();
        if (!hit) {
            EXPECT_EQ(Read(name), full);
            EXPECT_TRUE(seen.shown.empty());
            break;
        }
        EXPECT_EQ(seen.Alerts(), std::vector<int>{209}) << "write " << k;
        // After the alert, the window's line says how far it came (a file that could
        // not even be emptied was no export: the alert alone says so).
        if (k > 0) {
            const std::string said = LastExported();
            EXPECT_EQ(said.rfind("The export to " + name + " failed after ", 0), 0u) << said;
            EXPECT_NE(said.find(" of 18000 lines."), std::string::npos) << said;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << "write " << k << ": the partial file was deleted";
        EXPECT_FALSE(IsOpenForWriting(name)) << "write " << k;
        EXPECT_EQ(ButtonTitle(), ListString(kButtonStrings, 6));
    }
    EXPECT_EQ(k, 4) << "the emptying, two writes of about a mebibyte and the rest";
}

TEST_F(Export, AFullDiskGivesOneAlert)
{
    OpenLarge({dir.File("full.txt"), dir.File("list.txt")});
    Run();
    // The emptying and the first write go through; every write after that fails.
    ArmFault(kFaultWrite, 2, dskFulErr, true);
    Run();
    EXPECT_EQ(seen.Alerts(), std::vector<int>{209});
    EXPECT_EQ(FaultHits(kFaultWrite), 1) << "no write is tried after the failure";
    DisarmFaults();
    EXPECT_FALSE(std::filesystem::exists(dir.File("list.txt"))) << "the partial file was deleted";
    EXPECT_FALSE(IsOpenForWriting("list.txt"));
}

TEST_F(Export, ACancelledDialogWritesNothing)
{
    Open(MakeJournal(lv::Creations(3)), 0, {"-"});
    std::set<std::string> before = FilesInDir();
    Run();
    EXPECT_EQ(FilesInDir(), before);
    EXPECT_TRUE(seen.shown.empty());
    EXPECT_EQ(hooks.yields, 0);
    EXPECT_EQ(ButtonTitle(), ListString(kButtonStrings, 6));
    // The save dialog is named in the transcript with the prompt it showed.
    const std::string t = Read("transcript.txt");
    EXPECT_NE(t.find("putfile 0 \"" + ListString(kWindowStrings, 1) + "\"\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("dialog 0"), std::string::npos) << t;
}

TEST_F(Export, AFileThatCannotBeOpenedGivesItsAlert)
{
    // The open journal itself: the module holds it for writing, so it is never emptied.
    Built j = MakeJournal(lv::Creations(3));
    Open(j, 0, {dir.File("test.journal")});
    Run();
    EXPECT_EQ(seen.Alerts(), std::vector<int>{209});
    jt::Bytes now = jt::ReadFile(dir.File("test.journal"));
    EXPECT_EQ(now, j.bytes);
    EXPECT_EQ(hooks.yields, 0);
    EXPECT_EQ(ButtonTitle(), ListString(kButtonStrings, 6));
}

TEST_F(Export, WithoutAJournalNothingIsAsked)
{
    // No save answer is queued: a dialog would end the run.
    Open(MakeJournal(lv::Creations(2)), 0, {});
    CloseJournal(&ctx);
    ASSERT_FALSE(ctx.journalopen);
    Run();
    EXPECT_TRUE(seen.shown.empty());
}

// Op 1's length is made to run past the journal's end after the analysis.
class ExportImage : public Export {
protected:
    Built j = MakeJournal({{1, 1, 0, 1, 1, 2}, {1, 1, 1, 1, 1, 2}, {3, 1, 2, 1, 1, 2}});

    void Check(uint32_t datalen)
    {
        Open(j, 0, {dir.File("list.txt")});
        ShowFields(1, {1});
        jt::Bytes patched = j.bytes;
        jt::PutBE32(patched, j.at[1] + 20, datalen);
        jt::WriteFile(dir.File("test.journal"), patched);
        // Opened again, so that no bytes read before are kept.
        FSClose(ctx.logref);
        unsigned char cname[64];
        CToCountedString("test.journal", cname, 63);
        ASSERT_EQ(FSOpen(cname, VolumeForFolder(dir.path.c_str()), &ctx.logref), noErr);

        engine.fieldCalls.clear();
        {
            zytest::DebugCapture debug;
            Run();
            EXPECT_FALSE(debug.Saw("FSRead")) << "no read of the image: " << debug.DebugText();
        }
        EXPECT_TRUE(seen.shown.empty());
        EXPECT_EQ(Read("list.txt"), K(18) + "\t1\t0\t1\tAlice\t" + D(0) + "\t" + T(0) + "\tf1=160/2/t1\r\n" +
                                        K(18) + "\t1\t1\t1\tAlice\t" + D(1) + "\t" + T(1) + "\t\r\n" +
                                        K(20) + "\t1\t2\t1\tAlice\t" + D(2) + "\t" + T(2) + "\tf1=160/2/t1\r\n");
        EXPECT_EQ(engine.fieldCalls, (std::vector<int32_t>{1, 1}));
    }
};

TEST_F(ExportImage, OneBytePastTheEndIsNotReadAndTheLineHasNoValues)
{
    // Its own 2 bytes, then op 2's header and 2 bytes: one more runs past the end.
    Check(2 + 24 + 2 + 1);
}

TEST_F(ExportImage, ALengthOfAGibibyteIsNeverAllocated)
{
    // A block that size could be had; only the journal's end says it cannot be read.
    Check(0x40000000u);
}

TEST_F(Export, AnEntryWhoseHeaderCannotBeReadKeepsItsLine)
{
    Open(MakeJournal(lv::Creations(3)), 0, {dir.File("all.txt"), dir.File("read.txt")});
    Run();
    std::vector<std::string> all = Lines(Read("all.txt"));
    ASSERT_EQ(all.size(), 3u);
    // The first read of the export is entry 0's header.
    ArmFault(kFaultRead, 0, ioErr, false);
    Run();
    EXPECT_EQ(FaultHits(kFaultRead), 1);
    DisarmFaults();
    std::vector<std::string> lines = Lines(Read("read.txt"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], K(18) + "\t\t\t\t\t\t\t\r\n") << "only the kind the index knows";
    EXPECT_EQ(lines[1], all[1]);
    EXPECT_EQ(lines[2], all[2]);
    EXPECT_TRUE(seen.shown.empty());
}

}  // namespace
