# Fails when code above the platform layer includes a Linux, curses or telnet header: those
# belong to platform/, so that the rest of the program stands on its seams alone.
set(forbidden
  "unistd\\.h" "fcntl\\.h" "poll\\.h" "termios\\.h" "pty\\.h" "dirent\\.h" "netdb\\.h"
  "pthread\\.h" "dlfcn\\.h" "sys/[a-z_]+\\.h" "netinet/[a-z_]+\\.h" "arpa/[a-z_]+\\.h"
  "linux/[a-z_]+\\.h" "n?curses[a-z]*\\.h" "ncursesw/[a-z_]+\\.h" "term\\.h" "libtelnet\\.h")
string(JOIN "|" pattern ${forbidden})
set(faults "")
foreach(dir common startup language conversation terminal console tools/lab)
  file(GLOB files "${SOURCE_DIR}/${dir}/*.cpp" "${SOURCE_DIR}/${dir}/*.h")
  foreach(file ${files})
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${pattern})[>\"]")
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
    foreach(line ${lines})
      string(APPEND faults "  ${name}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "System headers above the platform layer (only platform/ may include them):\n${faults}")
endif()
