# Packages made with cpack from a build folder:
#   Linux:   cpack -G DEB  -> melodrift_6.2.0.1_amd64.deb (program, command line, libterralook.so,
#            desktop entry, icons; depends on the libraries it links and on ffmpeg)
#   Windows: cpack -G ZIP  -> melodrift-6.2.0.1-win64.zip (melodrift-cli.exe, terralook.dll);
#            ffmpeg.exe and ffprobe.exe go into a folder "ffmpeg" beside the program.
set(CPACK_PACKAGE_NAME melodrift)
set(CPACK_PACKAGE_VENDOR "Brackenfold")
set(CPACK_PACKAGE_CONTACT "Brackenfold <melodrift@brackenfold.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Downloads the media of video pages and extracts their sound")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Downloads the media stream of a video page over HTTP and, for music, has ffmpeg\n make an MP3, AAC or Ogg Vorbis file of it. Desktop window and command line.")
  # The libraries' packages come from dpkg-shlibdeps; the converter is a program it runs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
endif()
include(CPack)
