# Installation, the exported CMake package (installed and build tree), pkg-config and the Debian
# package. The layout follows GNUInstallDirs: libraries in lib/, headers in
# include/kavori/<folder>/, programs in bin/, the example scenes in share/kavori/examples/.
include(CMakePackageConfigHelpers)

set(KAVORI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kavori)
if(BUILD_SHARED_LIBS)
  set(KAVORI_EXPORTED_TARGETS kavori)
else()
  list(TRANSFORM KAVORI_LAYERS PREPEND kavori_ OUTPUT_VARIABLE KAVORI_EXPORTED_TARGETS)
  list(APPEND KAVORI_EXPORTED_TARGETS kavori)
endif()

install(TARGETS ${KAVORI_EXPORTED_TARGETS} EXPORT KavoriTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(layer IN LISTS KAVORI_LAYERS)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${layer}/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kavori/${layer}
    FILES_MATCHING PATTERN "*.h" PATTERN "*.inc")
endforeach()
# The tools install themselves (tools/CMakeLists.txt); the demo:
install(TARGETS kavori_demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kavori/examples
  FILES_MATCHING PATTERN "*.txt" PATTERN "*.cpp" PATTERN "*.obj" PATTERN "*.mtl")

# find_package(Kavori): the targets, the version, and the libraries they need. The static
# libraries bring the model importer's link with them; the shared library holds it privately.
if(KAVORI_HAVE_MODEL_IMPORTER AND NOT BUILD_SHARED_LIBS)
  set(KAVORI_CONFIG_NEEDS_ASSIMP TRUE)
else()
  set(KAVORI_CONFIG_NEEDS_ASSIMP FALSE)
endif()
install(EXPORT KavoriTargets NAMESPACE Kavori:: DESTINATION ${KAVORI_CMAKE_DIR})
export(EXPORT KavoriTargets NAMESPACE Kavori:: FILE ${PROJECT_BINARY_DIR}/KavoriTargets.cmake)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KavoriConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KavoriConfig.cmake INSTALL_DESTINATION ${KAVORI_CMAKE_DIR})
# Within a minor version the interface stays; 0.x releases make no promise across minors.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KavoriConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KavoriConfig.cmake
              ${PROJECT_BINARY_DIR}/KavoriConfigVersion.cmake
        DESTINATION ${KAVORI_CMAKE_DIR})

# kavori.pc: the same include folders and libraries as the CMake package. The libraries of a
# static build are all listed (highest layer first), as are the system libraries they need.
if(BUILD_SHARED_LIBS)
  set(KAVORI_PC_LIBS "-lkavori")
  set(KAVORI_PC_REQUIRES_PRIVATE "x11 xrandr libpng")
  set(KAVORI_PC_REQUIRES "")
else()
  set(KAVORI_PC_LIBS "")
  foreach(layer IN LISTS KAVORI_LAYERS)
    string(PREPEND KAVORI_PC_LIBS "-lkavori_${layer} ")
  endforeach()
  string(APPEND KAVORI_PC_LIBS "-pthread -l${CMAKE_DL_LIBS}")
  set(KAVORI_PC_REQUIRES "x11 xrandr libpng")
  set(KAVORI_PC_REQUIRES_PRIVATE "")
endif()
if(KAVORI_HAVE_MODEL_IMPORTER)
  if(BUILD_SHARED_LIBS)
    string(APPEND KAVORI_PC_REQUIRES_PRIVATE " assimp")
  else()
    string(APPEND KAVORI_PC_REQUIRES " assimp")
  endif()
endif()
# The prefix is found from the file's own place, so that the tree can be installed anywhere.
file(RELATIVE_PATH KAVORI_PC_PREFIX_FROM_PCFILEDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kavori.pc.in ${PROJECT_BINARY_DIR}/kavori.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kavori.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# cpack -G DEB: the installed tree as one Debian package. The headers and the CMake package need
# the development packages of the libraries the engine links; OpenGL, GLU and EGL are loaded
# at run time and named as run-time dependencies. The shared library's link to the model
# importer is found by dpkg-shlibdeps; the static libraries need its development package.
set(CPACK_PACKAGE_NAME kavori)
set(CPACK_PACKAGE_VENDOR "Kavori developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Scene-graph engine on OpenGL: libraries, headers, tools")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kavori developers <kavori@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps (dpkg-dev) adds the packages of the shared libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-dev, libxrandr-dev, libpng-dev, libgl1, libglu1-mesa, libegl1, libgl1-mesa-dri")
if(KAVORI_CONFIG_NEEDS_ASSIMP)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libassimp-dev")
endif()
include(CPack)
