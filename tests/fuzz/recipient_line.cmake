mirunero_fuzz(recipient_line SOURCES ${CMAKE_CURRENT_LIST_DIR}/recipient_line_fuzz.cpp
              LIBS recipients)
