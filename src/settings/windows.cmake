# The settings windows: the settings dialog.
add_library(settings_windows STATIC setup_dlg.cpp)
target_link_libraries(settings_windows PUBLIC settings resources)
