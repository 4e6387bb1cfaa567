# Third-party libraries of the browser build. SDL2, Bullet and Recast/Detour
# were built with emcc from Debian's sources into KARVOTH_WEB_PREFIX by
# scripts/web.sh; header-only libraries (nlohmann-json, stb, the GL core
# header) come from Debian's packages through a folder that holds only them,
# so no host header of libc leaks into the wasm build. OpenAL and WebGL 2 are
# emscripten's own. The targets carry the names the desktop build uses.
if(NOT KARVOTH_WEB_PREFIX OR NOT EXISTS "${KARVOTH_WEB_PREFIX}/lib")
  message(FATAL_ERROR "KARVOTH_WEB_PREFIX must name the dependency prefix built by scripts/web.sh")
endif()
set(_p "${KARVOTH_WEB_PREFIX}")

# What emscripten's libc++ lacks (<coroutine>), ahead of its own headers.
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/src/engine/web/compat)

# No pthreads in the page: the network client is callback driven there.
add_library(Threads::Threads INTERFACE IMPORTED)

set(_host "${CMAKE_BINARY_DIR}/host-headers")
foreach(pair "nlohmann:/usr/include/nlohmann" "stb:/usr/include/stb"
             "GL/glcorearb.h:/usr/include/GL/glcorearb.h")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 from)
  if(NOT EXISTS "${from}")
    message(FATAL_ERROR "${from} is missing (scripts/web.sh installs it)")
  endif()
  get_filename_component(dir "${_host}/${name}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(CREATE_LINK "${from}" "${_host}/${name}" SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${_host}")

add_library(PkgConfig::STB INTERFACE IMPORTED)
target_include_directories(PkgConfig::STB SYSTEM INTERFACE "${_host}/stb")

add_library(PkgConfig::BULLET INTERFACE IMPORTED)
target_include_directories(PkgConfig::BULLET SYSTEM INTERFACE "${_p}/include/bullet")
target_link_libraries(PkgConfig::BULLET INTERFACE
  "${_p}/lib/libBulletDynamics.a" "${_p}/lib/libBulletCollision.a" "${_p}/lib/libLinearMath.a")

add_library(recastnavigation INTERFACE)
target_include_directories(recastnavigation SYSTEM INTERFACE "${_p}/include/recastnavigation")
target_link_libraries(recastnavigation INTERFACE
  "${_p}/lib/libDetourCrowd.a" "${_p}/lib/libDetour.a" "${_p}/lib/libRecast.a")

add_library(SDL2::SDL2 INTERFACE IMPORTED)
target_include_directories(SDL2::SDL2 SYSTEM INTERFACE "${_p}/include/SDL2" "${_host}")
target_link_libraries(SDL2::SDL2 INTERFACE "${_p}/lib/libSDL2.a")

add_library(OpenAL::OpenAL INTERFACE IMPORTED)
target_link_libraries(OpenAL::OpenAL INTERFACE "-lopenal")
add_library(OpenGL::OpenGL INTERFACE IMPORTED)
add_library(OpenGL::EGL INTERFACE IMPORTED)
