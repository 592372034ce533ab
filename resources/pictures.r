# The module's pictures, as pixel art (see tools/rezc/README.md for the picture block).
#
# Colour pictures are 32-bit: the palette character whose colour is "key" is the
# transparent key (pixel 0x00FF00FF), which the module's bit-copy procedure turns into
# the window's button-face colour, so the pictures sit on the window's own face
# colour. Monochrome pictures are 1 bit: "back" pixels take the port's background.
#
# Row icons and the counts of transaction rows are 16 x 15 pixels, the height of a
# list row. Record operations show a record card with a badge: a plus (created), a
# cross (deleted), a pencil (modified). Transactions show a stack of cards with a
# tick (committed) or a cross (cancelled). 10935 + kind are the monochrome icons of
# screens of fewer than 16 colours; kind 4 is always drawn as kind 6, so there is no
# 10839 or 10939.


# The show/hide control of the list (item 20): a disclosure triangle pointing at the
# list while it is hidden, pointing down while it is shown.

picture 10831 "List hidden"
  colour . key
  colour k 3C4658
  |................|
  |................|
  |................|
  |......k.........|
  |......kk........|
  |......kkk.......|
  |......kkkk......|
  |......kkkkk.....|
  |......kkkk......|
  |......kkk.......|
  |......kk........|
  |......k.........|
  |................|
  |................|
  |................|
end

picture 10832 "List shown"
  colour . key
  colour k 3C4658
  |................|
  |................|
  |................|
  |................|
  |................|
  |...kkkkkkkkk....|
  |....kkkkkkk.....|
  |.....kkkkk......|
  |......kkk.......|
  |.......k........|
  |................|
  |................|
  |................|
  |................|
  |................|
end

# Item 4 of the window: the journal page that brings the database up to date.

picture 10834 "Emblem"
  colour . key
  colour D 3A64A8
  colour G 1E7A2E
  colour K 203A70
  colour c 8FB4E8
  colour d 4A7CC8
  colour f D0D4DC
  colour g 40C050
  colour h 7FA8E8
  colour k 404850
  colour l 9AA4B4
  colour w FFFFFF
  |................................|
  |................................|
  |.kkkkkkkkk......................|
  |.kwwwwwwwfk.....................|
  |.kwwwwwwwffk....................|
  |.kwwwwwwwfffk...................|
  |.kwwwwwwwwwwk...................|
  |.kwlllllllwwk...................|
  |.kwwwwwwwwwwk...................|
  |.kwlllllwwwwk...................|
  |.kwwwwwwwwwwk...................|
  |.kwllllllllwk...................|
  |.kwwwwwwwwwwk....KKKKKKKKKK.....|
  |.kwllllllwwwk.KKKccccccccccKKK..|
  |.kwwwwwwwwwwk.KccccccccccccccK..|
  |.kwllllllllwkKccccccccccccccccK.|
  |.kwwwwwwwwwwkKKccccccccccccccKK.|
  |.kwllllwwwwwkKdKKKKccccccKKKKdK.|
  |.kwwwwwwwwwwkKdhhddKKKKKKdddddK.|
  |.kwlllllllwwkGGGGdddddddddddddK.|
  |.kwwwwwwwwwwkGggGGdddddddddddDK.|
  |.kwwwwwwwwwwkGgggGGddddddDDDDdK.|
  |.kkGGGGGGGGGGGggggGGDDDDDdddddK.|
  |...GgggggggggggggggGGdddddddddK.|
  |...GggggggggggggggggGddddddddDK.|
  |...GgggggggggggggggGGddddDDDDdK.|
  |...GGGGGGGGGGGggggGGDDDDDdddddK.|
  |.............GgggGGddddddddddK..|
  |.............GggGGdddddddddKKK..|
  |.............GGGGKKKKKKKKKK.....|
  |................................|
  |................................|
end

# Row icons, colour (10835 + kind) and monochrome (10935 + kind).

