# The browser build's libraries: scripts/build-web makes them from Debian's source packages
# under WR_WEB_PREFIX. The targets carry the same names as the native ones, so the game's one
# list of sources and links serves both builds.
if(NOT WR_WEB_PREFIX)
  message(FATAL_ERROR "the browser build needs -DWR_WEB_PREFIX=<folder of its libraries>; scripts/build-web sets it")
endif()
set(P ${WR_WEB_PREFIX})
# JavaScript-based C++ exceptions: scenes and scenarios report bad input by throwing.
add_compile_options(-fexceptions)
# This clang still takes coroutines from <experimental/coroutine> (see core/Coroutine.hpp).
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
include_directories(SYSTEM ${P}/include ${P}/include/SDL2 ${P}/host-include)

function(wr_web_library target)
  add_library(${target} INTERFACE IMPORTED)
  set(libs ${ARGN})
  list(TRANSFORM libs PREPEND ${P}/lib/lib)
  list(TRANSFORM libs APPEND .a)
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()
wr_web_library(SQLite::SQLite3 sqlite3)
wr_web_library(pugixml::pugixml pugixml)
wr_web_library(PkgConfig::STB stb)
wr_web_library(SDL2::SDL2 SDL2)
wr_web_library(SDL2_mixer::SDL2_mixer SDL2_mixer)
set(BULLET_INCLUDE_DIRS ${P}/include/bullet)
set(BULLET_LIBRARIES ${P}/lib/libBulletDynamics.a ${P}/lib/libBulletCollision.a ${P}/lib/libLinearMath.a)
# Header-only, or part of the browser itself (WebGL comes with the link options below).
foreach(t nlohmann_json::nlohmann_json glm::glm CLI11::CLI11 Threads::Threads OpenGL::GL)
  add_library(${t} INTERFACE IMPORTED)
endforeach()

# The page: index.html with the game's shell, the scenes, plans and fonts packed into index.data.
file(WRITE ${CMAKE_BINARY_DIR}/web-audio.rsp [=[-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=$autoResumeAudioContext,$dynCall]=])
function(wr_web_page target)
  set(fonts /usr/share/fonts/truetype/dejavu)
  # The packed files too: a changed scene or plan is packed again.
  file(GLOB packed CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scenes/*.json ${CMAKE_SOURCE_DIR}/scenarios/autoplay/*.plan)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME index SUFFIX .html
    LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/shell.html;${CMAKE_SOURCE_DIR}/web/storage.js;${CMAKE_SOURCE_DIR}/web/arguments.js;${CMAKE_SOURCE_DIR}/web/audio.js;${packed}")
  target_link_options(${target} PRIVATE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=1 -sALLOW_MEMORY_GROWTH=1 -sFETCH=1 -lidbfs.js
    # SDL's browser audio resumes the page's sound on the first touch through two runtime
    # helpers that this emscripten leaves out unless asked; their names start with a $, which
    # no quoting brings through CMake and ninja unharmed, hence the file.
    @${CMAKE_BINARY_DIR}/web-audio.rsp
    # emcc's HTML minifier fails on this emscripten's own output.
    -sMINIFY_HTML=0
    # The browser test and benchmark ask the page's test hook (wr_probe) through ccall.
    -sEXPORTED_RUNTIME_METHODS=ccall
    # SHELL: keeps each option with its value (CMake drops repeated options otherwise).
    "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/web/shell.html" "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/storage.js"
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/arguments.js" "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/audio.js"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/scenes@/game/scenes"
    # The autoplay's plans, for `index.html?--autoplay` (the browser test plays every level so).
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/scenarios/autoplay@/game/scenarios/autoplay"
    "SHELL:--preload-file ${fonts}/DejaVuSans.ttf@${fonts}/DejaVuSans.ttf"
    "SHELL:--preload-file ${fonts}/DejaVuSans-Bold.ttf@${fonts}/DejaVuSans-Bold.ttf")
endfunction()
