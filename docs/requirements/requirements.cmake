# The data-requirement documents: built from their sources into a folder
# beside the program, which the page "数据格式要求" copies them from.
set(TALLY_REQUIREMENT_DOCS_DIR "requirement_docs" CACHE STRING
  "folder of the data-requirement documents, relative to the program folder")
target_compile_definitions(tally_core PUBLIC TALLY_REQUIREMENT_DOCS_DIR="${TALLY_REQUIREMENT_DOCS_DIR}")

set(REQ_SRC ${CMAKE_CURRENT_LIST_DIR})
set(REQ_OUT ${CMAKE_BINARY_DIR}/${TALLY_REQUIREMENT_DOCS_DIR})
set(REQ_OUTPUTS ${REQ_OUT}/医院数据具体要求.docx)
add_custom_command(OUTPUT ${REQ_OUT}/医院数据具体要求.docx
  COMMAND ${CMAKE_COMMAND} -E make_directory ${REQ_OUT}
  COMMAND /usr/bin/python3 ${REQ_SRC}/make_docx.py ${REQ_SRC}/医院数据具体要求.txt ${REQ_OUT}/医院数据具体要求.docx
  DEPENDS ${REQ_SRC}/make_docx.py ${REQ_SRC}/医院数据具体要求.txt
  COMMENT "Building the data-requirement document"
  VERBATIM)
foreach(sample 住院数据样式.csv 门诊数据样式.csv 耗材数据样式.csv 西药药品数据样式.csv 中药饮片数据样式.csv)
  add_custom_command(OUTPUT ${REQ_OUT}/${sample}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${REQ_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${REQ_SRC}/${sample} ${REQ_OUT}/${sample}
    DEPENDS ${REQ_SRC}/${sample}
    VERBATIM)
  list(APPEND REQ_OUTPUTS ${REQ_OUT}/${sample})
endforeach()
add_custom_target(requirement_docs ALL DEPENDS ${REQ_OUTPUTS})
add_dependencies(tally_hawk requirement_docs)
install(FILES ${REQ_OUTPUTS} DESTINATION ${TALLY_REQUIREMENT_DOCS_DIR})
