# Writes the map page's own script (what the map pages share, then the page's own) and style sheet
# into a C++ source as raw string literals:
#   cmake -DOUTPUT=<file.cc> -DCOMMON=<common.js> -DSCRIPT=<page.js> -DSTYLE=<page.css> -P embed.cmake
file(READ "${COMMON}" common)
file(READ "${SCRIPT}" page_script)
string(CONCAT script "${common}" "${page_script}")
file(READ "${STYLE}" style)
foreach(text script style)
  string(FIND "${${text}}" ")its_page\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${text} holds the raw string's closing delimiter")
  endif()
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from map_page/common.js, map_page/page.js and map_page/page.css.\n"
  "namespace its::exports::map_page {\n"
  "extern const char kPageScript[] = R\"its_page(${script})its_page\";\n"
  "extern const char kPageStyle[] = R\"its_page(${style})its_page\";\n"
  "}  // namespace its::exports::map_page\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
