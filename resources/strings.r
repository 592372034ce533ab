# Texts of the module window, its prompts, report lines and state-dependent titles.
#
# Every text the operator sees comes from these lists. Texts that are followed by a
# number or a date when they are used end with a space; texts written into the
# tab-separated export or the history file hold no tab and no line end.

# Files, the engine's area label and the size units of memory estimates.
STR# 10782 "Files and units"
  # The integration history is appended to this text file in the default folder; the
  # operator creates it once to switch the history on.
  1 "Integration history.txt"
  # Drawn in the small area the engine shows for the module.
  2 "Kelvarin Restore"
  # Appended straight after a number of kilobytes or megabytes.
  3 " KB"
  4 " MB"
end

STR# 10830 "Module window texts"
  # Prompt of the save dialog of the export.
  1 "Save the list of operations as:"
  # Prompt of the next-volume dialog; the continuation number follows (0 for the
  # first continuation, as the backup's headers count them).
  3 "Choose the next file of the journal backup, continuation no. "
  # Prompt of the open dialog.
  4 "Choose a journal or a journal backup to integrate:"
  # Working file a journal backup is restored into. It is deleted and recreated at
  # every restoration, so it must not look like a name a real journal would have.
  5 "Kelvarin work file.journal"
  # History lines: a date, " - " and a time follow each of these two.
  10 "First operation integrated, dated "
  11 "Last operation integrated, dated "
  # Field-choice window: labels above the two lists, its button, its heading.
  13 "Tables"
  14 "Fields (up to 4)"
  # Column titles of the list.
  15 "User"
  16 "Date"
  17 "Time"
  # Kinds of the list rows and of the export: record created, deleted, modified;
  # transaction committed, cancelled.
  18 "Created"
  19 "Deleted"
  20 "Modified"
  21 "Committed"
  22 "Cancelled"
  27 "Done"
  28 "Fields shown in the list"
  # Task name given to the engine, and the second history line.
  29 "Kelvarin Restore"
  # First history line after the blank one.
  30 "Journal integration"
  # Questions after the last entry was integrated: item 1 answers yes, item 2 no.
  33 "The whole journal is now integrated. Finish it: record the integration and hand the journal back to Zy as its current journal?"
  34 "To finish, the journal must be cut back where the database's counter stopped. The operations after that point were not listed and will be removed from the journal. Cut it back and finish?"
  # The text of the alerts of a failed entry: the entry index, then the record's table
  # and number (37, 38) and the engine's code (35), or the journal's status (39), or
  # the position of the record that no longer matches (40).
  35 " - engine code "
  # Only the first character counts: it marks fields whose values cannot be shown.
  # It must differ from the place digits 1 to 4 and from a space.
  36 "-"
  37 " - table "
  38 ", record "
  39 " - journal status "
  40 " - position "
  # Follows the count of entries (item 14 of the window): "#" becomes the number of
  # record operations those entries hold, a transaction being one entry.
  41 " (# operations)"
  # Shown with alert 202 (the analysis failed) to say what failed; "#" becomes the
  # byte of the journal at which the failing record starts.
  42 "The journal ends inside the record at byte #: it was cut short."
  43 "The record at byte # has a bad tag: the journal is damaged there."
  44 "The structure description at byte # is damaged."
  45 "Memory ran out at the record at byte #."
  46 "The record at byte # could not be read."
  47 "The record at byte # does not lead to a record after it: the journal is damaged there."
  48 "The record at byte # starts a transaction for a process that has one open already."
  # What an integration did: 50 the counter follows, 51 or 52 end the line (74 and on
  # give the rest). 49 and 53, its start in operations alone, are no longer shown.
  49 "# operations replayed, up to "
  50 ", counter "
  51 "; journal handed to Zy."
  52 "; the journal stays open."
  53 "# operations replayed"
  # Text of alert 10831/1 after a failed restoration: the partly restored working file
  # was deleted, or (62, followed by its name) could not be deleted.
  61 "The partly restored journal was deleted."
  62 "The partly restored journal could not be deleted: "
  # A journal backup restored without one of its volumes. 63 and 64 make the text of
  # question 66: the missing continuation's number follows 63, the date, " - " and the
  # time of the last whole operation restored follow 64; 65 stands for 64 when the
  # restored part holds no whole operation.
  63 "Missing: continuation no. "
  64 ". The restored part ends with the operation of "
  65 ". The restored part holds no whole operation."
  # Follow the export file's name in alert 10831/9: the incomplete file was deleted
  # (67), or could not be deleted and is still there (68).
  67 " (the incomplete file was deleted)"
  68 " (incomplete: it could not be deleted)"
  # Why Kelvarin Restore cannot start (^0 of dialog 10833): Zy refuses a run (69); the
  # resource file lacks a resource (70, then its type and number, then 71).
  69 "Zy does not allow a restore while the database is in this state. Finish what is in progress in Zy, then start Kelvarin Restore again."
  70 "Its resource file is incomplete: "
  71 " is missing. Install Kelvarin Restore again."
  # Text of alert 10831/33: the database's counter takes the "#" of 72, the number of
  # the entry (as the list numbers it) follows, then 73.
  72 "The database's counter, #, falls inside entry "
  73 " of the list: the database holds only part of that transaction."
  66 "This journal backup was not restored whole: a volume is missing. Integrate the whole transactions it holds? The journal cannot be handed back to Zy afterwards; No deletes what was restored."
  # What an integration did, in the window's status row (and once its journal is
  # handed over, on the journal's row) and in the transcript: the entries (74, or 75
  # for one) and the record operations they held (76, or 77 for one), then 78 and the
  # moment of the last entry the database holds, 50 and the counter, 51 or 52. 79
  # stands for 74 to 77 when there was no entry to integrate (94 when one failed).
  74 "# entries integrated"
  75 "1 entry integrated"
  76 " (# operations)"
  77 " (1 operation)"
  78 ", up to "
  79 "Nothing to integrate"
  # Before what an integration did, where it stopped and why: the stop button was
  # pressed (80, the entry, 81, the list's entries, 82), or an entry failed, as the
  # alert said (83, the entry that is not in the database, 82).
  80 "Stopped by the operator after entry "
  81 " of "
  82 ": "
  83 "Stopped before entry "
  # What an export did: 84 (85 for one) and the file's name, then 86; stopped by the
  # operator: 87, the lines written, 81, the list's entries, 88, the file's name, 86;
  # failed (the alert said why): 89, the file's name, 90, the lines written, 81, the
  # list's entries, 91.
  84 "# lines exported to "
  85 "1 line exported to "
  86 "."
  87 "Export stopped by the operator after "
  88 " lines; they are in "
  89 "The export to "
  90 " failed after "
  91 " lines."
  # The status row while a journal is open and nothing was integrated or exported
  # yet: what the list's entries are, which its counts count.
  92 "An entry is one operation, or a whole transaction with all its operations."
  # Follows the integration's counter of entries done and the entries to do: "12 of
  # 189 entries" (81 between the two).
  93 " entries"
  # Stands for 74 to 77 after where an integration stopped (80, 83) when it stopped
  # before any entry was integrated.
  94 "no entry integrated"
  # Shown with alert 202 in place of 42 when the journal's header places records after
  # the failing one and the file holds them: not a cut, but a damaged length.
  95 "The record at byte # gives a length that runs past the end of the journal, though records follow it: the journal is damaged there."
end

# Titles of the two push buttons and texts of the command menu items that change
# with the state.
STR# 10832 "Button and menu titles"
  1 "Open journal..."
  2 "Close journal"
  3 "Show list"
  4 "Hide list"
  # The integrate button while an analysis, integration or export runs.
  5 "Stop"
  6 "Integrate"
end
