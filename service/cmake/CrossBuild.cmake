# The carried vantle-service for Linux aarch64, beside vantled's aarch64 build (with the same
# cross compiler): service/carried as a project of its own with Debian's cross compiler. Needs
# the arm64 libsodium (libsodium-dev:arm64). VANTLE_SERVICE_AARCH64_PATH names the executable.
if(TARGET vantled_aarch64 AND TARGET vantle-service-carried)
  if(EXISTS /usr/lib/aarch64-linux-gnu/libsodium.a)
    set(_launcher)
    if(CCACHE_PROGRAM)
      set(_launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM})
    endif()
    set(VANTLE_SERVICE_AARCH64_PATH ${CMAKE_BINARY_DIR}/vantle-service-aarch64/vantle-service)
    ExternalProject_Add(vantle_service_aarch64
      SOURCE_DIR ${CMAKE_SOURCE_DIR}/service/carried
      BINARY_DIR ${CMAKE_BINARY_DIR}/vantle-service-aarch64
      CMAKE_GENERATOR Ninja
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/vantled/cmake/aarch64-linux-gnu.cmake
        -DCMAKE_BUILD_TYPE=Release -DVANTLE_SERVICE_UNITY=${VANTLE_UNITY} -DVANTLE_VERSION=${PROJECT_VERSION}
        ${_launcher}
      BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target vantle-service -j ${VANTLED_CROSS_JOBS}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${VANTLE_SERVICE_AARCH64_PATH})
  else()
    message(STATUS "vantle-service is carried for this machine only: libsodium-dev:arm64 is not installed")
  endif()
endif()
