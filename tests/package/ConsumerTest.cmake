# Uses the engine as another project would: installs the build into a fresh prefix, then builds
# the installed examples and a frame check three ways (find_package from the prefix and from
# the build tree, and pkg-config from the prefix), renders a frame off screen with each and
# checks its pixels.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DGENERATOR=... -DCXX_COMPILER=...
#         -DLIBDIR=... [-DCONSUMER_FLAGS=...] -P ConsumerTest.cmake
cmake_minimum_required(VERSION 3.22)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

# Renders with the consumer's offscreen_png and checks the frame with its check_frame.
function(render_and_check bin_dir)
  run(${bin_dir}/offscreen_png ${bin_dir}/frame.png)
  run(${bin_dir}/check_frame ${bin_dir}/frame.png)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed include/kavori/scene/GLCamera.h include/kavori/viewers/GLMemoryViewer.h
                  include/kavori/models/GLModelImport.h
                  bin/formconv bin/kavori-render bin/kavori-view bin/kavori_demo
                  share/kavori/examples/primitives.txt share/kavori/examples/hello_cube.cpp)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
set(examples ${prefix}/share/kavori/examples)
set(consumer ${SOURCE_DIR}/tests/package/consumer)

# find_package against the installed prefix, and against the build tree.
foreach(variant prefix build-tree)
  if(variant STREQUAL prefix)
    set(location -DCMAKE_PREFIX_PATH=${prefix})
  else()
    set(location -DKavori_DIR=${BUILD_DIR})
  endif()
  set(bin ${WORK_DIR}/cmake-${variant})
  run(${CMAKE_COMMAND} -S ${consumer} -B ${bin} -G ${GENERATOR} ${location}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}"
      -DKAVORI_EXAMPLES_DIR=${examples} -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  run(${CMAKE_COMMAND} --build ${bin})
  file(COPY ${bin}/examples/offscreen_png DESTINATION ${bin})
  render_and_check(${bin})
endforeach()

# pkg-config against the installed prefix, compiling as a plain makefile would.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs kavori OUTPUT_VARIABLE pc_flags
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(consumer_flags UNIX_COMMAND "${CONSUMER_FLAGS}")
set(bin ${WORK_DIR}/pkg-config)
file(MAKE_DIRECTORY ${bin})
foreach(program IN ITEMS ${examples}/offscreen_png.cpp ${consumer}/check_frame.cpp)
  get_filename_component(name ${program} NAME_WE)
  run(${CXX_COMPILER} -std=c++20 ${consumer_flags} ${program} ${pc_flags}
      -Wl,-rpath,${prefix}/${LIBDIR} -o ${bin}/${name})
endforeach()
render_and_check(${bin})
