# Helpers that give every target of the project the same flags.

function(quorvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(QUORVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Tells the target's sources whether libraries are opened on first call (QUORVEL_LAZY_LIBS
# 1 or 0); only the targets that include lazy_library.h, so that flipping the option
# rebuilds them alone.
function(quorvel_lazy_mode target)
  if(QUORVEL_LAZY_LIBS)
    target_compile_definitions(${target} PRIVATE QUORVEL_LAZY_LIBS=1)
  else()
    target_compile_definitions(${target} PRIVATE QUORVEL_LAZY_LIBS=0)
  endif()
endfunction()

# quorvel_lazy_library(target prefix name define): the library lib<name> that
# pkg_check_modules(<prefix> ...) found, opened the first time the program calls it
# (platform/foundation/lazy_library.h). The target compiles against its headers and is told
# the library's file name, the SONAME read from the library found now, as the string macro
# <define>. With QUORVEL_LAZY_LIBS off the target links the library instead. The library's
# headers stay the target's own.
function(quorvel_lazy_library target prefix name define)
  quorvel_lazy_mode(${target})
  if(NOT QUORVEL_LAZY_LIBS)
    target_link_libraries(${target} PRIVATE PkgConfig::${prefix})
    return()
  endif()
  target_include_directories(${target} PRIVATE ${${prefix}_INCLUDE_DIRS})
  set(found "")
  foreach(path IN LISTS ${prefix}_LINK_LIBRARIES)
    get_filename_component(file ${path} NAME)
    if(file STREQUAL "lib${name}.so")
      set(found ${path})
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "lib${name}.so is not among ${prefix}'s libraries: ${${prefix}_LINK_LIBRARIES}")
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${found} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "cannot read the SONAME of ${found}")
  endif()
  target_compile_definitions(${target} PRIVATE ${define}="${CMAKE_MATCH_1}")
endfunction()

# quorvel_library(name SOURCES ... [MOC] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(quorvel_library name)
  cmake_parse_arguments(ARG "MOC" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ${ARG_MOC} POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  quorvel_warnings(${name})
endfunction()
