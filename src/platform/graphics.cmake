# Fonts for the graphics kernel, converted from Debian's font packages at build time and
# compiled into varo_platform, so the program needs no font file at run time.
find_package(ZLIB REQUIRED)

set(VARO_CONSOLE_FONT_DIR /usr/share/consolefonts CACHE PATH "Debian console-setup-linux fonts")
set(VARO_HERSHEY_DIR /usr/share/hershey-fonts CACHE PATH "Debian hershey-fonts-data fonts")
# Tried in this order per character: FullGreek has the distinct double-line box pieces and
# the triangles 30 and 31; Lat15 adds the accented letters FullGreek lacks.
set(varo_console_fonts
    ${VARO_CONSOLE_FONT_DIR}/FullGreek-VGA8.psf.gz
    ${VARO_CONSOLE_FONT_DIR}/Lat15-VGA8.psf.gz
    ${VARO_CONSOLE_FONT_DIR}/Uni2-VGA8.psf.gz)
# The converter's test runs it on the same fonts.
set_property(GLOBAL PROPERTY VARO_CONSOLE_FONTS ${varo_console_fonts})
set(varo_hershey_fonts)
foreach(name rowmans rowmand rowmant greeks greekc)
  list(APPEND varo_hershey_fonts ${VARO_HERSHEY_DIR}/${name}.jhf)
endforeach()
foreach(f ${varo_console_fonts} ${varo_hershey_fonts})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "Font ${f} is missing: apt-get install -y console-setup-linux hershey-fonts-data")
  endif()
endforeach()

add_executable(varo-fontgen ${CMAKE_CURRENT_SOURCE_DIR}/fontgen/fontgen.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/cp437.cpp)
target_include_directories(varo-fontgen PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(varo-fontgen PRIVATE ZLIB::ZLIB)
set_target_properties(varo-fontgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(varo_font_source ${CMAKE_CURRENT_BINARY_DIR}/fonts_generated.cpp)
add_custom_command(
  OUTPUT ${varo_font_source}
  COMMAND varo-fontgen ${varo_font_source} ${VARO_HERSHEY_DIR} ${varo_console_fonts}
  DEPENDS varo-fontgen ${varo_console_fonts} ${varo_hershey_fonts}
  COMMENT "Converting the 8 x 8 and stroked fonts"
  VERBATIM)
target_sources(varo_platform PRIVATE ${varo_font_source})
