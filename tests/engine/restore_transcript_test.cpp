// What the unattended restore reads from a transcript: alerts and questions with their
// texts, the list as it stood when the integration was asked for (the redraw after it
// tells the list again), the progress and the integration's figures, taken line by line
// as the transcript grows in pieces that cut lines anywhere.
#include <gtest/gtest.h>

#include <string>

#include "module_ids.h"
#include "restore_script.h"

namespace {

// A transcript as the layer writes it.
const char kTranscript[] =
    "getfile 10783 \"Choose a journal or a journal backup to integrate:\"\n"
    "diagnostic FSOpen: -43\n"
    "alert 10831/19 219 \"Operations were left out.\" \"\" \"They come after the 'header'.\"\n"
    "listed \"123 entries (300 operations)\"\n"
    "journal counter 200 to 420, records to 300\n"
    "journal moments 2026-01-05 09:00:03 to 2026-01-05 09:12:11\n"
    "list 123 entries, 88 greyed, entry 123 selected (2026-01-05 09:12:11)\n"
    "dialog 10831\n"
    "list 123 entries, 88 greyed, entry 111 selected (2026-01-05 09:10:34)\n"
    "integrating 0 of 23 entries\n"
    "integrating 23 of 23 entries\n"
    "question 10830/33 \"Finish it?\"\n"
    "integrated \"23 entries integrated (52 operations), up to 01/05/26 09:10:34, counter 252; the journal stays open.\"\n"
    "integration 23 entries, 52 operations, counter 252, last entry 111 (2026-01-05 09:10:34), journal still open\n"
    "list 123 entries, 111 greyed, entry 111 selected (2026-01-05 09:10:34)\n"
    "question 10830/66 \"Integrate what is whole?\" \"Missing: continuation no. 1.\"\n"
    "error: that row is not shown (script line 9: row 40)\n"
    "script stopped (line 4)\n"
    "end\n";

// The whole transcript is read three times with fresh facts and a fresh reader: byte by byte, in
// pieces of 7 that cut words and numbers, and in one piece, since it is shorter than 4096 bytes.
// The same facts must come out each time.
TEST(RestoreTranscript, TheFactsOfARunAreReadWhateverPiecesTheLinesComeIn)
{
    for (size_t piece : {1u, 7u, 4096u}) {
        SCOPED_TRACE(piece);
        zy::RestoreFacts f;
        zy::TranscriptReader reader;
        const std::string all = kTranscript;
        // The reader has to keep an unfinished line from one call to the next, so one reader
        // serves all the pieces of a run. The last substr simply returns what is left.
        for (size_t at = 0; at < all.size(); at += piece) reader.Take(all.substr(at, piece), &f);
        EXPECT_EQ(f.getfiles, 1);
        ASSERT_EQ(f.alerts.size(), 1u);
        // From "alert 10831/19 219" come the list, the index in it and the number, in that order.
        EXPECT_EQ(f.alerts[0].list, zy::kModuleAlertStrings);
        EXPECT_EQ(f.alerts[0].index, 19);
        EXPECT_EQ(f.alerts[0].number, 219);
        EXPECT_EQ(f.alerts[0].message, "Operations were left out.");
        // The middle text is empty and must stay in its place; if it were skipped, the explanation
        // would move into it.
        EXPECT_EQ(f.alerts[0].text, "");
        EXPECT_EQ(f.alerts[0].explanation, "They come after the 'header'.");
        EXPECT_TRUE(f.listed);
        EXPECT_TRUE(f.haveSpan);
        EXPECT_EQ(f.headerFirst, 200);
        EXPECT_EQ(f.headerLast, 420);
        EXPECT_EQ(f.recordsTo, 300);
        EXPECT_EQ(f.firstMoment, "2026-01-05 09:00:03");
        EXPECT_EQ(f.lastMomentListed, "2026-01-05 09:12:11");
        EXPECT_TRUE(f.goToDate);
        EXPECT_EQ(f.entries, 123);
        // The opening list has 88 greyed entries and the last redraw 111. The first figure must
        // outlive the later list lines, while greyed follows them.
        EXPECT_EQ(f.greyedAtOpen, 88);
        EXPECT_EQ(f.greyed, 111);
        // The first list line has entry 123 selected; 111 comes with the later ones.
        EXPECT_EQ(f.chosen, 111);
        EXPECT_EQ(f.chosenMoment, "2026-01-05 09:10:34");
        // The later progress line replaces "0 of 23".
        EXPECT_EQ(f.done, 23);
        EXPECT_EQ(f.total, 23);
        EXPECT_TRUE(f.integrated);
        // The figures stand in two lines, once in the quoted sentence for the operator and once in
        // the plain integration line. The moment expected below is in the form of the plain line,
        // not the 01/05/26 of the sentence.
        EXPECT_EQ(f.integratedEntries, 23);
        EXPECT_EQ(f.operations, 52);
        EXPECT_EQ(f.counter, 252);
        EXPECT_EQ(f.lastEntry, 111);
        EXPECT_EQ(f.lastMoment, "2026-01-05 09:10:34");
        EXPECT_FALSE(f.handedOver);
        ASSERT_EQ(f.questions.size(), 2u);
        // Questions are kept in the order they were asked. The first has a message alone, the
        // second a further text after it.
        EXPECT_EQ(f.questions[0].id, zy::QuestionId(zy::kFinishQuestion));
        EXPECT_EQ(f.questions[0].message, "Finish it?");
        EXPECT_EQ(f.questions[1].id, zy::QuestionId(zy::kIncompleteBackupQuestion));
        EXPECT_EQ(f.questions[1].text, "Missing: continuation no. 1.");
        // The "error: " in front is dropped, and the script line in parentheses stays with the
        // message.
        EXPECT_EQ(f.errors, std::vector<std::string>{"that row is not shown (script line 9: row 40)"});
        EXPECT_TRUE(f.stopped);
        EXPECT_TRUE(f.ended);
    }
}

TEST(RestoreTranscript, AHandOverAndAListWithNothingSelectedAreRead)
{
    zy::RestoreFacts f;
    zy::TranscriptReader reader;
    // With nothing selected, the entry is 0 and no moment in parentheses follows, in the list line
    // as in the integration line. Both lines must still be read, with the moments left empty.
    reader.Take("list 0 entries, 0 greyed, entry 0 selected\n"
                "integration 0 entries, 0 operations, counter 40, last entry 0, journal handed over\n",
                &f);
    EXPECT_TRUE(f.haveList);
    EXPECT_EQ(f.chosen, 0);
    EXPECT_EQ(f.chosenMoment, "");
    EXPECT_TRUE(f.integrated);
    EXPECT_EQ(f.lastMoment, "");
    EXPECT_TRUE(f.handedOver);
    // The text ends with a newline, so no unfinished line may be left waiting in the reader.
    EXPECT_EQ(reader.partial, "");
}

}  // namespace

