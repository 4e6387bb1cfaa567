# Warnings every target of ours compiles with; third-party headers come in as
# system headers so they stay quiet.
add_library(karvoth_warnings INTERFACE)
target_compile_options(karvoth_warnings INTERFACE
  -Wall -Wextra $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Woverloaded-virtual
  -Wno-unused-parameter -Wno-missing-field-initializers)
