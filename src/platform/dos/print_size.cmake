# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# DOS side of the seam: the size report of a .COM.
# Prints the size of a .COM, and with GOAL (bytes) set, against that goal;
# with ENFORCE set too, a file over the goal is an error (a test's).
file(SIZE ${FILE} size)
get_filename_component(name ${FILE} NAME)
if(DEFINED GOAL)
  if(size GREATER GOAL)
    set(verdict "over the goal of ${GOAL} bytes")
    if(ENFORCE)
      message(FATAL_ERROR "${name}: ${size} bytes, ${verdict}")
    endif()
  else()
    set(verdict "within the goal of ${GOAL} bytes")
  endif()
  message("${name}: ${size} bytes, ${verdict}")
else()
  message("${name}: ${size} bytes")
endif()
