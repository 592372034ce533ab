# The engine's own window: which database is open, and the area the engine lends the
# restore module. The module draws its label in item 2 and is started by a click in
# it. Compiled into zyengine.rsrc beside the zyengine program.

dlog 128 "engine window"
  rect 44 16 164 376
  kind 4
  closebox yes
  title "zyengine"
end

ditl 128 "engine window items"
  1 statictext 10 14 26 346 "database"
  2 useritem 34 14 74 346
  3 statictext 84 14 116 346 "Click the module's area to start it. Closing this window closes the database."
end