// The lines of a restoration: each damaged sector with its file, block and sector (a
// line that does not read as one is passed over), the journal restored with what its
// header holds (or its name and length alone), and the continuation each next-volume
// dialog asked for.
TEST(RestoreTranscript, TheRestorationsLinesAreRead)
{
    zy::RestoreFacts f;
    zy::TranscriptReader reader;
    reader.Take("getfile 10783 \"Choose a journal or a journal backup to integrate:\"\n"
                "getfile 10783 \"Choose the next file of the journal backup, continuation no. 0\"\n"
                "sector repaired \"b.2.zyib\" block 3 sector 7\n"
                "sector damaged \"it's 2.zyib\" block 0 sector 39\n"
                "sector repaired \"b.2.zyib\" block x sector 7\n"
                "getfile 10783 \"Choose the next file of the journal backup, continuation no. 11\"\n"
                "restored journal \"shop.journal\" 47287 bytes, base id 0x99099EC3, number 2, counter 40 to 400\n",
                &f);
    // The dialogs for further volumes count as file dialogs too, so one first choice and two
    // continuations make 3.
    EXPECT_EQ(f.getfiles, 3);
    // The latest request replaces the earlier no. 0, and its number has two digits, so it must be
    // read to its end.
    EXPECT_EQ(f.continuationAsked, 11);
    // Three sector lines were given; the one with "block x" leaves no entry behind.
    ASSERT_EQ(f.sectors.size(), 2u);
    EXPECT_EQ(f.sectors[0].file, "b.2.zyib");
    EXPECT_EQ(f.sectors[0].block, 3);
    EXPECT_EQ(f.sectors[0].sector, 7);
    EXPECT_TRUE(f.sectors[0].repaired);
    EXPECT_EQ(f.sectors[1].file, "it's 2.zyib");
    EXPECT_EQ(f.sectors[1].sector, 39);
    EXPECT_FALSE(f.sectors[1].repaired);
    const zy::RestoredJournal &j = f.restoredJournal;
    EXPECT_TRUE(j.seen);
    EXPECT_TRUE(j.haveHeader);
    EXPECT_EQ(j.name, "shop.journal");
    EXPECT_EQ(j.bytes, 47287u);
    // This id is above 0x7FFFFFFF, so it would not fit a signed 32-bit number.
    EXPECT_EQ(j.baseid, 0x99099EC3u);
    EXPECT_EQ(j.lognum, 2u);
    EXPECT_EQ(j.firstop, 40);
    EXPECT_EQ(j.lastop, 400);

    zy::RestoreFacts shortOne;
    // Passes one line directly, without a newline and without a reader. It ends after the length,
    // so the journal counts as seen but without a header.
    zy::ReadTranscriptLine("restored journal \"tiny.journal\" 20 bytes", &shortOne);
    EXPECT_TRUE(shortOne.restoredJournal.seen);
    EXPECT_FALSE(shortOne.restoredJournal.haveHeader);
    EXPECT_EQ(shortOne.restoredJournal.bytes, 20u);
}
