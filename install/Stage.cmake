# Release staging helpers, run as cmake -P:
#   -DTEXTS=a,b -DSOURCE=<dir> -DFOLDER=<dir>   copies the text files from
#       SOURCE into FOLDER with CR LF line ends, as Windows' Notepad needs
#   -DFILES=a,b -DFOLDER=<dir> [-DOUTPUT=<file>] writes the SHA-256
#       checksums of the files in FOLDER to OUTPUT (default FOLDER/SHA256SUMS),
#       one "checksum  name" line each, the format sha256sum -c reads
if(DEFINED TEXTS)
  string(REPLACE "," ";" TEXTS "${TEXTS}")
  foreach(name ${TEXTS})
    file(READ ${SOURCE}/${name} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${FOLDER}/${name} "${text}")
  endforeach()
endif()
if(DEFINED FILES)
  string(REPLACE "," ";" FILES "${FILES}")
  set(out ${FOLDER}/SHA256SUMS)
  if(DEFINED OUTPUT)
    set(out ${OUTPUT})
  endif()
  set(text "")
  foreach(name ${FILES})
    file(SHA256 ${FOLDER}/${name} sum)
    string(APPEND text "${sum}  ${name}\n")
  endforeach()
  file(WRITE ${out} "${text}")
endif()
