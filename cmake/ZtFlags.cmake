# The one place for compiler flags.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "Zentharion is built with GCC (plug-in link flags need it); got ${CMAKE_CXX_COMPILER_ID}")
endif()

add_compile_options(-Wall -Wextra)
# The stricter set: a base class without a virtual destructor, a hidden or unmarked override, a
# condition that tests the same thing twice, a variable-length array, a name that hides another.
# Third-party headers (Qt, GoogleTest, Google Benchmark) come in as system headers and stay quiet.
add_compile_options(-Wnon-virtual-dtor -Woverloaded-virtual -Wsuggest-override -Wlogical-op -Wvla -Wshadow)

# mold links a sanitized test program in a fraction of the default linker's time (over a hundred
# programs per tree); where it is missing the default linker serves.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=mold" ZT_HAVE_MOLD)
if(ZT_HAVE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# ZT_SANITIZE: "address" (address + undefined) or "thread".
set(ZT_SANITIZE "" CACHE STRING "Sanitizer set: address, thread or empty")
if(ZT_SANITIZE STREQUAL "address")
  set(ZT_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(ZT_SANITIZE STREQUAL "thread")
  # Line tables are all a race report needs: -g1 keeps them and drops the variables' debug
  # information, a good part of compiling the window's libraries.
  set(ZT_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer -g1)
endif()
if(ZT_SANITIZE_FLAGS)
  add_compile_options(${ZT_SANITIZE_FLAGS})
  add_link_options(${ZT_SANITIZE_FLAGS})
endif()

# Unity builds: a library's sources are compiled eight to a translation unit, so the Qt and
# standard headers are parsed once per batch rather than once per source (a cold build of the
# widgets library takes well under half the time). The scripts' trees use them; a developer's
# tree may leave them off for quicker rebuilds of one source. Names private to a source must be
# unique within its library: a clash is a compile error in the scripts' trees.
option(ZT_UNITY_BUILD "Compile each library's sources in batches" OFF)
set(CMAKE_UNITY_BUILD ${ZT_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
