# Checks that every #include "..." in src/ runs down the floors of the game:
# each file belongs to the floor of its longest matching path prefix, and a
# floor may include itself and the floors it lists. The same arrows are the
# library links in src/CMakeLists.txt; this catches an include that the
# shared include root would otherwise let through.
#   cmake -DSRC=<src folder> -P CheckLayers.cmake
# Prints every wrong include and fails when there is one.
cmake_minimum_required(VERSION 3.25)

# Floor: path prefixes (longest wins).
set(floor_prefixes
  "engine=engine/"
  "wire=net/wire/"
  "relay=relay/"
  "util=util/"
  "protocol=protocol/"
  "script_ops=headless/ScriptOps,headless/InputScriptOps"
  "ads=ads/"
  "net=net/"
  "core=core/"
  "actors=player/,world/,monsters/,ui/,voice/"
  "session=protocol/session/"
  "scripts=scripts/"
  "game=headless/GameScriptOps")
# Floor: the floors it may include besides itself.
set(floor_allows
  "engine="
  "wire="
  "relay=wire"
  "util=engine"
  "protocol=wire"
  "script_ops=engine"
  "ads=engine"
  "net=engine,wire,util,relay,script_ops"
  "core=engine,wire,util,protocol,script_ops,ads,net"
  "actors=engine,wire,util,protocol,script_ops,ads,net,core"
  "session=engine,wire,util,protocol,script_ops,ads,net,core,actors"
  "scripts=engine,wire,util,protocol,script_ops,ads,net,core,actors"
  "game=engine,wire,util,protocol,script_ops,ads,net,core,actors,session,scripts")

if(NOT SRC)
  message(FATAL_ERROR "CheckLayers: pass -DSRC=<src folder>")
endif()

# Sets `out` to the floor of `path` (relative to src/), or "" for none.
function(floor_of path out)
  set(best "")
  set(best_len 0)
  foreach(entry ${floor_prefixes})
    string(REPLACE "=" ";" kv "${entry}")
    list(GET kv 0 name)
    string(REGEX REPLACE "^[^=]*=" "" prefixes "${entry}")
    string(REPLACE "," ";" prefixes "${prefixes}")
    foreach(prefix ${prefixes})
      string(LENGTH "${prefix}" len)
      string(SUBSTRING "${path}" 0 ${len} head)
      if(head STREQUAL prefix AND len GREATER best_len)
        set(best "${name}")
        set(best_len ${len})
      endif()
    endforeach()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

function(allows_of floor out)
  foreach(entry ${floor_allows})
    if(entry MATCHES "^${floor}=(.*)$")
      string(REPLACE "," ";" list "${CMAKE_MATCH_1}")
      set(${out} "${list}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
set(wrong 0)
foreach(source ${sources})
  floor_of("${source}" from)
  if(from STREQUAL "")
    message("${source}: belongs to no floor (add its folder to cmake/CheckLayers.cmake)")
    math(EXPR wrong "${wrong} + 1")
    continue()
  endif()
  allows_of("${from}" allowed)
  file(STRINGS "${SRC}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" target "${line}")
    if(NOT EXISTS "${SRC}/${target}")
      continue()  # a header beside the file or outside src/
    endif()
    floor_of("${target}" to)
    if(to STREQUAL from OR to IN_LIST allowed)
      continue()
    endif()
    message("${source}: includes ${target}: ${from} may not include ${to}")
    math(EXPR wrong "${wrong} + 1")
  endforeach()
endforeach()
if(wrong GREATER 0)
  message(FATAL_ERROR "${wrong} include(s) run against the floors of src/ (cmake/CheckLayers.cmake)")
endif()
list(LENGTH sources checked)
message("layers: ${checked} files of src/ include only downward")
