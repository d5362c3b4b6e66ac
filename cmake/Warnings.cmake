# Every target of the project builds with these warnings and without any of them firing.
# scripts/test.sh builds with MELODRIFT_WERROR=ON, so a new warning fails CI instead of piling up.
option(MELODRIFT_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
if(MELODRIFT_WERROR)
  add_compile_options(-Werror)
endif()
