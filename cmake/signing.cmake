# An Authenticode-signed copy of the installer, beside the unsigned one:
#   -DVORN_SIGN=ON -DVORN_SIGN_PKCS12=/path/to/vendor.p12 [-DVORN_SIGN_TIMESTAMP_URL=http://...]
# and the PKCS#12 file's password in the environment variable
# VORN_SIGN_PASSWORD when building (never on a command line). The unsigned
# installer is built and stays byte for byte the same either way.

option(VORN_SIGN "Also write an Authenticode-signed copy of the installer (needs osslsigncode)" OFF)
set(VORN_SIGN_PKCS12 "" CACHE FILEPATH
    "PKCS#12 file with the signing certificate, its chain and key; its password comes from the environment variable VORN_SIGN_PASSWORD")
set(VORN_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamping server for the signature; empty for none")

if(VORN_SIGN)
  if(NOT VORN_SIGN_PKCS12)
    message(FATAL_ERROR "VORN_SIGN needs VORN_SIGN_PKCS12, the PKCS#12 file to sign with")
  endif()
  find_program(VORN_OSSLSIGNCODE osslsigncode NO_CMAKE_FIND_ROOT_PATH)
  if(NOT VORN_OSSLSIGNCODE)
    message(FATAL_ERROR "osslsigncode not found (Debian: osslsigncode)")
  endif()
  set(VORN_SIGNED_SETUP "${CMAKE_BINARY_DIR}/vorn-2.9-setup-signed.exe")
  add_custom_command(OUTPUT "${VORN_SIGNED_SETUP}"
    COMMAND "${CMAKE_SOURCE_DIR}/tools/sign-installer.sh" "${VORN_OSSLSIGNCODE}" "${VORN_SIGN_PKCS12}"
            $<TARGET_FILE:vorn_setup> "${VORN_SIGNED_SETUP}" "${VORN_SIGN_TIMESTAMP_URL}"
    DEPENDS vorn_setup "${VORN_SIGN_PKCS12}" "${CMAKE_SOURCE_DIR}/tools/sign-installer.sh"
    COMMENT "Signing the installer into vorn-2.9-setup-signed.exe"
    VERBATIM)
  add_custom_target(vorn_setup_signed ALL DEPENDS "${VORN_SIGNED_SETUP}")
endif()
