# zlib for the installer: the target vorn_zlib, linked by the payload library
# (vorn_payload) and through it into vorn_setup and the tests of the payload.
#
# The installer only inflates zlib-wrapped streams, so it is built from zlib's
# own sources (Debian's source package, fetched by .ci/install-deps) with the
# product's size flags: the five files inflate needs, NO_GZIP (no gzip
# wrapper, so no CRC-32 and its tables), Z_SOLO (no default allocator: the
# installer always hands zlib its own hooks), BUILDFIXED (the fixed Huffman
# tables are built at first use instead of carried, 2 KB less; the installer
# has one thread) and no unwind tables. When the
# sources are not there, Debian's prebuilt libz-mingw-w64-dev is linked
# instead, built for speed and with gzip support, about 16 KB larger.

set(VORN_ZLIB_SOURCE_DIR "/opt/vorn-deps/zlib" CACHE PATH
    "zlib's unpacked sources (bash .ci/install-deps puts Debian's there); empty links the prebuilt libz-mingw-w64-dev")

option(VORN_INFLATE_FAST "Hand long runs to zlib's inflate_fast (inffast.c), as zlib does" OFF)

if(VORN_ZLIB_SOURCE_DIR AND EXISTS "${VORN_ZLIB_SOURCE_DIR}/inflate.c")
  message(STATUS "zlib: building inflate from ${VORN_ZLIB_SOURCE_DIR}")
  set(zlib_sources)
  foreach(name inftrees zutil)
    list(APPEND zlib_sources "${VORN_ZLIB_SOURCE_DIR}/${name}.c")
  endforeach()
  # Two of zlib's files are compiled from copies made here:
  # - inflate.c marks its fixed tables as still to be built with a static int
  #   that starts at 1, the one initialised variable in the installer: in a
  #   copy where the mark starts at 0 (meaning "not built yet"), the
  #   executable needs no initialised-data section at all, a 512-byte sector
  #   of the file.
  # - inflate.c and inffast.c name each kind of damage in a text for
  #   strm->msg, about 500 bytes that the installer never reads (it goes by
  #   inflate's result): the copies leave msg empty.
  # - inflate.c hands long runs to inflate_fast (inffast.c), a second decoder
  #   of 1.2 KB that is faster on large files; the installer's files are
  #   decoded in a few milliseconds by inflate's own loop, so the copy never
  #   calls it and inffast.c stays out of the executable.
  # Each change must find what it changes, so that a new zlib is noticed.
  function(vorn_zlib_copy name)
    set(source "${VORN_ZLIB_SOURCE_DIR}/${name}.c")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    file(READ "${source}" text)
    set(changes ${ARGN})
    list(LENGTH changes count)
    math(EXPR last "${count} - 1")
    foreach(at RANGE 0 ${last} 2)
      math(EXPR next "${at} + 1")
      list(GET changes ${at} before)
      list(GET changes ${next} after)
      string(REGEX MATCH "${before}" found "${text}")
      if(NOT found)
        message(FATAL_ERROR "zlib's ${name}.c in ${VORN_ZLIB_SOURCE_DIR} has no '${before}'")
      endif()
      string(REGEX REPLACE "${before}" "${after}" text "${text}")
    endforeach()
    file(WRITE "${CMAKE_BINARY_DIR}/zlib/${name}.c" "${text}")
  endfunction()
  set(no_message "msg = \\(char \\*\\)\"[^\"]*\"" "msg = Z_NULL")
  set(no_fast)
  if(NOT VORN_INFLATE_FAST)
    set(no_fast "if \\(have >= 6 && left >= 258\\)" "if (0)")
  endif()
  vorn_zlib_copy(inflate "static int virgin = 1" "static int built" "if \\(virgin\\)" "if (!built)"
                 "virgin = 0" "built = 1" ${no_fast} ${no_message})
  vorn_zlib_copy(inffast ${no_message})
  list(APPEND zlib_sources "${CMAKE_BINARY_DIR}/zlib/inflate.c" "${CMAKE_BINARY_DIR}/zlib/inffast.c")
  # payload/adler32.c stands in for zlib's adler32.c, a tenth of its size.
  add_library(vorn_zlib STATIC ${zlib_sources} "${CMAKE_SOURCE_DIR}/payload/adler32.c")
  target_compile_definitions(vorn_zlib PRIVATE NO_GZIP Z_SOLO BUILDFIXED)
  target_compile_options(vorn_zlib PRIVATE
    ${VORN_SIZE_OPTIONS} -Wall -Werror -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
    -ffunction-sections -fno-tree-loop-distribute-patterns -fno-ident)
  # The installer compiles against the headers of the zlib it links.
  target_include_directories(vorn_zlib BEFORE INTERFACE "${VORN_ZLIB_SOURCE_DIR}")
  target_include_directories(vorn_zlib PRIVATE "${VORN_ZLIB_SOURCE_DIR}")
else()
  message(STATUS "zlib: no sources in '${VORN_ZLIB_SOURCE_DIR}' (bash .ci/install-deps fetches them); "
                 "linking the prebuilt libz-mingw-w64-dev, about 16 KB larger")
  find_library(VORN_ZLIB_ARCHIVE NAMES libz.a)
  if(NOT VORN_ZLIB_ARCHIVE)
    message(FATAL_ERROR "zlib for mingw-w64 not found (Debian: libz-mingw-w64-dev)")
  endif()
  # Debian's zlib carries unwind tables (.eh_frame) that a program without
  # exceptions never reads; a copy of the library without them keeps 2 KB of
  # nothing out of the installer.
  set(zlib_trimmed "${CMAKE_BINARY_DIR}/zlib/libz.a")
  add_custom_command(OUTPUT "${zlib_trimmed}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/zlib"
    COMMAND ${CMAKE_OBJCOPY} --enable-deterministic-archives --remove-section=.eh_frame
            "${VORN_ZLIB_ARCHIVE}" "${zlib_trimmed}"
    DEPENDS "${VORN_ZLIB_ARCHIVE}"
    COMMENT "Copying zlib without its unwind tables")
  add_custom_target(vorn_zlib_trimmed DEPENDS "${zlib_trimmed}")
  add_library(vorn_zlib INTERFACE)
  target_link_libraries(vorn_zlib INTERFACE "${zlib_trimmed}")
  set_property(TARGET vorn_zlib PROPERTY INTERFACE_LINK_DEPENDS "${zlib_trimmed}")
  add_dependencies(vorn_zlib vorn_zlib_trimmed)
endif()
