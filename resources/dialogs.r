# The module's dialogs. Item 1 is the default button of every dialog. Dialogs open
# where their rectangle says, centred on a screen of 800 pixels, 120 from the top, so
# they stand over the module window (which is 640 wide and centred).
#
# Static texts are laid out for the dialog's 12-pixel text and still fit after the
# alert's explanation has set the port's text to 15 pixels: one line is given 18.
# ^0 to ^3 are the texts the module sets before it shows a dialog.

# About box: ^0 is the module's short version (vers 10830).
dlog 10780 "About box"
  rect 120 220 270 580
  kind 1
end

ditl 10780 "About box items"
  1 button     114 270 134 350 "OK"
  2 statictext  14  20  34 340 "Kelvarin Restore"
  3 statictext  38  20  56 340 "Version ^0"
  4 statictext  62  20 102 340 "Brings a Zy database up to date from its journal, or from a journal backup."
end

# Alert: ^0 the message, ^1 the text that goes with it (a name, a number), item 5 the
# explanation (drawn by the module in the small list text), ^3 the alert's number.
dlog 10782 "Alert"
  rect 120 180 320 620
  kind 1
end

ditl 10782 "Alert items"
  1 button     166 350 186 430 "OK"
  2 statictext  12  20  64 430 "^0"
  3 statictext  66  20  84 430 "^1"
  4 statictext 168  20 186 200 "Error ^3"
  5 useritem    90  20 160 430
end

# Question: ^0 the question, ^1 a text that goes with it (up to three lines); item 1
# answers yes, item 2 no.
dlog 10785 "Question"
  rect 120 180 305 620
  kind 1
end

ditl 10785 "Question items"
  1 button     152 350 172 430 "Yes"
  2 button     152 260 172 340 "No"
  3 statictext  12  20  88 430 "^0"
  4 statictext  90  20 144 430 "^1"
end

# Shown instead of a run when one cannot start: ^0 says why (Zy refuses to start one,
# string 10830/58, or the resource file is incomplete, strings 10830/59 and 60).
dlog 10833 "Run refused"
  rect 120 200 250 600
  kind 1
end

ditl 10833 "Run refused items"
  1 button      96 310 116 390 "OK"
  2 statictext  12  20  88 390 "Kelvarin Restore cannot start now. ^0"
end

# Go to a date and time: item 5 the date, item 6 the time, both prefilled with those
# of the selected operation; item 7 cancels.
dlog 10831 "Go to date"
  rect 120 250 294 550
  kind 1
end

# Item 8 says which forms the date may take.
ditl 10831 "Go to date items"
  1 button     144 210 164 290 "OK"
  2 statictext  10  15  46 290 "Select the last operation recorded at or before:"
  3 statictext  56  15  74  70 "Date:"
  4 statictext  84  15 102  70 "Time:"
  5 edittext    58  78  74 190
  6 edittext    86  78 102 190
  7 button     144 120 164 200 "Cancel"
  8 statictext 106  15 138 290 "Dates as the list shows them, or as 2026-01-05; a time may follow the date."
end

# The get-file dialog of the open and next-volume commands. Items 1 to 6 are the ones
# the window layer fills and handles (open, cancel, the file list, the folder, a typed
# name, the enclosing folder); item 7 shows the module's prompt as ^0. The layer moves
# the dialog to where the module asks and shows it there, so it starts hidden.
dlog 10783 "Open a journal"
  rect 0 0 290 420
  kind 1
  visible no
end

ditl 10783 "Open a journal items"
  1 button     222 320 242 410 "Open"
  2 button     254 320 274 410 "Cancel"
  3 useritem    64  10 240 300
  4 statictext  44  10  60 410
  5 edittext   256  13 272 297
  6 button      64 320  84 410 "Parent folder"
  7 statictext   8  10  40 410 "^0"
end

# The question the layer's save dialog asks before it replaces a file that exists:
# ^0 the file's name, ^1 its folder (the layer sets both); item 1 replaces, item 2
# keeps the file and goes back to the save dialog. The layer shows it centred.
dlog 10786 "Replace a file"
  rect 0 0 106 400
  kind 1
  visible no
end

# Three lines of text: a long folder's path takes the third.
ditl 10786 "Replace a file items"
  1 button      74 300  94 380 "Replace"
  2 button      74 210  94 290 "Cancel"
  3 statictext  12  20  66 380 "\"^0\" already exists in ^1. Replace it? What the file holds now is lost."
end
