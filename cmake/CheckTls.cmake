# Checks a deliverable against what Windows XP's loader does with a DLL that
# is loaded with LoadLibrary, as the spooler loads the driver: it gives such
# a DLL no slot for implicit thread-local data and calls none of its TLS
# callbacks (Windows Vista was the first to do both). Wine does both, so
# only the file tells.
#
# Decision. A DLL of ours may have a TLS directory, because the mingw-w64
# runtime always links one, but:
#  - no implicit thread-local data: the .tls section holds nothing but the
#    runtime's start and end markers. A __thread or __declspec(thread)
#    variable there would be read through a slot XP never assigned, that is
#    through another module's data. (GCC's thread_local on this target goes
#    through emulated TLS, TlsAlloc and TlsGetValue, which XP serves.)
#  - the TLS callbacks are the runtime's own two, __dyn_tls_init and
#    __dyn_tls_dtor, and nothing else. On XP they do not run for a DLL loaded
#    with LoadLibrary: __dyn_tls_init would run the dynamic initialisers of
#    implicit TLS data (there is none, above) and, on process attach, set up
#    the lock of the runtime's per-thread destructor list; without that lock
#    the runtime keeps no destructors, so a thread's emulated-TLS block (the
#    C++ exception state of a thread that threw inside the DLL) is not freed
#    when that thread ends. Nothing fails; the DLLs start no threads and
#    throw nothing across their entry points, so that is a few bytes for a
#    thread of the spooler that raised an exception inside our code, until
#    the process ends. Accepted. A further callback (the -posix runtime's
#    winpthreads adds one that sets up its thread state) would not run on XP
#    either and fails this check.
#
#   cmake -DOBJDUMP=<objdump> -DFILE=<file.dll> -P CheckTls.cmake
# FILE must still have its symbol table (the build's file, not the stripped
# copy of the release).
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP FILE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckTls: ${var} is not set")
  endif()
endforeach()
get_filename_component(name "${FILE}" NAME)

execute_process(COMMAND "${OBJDUMP}" -h -t "${FILE}"
                OUTPUT_VARIABLE dump ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "CheckTls: ${OBJDUMP} -h -t ${FILE} failed: ${err}")
endif()
# Brackets would bind list elements together in CMake; the symbol lines
# start with "[index]".
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "[" "<" dump "${dump}")
string(REPLACE "]" ">" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

# objdump -h numbers sections from 0, the symbol table's "sec" from 1.
set(tls_section "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *([0-9]+) \\.tls ")
    math(EXPR tls_section "${CMAKE_MATCH_1} + 1")
  endif()
endforeach()

set(problems "")
set(symbols 0)
set(callbacks "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^< *[0-9]+>\\(sec +([0-9-]+)\\).* 0x[0-9a-f]+ (.+)$")
    continue()
  endif()
  set(section "${CMAKE_MATCH_1}")
  set(symbol "${CMAKE_MATCH_2}")
  math(EXPR symbols "${symbols} + 1")
  if(tls_section AND section EQUAL tls_section AND
     NOT symbol MATCHES "^(\\.tls(\\$ZZZ)?|_*tls_start_*|_*tls_end_*)$")
    string(APPEND problems "  implicit thread-local data: ${symbol}\n")
  endif()
  # The callbacks are the pointers the runtime's TLS directory collects
  # from the sections .CRT$XLA to .CRT$XLZ, one symbol __xl_<letter> each;
  # a and z are the empty ends of the array.
  if(symbol MATCHES "^_*xl_([b-y])$")
    list(APPEND callbacks "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(symbols EQUAL 0)
  message(FATAL_ERROR "${name}: no symbol table to check (a stripped copy?)")
endif()
list(SORT callbacks)
if(NOT callbacks STREQUAL "c;d")
  string(APPEND problems
         "  TLS callbacks __xl_{${callbacks}}, not the runtime's own __xl_c and __xl_d\n")
endif()
if(problems)
  message(FATAL_ERROR "${name}: does not hold to Windows XP's loader\n${problems}")
endif()
message(STATUS "${name}: no implicit thread-local data; TLS callbacks: the runtime's two")
