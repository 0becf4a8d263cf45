# Reading a module-definition (.def) file, shared by the hosted build (which
# turns the exports into a linker version script) and the export check of the
# windows build (which compares them with the DLL's export table), so that
# both agree on what a .def file exports.

# The names a .def file exports: the first word of each line after EXPORTS,
# without an internal name (=...), an ordinal (@N) or a keyword after it.
function(read_def_exports def out)
  file(STRINGS "${def}" lines)
  set(names "")
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ";.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^(EXPORTS)([ \t]|$)")
      set(in_exports TRUE)
      string(REGEX REPLACE "^EXPORTS[ \t]*" "" line "${line}")
      if(line STREQUAL "")
        continue()
      endif()
    elseif(line MATCHES "^(LIBRARY|NAME|DESCRIPTION|VERSION|HEAPSIZE|STACKSIZE|SECTIONS)([ \t]|$)")
      set(in_exports FALSE)
      continue()
    endif()
    if(in_exports)
      string(REGEX MATCH "^[^ \t=@]+" name "${line}")
      list(APPEND names "${name}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
