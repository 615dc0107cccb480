# cmake -DREPLAY=<mad_corpus_replay> -DFOLDER=<empty folder> -P ExpectEmptyFolderRefused.cmake
# Passes only when the replay exits with status 2 and says the folder is empty.
execute_process(COMMAND ${REPLAY} ${FOLDER}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "mad_corpus_replay on an empty folder exited with '${status}', expected 2\n${out}${err}")
endif()
if(NOT err MATCHES "the folder is empty")
  message(FATAL_ERROR "mad_corpus_replay did not say the folder is empty:\n${out}${err}")
endif()
message(STATUS "refused as expected: ${err}")
