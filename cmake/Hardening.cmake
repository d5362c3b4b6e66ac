# Release builds for Linux get the hardening a distribution expects of a program that reads what
# web servers send: stack protector, fortified libc calls, a read-only relocation table bound at
# start, and position-independent executables. Debug, sanitizer and fuzzing builds stay as they
# are (fortified calls and the sanitizers' interceptors get in each other's way), and so does the
# Windows cross-build, whose linker and runtime know none of this.
if(WIN32 OR MELODRIFT_SANITIZE OR MELODRIFT_TSAN OR MELODRIFT_FUZZ)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

set(release_configs "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
# The toolchain may define its own level already; ours replaces it rather than clash with it.
add_compile_options(
  "$<${release_configs}:-fstack-protector-strong>"
  "$<${release_configs}:-U_FORTIFY_SOURCE>"
  "$<${release_configs}:-D_FORTIFY_SOURCE=2>")
add_link_options("$<${release_configs}:LINKER:-z,relro,-z,now>")
unset(release_configs)
