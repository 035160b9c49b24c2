# The browser build (the `web` preset): the engine, the app's controllers and scenes, the
# vision unit and the renderer compiled by Debian's emscripten into one WebAssembly module with
# pthreads and SIMD, plus the page that starts it. The C and C++ libraries they need were built
# for wasm by scripts/web-deps into LUMORA_WEB_DEPS; header-only ones come from Debian's
# /usr/include through a folder that holds only them (the rest of /usr/include is the host's).

set(LUMORA_WEB_DEPS "$ENV{HOME}/.cache/lumora-web-deps" CACHE PATH
  "Where scripts/web-deps built the wasm libraries")
set(web_sysroot ${LUMORA_WEB_DEPS}/sysroot)
foreach(lib pcre2 zlib expat freetype openssl opencv)
  if(NOT EXISTS ${web_sysroot}/.${lib}.stamp)
    message(FATAL_ERROR "The wasm build of ${lib} is missing in ${web_sysroot}: run "
      "scripts/web-deps (scripts/setup does).")
  endif()
endforeach()

set(web_headers ${PROJECT_BINARY_DIR}/web-headers)
file(MAKE_DIRECTORY ${web_headers})
foreach(h glm nlohmann stb tiny_gltf.h)
  if(NOT EXISTS /usr/include/${h})
    message(FATAL_ERROR "/usr/include/${h} is missing: run scripts/setup")
  endif()
  file(CREATE_LINK /usr/include/${h} ${web_headers}/${h} SYMBOLIC)
endforeach()

# Tail calls: a routine awaiting another hands over to it directly (symmetric transfer), which
# wasm does with its tail-call instructions (Chrome 112, Firefox 121, Safari 18.2 and later).
set(web_flags -msimd128 -pthread -mtail-call)
# emscripten 3.1.6's clang 14 and libc++: coroutines under std::experimental (cmake/web-include
# gives them their standard names), and other compilers' warning names in our pragmas.
add_compile_options(${web_flags} -fexceptions -Wno-deprecated-experimental-coroutine
  -Wno-unknown-warning-option)
add_link_options(${web_flags} -fexceptions)
include_directories(SYSTEM ${PROJECT_SOURCE_DIR}/cmake/web-include ${web_headers} ${web_sysroot}/include ${web_sysroot}/include/opencv4
  ${web_sysroot}/include/freetype2)
link_directories(${web_sysroot}/lib ${web_sysroot}/lib/opencv4/3rdparty)

lumora_library(lumora_engine DIRS engine)
target_compile_definitions(lumora_engine PUBLIC GLM_ENABLE_EXPERIMENTAL)
lumora_library(lumora_platform DIRS platform LINKS lumora_engine lumora_devdb)
lumora_library(lumora_devdb DIRS devdb LINKS expat z)
lumora_library(lumora_sim DIRS platform/sim LINKS lumora_platform lumora_devdb)
# The vision unit. The cloud collection's memory-mapped index files are the server's alone.
lumora_library(lumora_vision DIRS vision
  LINKS lumora_devdb opencv_calib3d opencv_video opencv_features2d opencv_flann opencv_imgproc opencv_core z
  EXCLUDE vision/index_segment.cpp vision/segmented_index.cpp)
lumora_library(lumora_formats DIRS formats)
target_compile_definitions(lumora_formats PUBLIC GLM_ENABLE_EXPERIMENTAL)
lumora_library(lumora_controllers
  DIRS core scanner tracking video content3d markerless leads accounts menus notifications device
  LINKS lumora_platform lumora_formats pcre2-8 crypto)
target_compile_definitions(lumora_controllers PUBLIC PCRE2_STATIC)
# The drawing without what only a desktop has: EGL's headless context and FFmpeg's recorder.
lumora_library(lumora_render DIRS render LINKS lumora_platform freetype
  EXCLUDE render/headless_gl.cpp render/offscreen_renderer.cpp render/video_encoder.cpp)
