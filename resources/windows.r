# The module window: its template (DLOG) and its item list (DITL), in two widths.
# 10930 is used on screens of 640 pixels and more, 10830 on narrower ones; both have
# the same items, numbered as the module addresses them.
#
# Item rectangles are in the window's coordinates below the 15-pixel menu strip: the
# module moves every item down 15 when it uses it. The window has three heights:
#   - no journal: item 2's top - 2 in the window (62 + 15 - 2 = 75), so the window
#     shows rows 1 to 3 (the names, the open button, the analysis progress) and hides
#     item 2 and everything below it;
#   - journal open, list hidden: 119, which adds rows 4 and 5 (list toggle, counts,
#     selection, the integrate button and its progress bar);
#   - list shown: from 145 on the rows of the list, under the header band of 120 to
#     144, where the column titles of this list stand in bold.
# Texts are one line of the list size (11 pixels): rows are 14 high on a 16-pixel
# pitch, with the text's baseline 3 above the row's bottom. Margins are 10 on the
# sides and between the emblem and the texts; buttons are 20 high and 110 wide.
#
# Row 5 is the window's status row: while an integration or an export works, the
# label of item 12 and the progress bar of item 13, with the integration's counter of
# entries at x 370 to 515, y 100 to 110 of the window (85 to 95 here); afterwards,
# across the row from item 12's left, what it did; before any, what an entry is.
#
# Item 14 says how many entries are listed and the operations they hold (string
# 10830/41 follows it). On the narrow window it takes the whole of row 4 up to the
# buttons, and the selection's label and number (8, 22) move to row 5, beside a
# shorter progress bar.
#
# The column titles (items 9, 10, 15, 16) stand where the rows draw their texts: the
# kind at kindcol, the table at tablecol + 2, the record number ending at
# valuescol - 5, the values from valuescol + 4 (layout.r's Ofst 10830: kindcol 20,
# tablecol 92, valuescol 260, usercol 449). User, date and time are titled by the
# module itself.
#
# Items:
#   1  open/close button           13  progress bar of integration and export (no text: a frame)
#   2  integrate button            14  number of entries ("#" becomes the count)
#   3  the list's rows (user item) 15, 16  column titles: record, field values
#   4  emblem, PICT 10834          17, 18, 19  database, structure and journal names
#   5, 6, 7  name labels           20  list toggle, PICT 10831 / 10832
#   8  label of the selection      21  the list's header band (user item)
#   9, 10  column titles: kind, table   22  number of the selected entry
#   11  label of the list toggle   23  what the analysis is doing
#   12  label of the progress bar  24  progress bar of the analysis

dlog 10930 "Module window, wide screens"
  rect 50 0 110 640          # 60 high: with the strip, the no-journal height of 75
  kind 4
  closebox yes
  title "Kelvarin Restore"
end

ditl 10930 "Module window items, wide screens"
  1  button      6  520  26  630 "Open journal..."
  2  button     62  520  82  630 "Integrate"
  3  useritem  130    0 230  625
  4  picture     6   10  38   42 10834
  5  statictext  6   52  20  132 "Database:"
  6  statictext 22   52  36  132 "Structure:"
  7  statictext 38   52  52  132 "Journal:"
  8  statictext 64  340  78  420 "Selected:"
  9  statictext 110  18 124   87 "Operation"
  10 statictext 110  94 124  196 "Table"
  11 statictext 64   52  78  132 "Listed:"
  12 statictext 82   52  96  132 "Progress:"
  13 statictext 84  132  94  360
  14 statictext 64  132  78  330 "# entries"
  15 statictext 110 211 124  256 "Record"
  16 statictext 110 262 124  440 "Field values"
  17 statictext  6  132  20  500
  18 statictext 22  132  36  500
  19 statictext 38  132  52  380
  20 picture    64   32  79   48 10831
  21 useritem  105    0 130  641
  22 statictext 64  420  78  500
  23 statictext 38  390  52  516 "Reading the journal"
  24 statictext 40  520  50  630
end

dlog 10830 "Module window, narrow screens"
  rect 50 0 110 500
  kind 4
  closebox yes
  title "Kelvarin Restore"
end

ditl 10830 "Module window items, narrow screens"
  1  button      6  380  26  490 "Open journal..."
  2  button     62  380  82  490 "Integrate"
  3  useritem  130    0 230  485
  4  picture     6   10  38   42 10834
  5  statictext  6   52  20  132 "Database:"
  6  statictext 22   52  36  132 "Structure:"
  7  statictext 38   52  52  132 "Journal:"
  8  statictext 82  250  96  310 "Selected:"
  9  statictext 110  18 124   87 "Operation"
  10 statictext 110  94 124  196 "Table"
  11 statictext 64   52  78  132 "Listed:"
  12 statictext 82   52  96  132 "Progress:"
  13 statictext 84  132  94  240
  14 statictext 64  132  78  370 "# entries"
  15 statictext 110 211 124  256 "Record"
  16 statictext 110 262 124  440 "Field values"
  17 statictext  6  132  20  370
  18 statictext 22  132  36  370
  19 statictext 38  132  52  250
  20 picture    64   32  79   48 10831
  21 useritem  105    0 130  501
  22 statictext 82  310  96  370
  23 statictext 38  256  52  376 "Reading the journal"
  24 statictext 40  380  50  490
end
