# Writes a C++ source that carries the demo schema and catalogue files, so the
# builder does not depend on where the sources were checked out.
#   cmake -DOUT=<file.cc> -DBASE=<dir> -DFILES="a;b;c" -P embed.cmake
set(body "// Generated from tools/demo by embed.cmake; do not edit.\n#include \"tools/demo/embedded.h\"\n\nnamespace demo {\nnamespace {\nconst EmbeddedFile kFiles[] = {\n")
foreach(rel IN LISTS FILES)
  file(READ "${BASE}/${rel}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(APPEND body "    {\"${rel}\", std::string_view(\"${escaped}\", ${size})},\n")
endforeach()
string(APPEND body "};\n}  // namespace\n\nstd::span<const EmbeddedFile> embeddedFiles() { return kFiles; }\n\n}  // namespace demo\n")
file(WRITE "${OUT}.tmp" "${body}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
file(REMOVE "${OUT}.tmp")
