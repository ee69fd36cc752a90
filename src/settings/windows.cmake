# Dialogs whose boxes show keys of setup.ini.
add_library(bound_dialog STATIC bound_dialog.cpp)
target_link_libraries(bound_dialog PUBLIC settings resources)

# The settings windows: the settings dialog.
add_library(settings_windows STATIC setup_dlg.cpp)
target_link_libraries(settings_windows PUBLIC bound_dialog)
