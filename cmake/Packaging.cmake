# Packages made with cpack from a build folder:
#   Linux:   cpack -G DEB  -> three Debian packages, as a distribution would split them:
#              melodrift_6.2.0.1_amd64.deb         the window, melodrift-cli, their manual pages,
#                                                  desktop entry, AppStream data and icons
#                                                  (depends on the libraries it links, ffmpeg)
#              libterralook1_6.2.0.1_amd64.deb     libterralook.so.1
#              libterralook-dev_6.2.0.1_amd64.deb  terralook.h and libterralook.so
#            A packager's build: -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
#            (scripts/test-package.sh builds one, installs the packages into a clean root and
#            runs lintian on them).
#   Windows: cpack -G ZIP  -> melodrift-6.2.0.1-win64.zip (or -win32): the programs, terralook.dll
#            and terralook.h, stripped, with README.txt (where ffmpeg.exe goes) and COPYING.txt.
set(CPACK_PACKAGE_NAME melodrift)
set(CPACK_PACKAGE_VENDOR "Brackenfold")
set(CPACK_PACKAGE_CONTACT "Brackenfold <melodrift@brackenfold.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/COPYING)
# The packages carry programs and a library, not their debugging symbols.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Downloads the media of video pages and extracts their sound")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  # Text files with Windows line ends and names, so that Notepad opens them.
  foreach(text IN ITEMS packaging/README-windows.txt COPYING)
    get_filename_component(name ${text} NAME_WE)
    if(name STREQUAL "README-windows")
      set(name README)
    endif()
    configure_file(${text} ${CMAKE_BINARY_DIR}/package-text/${name}.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/package-text/${name}.txt DESTINATION .)
  endforeach()
  include(CPack)
  return()
endif()

# The package's changelog and the AppStream releases must name the version being built.
file(STRINGS packaging/changelog newest_change LIMIT_COUNT 1)
file(READ res/melodrift.metainfo.xml metainfo)
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
if(NOT newest_change MATCHES "^melodrift \\(${version_pattern}\\) "
   OR NOT metainfo MATCHES "<release version=\"${version_pattern}\"")
  message(FATAL_ERROR "Version ${PROJECT_VERSION} needs its entry at the top of packaging/changelog "
                      "and its <release> in res/melodrift.metainfo.xml")
endif()
unset(metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE melodrift)
# The libraries' packages come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME melodrift)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
    "Downloads the media of video pages and extracts their sound
Downloads the media stream of a video page over HTTP and, for music, has ffmpeg
make an MP3, AAC or Ogg Vorbis file of it. Up to 30 downloads run at once.
It comes as a desktop window and as a command-line program, melodrift-cli.")
# The converter is a program it runs; links and folders open through xdg-open.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "ffmpeg")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "xdg-utils")

set(terralook_about "Terralook fetches an address over HTTP and returns the two-letter country
code that the web service there answers with. Its one function is fnTerralook.
.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libterralook1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "country code lookup through a web service - shared library
${terralook_about}
This package holds the shared library.")
# A shlibs file for the library's package (the other two have no library in them).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The symbols file names the first package version with each symbol (cpack takes a control
# file by its name, hence the copy). The ldconfig trigger, not ldconfig in maintainer scripts
# (cmake/DebLdconfigTrigger.cmake removes the scripts cpack writes for that).
configure_file(packaging/libterralook1.symbols ${CMAKE_BINARY_DIR}/packaging/symbols COPYONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/triggers ${CMAKE_BINARY_DIR}/packaging/symbols)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebLdconfigTrigger.cmake)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libterralook-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "country code lookup through a web service - development files
${terralook_about}
This package holds the header and the link to build programs against it.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)

# Every package carries the licence (packaging/copyright, machine-readable) and the changelog,
# compressed as Debian wants it: gzip at its best, with no name or time stamp inside.
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog ${changelog}
  COMMAND gzip -9nf ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(melodrift_changelog ALL DEPENDS ${changelog}.gz)
foreach(component IN ITEMS program library development)
  string(TOUPPER ${component} upper)
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES packaging/copyright ${changelog}.gz DESTINATION ${doc_dir} COMPONENT ${component})
endforeach()
unset(changelog)
include(CPack)
