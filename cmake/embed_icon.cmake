# cmake -P script: writes OUTPUT, a C++ array with the bytes of INPUT.
file(READ ${INPUT} _hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
file(WRITE ${OUTPUT} "// Generated from icons/32x32.rgba; do not edit.\n#include <cstdint>\n\nnamespace context {\nextern const std::uint8_t kDefaultWindowIconPixels[4096];\nconst std::uint8_t kDefaultWindowIconPixels[4096] = {${_bytes}};\n}  // namespace context\n")
