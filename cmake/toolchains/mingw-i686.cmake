# Cross-compiling the 32-bit Windows product with mingw-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QP_MINGW_PREFIX i686-w64-mingw32)

# Prefer the posix-threads variant when Debian's alternatives provide it; either works.
find_program(CMAKE_C_COMPILER NAMES ${QP_MINGW_PREFIX}-gcc-posix ${QP_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QP_MINGW_PREFIX}-g++-posix ${QP_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QP_MINGW_PREFIX}-windres REQUIRED)
find_program(QP_WIDL NAMES ${QP_MINGW_PREFIX}-widl widl)

set(CMAKE_FIND_ROOT_PATH /usr/${QP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
