# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# Makes the DOS zip and floppy image again in WORK from INPUTS (the release's
# inputs of PACKAGE_SCRIPT, a list), a second after the release made them,
# and fails unless the image is RELEASE_IMAGE byte for byte and holds
# BOOT_SECTOR's code: bytes 0-2 (the jump) and 62-511.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
execute_process(COMMAND ${CMAKE_COMMAND} ${INPUTS} -DSTAGE=${WORK}/stage -DZIP_FILE=${WORK}/again.zip
                        -DFLOPPY_FILE=${WORK}/again.img -P ${PACKAGE_SCRIPT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "making the image again failed")
endif()
file(SHA256 ${WORK}/again.img made_again)
file(SHA256 ${RELEASE_IMAGE} released)
if(NOT made_again STREQUAL released)
  message(FATAL_ERROR "the image made again differs from ${RELEASE_IMAGE}")
endif()
file(READ ${RELEASE_IMAGE} image_head OFFSET 0 LIMIT 512 HEX)
file(READ ${BOOT_SECTOR} boot_sector HEX)
foreach(range "0;6" "124;900")
  list(GET range 0 start)
  list(GET range 1 length)
  string(SUBSTRING "${image_head}" ${start} ${length} in_image)
  string(SUBSTRING "${boot_sector}" ${start} ${length} built)
  if(NOT in_image STREQUAL built)
    message(FATAL_ERROR "the image's boot sector is not the build's (hex digits ${start}+${length})")
  endif()
endforeach()
message("the image made again is the release's, with the build's boot sector")
