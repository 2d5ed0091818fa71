# The bundle texts "tool_txt_simplifiedcode" and "tool_txt_traditionalcode": generated from
# OpenCC's character dictionaries (Debian: opencc for opencc_dict, libopencc1.1 for the
# .ocd2 files) into the build bundle's dir_res/, before the bundle target copies the
# source dir_res/ beside them.

find_program(OPENCC_DICT opencc_dict REQUIRED)
find_file(OPENCC_ST_CHARACTERS STCharacters.ocd2 PATHS /usr/share/opencc REQUIRED NO_DEFAULT_PATH)
find_file(OPENCC_TS_CHARACTERS TSCharacters.ocd2 PATHS /usr/share/opencc REQUIRED NO_DEFAULT_PATH)

set(_zh_work ${CMAKE_CURRENT_BINARY_DIR}/chinese_tables)
set(_zh_out_simplified ${QUORVEL_GENERATED_BUNDLE_DIR}/dir_res/tool_txt_simplifiedcode)
set(_zh_out_traditional ${QUORVEL_GENERATED_BUNDLE_DIR}/dir_res/tool_txt_traditionalcode)
add_custom_command(
  OUTPUT ${_zh_out_simplified} ${_zh_out_traditional}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_zh_work} ${QUORVEL_GENERATED_BUNDLE_DIR}/dir_res
  COMMAND ${OPENCC_DICT} -i ${OPENCC_ST_CHARACTERS} -o ${_zh_work}/st.txt -f ocd2 -t text
  COMMAND ${OPENCC_DICT} -i ${OPENCC_TS_CHARACTERS} -o ${_zh_work}/ts.txt -f ocd2 -t text
  COMMAND ${CMAKE_COMMAND} -DST_TXT=${_zh_work}/st.txt -DTS_TXT=${_zh_work}/ts.txt
          -DOUT_SIMPLIFIED=${_zh_out_simplified} -DOUT_TRADITIONAL=${_zh_out_traditional}
          -P ${CMAKE_CURRENT_LIST_DIR}/generate_chinese_tables.cmake
  DEPENDS ${OPENCC_ST_CHARACTERS} ${OPENCC_TS_CHARACTERS}
          ${CMAKE_CURRENT_LIST_DIR}/generate_chinese_tables.cmake
  COMMENT "Generating the simplified/traditional character tables"
  VERBATIM)
add_custom_target(quorvel_chinese_tables DEPENDS ${_zh_out_simplified} ${_zh_out_traditional})
add_dependencies(quorvel_bundle quorvel_chinese_tables)
