# Alerts: the message (list 10831) and what the operator can do about it (list 10931,
# same index). The alert shows the message, then on a line of its own the text that
# goes with some alerts (a file name, a number, a memory size, an engine code), then
# the explanation and the alert's number (index + 200).
#
# A message that comes with such a text ends with a colon and leads into it; the
# others are whole sentences. No text here holds a caret: the dialog substitutes its
# own items, not the texts it puts into them.
#
# Indexes 22, 28 and 29 are not used; they stay in the lists as empty strings.

STR# 10831 "Alert messages"
  1 "The journal could not be restored from its backup."
  2 "The analysis of the journal failed."
  3 "This journal belongs to another database."
  4 "This journal is not the database's journal, and it starts after the last operation the database holds."
  5 "This journal is not the one the database uses now."
  6 "The journal starts after the last operation the database holds."
  7 "The journal could not be read, or Zy did not take it back as its journal."
  # Followed by the file's name.
  8 "The file below could not be opened:"
  # Followed by the export file's name.
  9 "The export file below could not be opened or written:"
  # Followed by the number of sectors repaired.
  10 "Damaged sectors of the journal backup were repaired. Sectors repaired:"
  11 "This version of the Zy engine cannot run Kelvarin Restore."
  12 "The date and time you entered are before the first operation of the journal."
  13 "The date and time you entered are after the last operation of the journal."
  14 "Integration not started: the open database is not the one this journal belongs to."
  # Followed by the estimated need, such as "12.4 MB".
  15 "There is not enough memory to list the operations of this journal. Memory needed, about:"
  16 "After the last entry, the database's counter differs from the journal's."
  17 "The file chosen is not the next volume of this journal backup."
  # Followed by the date and time as they were typed.
  18 "The date or time you entered cannot be read:"
  19 "Operations recorded after the last one the journal's header confirms were left out of the list."
  # Followed by the entry index, the record (strings 10830/37 and 38, when there is
  # one), string 10830/35 and the engine's code.
  20 "Zy ran short of memory or disk space and could not perform an entry; the integration stopped before it. Entry index, record and code:"
  # Followed by the file's name.
  21 "The file below is already open for writing elsewhere:"
  23 "Transactions still open at the end of the journal were dropped."
  # Followed by the entry index, the record (strings 10830/37 and 38, when there is
  # one), string 10830/35 and the engine's code.
  24 "Zy refused an operation of the journal, and the integration stopped before its entry. Entry index, record and code:"
  # Followed by the entry index, string 10830/39 and the status of the read.
  25 "The journal could not be read at an entry, and the integration stopped before it. Entry index and status:"
  # Followed by the entry index, string 10830/40 and the record's position.
  26 "The journal was changed after it was analysed: a record no longer matches its entry in the list, and the integration stopped before it. Entry index and position:"
  # Followed by string 10830/52 and the number of the continuation that was not given.
  27 "Every whole transaction of the incomplete journal is now integrated. The database stops where the restored part ends, before what is on the missing volume:"
  # Followed by the file's name.
  30 "The file below is a symbolic link; Kelvarin Restore does not write through links, so it left it alone:"
  # Followed by the path of what has the journal's name.
  31 "The backup was not restored: the journal it holds must take its name in the working folder, and something there has that name already:"
  # Followed by the path of what has the journal's name.
  32 "The restored journal could not take its name: something of that name is now in the working folder:"
  # Followed by the database's counter and the entry it falls inside (strings 10830/72
  # and 73).
  33 "This journal cannot tell which of its operations the database holds, so nothing can be integrated:"
end

