# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# Copies the .deb that CPack made in FROM into the release folder TO.
file(GLOB debs ${FROM}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${FROM}, found ${count}")
endif()
file(COPY ${debs} DESTINATION ${TO})
