# Stops the build when code includes against the layers: a folder may include only itself and
# the folders below it (the README's "The code's layout"), and only the platform layer may
# include a Linux, curses or telnet header. The three designed upward calls are named here, each
# in the one file that makes it.
cmake_minimum_required(VERSION 3.20)

# folder -> the folders it may include besides itself
set(platform_rooms platform/system platform/screen platform/link platform/remote)
set(allowed_platform/system "")
set(allowed_platform/screen platform/system)
set(allowed_platform/link platform/system platform/screen)
set(allowed_platform/remote platform/system platform/screen)
set(allowed_common ${platform_rooms})
set(allowed_terminal common ${platform_rooms})
set(allowed_language terminal common ${platform_rooms})
set(allowed_console language terminal common ${platform_rooms})
set(allowed_conversation console language terminal common ${platform_rooms})
set(allowed_startup conversation console language terminal common ${platform_rooms})
set(allowed_tools/lab conversation console language terminal common ${platform_rooms})
set(folders platform/system platform/screen platform/link platform/remote common terminal language console
  conversation startup tools/lab)

# The upward calls the design asks for: a polling pass hands a key to the sysop's key handler,
# real chat takes the caller's keys, and the ways out end through shutdown.
set(designed
  "terminal/link.cpp -> console/sysop_keys.h"
  "terminal/link.cpp -> startup/shutdown.h"
  "console/sysop_keys.cpp -> conversation/listen.h"
  "console/sysop_keys.cpp -> startup/shutdown.h"
  "language/reader.cpp -> startup/shutdown.h")

set(system_headers
  "unistd\\.h" "fcntl\\.h" "poll\\.h" "termios\\.h" "pty\\.h" "dirent\\.h" "netdb\\.h"
  "pthread\\.h" "dlfcn\\.h" "signal\\.h" "csignal" "sys/[a-z_]+\\.h" "netinet/[a-z_]+\\.h"
  "arpa/[a-z_]+\\.h" "linux/[a-z_]+\\.h" "n?curses[a-z]*\\.h" "ncursesw/[a-z_]+\\.h" "term\\.h"
  "libtelnet\\.h")
string(JOIN "|" system_pattern ${system_headers})

set(faults "")
foreach(dir ${folders})
  file(GLOB files "${SOURCE_DIR}/${dir}/*.cpp" "${SOURCE_DIR}/${dir}/*.h")
  foreach(file ${files})
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      if(NOT dir MATCHES "^platform/" AND line MATCHES "[<\"](${system_pattern})[>\"]")
        string(APPEND faults "  ${name}: ${line} (only platform/ may include system headers)\n")
      endif()
      if(NOT line MATCHES "\"([a-z_]+(/[a-z_]+)?)/[a-z_]+\\.h\"")
        continue()
      endif()
      string(REGEX MATCH "\"([a-z_/]+)/([a-z_]+\\.h)\"" unused "${line}")
      set(target "${CMAKE_MATCH_1}")
      set(header "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
      if(target STREQUAL dir OR target IN_LIST allowed_${dir})
        continue()
      endif()
      if("${name} -> ${header}" IN_LIST designed)
        continue()
      endif()
      string(APPEND faults "  ${name}: ${line} (${dir}/ may not use ${target}/)\n")
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes against the layers (see the README's \"The code's layout\"):\n${faults}")
endif()
