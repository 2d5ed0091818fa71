# Helpers that give every target of the project the same flags.

function(quorvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(QUORVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A library the program opens the first time it calls it (platform/foundation/opened_library.h):
# the target compiles against its headers and does not link it. The sanitizer builds link it
# too, so that it is loaded with the program: opened later, its thread-local data lies where
# the leak checker cannot reach it, and the checker's tracer crashed.
string(FIND "${CMAKE_CXX_FLAGS}" "-fsanitize=" QUORVEL_SANITIZER_AT)
# quorvel_opened_library(target imported [PUBLIC]): PUBLIC when the target's headers include
# the library's.
function(quorvel_opened_library target imported)
  set(scope PRIVATE)
  if(ARGV2 STREQUAL "PUBLIC")
    set(scope PUBLIC)
  endif()
  target_include_directories(${target} ${scope}
    $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
  if(NOT QUORVEL_SANITIZER_AT EQUAL -1)
    target_link_libraries(${target} PRIVATE ${imported})
  endif()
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
