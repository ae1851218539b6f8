# Prints the size of a .COM against the 16 KB goal.
file(SIZE ${FILE} size)
get_filename_component(name ${FILE} NAME)
math(EXPR kilobytes "(${size} + 1023) / 1024")
message("${name}: ${size} bytes (${kilobytes} KB; goal 16 KB = 16384 bytes)")
