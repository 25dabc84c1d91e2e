# The user's manual that Help > Help shows: the README up to its
# Development part, without its pictures, compiled into the program so that
# it is there wherever the program runs. Made again when the README changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md)
file(READ ${CMAKE_SOURCE_DIR}/README.md QD_MANUAL)
string(FIND "${QD_MANUAL}" "\n## Development" QD_MANUAL_END)
if(QD_MANUAL_END GREATER 0)
  string(SUBSTRING "${QD_MANUAL}" 0 ${QD_MANUAL_END} QD_MANUAL)
endif()
string(REGEX REPLACE "!\\[[^]]*\\]\\([^)]*\\)\n?" "" QD_MANUAL "${QD_MANUAL}")
string(HEX "${QD_MANUAL}" QD_MANUAL_HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," QD_MANUAL_BYTES "${QD_MANUAL_HEX}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/ManualText.cpp
     CONTENT "// Made by cmake/Manual.cmake from README.md.\nextern const unsigned char kManualText[];\nconst unsigned char kManualText[] = {@QD_MANUAL_BYTES@0};\n"
     @ONLY)