picture 10836 "Created record"
  colour . key
  colour G 1E7A2E
  colour b 5C8AD0
  colour g 40C050
  colour k 404850
  colour l 9AA4B4
  colour w FFFFFF
  |kkkkkkkkkkk.....|
  |kbbbbbbbbbk.....|
  |kwwwwwwwwwk.....|
  |kwllllllwwk.....|
  |kwwwwwwwwwk.....|
  |kwllllwwwwk.....|
  |kwwwwwwwwGGGGG..|
  |kwllllllwGgggG..|
  |kwwwwwwGGGgggGGG|
  |kwwwwwwGgggggggG|
  |kwwwwwwGgggggggG|
  |kwwwwwwGgggggggG|
  |kkkkkkkGGGgggGGG|
  |.........GgggG..|
  |.........GGGGG..|
end

picture 10837 "Deleted record"
  colour . key
  colour R 9A1C1C
  colour b 5C8AD0
  colour k 404850
  colour l 9AA4B4
  colour r E04040
  colour w FFFFFF
  |kkkkkkkkkkk.....|
  |kbbbbbbbbbk.....|
  |kwwwwwwwwwk.....|
  |kwllllllwwk.....|
  |kwwwwwwwwwk.....|
  |kwllllwwwwk.....|
  |kwwwwwwRRRR.RRRR|
  |kwlllllRrrRRRrrR|
  |kwwwwwwRrrrRrrrR|
  |kwwwwwwRRrrrrrRR|
  |kwwwwwwwRRrrrRR.|
  |kwwwwwwRRrrrrrRR|
  |kkkkkkkRrrrRrrrR|
  |.......RrrRRRrrR|
  |.......RRRR.RRRR|
end

picture 10838 "Modified record"
  colour . key
  colour P 5A4020
  colour b 5C8AD0
  colour e F09090
  colour k 404850
  colour l 9AA4B4
  colour o F0D0A0
  colour t 303030
  colour w FFFFFF
  colour y F0C030
  |kkkkkkkkkkk.....|
  |kbbbbbbbbbk.....|
  |kwwwwwwwwwk.....|
  |kwllllllwwk.....|
  |kwwwwwwwwwk.....|
  |kwllllwwwwk.....|
  |kwwwwwwwwwk..PP.|
  |kwllllllwwk.PeeP|
  |kwwwwwwwwwkPyPeP|
  |kwwwwwwwwwPyyyP.|
  |kwwwwwwwwPyyyP..|
  |kwwwwwwwPoyyP...|
  |kkkkkkkPoooP....|
  |.......PtoP.....|
  |.......PPP......|
end

picture 10840 "Committed transaction"
  colour B 5C8AD0
  colour . key
  colour G 1E7A2E
  colour b 5C8AD0
  colour g 40C050
  colour k 404850
  colour l 9AA4B4
  colour w FFFFFF
  |.....kkkkkkkkkk.|
  |.....kBBBBBBBBk.|
  |...kkkkkkkkkkwk.|
  |...kBBBBBBBBkwk.|
  |.kkkkkkkkkkwkwk.|
  |.kbbbbbbbbkwkwk.|
  |.kwwwwwwwwkwkwGG|
  |.kwllllllwkwkGgG|
  |.kwwwwwwwwkwGggG|
  |.kwllllGGwkGggG.|
  |.kwwwwwGgGGggG..|
  |.kwwwwwGggggG...|
  |.kkkkkkkGgggG...|
  |.........GgG....|
  |..........G.....|
end

picture 10841 "Cancelled transaction"
  colour B 5C8AD0
  colour . key
  colour R 9A1C1C
  colour b 5C8AD0
  colour k 404850
  colour l 9AA4B4
  colour r E04040
  colour w FFFFFF
  |.....kkkkkkkkkk.|
  |.....kBBBBBBBBk.|
  |...kkkkkkkkkkwk.|
  |...kBBBBBBBBkwk.|
  |.kkkkkkkkkkwkwk.|
  |.kbbbbbbbbkwkwk.|
  |.kwwwwwRRRRwRRRR|
  |.kwllllRrrRRRrrR|
  |.kwwwwwRrrrRrrrR|
  |.kwllllRRrrrrrRR|
  |.kwwwwwwRRrrrRR.|
  |.kwwwwwRRrrrrrRR|
  |.kkkkkkRrrrRrrrR|
  |.......RrrRRRrrR|
  |.......RRRR.RRRR|
end

