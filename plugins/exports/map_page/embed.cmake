# Writes the map page's own script (the graticule's function, then the page's) and style sheet
# into a C++ source as raw string literals:
#   cmake -DOUTPUT=<file.cc> -DGRATICULE=<graticule.js> -DSCRIPT=<page.js> -DSTYLE=<page.css> -P embed.cmake
file(READ "${GRATICULE}" graticule)
file(READ "${SCRIPT}" page_script)
string(CONCAT script "${graticule}" "${page_script}")
file(READ "${STYLE}" style)
foreach(text script style)
  string(FIND "${${text}}" ")its_page\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${text} holds the raw string's closing delimiter")
  endif()
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from map_page/graticule.js, map_page/page.js and map_page/page.css.\n"
  "namespace its::exports::map_page {\n"
  "extern const char kPageScript[] = R\"its_page(${script})its_page\";\n"
  "extern const char kPageStyle[] = R\"its_page(${style})its_page\";\n"
  "}  // namespace its::exports::map_page\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
