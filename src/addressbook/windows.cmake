# The address book's windows: the address book, the entry editor and the recipient picker.
add_library(addressbook_windows STATIC
  address_book_dlg.cpp
  address_edit_dlg.cpp
  recipient_dlg.cpp)
target_link_libraries(addressbook_windows PUBLIC addressbook recipients resources)