STR# 10931 "Alert explanations"
  1 "A file of the backup could not be read, a block was damaged beyond what its parity can repair, or the restored journal could not be written. Check the free disk space, or use another copy of the backup."
  2 "A record could not be read or is not valid, a transaction is inconsistent, a structure description is damaged, or memory ran out. Free some memory and try again; if it fails again, use the journal's backup."
  3 "Its records were written for a different database than the one open in Zy. Open the database that wrote this journal, or choose this database's own journal."
  4 "Operations are missing between the database and this journal. Integrate the earlier journals first, in the order they were written, then this one."
  5 "The database was last brought up to date from another journal. Choose the journal whose number matches the database, or restore the database from the backup made with this journal."
  6 "The operations between the database and the start of this journal are missing. Restore a more recent backup of the database, or first integrate the journal that holds them."
  7 "The journal's header or its end could not be read; check the disk and the file. If this follows a complete integration, the database is up to date: choose the journal again in Zy as its current journal."
  8 "It may be damaged, locked, or on a disk that is no longer available. Check the file and try again, or choose another copy of it."
  9 "The disk may be full or locked, or the file may be in use. The export is incomplete: free some space or choose another place, then export again."
  10 "Each damaged sector was rebuilt from its block's parity, so the restored journal is complete. The backup's medium may be wearing out: make a fresh backup of the journal soon."
  11 "Kelvarin Restore works only with the engine versions it was made for. Install the release of Kelvarin Restore that matches your Zy engine."
  12 "Enter a date and time at or after the first operation's. The selection has not changed."
  13 "Enter a date and time at or before the last operation's. The selection has not changed."
  14 "The database open in Zy changed since the journal was analysed. Close the journal, open the database it belongs to, then open the journal again."
  15 "Give Zy more memory or quit other programs, then open the journal again."
  16 "All entries were sent, but the database did not end where the journal says it should: some operations may be missing. Check the database before using it, and restore it from its backup if in doubt."
  17 "Choose the continuation with the number asked for, from the same backup. If you cancel, only the part of the journal restored so far is analysed."
  18 "Type the date as the list shows it, or as year-month-day (2026-01-05), and the time as hours, minutes and seconds (09:02:00). A whole moment such as 2026-01-05 09:02:00 may also go into the date field. The selection has not changed."
  19 "They come after the point where the journal's header was last brought up to date, so they may be incomplete, for instance after a crash. Only the listed operations can be integrated."
  20 "The index counts from 0; the list shows the entry one higher. Nothing of that entry is in the database, not even part of its transaction. Free memory or disk space, then integrate again: the integration starts with that entry."
  21 "Another program, or Zy itself, is writing to it. If it is the journal Zy is writing now, choose a copy of it or its backup instead."
  23 "They were neither committed nor cancelled, so they are not listed and will not be integrated. The journal will not be handed back to Zy after this integration."
  24 "The index counts from 0; the list shows the entry one higher. The entries before it are in the database; nothing of that entry is. It may be damaged or may not fit this database: check the journal and the database before going on."
  25 "The index counts from 0; the list shows the entry one higher. The entries before it are in the database, nothing of that entry is. Check the disk and the file, or use the journal's backup, then integrate again: the integration starts with that entry."
  26 "Only the journal as it was analysed can be integrated. The entries before it are in the database. Close the journal and open it again, so that it is analysed as it is now."
  27 "The database is not up to date, and Zy takes no new operations on it until the rest is integrated. Open the journal backup again with all its volumes: the integration goes on where this one stopped, and the journal can then be handed back to Zy."
  30 "Its working journal, history, trace, export and record files are written only as plain files, so that a link cannot lead its writes to another file. Remove the link, or rename it, then try again."
  31 "A restored journal is never written over a file, nor replaced by one, which may be another database's journal. Rename or move that file, or have Zy open the database with another working folder, then open the backup again. Nothing was integrated."
  32 "The database holds the whole journal, still in the working file; nothing was handed to Zy. Rename or move that file, then press Integrate again: Zy is then handed the restored journal only. After a close, open its backup again to finish."
  33 "Starting at any entry would replay part of what the database holds, or leave part of it out. Integrate this journal into a backup of the database made before it, or choose the journal that matches the database's last state."
end
