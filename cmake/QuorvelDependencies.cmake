# Every third-party library the project links or opens, found once, as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent)
find_package(Qt6 6.4 QUIET OPTIONAL_COMPONENTS WebEngineCore WebEngineWidgets Multimedia MultimediaWidgets TextToSpeech DBus Test)

pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(JSC IMPORTED_TARGET javascriptcoregtk-4.1)
pkg_check_modules(CURL IMPORTED_TARGET libcurl)
pkg_check_modules(LIBXML2 IMPORTED_TARGET libxml-2.0)
pkg_check_modules(SQLITE3 IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBZIP IMPORTED_TARGET libzip)
pkg_check_modules(OPENSSL IMPORTED_TARGET libcrypto)
pkg_check_modules(UCHARDET IMPORTED_TARGET uchardet)
# espeak-ng speaks the Chinese voices (platform/av/espeak_voices.cpp).
pkg_check_modules(ESPEAK REQUIRED IMPORTED_TARGET espeak-ng)
# flite (Debian's flite1-dev) has no pkg-config file. The engine library is linked; its voices
# are libraries opened when first needed (platform/av/flite_voices.cpp).
find_path(FLITE_INCLUDE_DIR flite.h PATH_SUFFIXES flite)
find_library(FLITE_LIBRARY flite)
if(FLITE_INCLUDE_DIR AND FLITE_LIBRARY)
  add_library(Flite::flite UNKNOWN IMPORTED)
  set_target_properties(Flite::flite PROPERTIES IMPORTED_LOCATION ${FLITE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${FLITE_INCLUDE_DIR})
else()
  message(FATAL_ERROR "flite not found (Debian: flite1-dev)")
endif()

if(QUORVEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(QUORVEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