lumora_library(lumora_scenes DIRS scenes LINKS lumora_controllers)
# The browser's services, with the desktop's vision tracker (and its cloud client's job thread)
# on the browser's camera and fetch.
lumora_library(lumora_web DIRS platform/web LINKS lumora_platform lumora_vision)
target_sources(lumora_web PRIVATE ${PROJECT_SOURCE_DIR}/platform/host/vision_ar_tracker.cpp
  ${PROJECT_SOURCE_DIR}/platform/host/vision_ar_tracker_cloud.cpp
  ${PROJECT_SOURCE_DIR}/platform/host/vision_pages.cpp ${PROJECT_SOURCE_DIR}/platform/host/cloud_jobs.cpp)

# clang 14 also counts a float widened to double in a braced or arithmetic initialiser
# (double{x}, a double set from a float difference), which GCC's dev build does not: the
# vision code's geometry does that on purpose.
target_compile_options(lumora_vision PRIVATE -Wno-double-promotion)
target_compile_options(lumora_web PRIVATE -Wno-double-promotion)

# The app: app/web/ builds the web profile's world; its page and glue sit beside it.
file(GLOB web_app_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/web/*.cpp)
# The desktop's pointer-to-finger mapping serves the canvas's mouse too, its touch steps and
# floor the page's fingers, and its live screen (camera background, pages where the tracker
# sees them) the page's drawing.
add_executable(lumora-web ${web_app_sources} ${PROJECT_SOURCE_DIR}/app/app_statics.cpp
  ${PROJECT_SOURCE_DIR}/app/desktop/window_input.cpp ${PROJECT_SOURCE_DIR}/app/desktop/ui_pointer.cpp
  ${PROJECT_SOURCE_DIR}/app/desktop/touch_steps.cpp ${PROJECT_SOURCE_DIR}/app/desktop/desktop_floor.cpp
  ${PROJECT_SOURCE_DIR}/app/live_screen.cpp ${PROJECT_SOURCE_DIR}/app/camera_tee.cpp)
target_link_libraries(lumora-web PRIVATE lumora_web lumora_scenes lumora_render lumora_sim)
lumora_warnings(lumora-web)
set(fonts /usr/share/fonts/truetype/dejavu)
set_target_properties(lumora-web PROPERTIES OUTPUT_NAME lumora SUFFIX .js)
target_link_options(lumora-web PRIVATE
  -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=0
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=128MB -sMAXIMUM_MEMORY=1GB -sPTHREAD_POOL_SIZE=4
  -sPTHREAD_POOL_DELAY_LOAD=1  # the first frame does not wait for the workers to load
  -sFETCH=1 -sMODULARIZE=1 -sEXPORT_NAME=LumoraModule -sENVIRONMENT=web,worker
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS -lidbfs.js
  "SHELL:--preload-file ${fonts}/DejaVuSans.ttf@${fonts}/DejaVuSans.ttf"
  "SHELL:--preload-file ${fonts}/DejaVuSans-Bold.ttf@${fonts}/DejaVuSans-Bold.ttf")

# The page beside the module: what the content server serves at /app/.
foreach(page index.html lumora-page.js manifest.webmanifest icon.svg)
  configure_file(${PROJECT_SOURCE_DIR}/app/web/${page} ${PROJECT_BINARY_DIR}/${page} COPYONLY)
endforeach()

# The tracker's per-frame feature cost in the browser (bench/web/web_bench.mjs).
add_executable(lumora-web-bench ${PROJECT_SOURCE_DIR}/bench/web/frame_features.cpp)
target_link_libraries(lumora-web-bench PRIVATE lumora_vision)
lumora_warnings(lumora-web-bench)
target_compile_options(lumora-web-bench PRIVATE -Wno-double-promotion)
target_link_options(lumora-web-bench PRIVATE -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sMAXIMUM_MEMORY=1GB -sPTHREAD_POOL_SIZE=1 -sENVIRONMENT=web,worker "-sEXIT_RUNTIME=1")
