mirunero_fuzz(text_engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_engine_fuzz.cpp LIBS text_tables)
