# Cross-compiling for 64-bit Windows with mingw-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(JOV_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${JOV_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${JOV_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${JOV_TRIPLE}-windres)
set(JOV_WIDL           ${JOV_TRIPLE}-widl)
set(CMAKE_FIND_ROOT_PATH /usr/${JOV_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The 64-bit build runs its tests under 64-bit Wine, on the test machine
# that ctest gives each test (scripts/wine-test-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-test-run)

# Windows 7 is the floor of every file built here: a newer interface does not
# compile, and every program and library says 6.1 as its operating-system
# and subsystem version.
add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601)
add_link_options(-Wl,--major-os-version,6,--minor-os-version,1,--major-subsystem-version,6,--minor-subsystem-version,1)
