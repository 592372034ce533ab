# Pattern list 256: 1 solid (the pen's normal pattern), 2 the grey that greys out the
# rows already in the database on a monochrome screen (half the pixels, so the text
# stays readable under it).
PAT# 256 "List patterns"
  pattern ff ff ff ff ff ff ff ff
  pattern
    |X.X.X.X.|
    |.X.X.X.X|
    |X.X.X.X.|
    |.X.X.X.X|
    |X.X.X.X.|
    |.X.X.X.X|
    |X.X.X.X.|
    |.X.X.X.X|
end
