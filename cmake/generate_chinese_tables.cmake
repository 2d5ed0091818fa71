# Writes the two parallel character tables the toolbox converts Chinese text with:
# OUT_SIMPLIFIED holds simplified characters and OUT_TRADITIONAL, at the same positions,
# their traditional forms, both as UTF-8 without separators.
#
# Input: OpenCC's character dictionaries dumped as text, one "key<TAB>candidates" line each
# (candidates separated by spaces), ST_TXT simplified -> traditional, TS_TXT the reverse.
# The toolbox maps one UTF-16 unit to one UTF-16 unit in both directions, so a pair is kept
# only when it is one-to-one both ways: the simplified character has exactly one
# traditional candidate, which has exactly that simplified character as its only
# candidate, and both are single characters of U+0800..U+FFFF (three UTF-8 bytes, one
# UTF-16 unit). Identical pairs are left out: they would change nothing.
#
#   cmake -DST_TXT=... -DTS_TXT=... -DOUT_SIMPLIFIED=... -DOUT_TRADITIONAL=... -P this file

foreach(var ST_TXT TS_TXT OUT_SIMPLIFIED OUT_TRADITIONAL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "generate_chinese_tables: ${var} is not set")
  endif()
endforeach()

# Sets <out> to the character's UTF-8 bytes in hex when it is one three-byte character,
# else to the empty text.
macro(one_unit_hex out text)
  string(HEX "${text}" ${out})
  string(LENGTH "${${out}}" _len)
  if(NOT _len EQUAL 6 OR NOT "${${out}}" MATCHES "^e")
    set(${out} "")
  endif()
endmacro()

# Splits a dictionary line into <key> and <only> (the single candidate, empty when the key
# has several candidates or the line is malformed).
macro(split_line line key only)
  set(${key} "")
  set(${only} "")
  string(FIND "${line}" "\t" _tab)
  if(_tab GREATER 0)
    string(SUBSTRING "${line}" 0 ${_tab} ${key})
    math(EXPR _from "${_tab} + 1")
    string(SUBSTRING "${line}" ${_from} -1 _candidates)
    if(NOT "${_candidates}" MATCHES " " AND NOT "${_candidates}" STREQUAL "")
      set(${only} "${_candidates}")
    endif()
  endif()
endmacro()

file(STRINGS "${TS_TXT}" ts_lines ENCODING UTF-8)
foreach(line IN LISTS ts_lines)
  split_line("${line}" trad simp)
  one_unit_hex(trad_hex "${trad}")
  one_unit_hex(simp_hex "${simp}")
  if(trad_hex AND simp_hex)
    set("ts_${trad_hex}" "${simp_hex}")
  endif()
endforeach()

set(simplified "")
set(traditional "")
set(pairs 0)
file(STRINGS "${ST_TXT}" st_lines ENCODING UTF-8)
foreach(line IN LISTS st_lines)
  split_line("${line}" simp trad)
  one_unit_hex(simp_hex "${simp}")
  one_unit_hex(trad_hex "${trad}")
  if(simp_hex AND trad_hex AND NOT simp_hex STREQUAL trad_hex
     AND "${ts_${trad_hex}}" STREQUAL "${simp_hex}")
    string(APPEND simplified "${simp}")
    string(APPEND traditional "${trad}")
    math(EXPR pairs "${pairs} + 1")
  endif()
endforeach()

if(pairs EQUAL 0)
  message(FATAL_ERROR "generate_chinese_tables: no one-to-one pairs in ${ST_TXT}")
endif()
file(WRITE "${OUT_SIMPLIFIED}" "${simplified}")
file(WRITE "${OUT_TRADITIONAL}" "${traditional}")
message(STATUS "Chinese character tables: ${pairs} one-to-one pairs")
