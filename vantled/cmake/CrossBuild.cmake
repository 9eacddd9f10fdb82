# vantled for Linux aarch64, built as a project of its own with Debian's cross compiler (and run
# under qemu-user by its smoke test). VANTLED_AARCH64_PATH names the executable when it is built.
option(VANTLED_CROSS "Build vantled for aarch64 as well, when the cross compiler is installed" ON)
# One job: the build runs as one step of the outer build, which counts it as one.
set(VANTLED_CROSS_JOBS 1 CACHE STRING "Parallel jobs of the aarch64 build")
find_program(VANTLED_AARCH64_CXX aarch64-linux-gnu-g++)
if(VANTLED_CROSS AND VANTLED_AARCH64_CXX)
  include(ExternalProject)
  set(_launcher)
  if(CCACHE_PROGRAM)
    set(_launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM})
  endif()
  set(VANTLED_AARCH64_PATH ${CMAKE_BINARY_DIR}/vantled-aarch64/vantled)
  ExternalProject_Add(vantled_aarch64
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/vantled
    BINARY_DIR ${CMAKE_BINARY_DIR}/vantled-aarch64
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/vantled/cmake/aarch64-linux-gnu.cmake
      -DCMAKE_BUILD_TYPE=Release -DVANTLED_UNITY=${VANTLE_UNITY} ${_launcher}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target vantled -j ${VANTLED_CROSS_JOBS}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${VANTLED_AARCH64_PATH})
endif()
