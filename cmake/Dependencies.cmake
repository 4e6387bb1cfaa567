# Third-party libraries, all from Debian packages (see scripts/packages.txt).
if(EMSCRIPTEN)
  include(${CMAKE_CURRENT_LIST_DIR}/WebDependencies.cmake)
  return()
endif()
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

# Debian's Bullet CMake config is broken; its .pc file works.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)

# Recast/Detour ship neither a CMake config nor a .pc file.
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
foreach(lib Recast Detour DetourCrowd)
  find_library(${lib}_LIBRARY ${lib} REQUIRED)
endforeach()
add_library(recastnavigation INTERFACE)
target_include_directories(recastnavigation SYSTEM INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(recastnavigation INTERFACE
  ${Recast_LIBRARY} ${Detour_LIBRARY} ${DetourCrowd_LIBRARY})

# Standalone asio is header-only and has no CMake config.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio INTERFACE Threads::Threads)

# hiredis: the relay fleet's room directory in Redis.
if(NOT EMSCRIPTEN)
  pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)
endif()

# Opus codes voice chat. Required wherever the desktop back ends are built
# (Debian's libopus-dev); a build without them (the browser) may lack it,
# and then voice chat says it is off.
if(KARVOTH_BUILD_DESKTOP)
  pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
else()
  pkg_check_modules(OPUS QUIET IMPORTED_TARGET opus)
endif()

if(KARVOTH_BUILD_DESKTOP)
  find_package(SDL2 REQUIRED)
  find_package(SDL2_ttf QUIET)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
  find_package(OpenAL REQUIRED)
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
endif()

if(KARVOTH_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KARVOTH_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
