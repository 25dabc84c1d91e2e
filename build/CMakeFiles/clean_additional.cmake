# Additional clean files
cmake_minimum_required(VERSION 3.16)

if("${CONFIG}" STREQUAL "" OR "${CONFIG}" STREQUAL "RelWithDebInfo")
  file(REMOVE_RECURSE
  "CMakeFiles/qdcore_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/qdcore_autogen.dir/ParseCache.txt"
  "CMakeFiles/quaydesk_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/quaydesk_autogen.dir/ParseCache.txt"
  "qdcore_autogen"
  "quaydesk_autogen"
  "sim/CMakeFiles/kmxsim_autogen.dir/AutogenUsed.txt"
  "sim/CMakeFiles/kmxsim_autogen.dir/ParseCache.txt"
  "sim/kmxsim_autogen"
  )
endif()
