# Installs the build tree into a fresh prefix, then builds and runs a small
# consumer against it twice: through find_package(iobind CONFIG) and through
# pkg-config. Variables: BUILD_DIR, SOURCE_DIR, WORK_DIR, CXX, CXX_FLAGS, GENERATOR.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer)
if(NOT out STREQUAL "37\n")
  message(FATAL_ERROR "consumer (CMake package) printed '${out}'")
endif()

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs iobind)
string(STRIP "${out}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(extra UNIX_COMMAND "${CXX_FLAGS}")
run(${CXX} ${extra} ${SOURCE_DIR}/consumer/main.cpp ${flags} -o ${WORK_DIR}/consumer-pc)
run(${WORK_DIR}/consumer-pc)
if(NOT out STREQUAL "37\n")
  message(FATAL_ERROR "consumer (pkg-config) printed '${out}'")
endif()
# A user's addon, built with io_addon from the package and with pkg-config's
# flags alone, loads into the installed io from a scratch folder; io finds the
# project's own addons (Random) beside itself.
function(expect_use dir how)
  execute_process(COMMAND ${prefix}/bin/io ${SOURCE_DIR}/addon/use.io WORKING_DIRECTORY ${dir}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "Hello, Io! 42 Hello Random\n")
    message(FATAL_ERROR "addon (${how}) printed '${out}' '${err}', status ${rc}")
  endif()
endfunction()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/addon -B ${WORK_DIR}/addon-build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_MODULE_LINKER_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/addon-build)
expect_use(${WORK_DIR}/addon-build "CMake package")

set(scratch ${WORK_DIR}/addon-pc/io/addons/Hello)
file(MAKE_DIRECTORY ${scratch}/_build/dll)
file(COPY ${SOURCE_DIR}/addon/protos ${SOURCE_DIR}/addon/depends DESTINATION ${scratch})
run(pkg-config --cflags iobind)
string(STRIP "${out}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} ${extra} -shared -fPIC -fvisibility=hidden ${flags} ${SOURCE_DIR}/addon/hello.cpp
    -o ${scratch}/_build/dll/libIoHello.so)
expect_use(${WORK_DIR}/addon-pc "pkg-config")
message(STATUS "consumer and addon built and ran against ${prefix}")
