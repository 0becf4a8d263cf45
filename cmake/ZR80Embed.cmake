# Writes a C++ source that holds files as byte arrays, at build time.
#   cmake -DOUT=<file.cpp> -DNAMESPACE=<ns> "-DFILES=<name>=<path>;..." -P ZR80Embed.cmake
# Each <name> becomes `extern const unsigned char <name>[]` and
# `extern const std::size_t <name>Size` in the namespace.
set(text "// Written by cmake/ZR80Embed.cmake from files of the build; do not edit.\n#include <cstddef>\nnamespace ${NAMESPACE} {\n")
foreach(entry IN LISTS FILES)
  string(FIND "${entry}" "=" split)
  string(SUBSTRING "${entry}" 0 ${split} name)
  math(EXPR start "${split} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "extern const unsigned char ${name}[];\nextern const std::size_t ${name}Size;\n"
         "const unsigned char ${name}[] = {${bytes}};\nconst std::size_t ${name}Size = ${size};\n")
endforeach()
string(APPEND text "} // namespace ${NAMESPACE}\n")
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
