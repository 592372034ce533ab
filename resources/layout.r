# Layout resources: the list's column positions, the menu strip's metrics and the
# module's version.

# Column x positions of the list, for the wide window (640 pixels of content; the
# scroll bar then lies from 625 to 641). A record row reads, left to right: icon
# (0 to 16), kind, table, record number, field values, user, date, time.
#
# When the window is built, listright and minwidth follow the scroll bar of the
# template used, and time, date and user are placed again from listright with the
# real widths of a date, a time and the users' names (ui/list_columns.cpp); the three
# values below are only where they start. The other columns stay where they are
# written here, which suits the narrow template (500 pixels) as well.
#
# Kind texts run from kindcol to the rule at tablecol - 5; the table name fills
# tablecol + 2 to valuescol - 63, the record number ends at valuescol - 5. A
# transaction row puts its three counts at count1col, count2col and count3col, each
# with its 16-pixel icon just before it, clear of the column rules.
data 'Ofst' 10830 "List columns"
  i16 449            # usercol
  i16 519            # datecol
  i16 575            # timecol
  i16 110            # count1col: each count's icon lies in the 16 pixels before it,
  i16 166            # count2col  all three between the table's rule (87) and the
  i16 222            # count3col  values' (260)
  i16 20             # kindcol
  i16 260            # valuescol
  i16 92             # tablecol
  i16 625            # listright
  i16 641            # minwidth
end

# Menu strip across the top 15 pixels of the module window: titles in the
# application font at size 9 (drawn 11 pixels high), plain.
data 'MSTL' 10780 "Menu strip"
  i16 14             # stripheight: bottom of the titles, y of the line under them
  i16 1              # stripfont
  i16 9              # stripsize
  i16 12             # titlepad: 4 before the title, 8 after it
  i16 3              # baselineup: baseline 3 pixels above the line
  i16 0              # not read
  u8 0               # stripface
  u8 0
end

# Version shown in the about box (its short text).
data 'vers' 10830 "Version"
  u8 0x01 0x00       # version 1.0
  u8 0x80            # final release
  u8 0
  i16 0              # region
  pstr "1.0"
  pstr "1.0, Kelvarin Restore for the Zy engine"
end
