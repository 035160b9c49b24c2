# Helpers that let each folder grow without touching the build files:
# every .cpp under a library's folders belongs to it.

function(lumora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion
    -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  if(LUMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(LUMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LUMORA_FUZZ needs clang (libFuzzer): use the fuzz preset")
  endif()
  # clang 14 cannot emit the function and vptr checks of UBSan for coroutines that also carry
  # coverage hooks ("Cannot represent a difference across sections"); the rest of UBSan stays.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function,vptr
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(LUMORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# lumora_library(name DIRS dir... [LINKS lib...] [EXCLUDE file...])
# Non-recursive per folder: platform/ does not swallow platform/host/.
function(lumora_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS;EXCLUDE" ${ARGN})
  set(sources "")
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*/*.cpp)
    foreach(f ${found})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
      # Subfolders that are libraries of their own stay out.
      if(rel MATCHES "^platform/(host|sim|web)/" AND NOT dir MATCHES "^platform/(host|sim|web)")
        continue()
      endif()
      # The browser's app is built by cmake/web.cmake alone.
      if(rel MATCHES "^app/web/" AND NOT dir MATCHES "^app/web")
        continue()
      endif()
      list(FIND ARG_EXCLUDE ${rel} excluded)
      if(excluded EQUAL -1)
        list(APPEND sources ${f})
      endif()
    endforeach()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
    lumora_warnings(${name})
    set(${name}_SCOPE PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    set(${name}_SCOPE INTERFACE PARENT_SCOPE)
  endif()
endfunction()

function(lumora_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  set(sources "")
  foreach(s ${ARG_SOURCES})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${s})
      message(FATAL_ERROR "${name}: source ${s} does not exist")
    endif()
    list(APPEND sources ${PROJECT_SOURCE_DIR}/${s})
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  lumora_warnings(${name})
endfunction()

# lumora_lazy_library(NAME LIBRARIES avcodec SDL2-2.0 ... FROM PkgConfig::FFMPEG ...)
# A link target standing in for shared libraries that are loaded on first use (cmake/
# lazy_library.py): a program linked with it does not load them, nor the dozens of libraries
# they need, until it calls one of their functions. FROM names the targets whose include
# folders and compile options the users keep. The libraries' Debian packages are collected in
# the global property LUMORA_LAZY_PACKAGES: the package must depend on them by name, since the
# programs no longer do.
function(lumora_lazy_library name)
  cmake_parse_arguments(ARG "" "" "LIBRARIES;FROM" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(sources)
  foreach(library ${ARG_LIBRARIES})
    find_library(LUMORA_REAL_${library} NAMES ${library} REQUIRED)
    file(REAL_PATH ${LUMORA_REAL_${library}} real)
    set(source ${PROJECT_BINARY_DIR}/generated/lazy_${library}.cpp)
    add_custom_command(OUTPUT ${source}
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/lazy_library.py ${real} ${source}
      DEPENDS ${PROJECT_SOURCE_DIR}/cmake/lazy_library.py ${real}
      COMMENT "Stand-ins for ${library}, loaded on first use" VERBATIM)
    list(APPEND sources ${source})
    execute_process(COMMAND dpkg-query --search ${real} OUTPUT_VARIABLE owner
      RESULT_VARIABLE searched ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(searched EQUAL 0)
      string(REGEX REPLACE "[:,].*" "" package "${owner}")
      set_property(GLOBAL APPEND PROPERTY LUMORA_LAZY_PACKAGES ${package})
    endif()
  endforeach()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${CMAKE_DL_LIBS})
  foreach(from ${ARG_FROM})
    target_include_directories(${name} SYSTEM PUBLIC
      $<TARGET_PROPERTY:${from},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(${name} PUBLIC $<TARGET_PROPERTY:${from},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
endfunction()
