// Alerts, questions, the about box, the message of a refused start and the standard
// menus, shown in the module's dialogs and answered by an operator script.
#include "module_run_fixture.h"

#include "support/module_lines.h"
#include "zp_dialogs.h"
#include "ui/alerts.h"

using zytest::AlertLine;
using zytest::DialogLine;
using zytest::QuestionLine;

namespace {

std::string Text(ConstStringPtr s)
{
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

std::string ListString(int16_t list, int16_t index)
{
    Str255 s;
    GetIndString(s, list, index);
    return Text(s);
}

std::string Param(int16_t index)
{
    Str255 s;
    GetParamText(index, s);
    return Text(s);
}

class ModuleAlertsTest : public ModuleRun {};

TEST_F(ModuleAlertsTest, AlertShowsItsMessageTextExplanationAndNumber)
{
    std::string shot = zytest::TestOutputDir() + "/module_alert.png";
    Start(1024, 768, {"screenshot " + shot, "answer 1"});
    const unsigned char name[] = "\012Report.txt";
    ShowAlert(kAlertStrings, 9, name);
    std::string message = ListString(kAlertStrings, 9);
    std::string explanation = ListString(kExplanationStrings, 9);
    ASSERT_FALSE(message.empty());
    ASSERT_FALSE(explanation.empty());
    EXPECT_EQ(Param(0), message);
    EXPECT_EQ(Param(1), "Report.txt");
    EXPECT_EQ(Param(2), explanation);
    EXPECT_EQ(Param(3), "209");
    EXPECT_EQ(Text(alertexplanation), explanation);
    std::vector<std::string> t = Transcript();
    // The transcript says what the dialog shows, explanation included.
    EXPECT_TRUE(HasLine(t, AlertLine(9) + " \"" + message + "\" \"Report.txt\" \"" + explanation + "\""));
    EXPECT_FALSE(HasPrefix(t, "dialog "));
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(ModuleAlertsTest, QuestionAnswersWithItsFirstItemOnly)
{
    const struct {
        const char *answer;
        bool yes;
    } cases[] = {{"answer 1", true}, {"answer 2", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        Start(1024, 768, {c.answer});
        EXPECT_EQ(AskQuestion(kWindowStrings, 33, nullptr), c.yes);
        EXPECT_EQ(Param(0), ListString(kWindowStrings, 33));
        EXPECT_EQ(Param(2), "");
        EXPECT_EQ(Param(3), "");
        std::vector<std::string> t = Transcript();
        EXPECT_TRUE(HasLine(t, QuestionLine(33) + " \"" + ListString(kWindowStrings, 33) + "\""));
        CloseResFile(resRef);
        resRef = -1;
    }
}

// The longest texts a dialog can show, each character three bytes of UTF-8, reach the
// transcript whole: a question's line holds its message and a 255-character text.
TEST_F(ModuleAlertsTest, LongestTextsReachTheTranscriptWhole)
{
    Start(1024, 768, {"answer 1"});
    unsigned char text[256];
    text[0] = 255;
    memset(text + 1, 0x80, 255);   // the euro sign: U+20AC
    std::string euros;
    for (int i = 0; i < 255; i++)
        euros += "\xE2\x82\xAC";
    EXPECT_TRUE(AskQuestion(kWindowStrings, 33, text));
    EXPECT_TRUE(
        HasLine(Transcript(), QuestionLine(33) + " \"" + ListString(kWindowStrings, 33) + "\" \"" + euros + "\""));
}

// A quoted text that does not fit the room left is not appended at all: a line never
// shows part of a text as if it were the whole.
TEST_F(ModuleAlertsTest, QuotedTextThatDoesNotFitLeavesTheLineAlone)
{
    const unsigned char name[] = "\010say \"hi\"";   // 8 characters, 10 bytes quoted
    const struct {
        size_t room;
        bool fits;
        const char *line;
    } cases[] = {
        {4 + 10 + 1, true, "ask \"say 'hi'\""},   // exactly room for it and the terminator
        {4 + 10, false, "ask "},
        {3, false, "ask "},                      // a line already longer than its room
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.room);
        char line[64] = "ask ";
        EXPECT_EQ(AppendQuoted(line, c.room, name), c.fits);
        EXPECT_STREQ(line, c.line);
    }
}

TEST_F(ModuleAlertsTest, AboutBoxShowsTheShortVersionAndClearsTheTexts)
{
    std::string shot = zytest::TestOutputDir() + "/module_about.png";
    Start(1024, 768, {"screenshot " + shot, "answer 1"});
    const unsigned char kept[] = "\004kept";
    ParamText(kept, kept, kept, kept);
    EXPECT_TRUE(HandleStandardMenus((kAboutMenu << 16) | 1));
    for (int16_t i = 0; i < 4; i++)
        EXPECT_EQ(Param(i), "") << i;
    std::vector<std::string> t = Transcript();
    EXPECT_TRUE(HasLine(t, DialogLine(kAboutDialog) + " about \"1.0\""));
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(ModuleAlertsTest, StandardMenusTakeTheirChoicesWithoutADialog)
{
    const struct {
        int32_t choice;
        bool handled;
    } cases[] = {
        {(1 << 16) | 1, true},   // the system's first item: consumed, nothing shown
        {(1 << 16) | 3, true},   // a desk accessory
        {(kAboutMenuAlias << 16) | 2, true},
        {(kEditMenuAlias << 16) | 4, true},   // edit commands go to the system
        {(kCommandMenu << 16) | 8, false},    // the module's own commands are not standard
        {(kCommandMenuAlias << 16) | 1, false},
        {0, false},
    };
    Start(1024, 768, {});
    for (const auto &c : cases)
        EXPECT_EQ(HandleStandardMenus(c.choice), c.handled) << std::hex << c.choice;
    std::vector<std::string> t = Transcript();
    EXPECT_FALSE(HasPrefix(t, "dialog"));
    EXPECT_FALSE(HasPrefix(t, "error"));
}

TEST_F(ModuleAlertsTest, RefusedEngineVersionGetsAlert211AndNoWindow)
{
    Start(1024, 768, {"answer 1"});
    engine.version = 0x00000553u;
    RunModule();
    std::vector<std::string> t = Transcript();
    EXPECT_TRUE(HasLine(t, AlertLine(11) + " \"" + ListString(kAlertStrings, 11) + "\" \"\" \"" +
                               ListString(kExplanationStrings, 11) + "\""));
    EXPECT_EQ(engine.Count(std::to_string(kSelNewWindow)), 0);
    ASSERT_FALSE(engine.log.empty());
    EXPECT_EQ(engine.log.back(), std::to_string(kSelEndRun));
}

TEST_F(ModuleAlertsTest, RefusedStartShowsTheMessageDialog)
{
    Start(1024, 768, {"answer 1"});
    engine.flags = InfoRunRefused;
    unsigned char event[16];
    memset(event, 0, sizeof event);
    int16_t what = 16;
    int32_t when = -1;
    memcpy(event, &what, 2);
    memcpy(event + 6, &when, 4);
    Rect area{0, 0, 20, 100};
    uint32_t tokens[2] = {AddressToToken(event), AddressToToken(&area)};
    ZyPack(1, tokens, nullptr, nullptr);
    ReleaseToken(tokens[0]);
    ReleaseToken(tokens[1]);
    std::vector<std::string> t = Transcript();
    EXPECT_TRUE(HasLine(t, DialogLine(kCannotStartDialog)));
    EXPECT_EQ(engine.Count(std::to_string(kSelStartRun)), 0);
}

// The parts that raise alerts are tested with an observer in place of an operator.
TEST_F(ModuleAlertsTest, ObservedAlertsAreNotShown)
{
    Start(1024, 768, {});
    std::vector<int> seen;
    SetAlertObserver([](int16_t list, int16_t index, ConstStringPtr, void *user) {
        static_cast<std::vector<int> *>(user)->push_back(list * 100 + index);
    }, &seen);
    ShowAlert(kAlertStrings, 3, nullptr);
    SetAlertObserver(nullptr, nullptr);
    EXPECT_EQ(seen, std::vector<int>{1083103});
    EXPECT_FALSE(HasPrefix(Transcript(), "alert"));
}

// Without its dialog an alert shows nothing and returns; the next dialog is still
// named in the transcript.
TEST_F(ModuleAlertsTest, MissingDialogShowsNothingAndReturns)
{
    Start(1024, 768, {"answer 1"});
    CloseResFile(resRef);
    resRef = -1;
    ShowAlert(kAlertStrings, 2, nullptr);
    resRef = OpenResFilePath(ZY_BIN_DIR "/Restore.rsrc", fsRdPerm);
    ShowModalMessage(kCannotStartDialog);
    std::vector<std::string> t = Transcript();
    EXPECT_FALSE(HasPrefix(t, "alert"));
    EXPECT_TRUE(HasLine(t, DialogLine(kCannotStartDialog)));
}

}  // namespace
