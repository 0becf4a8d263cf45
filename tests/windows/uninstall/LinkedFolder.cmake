# Makes the prefix's installation folder a Unix symbolic link to a decoy
# folder, runs FolderLinkWine.* of PROGRAM on it through WINE_RUN, and
# removes the link and the decoy again. The decoy is checked here as well:
# every file it had must still be there.
set(drive ${PREFIX}/drive_c)
if(DEFINED ENV{ZR80_WINEPREFIX})
  set(drive $ENV{ZR80_WINEPREFIX}/drive_c)
endif()
set(link ${drive}/windows/system32/spool/drivers/w32x86/VESTRAZR8000D001B)
set(decoy ${drive}/zr80-decoy)
file(REMOVE_RECURSE ${decoy})
file(REMOVE ${link})
if(EXISTS ${link})
  message(FATAL_ERROR "${link} exists and is no link: another test left it")
endif()
file(MAKE_DIRECTORY ${decoy}/album)
file(WRITE ${decoy}/keep.txt "keep")
file(WRITE ${decoy}/album/photo.jpg "photo")
file(CREATE_LINK ${decoy} ${link} SYMBOLIC)

set(ENV{ZR80_LINKED_FOLDER} "C:\\windows\\system32\\spool\\drivers\\w32x86\\VESTRAZR8000D001B")
set(ENV{ZR80_LINK_TARGET_FILE} "C:\\zr80-decoy\\album\\photo.jpg")
execute_process(COMMAND ${WINE_RUN} ${PROGRAM} --gtest_filter=FolderLinkWine.*
                RESULT_VARIABLE result)

set(lost)
foreach(file keep.txt album/photo.jpg)
  if(NOT EXISTS ${decoy}/${file})
    list(APPEND lost ${file})
  endif()
endforeach()
file(REMOVE ${link})
file(REMOVE_RECURSE ${decoy})
if(lost)
  message(FATAL_ERROR "the link's target lost: ${lost}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "FolderLinkWine failed (${result})")
endif()
