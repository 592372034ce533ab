# The menus of the module window's strip. Menu 10880 comes first and is never drawn
# (the strip leaves its title empty); it only carries the about box, item 1. Menu
# 10931 is the command menu; the module changes the texts of items 1 and 3 with the
# state (STR# 10832) and enables items 3 to 6 only while a journal is open, so they
# start disabled here. Items 2 and 7 carry no command: they are separators.
menu 10880 "About menu"
  title "Kelvarin"
  item "About Kelvarin Restore..."
end

menu 10931 "Command menu"
  title "Journal"
  item "Open journal..." key O
  separator
  item "Show list" key L disabled
  item "Choose fields..." key F disabled
  item "Go to date..." key G disabled
  item "Export list..." key E disabled
  separator
  item "Quit" key Q
end

# The menu definition's parameters: before each pop-up the strip writes its text size
# into the word at byte 12 and its font into the word at byte 14.
data MDEF 256 "Strip menus"
  i16 0 0 0 0 0 0
  i16 0              # text size, written by the strip
  i16 0              # font, written by the strip
end
