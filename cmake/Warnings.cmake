# Every target of the project builds with these warnings and without any of them firing.
add_compile_options(-Wall -Wextra)
