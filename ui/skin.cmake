# Skin engine, the Qt style over it and the theme dialog: list(APPEND MELODRIFT_SKIN_SOURCES ...).
list(APPEND MELODRIFT_SKIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/skin_recolour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skin_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skin_style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skin_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/theme_dialog.cpp
  ${CMAKE_SOURCE_DIR}/res/theme_dialog.ui
  ${CMAKE_SOURCE_DIR}/res/skin.qrc
)
# The generator of res/skin/*.png (built only on request).
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/skingen ${CMAKE_BINARY_DIR}/tools/skingen)
