# Helpers that give every target of the project the same flags.

function(quorvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(QUORVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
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
