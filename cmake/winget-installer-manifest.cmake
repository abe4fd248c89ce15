# Writes winget's installer manifest: the template (with the download address
# already in it, cmake/winget.cmake) with the installer's SHA-256 in upper
# case, as winget's own tools write it.
# The file is rewritten only when that changes it.
#   cmake -DTEMPLATE=... -DINSTALLER=... -DOUTPUT=... -P winget-installer-manifest.cmake
cmake_minimum_required(VERSION 3.20)  # @VAR@ in a quoted argument is text (CMP0053)
file(SHA256 "${INSTALLER}" VORN_INSTALLER_SHA256)
string(TOUPPER "${VORN_INSTALLER_SHA256}" VORN_INSTALLER_SHA256)
file(READ "${TEMPLATE}" manifest)
# Only this placeholder: the address may hold an @ of its own.
string(REPLACE "@VORN_INSTALLER_SHA256@" "${VORN_INSTALLER_SHA256}" manifest "${manifest}")
set(written "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" written)
endif()
if(NOT written STREQUAL manifest)
  file(WRITE "${OUTPUT}" "${manifest}")
endif()
