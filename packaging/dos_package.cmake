# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# The DOS programs as a FreeDOS package (APPINFO\, BIN\, DOC\BUSROLL\): a
# zip and a 1.44 MB FAT12 floppy image with the same files. Text files get
# CR LF line ends and must be ASCII; every name is 8.3 upper case.
# The floppy also boots: BOOT_SECTOR is its boot sector (mformat keeps its
# code and fills in the BIOS parameter block) and BOOT_LOADER the loader
# that the boot sector runs, BUSBOOT.SYS, a hidden read-only system file in
# the root directory as a DOS boot disk's own files are.
#   cmake -DBUSROLL_COM= -DBUSDUMP_COM= -DBUSROLL_IDS= -DTEXTS=dir -DCOPYING=file -DVERSION= -DDATE=YYYY-MM-DD
#         -DTIME=seconds-since-1970 -DAUTHORS= -DSTAGE=dir -DZIP_FILE= -DFLOPPY_FILE=
#         -DBOOT_SECTOR= -DBOOT_LOADER= -P dos_package.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/APPINFO ${STAGE}/BIN ${STAGE}/DOC/BUSROLL)
# BUSROLL.IDS beside BUSROLL.COM, where the program looks for it first.
file(COPY ${BUSROLL_COM} ${BUSDUMP_COM} ${BUSROLL_IDS} DESTINATION ${STAGE}/BIN)

# A text for DOS with CR LF ends: with FILL_IN, @VERSION@, @DATE@ and
# @AUTHORS@ filled in.
function(write_dos_text source destination)
  cmake_parse_arguments(PARSE_ARGV 2 text_option "FILL_IN" "" "")
  file(READ ${source} text)
  if(text_option_FILL_IN)
    string(CONFIGURE "${text}" text @ONLY)
  endif()
  if(NOT text MATCHES "^[\t\n -~]*$")
    message(FATAL_ERROR "${source}: a DOS text may hold printable ASCII only")
  endif()
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${text}")
endfunction()

# The texts of TEXTS: the .LSM into APPINFO\, the others into DOC\BUSROLL\.
file(GLOB texts ${TEXTS}/*)
foreach(source ${texts})
  get_filename_component(name ${source} NAME)
  if(name MATCHES "\\.LSM$")
    write_dos_text(${source} ${STAGE}/APPINFO/${name} FILL_IN)
  else()
    write_dos_text(${source} ${STAGE}/DOC/BUSROLL/${name} FILL_IN)
  endif()
endforeach()
# The licence, word for word.
write_dos_text(${COPYING} ${STAGE}/DOC/BUSROLL/COPYING)

file(GLOB_RECURSE files RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
foreach(path ${files})
  string(REGEX MATCH "[^/]+$" name ${path})
  if(NOT name MATCHES "^[A-Z0-9_-]+(\\.[A-Z0-9_-]+)?$" OR name MATCHES "[^.]{9}|\\.[^.]{4}")
    message(FATAL_ERROR "${path}: not an 8.3 upper-case DOS name")
  endif()
endforeach()

# Every file and folder dated at the release time, so that a rebuild gives
# the same zip and image (mtools reads SOURCE_DATE_EPOCH too).
set(folders APPINFO BIN DOC DOC/BUSROLL)
foreach(path ${folders} ${files})
  execute_process(COMMAND touch -d @${TIME} ${STAGE}/${path} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(ENV{SOURCE_DATE_EPOCH} ${TIME})

# Folders first, then files, as FreeDOS packages are zipped: deflated at
# level 9, names and attributes as MS-DOS keeps them (-k), no Unix extra
# fields (-X).
file(REMOVE ${ZIP_FILE})
set(folder_entries)
foreach(folder ${folders})
  list(APPEND folder_entries ${folder}/)
endforeach()
execute_process(COMMAND zip -q -9 -k -X ${ZIP_FILE} ${folder_entries} ${files}
                WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)

# The floppy: mformat and mcopy write the image file directly (no root, no
# loop device). The volume serial number is the release date.
set(ENV{MTOOLSRC} /dev/null)
set(ENV{MTOOLS_SKIP_CHECK} 1)
string(REPLACE "-" "" serial ${DATE})
file(REMOVE ${FLOPPY_FILE})
execute_process(COMMAND mformat -i ${FLOPPY_FILE} -C -f 1440 -v BUSROLL -N ${serial}
                        -B ${BOOT_SECTOR} ::
                COMMAND_ERROR_IS_FATAL ANY)
# The loader first, so that it takes the first clusters.
file(COPY ${BOOT_LOADER} DESTINATION ${STAGE}/boot)
get_filename_component(loader_name ${BOOT_LOADER} NAME)
execute_process(COMMAND touch -d @${TIME} ${STAGE}/boot/${loader_name} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND mcopy -i ${FLOPPY_FILE} -m ${STAGE}/boot/${loader_name} ::/BUSBOOT.SYS
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND mattrib -i ${FLOPPY_FILE} +r +h +s ::/BUSBOOT.SYS COMMAND_ERROR_IS_FATAL ANY)
foreach(folder ${folders})
  execute_process(COMMAND mmd -i ${FLOPPY_FILE} ::/${folder} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(path ${files})
  execute_process(COMMAND mcopy -i ${FLOPPY_FILE} -m ${STAGE}/${path} ::/${path}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
