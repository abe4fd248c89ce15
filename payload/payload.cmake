# The five product files and the catalogue generated from them; included by
# the top-level CMakeLists.txt, so that its outputs are visible there.

set(VORN_PRODUCT_FILES VornGui.exe VornShlx.dll VornGui.txt vorn_vn.dll vorn_pak.dll)

if(VORN_PRODUCT_DIR)
  set(product_paths)
  foreach(name IN LISTS VORN_PRODUCT_FILES)
    list(APPEND product_paths "${VORN_PRODUCT_DIR}/${name}")
  endforeach()
else()
  # Samples built from the sources in product/, padded to this release's
  # lengths so that the catalogue matches the release's.
  add_executable(sample_vorngui WIN32 payload/product/vorngui.cpp payload/product/vorngui.rc)
  target_compile_options(sample_vorngui PRIVATE ${VORN_NOCRT_COMPILE_OPTIONS})
  target_link_options(sample_vorngui PRIVATE ${VORN_NOCRT_LINK_OPTIONS} -Wl,-e,_VornGuiMain)
  target_link_libraries(sample_vorngui PRIVATE kernel32 user32)

  add_library(sample_module SHARED payload/product/module.cpp)
  set_target_properties(sample_module PROPERTIES PREFIX "")
  target_compile_options(sample_module PRIVATE ${VORN_NOCRT_COMPILE_OPTIONS})
  target_link_options(sample_module PRIVATE ${VORN_NOCRT_LINK_OPTIONS} -Wl,-e,_VornDllMain@12)
  target_link_libraries(sample_module PRIVATE kernel32)

  set(product_dir "${CMAKE_BINARY_DIR}/product")
  set(sources
    $<TARGET_FILE:sample_vorngui> $<TARGET_FILE:sample_module>
    ${CMAKE_SOURCE_DIR}/payload/product/VornGui.txt
    $<TARGET_FILE:sample_module> $<TARGET_FILE:sample_module>)
  set(lengths 89600 6656 18602 32256 4096)
  set(product_paths)
  foreach(i RANGE 4)
    list(GET VORN_PRODUCT_FILES ${i} name)
    list(GET sources ${i} source)
    list(GET lengths ${i} length)
    set(text 0)
    if(name MATCHES "\\.txt$")
      set(text 1)
    endif()
    add_custom_command(OUTPUT "${product_dir}/${name}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${product_dir}"
      COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${product_dir}/${name}
              -DLENGTH=${length} -DTEXT=${text} -P ${CMAKE_SOURCE_DIR}/payload/product/pad.cmake
      DEPENDS ${source} payload/product/pad.cmake
      COMMENT "Padding ${name} to ${length} bytes")
    list(APPEND product_paths "${product_dir}/${name}")
  endforeach()
endif()

# The catalogue tool runs on the build machine, so it is built with the host
# compiler and the host's zlib, outside the cross toolchain.
set(mkcatalog "${CMAKE_BINARY_DIR}/host/mkcatalog")
find_file(VORN_ZOPFLI_HEADER zopfli/zopfli.h PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH)
# Zopfli's iterations: one gives streams 0.4 % larger than its default
# fifteen, for half the processor time (README, "Build time").
set(VORN_ZOPFLI_ITERATIONS 1 CACHE STRING "Zopfli iterations per block for the payload's streams")
if(VORN_ZOPFLI_HEADER)
  set(mkcatalog_zopfli -DVORN_WITH_ZOPFLI -DVORN_ZOPFLI_ITERATIONS=${VORN_ZOPFLI_ITERATIONS} -lzopfli)
else()
  message(STATUS "Zopfli not found (Debian: libzopfli-dev): the payload is compressed with zlib's level 9")
  set(mkcatalog_zopfli)
endif()
# Rewritten only when the options change, so that the tool is built again then.
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/host/mkcatalog.options" CONTENT "${mkcatalog_zopfli}\n")
add_custom_command(OUTPUT "${mkcatalog}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/host"
  COMMAND ${HOST_CXX} -std=c++17 -O2 -Wall -Wextra -Werror -pthread
          ${CMAKE_SOURCE_DIR}/tools/mkcatalog.cpp ${mkcatalog_zopfli} -lz -o "${mkcatalog}"
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/mkcatalog.cpp "${CMAKE_BINARY_DIR}/host/mkcatalog.options"
  COMMENT "Building the host tool mkcatalog")

set(VORN_CATALOG_SOURCE "${CMAKE_BINARY_DIR}/generated/catalog.cpp")
set(catalog_streams)
foreach(i RANGE 4)
  list(APPEND catalog_streams "${CMAKE_BINARY_DIR}/generated/catalog.stream${i}.z")
endforeach()
add_custom_command(OUTPUT "${VORN_CATALOG_SOURCE}" ${catalog_streams}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND "${mkcatalog}" "${VORN_CATALOG_SOURCE}" ${product_paths}
  DEPENDS "${mkcatalog}" ${product_paths}
  COMMENT "Generating the payload catalogue")
# The catalogue's streams are files that the assembler includes (.incbin):
# the object is made again when they change, and without link-time
# optimisation, which has nothing to gain from megabytes of constant bytes
# but would carry them through the compiler twice.
set_source_files_properties("${VORN_CATALOG_SOURCE}" PROPERTIES
  OBJECT_DEPENDS "${catalog_streams}" COMPILE_OPTIONS -fno-lto)
