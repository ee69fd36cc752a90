# SMTP and POP3 replies and the POP3 message transfer, as any server might send them.
mirunero_fuzz(replies SOURCES ${CMAKE_CURRENT_LIST_DIR}/replies_fuzz.cpp LIBS mail)
