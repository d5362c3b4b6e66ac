# Main window, pages, about box, converter tab, application object: list(APPEND MELODRIFT_WINDOW_SOURCES ...).
list(APPEND MELODRIFT_WINDOW_SOURCES
  ${CMAKE_SOURCE_DIR}/app/melodrift_app.cpp
  ${CMAKE_SOURCE_DIR}/ui/about_dlg.cpp
  ${CMAKE_SOURCE_DIR}/ui/converter_dlg.cpp
  ${CMAKE_SOURCE_DIR}/ui/link_label.cpp
  ${CMAKE_SOURCE_DIR}/ui/melodrift_dlg.cpp
  ${CMAKE_SOURCE_DIR}/ui/shell_open.cpp
  ${CMAKE_SOURCE_DIR}/ui/update_prompts.cpp
  ${CMAKE_SOURCE_DIR}/ui/window_thread.h
  ${CMAKE_SOURCE_DIR}/ui/sheet_state.h
  ${CMAKE_SOURCE_DIR}/jobs/downloader_page.cpp
  ${CMAKE_SOURCE_DIR}/jobs/multiple_down_page.cpp
  ${CMAKE_SOURCE_DIR}/jobs/page_link.cpp
  ${CMAKE_SOURCE_DIR}/jobs/progress_item.cpp
  ${CMAKE_SOURCE_DIR}/jobs/job_event.h
  ${CMAKE_SOURCE_DIR}/res/melodrift.qrc
  ${CMAKE_SOURCE_DIR}/res/melodrift_dlg.ui
  ${CMAKE_SOURCE_DIR}/res/downloader_page.ui
  ${CMAKE_SOURCE_DIR}/res/multiple_down_page.ui
  ${CMAKE_SOURCE_DIR}/res/converter_dlg.ui
  ${CMAKE_SOURCE_DIR}/res/about_dlg.ui
)

# Installing into a desktop: the program, its menu entry and its icon in the usual sizes.
include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/res/melodrift.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/res/icons/melodrift-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME melodrift.png)
endforeach()
# The program itself: its target is made by ui/CMakeLists.txt after this file is read.
cmake_language(DEFER CALL install TARGETS Melodrift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
