mirunero_fuzz(mime SOURCES ${CMAKE_CURRENT_LIST_DIR}/mime_fuzz.cpp LIBS mail)