picture 10936 "Created record, monochrome"
  depth 1
  colour . back
  colour G back
  colour b fore
  colour g fore
  colour k fore
  colour l fore
  colour w back
  |kkkkkkkkkkk.....|
  |kbbbbbbbbbk.....|
  |kwwwwwwwwwk.....|
  |kwllllllwwk.....|
  |kwwwwwwwwwk.....|
  |kwllllwwwwk.....|
  |kwwwwwwwwGGGGG..|
  |kwllllllwGgggG..|
  |kwwwwwwGGGgggGGG|
  |kwwwwwwGgggggggG|
  |kwwwwwwGgggggggG|
  |kwwwwwwGgggggggG|
  |kkkkkkkGGGgggGGG|
  |.........GgggG..|
  |.........GGGGG..|
end

picture 10937 "Deleted record, monochrome"
  depth 1
  colour . back
  colour R back
  colour b fore
  colour k fore
  colour l fore
  colour r fore
  colour w back
  |kkkkkkkkkkk.....|
  |kbbbbbbbbbk.....|
  |kwwwwwwwwwk.....|
  |kwllllllwwk.....|
  |kwwwwwwwwwk.....|
  |kwllllwwwwk.....|
  |kwwwwwwRRRR.RRRR|
  |kwlllllRrrRRRrrR|
  |kwwwwwwRrrrRrrrR|
  |kwwwwwwRRrrrrrRR|
  |kwwwwwwwRRrrrRR.|
  |kwwwwwwRRrrrrrRR|
  |kkkkkkkRrrrRrrrR|
  |.......RrrRRRrrR|
  |.......RRRR.RRRR|
end

picture 10938 "Modified record, monochrome"
  depth 1
  colour . back
  colour P fore
  colour b fore
  colour e fore
  colour k fore
  colour l fore
  colour o back
  colour t fore
  colour w back
  colour y back
  |kkkkkkkkkkk.....|
  |kbbbbbbbbbk.....|
  |kwwwwwwwwwk.....|
  |kwllllllwwk.....|
  |kwwwwwwwwwk.....|
  |kwllllwwwwk.....|
  |kwwwwwwwwwk..PP.|
  |kwllllllwwk.PeeP|
  |kwwwwwwwwwkPyPeP|
  |kwwwwwwwwwPyyyP.|
  |kwwwwwwwwPyyyP..|
  |kwwwwwwwPoyyP...|
  |kkkkkkkPoooP....|
  |.......PtoP.....|
  |.......PPP......|
end

picture 10940 "Committed transaction, monochrome"
  depth 1
  colour B back
  colour . back
  colour G back
  colour b fore
  colour g fore
  colour k fore
  colour l fore
  colour w back
  |.....kkkkkkkkkk.|
  |.....kBBBBBBBBk.|
  |...kkkkkkkkkkwk.|
  |...kBBBBBBBBkwk.|
  |.kkkkkkkkkkwkwk.|
  |.kbbbbbbbbkwkwk.|
  |.kwwwwwwwwkwkwGG|
  |.kwllllllwkwkGgG|
  |.kwwwwwwwwkwGggG|
  |.kwllllGGwkGggG.|
  |.kwwwwwGgGGggG..|
  |.kwwwwwGggggG...|
  |.kkkkkkkGgggG...|
  |.........GgG....|
  |..........G.....|
end

picture 10941 "Cancelled transaction, monochrome"
  depth 1
  colour B back
  colour . back
  colour R back
  colour b fore
  colour k fore
  colour l fore
  colour r fore
  colour w back
  |.....kkkkkkkkkk.|
  |.....kBBBBBBBBk.|
  |...kkkkkkkkkkwk.|
  |...kBBBBBBBBkwk.|
  |.kkkkkkkkkkwkwk.|
  |.kbbbbbbbbkwkwk.|
  |.kwwwwwRRRRwRRRR|
  |.kwllllRrrRRRrrR|
  |.kwwwwwRrrrRrrrR|
  |.kwllllRRrrrrrRR|
  |.kwwwwwwRRrrrRR.|
  |.kwwwwwRRrrrrrRR|
  |.kkkkkkRrrrRrrrR|
  |.......RrrRRRrrR|
  |.......RRRR.RRRR|
end
