# Run by cpack after it has made each package. cpack gives the package's
# three members (debian-binary, control.tar.gz, data.tar.gz) the modes that
# the packager's umask left on its working files; dpkg-deb writes 100644 for
# every member, and so does this, in each member's header of the ar archive:
# 60 bytes, the mode at 40 (8 bytes), the size of the member's data at 48
# (10 bytes), the data padded to an even length.
set(mode_field "${CPACK_TOPLEVEL_DIRECTORY}/member-mode")
file(WRITE "${mode_field}" "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${package}" package_size)
  set(header 8)  # after the archive's magic "!<arch>\n"
  while(header LESS package_size)
    math(EXPR mode_at "${header} + 40")
    math(EXPR size_at "${header} + 48")
    file(READ "${package}" member_size OFFSET ${size_at} LIMIT 10)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no member size at byte ${size_at}")
    endif()
    execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
      INPUT_FILE "${mode_field}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${package}: cannot write the mode of the member at byte ${header}")
    endif()
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
file(REMOVE "${mode_field}")
