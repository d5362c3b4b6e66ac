# Where `cmake --install` and the packages put things. On a multiarch system (Debian and its
# kin) the library and its header go into the architecture's own folders, as the distribution's
# libraries do: lib/x86_64-linux-gnu and include/x86_64-linux-gnu, below whatever prefix.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT WIN32)
  # A plain "lib" in the cache is GNUInstallDirs' default from an earlier run below /usr/local.
  if(NOT DEFINED CMAKE_INSTALL_LIBDIR OR CMAKE_INSTALL_LIBDIR STREQUAL "lib")
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries" FORCE)
  endif()
  set(MELODRIFT_INSTALL_ARCH_INCLUDEDIR "include/${CMAKE_LIBRARY_ARCHITECTURE}")
else()
  set(MELODRIFT_INSTALL_ARCH_INCLUDEDIR "include")
endif()
include(GNUInstallDirs)
# Everything installed goes with the program unless its rule names another package part
# (the library's rules do: terralook/CMakeLists.txt).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)
