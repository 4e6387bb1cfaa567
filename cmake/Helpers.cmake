# Warnings and small build helpers shared by every folder.
# Warnings every target of ours compiles with; third-party headers come in as
# system headers so they stay quiet.
add_library(karvoth_warnings INTERFACE)
target_compile_options(karvoth_warnings INTERFACE
  -Wall -Wextra $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Woverloaded-virtual
  -Wno-unused-parameter -Wno-missing-field-initializers)

# Sets `out` to those of the named targets that exist in this build (optional
# parts such as the desktop back ends or content may be absent).
function(karvoth_existing_targets out)
  set(found)
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      list(APPEND found ${lib})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
