# winget's manifest of this build, in <build>/winget/: the three files of a
# multi-file manifest, ready for `winget install --manifest <build>/winget`,
# `winget validate` and a submission to the community repository.
#   -DVORN_DOWNLOAD_URL=https://...   where the vendor publishes the installer
# The version and default-locale manifests are copies of packaging/winget/;
# the installer manifest is written from its template there with that address
# and the SHA-256 of the installer this build made: the signed one when
# VORN_SIGN is on (cmake/signing.cmake), else vorn-2.9-setup.exe. Nothing
# else goes into it (no date, no path of the build machine), so the same
# installer and address give the same manifest.

set(VORN_DOWNLOAD_URL_PLACEHOLDER "https://example.invalid/set-VORN_DOWNLOAD_URL/vorn-2.9-setup.exe")
set(VORN_DOWNLOAD_URL "${VORN_DOWNLOAD_URL_PLACEHOLDER}" CACHE STRING
    "Address (https://...) the installer is published at, for the winget manifest's InstallerUrl")
# The schema's pattern for InstallerUrl, and nothing that would need quoting
# in YAML (blanks, quotes) or that CMake would split (;).
if(NOT VORN_DOWNLOAD_URL MATCHES "^[Hh][Tt][Tt][Pp][Ss]?://[^ \t\r\n\"';]+$")
  message(FATAL_ERROR "VORN_DOWNLOAD_URL must be an http(s) address without blanks, quotes or semicolons (got '${VORN_DOWNLOAD_URL}')")
endif()
string(LENGTH "${VORN_DOWNLOAD_URL}" url_length)
if(url_length GREATER 2048)
  message(FATAL_ERROR "VORN_DOWNLOAD_URL is longer than winget's 2048 characters")
endif()
if(VORN_DOWNLOAD_URL STREQUAL VORN_DOWNLOAD_URL_PLACEHOLDER)
  message(STATUS "winget manifest: a placeholder download address (set -DVORN_DOWNLOAD_URL=https://... for a release)")
endif()

set(VORN_WINGET_DIR "${CMAKE_BINARY_DIR}/winget")
set(winget_source "${CMAKE_SOURCE_DIR}/packaging/winget")
configure_file("${winget_source}/Gorbel.Vorn.yaml" "${VORN_WINGET_DIR}/Gorbel.Vorn.yaml" COPYONLY)
configure_file("${winget_source}/Gorbel.Vorn.locale.en-US.yaml" "${VORN_WINGET_DIR}/Gorbel.Vorn.locale.en-US.yaml" COPYONLY)
# The address goes in now; the hash, which only the build knows, stays a
# placeholder for cmake/winget-installer-manifest.cmake.
set(VORN_INSTALLER_SHA256 "@VORN_INSTALLER_SHA256@")
configure_file("${winget_source}/Gorbel.Vorn.installer.yaml.in"
               "${CMAKE_BINARY_DIR}/generated/Gorbel.Vorn.installer.yaml.in" @ONLY)
unset(VORN_INSTALLER_SHA256)

# The manifest is written at every build, after the installer (or its signed
# copy) is made: a custom command depending on the signed copy would be a
# second rule for that file beside vorn_setup_signed's, and with Makefiles
# the two would sign at the same time.
if(VORN_SIGN)
  set(VORN_WINGET_INSTALLER "${VORN_SIGNED_SETUP}")
  set(winget_after vorn_setup_signed)
else()
  set(VORN_WINGET_INSTALLER "$<TARGET_FILE:vorn_setup>")
  set(winget_after vorn_setup)
endif()
add_custom_target(vorn_winget_manifest ALL
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${CMAKE_BINARY_DIR}/generated/Gorbel.Vorn.installer.yaml.in
          -DINSTALLER=${VORN_WINGET_INSTALLER} -DOUTPUT=${VORN_WINGET_DIR}/Gorbel.Vorn.installer.yaml
          -P ${CMAKE_SOURCE_DIR}/cmake/winget-installer-manifest.cmake
  BYPRODUCTS "${VORN_WINGET_DIR}/Gorbel.Vorn.installer.yaml"
  COMMENT "winget manifest: ${VORN_WINGET_DIR}"
  VERBATIM)
add_dependencies(vorn_winget_manifest ${winget_after})
