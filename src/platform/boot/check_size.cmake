# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# Fails unless FILE is EXACT bytes long.
file(SIZE ${FILE} size)
if(NOT size EQUAL EXACT)
  message(FATAL_ERROR "${FILE}: ${size} bytes, not ${EXACT}")
endif()
